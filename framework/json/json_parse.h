// Parsing JSON text that comes from outside: the parser's error text as a value, never an
// exception.
#pragma once

#include "framework/result.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace nivora::json {

Result<nlohmann::json> parse_json(std::string_view text);

} // namespace nivora::json
