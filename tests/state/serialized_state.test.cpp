/*
 * Tests the JSON text of saved fields and of preset metadata. The SerializedState cases pin the
 * written form exactly, with parameters in insertion order, fixed number formats and NaN written
 * as null, and check the reader's object and two-element array forms, each failure with its
 * message. The PresetMeta case shows the writer replacing bytes that are not valid UTF-8 while the
 * reader demands every field and the right types.
 */
#include "framework/state/serialized_state.h"

#include "framework/state/preset_meta.h"

#include <gtest/gtest.h>
#include <limits>

using namespace nivora::state;

TEST(SerializedState, WritesParametersInOrderWithPinnedNumbers) {
    SerializedState state;
    ASSERT_TRUE(state.add_parameter(0, 0.5).ok());
    // 13294 is added before 7 and comes out before 7, so keys keep insertion order rather than
    // being sorted.
    ASSERT_TRUE(state.add_parameter(13294, 120.0).ok());
    ASSERT_TRUE(state.add_parameter(7, 1e-6).ok());
    ASSERT_TRUE(state.add_parameter(8, std::numeric_limits<double>::quiet_NaN()).ok());
    // 120.0 keeps its ".0", 1e-6 is written with an exponent, and NaN becomes null, because JSON
    // has no NaN.
    EXPECT_EQ(write_serialized_state(state),
              R"({"parameters":{"0":0.5,"13294":120.0,"7":1e-6,"8":null},"properties":{}})");
    // A duplicate key is refused when it is added, with this message.
    EXPECT_EQ(state.add_parameter(7, 1.0).error(),
              "Duplicate parameter key found during serialization");
    ASSERT_TRUE(state.add_property(1, nlohmann::json("x")).ok());
    EXPECT_EQ(state.add_property(1, nlohmann::json(2)).error(),
              "Duplicate property key found during serialization");
}

TEST(SerializedState, ReadsObjectsAndTwoElementArrays) {
    struct Case {
        const char* text;
        // Only the parameters that load are listed. A null value is left out, since null keeps the
        // current value.
        std::vector<std::pair<std::uint32_t, double>> parameters; // empty with `error`
        const char* error;
    };
    const Case cases[] = {
        {R"({"parameters":{"3":12.5,"99":1},"properties":{},"extra":true})",
         {{3, 12.5}, {99, 1.0}},
         nullptr},
        {R"([{"0":0.25},{"5":"any"}])", {{0, 0.25}}, nullptr},
        {R"({"parameters":{"0":null,"1":0.5},"properties":{}})",
         {{1, 0.5}},
         nullptr}, // null keeps the value
        {R"({"parameters":{}})", {}, "Fields: missing field properties"},
        {R"({"properties":{}})", {}, "Fields: missing field parameters"},
        {R"([{}])", {}, "Fields: expected an array of two elements"},
        {R"({"parameters":{"x":1},"properties":{}})", {}, "Fields: invalid field id \"x\""},
        {R"({"parameters":{"-1":1},"properties":{}})", {}, "Fields: invalid field id \"-1\""},
        {R"({"parameters":{"1":"0.5"},"properties":{}})",
         {},
         "Fields: parameter 1 must be a number"},
        {R"(42)", {}, "Fields: expected an object"},
    };
    for (const auto& c : cases) {
        auto read = read_serialized_state(c.text);
        if (c.error != nullptr) {
            ASSERT_FALSE(read.ok()) << c.text;
            EXPECT_EQ(read.error(), c.error) << c.text;
            continue;
        }
        ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
        EXPECT_EQ(read->parameters, c.parameters) << c.text;
    }
    // Truncated JSON fails, and the JSON parser's own "parse error" text appears in the message.
    auto broken = read_serialized_state(R"({"parameters":)");
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
}

TEST(PresetMetaJson, WritesLossyPathsAndReadsStrictly) {
    nivora::json::JsonWriter writer;
    JsonCodec<PresetMeta>::write(writer,
                                 PresetMeta{std::string("Warm\\Hall \xFF.nvr"), "Hall", true});
    // The backslash is escaped for JSON, and the invalid byte comes out replaced.
    EXPECT_EQ(writer.text(), "{\"pathInPresetDir\":\"Warm\\\\Hall \xEF\xBF\xBD.nvr\","
                             "\"displayName\":\"Hall\",\"dirty\":true}");

    auto read =
        JsonCodec<PresetMeta>::read(nlohmann::json::parse(R"({"displayName":"A","dirty":false})"));
    ASSERT_TRUE(read.ok());
    // A missing pathInPresetDir reads as no path, unlike a missing dirty, which is an error.
    EXPECT_EQ(*read, (PresetMeta{std::nullopt, "A", false}));
    EXPECT_EQ(JsonCodec<PresetMeta>::read(nlohmann::json::parse(R"({"displayName":"A"})")).error(),
              "PresetMeta: missing field dirty");
    EXPECT_EQ(JsonCodec<PresetMeta>::read(
                  nlohmann::json::parse(R"({"pathInPresetDir":3,"displayName":"A","dirty":false})"))
                  .error(),
              "PresetMeta: pathInPresetDir must be a string or null");
}
