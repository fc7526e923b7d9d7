// Host identification at init: copies the host's strings and names a few known hosts.
#pragma once

#include "shell/host/host_info.h"

#include <clap/all.h>

#include <string_view>

namespace nivora::plugin {

enum class KnownHost { None, Bitwig, Reaper, Logic };

std::string_view known_host_name(KnownHost host);

// The first alias found in the lower-cased name wins, in the order bitwig, reaper, logic.
KnownHost match_host_alias(std::string_view lowercase_name);

// [main thread] Writes the "host alias match" debug record.
shell::HostInfo identify_host(const clap_host_t* host);

} // namespace nivora::plugin
