/*
 * Wraps nlohmann's parser so that malformed text gives a failed Result carrying the library's
 * message instead of a thrown exception.
 */
#include "framework/json/json_parse.h"

namespace nivora::json {

Result<nlohmann::json> parse_json(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return Result<nlohmann::json>::failure(error.what());
    }
}

} // namespace nivora::json
