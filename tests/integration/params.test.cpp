/*
 * Exercises the parameter extension of the real plug-in: the eleven listed parameters, the failure
 * rules for unknown and invalid ids, and conversion between values and text in host-sized buffers.
 * An unknown id makes some calls fail quietly and others panic. An invalid id is logged as host
 * misbehaviour. A panic leaves a host-log record and a message on standard error.
 */
#include "tests/integration/plugin_fixture.h"

#include <gmock/gmock.h>

using namespace nivora::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {
// Host-log line for a call whose failure was caught as a panic; the panic's own message goes to
// standard error.
const std::string panicked = std::to_string(CLAP_LOG_PLUGIN_MISBEHAVING) + ": Plugin panicked";
}

TEST_F(PluginTest, ListsElevenParametersInTableOrder) {
    create_and_init();
    auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->count(plugin), 11u);
    struct Expected {
        clap_id id;
        const char* name;
        double min, max, def;
    };
    // Rows follow get_info index order, which is not id order. Tone's default is 0.8 in single
    // precision widened to double, so exact equality still holds.
    const Expected table[] = {
        {0, "Mix", 0, 1, 0.5},          {13294, "Wet Gain", -24, 24, 0}, {7, "Width", 0, 1, 1},
        {8, "Low Cut", 0, 1, 0},        {9, "High Cut", 0, 1, 1},        {1, "Length", 0, 1, 0.5},
        {2, "Tone", 0, 1, 0.800000011920929}, {3, "Rate", 0.1, 100, 5},  {4, "Decay", -1, 1, 0},
        {6, "Density", 0, 1, 1},        {5, "Shimmer", 0, 1, 0},
    };
    for (uint32_t i = 0; i < 11; ++i) {
        clap_param_info_t info{};
        ASSERT_TRUE(params->get_info(plugin, i, &info));
        EXPECT_EQ(info.id, table[i].id);
        EXPECT_STREQ(info.name, table[i].name);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.flags, 0x8420u);
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_EQ(info.min_value, table[i].min);
        EXPECT_EQ(info.max_value, table[i].max);
        EXPECT_EQ(info.default_value, table[i].def) << table[i].name;
        double value = -1;
        // Before any change, each current value equals the listed default.
        ASSERT_TRUE(params->get_value(plugin, info.id, &value));
        EXPECT_EQ(value, table[i].def);
    }
    EXPECT_TRUE(host->logs.empty());
}

TEST_F(PluginTest, UnknownAndInvalidIdsFollowTheirOwnRules) {
    create_and_init();
    auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    double value = 0;
    char text[32];
    // Id 10 is not in the table: get_value and text_to_value fail without any log record.
    EXPECT_FALSE(params->get_value(plugin, 10, &value));
    EXPECT_FALSE(params->text_to_value(plugin, 10, "50%", &value));
    EXPECT_TRUE(host->logs.empty());

    const std::string invalid = host_misbehaving("Received invalid parameter 'Invalid param_id'");
    EXPECT_FALSE(params->get_value(plugin, CLAP_INVALID_ID, &value));
    EXPECT_FALSE(params->value_to_text(plugin, CLAP_INVALID_ID, 0.5, text, sizeof text));
    EXPECT_FALSE(params->text_to_value(plugin, CLAP_INVALID_ID, "1", &value));
    EXPECT_THAT(log_lines(), ElementsAre(invalid, invalid, invalid));

    host->clear();
    CaptureStderr();
    clap_param_info_t info{};
    // An out-of-range index, and value_to_text on an unknown id, fail by panic instead. Each
    // leaves one panicked record, with the detail on standard error.
    EXPECT_FALSE(params->get_info(plugin, 11, &info));
    EXPECT_FALSE(params->value_to_text(plugin, 10, 0.5, text, sizeof text));
    const std::string err = GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("get_parameter_info called with invalid param_index. 11"));
    EXPECT_THAT(err, HasSubstr("Invalid parameter id: 10"));
    EXPECT_THAT(log_lines(), ElementsAre(panicked, panicked));
}

TEST_F(PluginTest, ValuesAsTextThroughTheHostBuffer) {
    create_and_init();
    auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    char text[64];
    ASSERT_TRUE(params->value_to_text(plugin, 1, 0.499, text, sizeof text));
    EXPECT_STREQ(text, "998 ms");
    // A four-byte buffer holds three characters plus the terminator. "50%" fits exactly, while
    // longer text such as the gain's is cut to "-3.".
    ASSERT_TRUE(params->value_to_text(plugin, 0, 0.5, text, 4));
    EXPECT_STREQ(text, "50%");
    ASSERT_TRUE(params->value_to_text(plugin, 13294, -3.5, text, 4));
    EXPECT_STREQ(text, "-3.");
    text[0] = 'x';
    // A zero-size buffer fails and leaves the buffer unchanged.
    EXPECT_FALSE(params->value_to_text(plugin, 0, 0.5, text, 0));
    EXPECT_EQ(text[0], 'x');

    double value = 0;
    // Parsing accepts surrounding spaces and an upper-case unit.
    ASSERT_TRUE(params->text_to_value(plugin, 9, " 1 KHZ ", &value));
    EXPECT_NEAR(value, 0.566, 1e-3);
    ASSERT_TRUE(params->text_to_value(plugin, 0, "150", &value));
    EXPECT_EQ(value, 1.5); // not clamped here
    EXPECT_FALSE(params->text_to_value(plugin, 0, "abc", &value));
    // Non-numeric text and a byte that is not valid UTF-8 are both rejected.
    EXPECT_FALSE(params->text_to_value(plugin, 0, "\xff", &value));
    EXPECT_TRUE(host->logs.empty());
}
