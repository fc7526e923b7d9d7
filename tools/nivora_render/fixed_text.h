// Numbers for people to read, independent of the locale.
#pragma once

#include <string>

namespace nivora::render {

// Fixed notation with `decimals` digits; "-inf" and "inf" for infinities.
std::string fixed_text(double value, int decimals);

} // namespace nivora::render
