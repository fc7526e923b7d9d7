/*
 * Tests the parameter table against a fixed list of rows. Each row's id, name, range and default
 * must match in table order. Lookups by index, by id and by pointer must all lead back to the same
 * entry. Unknown ids must give nothing, null or an out_of_range error.
 */
#include "product/params/param_table.h"

#include <clap/all.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace nivora::product;

TEST(ParamTable, IdsNamesRangesAndDefaultsInTableOrder) {
    struct Row {
        std::uint32_t id;
        const char* name;
        double min, max, default_value;
    };
    // Ids do not follow table order: index 1 holds id 13294 and index 5 holds id 1, so lookups
    // cannot use the id as an index.
    const Row expected[] = {
        {0, "Mix", 0, 1, 0.5},           {13294, "Wet Gain", -24, 24, 0}, {7, "Width", 0, 1, 1},
        {8, "Low Cut", 0, 1, 0},         {9, "High Cut", 0, 1, 1},        {1, "Length", 0, 1, 0.5},
        {2, "Tone", 0, 1, double(0.8f)}, {3, "Rate", 0.1, 100, 5},        {4, "Decay", -1, 1, 0},
        {6, "Density", 0, 1, 1},         {5, "Shimmer", 0, 1, 0},
    };
    ASSERT_EQ(param_table().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ParamSpec* param_info = param_spec_at(i);
        ASSERT_NE(param_info, nullptr);
        EXPECT_EQ(param_info->id, expected[i].id) << i;
        EXPECT_EQ(param_info->name, expected[i].name) << i;
        // The name view must be followed by a terminator, so its data can be passed on as a C
        // string.
        EXPECT_EQ(param_info->name.data()[param_info->name.size()], '\0') << i;
        EXPECT_EQ(param_info->min_value, expected[i].min) << i;
        EXPECT_EQ(param_info->max_value, expected[i].max) << i;
        EXPECT_EQ(param_info->default_value, expected[i].default_value) << i;
        EXPECT_LE(param_info->min_value, param_info->default_value) << i;
        EXPECT_GE(param_info->max_value, param_info->default_value) << i;
        EXPECT_EQ(param_index(param_info->id), i);
        EXPECT_EQ(param_spec_by_id(param_info->id), param_info);
        EXPECT_TRUE(is_known_param(param_info->id));
    }
    EXPECT_EQ(param_spec_at(11), nullptr);
    // The widened 32-bit default, not 0.8.
    EXPECT_NEAR(param_spec_at(6)->default_value, 0.800000011920929, 1e-15);
    EXPECT_NE(param_spec_at(6)->default_value, 0.8);
}

TEST(ParamTable, UnknownIdsAndFlags) {
    // Ids next to known ones: 10 and 11 come just after High Cut's id 9, and 13293 and 13295 sit
    // on either side of Wet Gain's id.
    for (const std::uint32_t id : {10u, 11u, 13293u, 13295u, CLAP_INVALID_ID}) {
        EXPECT_FALSE(is_known_param(id)) << id;
        EXPECT_FALSE(param_index(id).has_value()) << id;
        EXPECT_EQ(param_spec_by_id(id), nullptr) << id;
    }
    EXPECT_EQ(&param_spec(13294), param_spec_at(1));
    try {
        param_spec(4294967295u);
        FAIL() << "expected an exception";
    } catch (const std::out_of_range& e) {
        // The message spells out the failing id in decimal.
        EXPECT_STREQ(e.what(), "Invalid parameter id: 4294967295");
    }
    EXPECT_EQ(param_flags, std::uint32_t{CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE |
                                         CLAP_PARAM_REQUIRES_PROCESS});
}
