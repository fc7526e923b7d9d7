#pragma once

#include <string_view>

namespace nivora::state {

// The log target of the state framework.
inline constexpr std::string_view state_log_target = "vesk_plugin::framework::state";

} // namespace nivora::state
