#pragma once

#include <string_view>

namespace nivora::io {

// The log target of the preset folder and its scan.
inline constexpr std::string_view io_log_target = "vesk_plugin::framework::io";

} // namespace nivora::io
