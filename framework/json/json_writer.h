// Compact JSON text built member by member, with numbers in the one pinned format of
// json_number.h (nlohmann's own dump writes 1e-05 and 1e+21, and cannot keep table order).
// Strings are written as UTF-8; ill-formed bytes become U+FFFD, so writing never fails.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nivora::json {

class JsonWriter {
  public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The member name of the next value inside an object.
    JsonWriter& key(std::string_view name);

    JsonWriter& number(double value);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& unsigned_integer(std::uint64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    JsonWriter& string(std::string_view text);
    // Any parsed JSON value, objects in nlohmann's member order (sorted by name).
    JsonWriter& value(const nlohmann::json& value);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

  private:
    void before_value();

    std::string out_;
    bool needs_comma_ = false;
};

// The compact text of a parsed value, numbers in the pinned format.
std::string to_json_text(const nlohmann::json& value);

// Appends `text` as a JSON string literal with its quotes (lossy for ill-formed UTF-8).
void append_string_literal(std::string& out, std::string_view text);

} // namespace nivora::json
