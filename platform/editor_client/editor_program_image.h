// The editor program's bytes, built with this plug-in and carried inside it.
#pragma once

#include <span>

namespace nivora::platform {

std::span<const unsigned char> editor_program_image();

} // namespace nivora::platform
