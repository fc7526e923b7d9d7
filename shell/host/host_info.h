// What the host told us about itself at init. Immutable afterwards; shared with the audio side.
#pragma once

#include <optional>
#include <string>

namespace nivora::shell {

struct HostInfo {
    std::optional<std::string> name;
    std::optional<std::string> vendor;
    std::optional<std::string> url;
    std::optional<std::string> version;
};

} // namespace nivora::shell
