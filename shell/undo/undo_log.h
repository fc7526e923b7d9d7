#pragma once

#include <string_view>

namespace nivora::shell {

// The log target of the undo history and recorder.
inline constexpr std::string_view undo_log_target = "vesk_plugin::shell::undo";

} // namespace nivora::shell
