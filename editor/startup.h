// What the editor program does before it talks to the host: read its command line, drop what it
// inherited from the host, and tie its life to the host's.
#pragma once

#include <optional>
#include <span>
#include <sys/types.h>

namespace nivora::editor {

// The channel's descriptor from exactly `--channel-fd N` (N a decimal number of an open
// descriptor); none for any other command line.
std::optional<int> parse_channel_fd(std::span<const char* const> arguments);

// Closes every descriptor above standard error except `keep`: the host's files, sockets and
// pipes must not stay open because we happen to live longer.
void close_inherited_descriptors(int keep);

// Asks the kernel to kill us when `parent` ends. False when it already ended before the request
// took effect (we were handed to another parent meanwhile).
bool follow_parent(pid_t parent);

// Makes this process the leader of a process group of its own (the host normally started it as
// one), so that ending the group ends WebKit's processes and never anything of the host's.
// False when we could not become the leader.
bool lead_process_group();

} // namespace nivora::editor
