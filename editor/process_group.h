// The end of the editor program: WebKit's web and network processes are ours and must not
// outlive us, whatever state they are in.
#pragma once

namespace nivora::editor {

// Ends every process of our group and every child of ours (SIGTERM, then SIGKILL for any still
// there after a moment), waits until none is left running, then exits with `code` at once:
// nothing of GTK or WebKit is torn down in order.
[[noreturn]] void end_process_group(int code);

} // namespace nivora::editor
