#include "product/presets/factory_presets.h"

#include "product/params/param_table.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace nivora::product;

// A name becomes a file name on every system the plug-in ships for, and on Windows two names
// that differ only in case would be one file.
TEST(FactoryPresets, NamesAreDistinctFileNamesOnLinuxAndWindows) {
    const std::set<std::string> reserved = {"con", "prn", "aux", "nul", "com1", "lpt1"};
    std::set<std::string> folded;
    for (const FactoryPreset& preset : factory_presets()) {
        const std::string name(preset.name);
        ASSERT_FALSE(name.empty());
        EXPECT_LE(name.size(), 32u) << name;
        EXPECT_EQ(name.find_first_of("<>:\"/\\|?*"), std::string::npos) << name;
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return c >= 0x20 && c < 0x7F;
        })) << name;
        EXPECT_NE(name.back(), '.') << name;
        EXPECT_NE(name.back(), ' ') << name;
        EXPECT_NE(name.front(), ' ') << name;
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_FALSE(reserved.contains(lower)) << name;
        EXPECT_TRUE(folded.insert(lower).second) << name << " twice";
    }
    EXPECT_EQ(folded.size(), 16u);
}

// The fields clamp what they are given, so a value set beyond its parameter's range (or a
// frequency or time beyond the curve) would quietly become another preset.
TEST(FactoryPresets, EveryValueLiesInsideItsParametersRange) {
    for (const FactoryPreset& preset : factory_presets()) {
        const FactorySettings& s = preset.settings;
        for (const double hz : {s.low_cut_hz, s.high_cut_hz}) {
            EXPECT_GE(hz, 20.0) << preset.name;
            EXPECT_LE(hz, 20000.0) << preset.name;
        }
        EXPECT_LT(s.low_cut_hz, s.high_cut_hz) << preset.name;
        EXPECT_TRUE(s.length_ms == infinite_length_ms || (s.length_ms > 5 && s.length_ms < 50000))
            << preset.name;
        const auto values = plain_values(s);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const ParamSpec& param = param_table()[i];
            EXPECT_EQ(values[i].id, param.id);
            EXPECT_GE(values[i].value, param.min_value) << preset.name << ", " << param.name;
            EXPECT_LE(values[i].value, param.max_value) << preset.name << ", " << param.name;
        }
    }
}
