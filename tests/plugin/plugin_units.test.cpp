/*
 * Unit tests for the plug-in's helper functions. They cover matching a lower-cased host name to a
 * known host, copying a host's name and vendor, turning a comma-separated feature list into a
 * null-terminated array of CLAP feature strings, and how error texts are held, joined and cut to a
 * caller's buffer.
 */
#include "plugin/descriptor.h"
#include "plugin/host_capabilities.h"
#include "plugin/report_error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace nivora::plugin;

TEST(HostAlias, FirstMatchingAliasWins) {
    struct Case {
        const char* lowercase_name;
        KnownHost expected;
    };
    // The mixed names fix the precedence: Reaper and Bitwig are expected to beat Logic wherever
    // each appears in the name, and the empty name and an unknown host give None.
    const Case cases[] = {
        {"reaper", KnownHost::Reaper},
        {"bitwig studio", KnownHost::Bitwig},
        {"logic pro", KnownHost::Logic},
        {"reaper with logic", KnownHost::Reaper},
        {"logic and bitwig", KnownHost::Bitwig},
        {"", KnownHost::None},
        {"ardour", KnownHost::None},
    };
    for (const auto& c : cases) EXPECT_EQ(match_host_alias(c.lowercase_name), c.expected) << c.lowercase_name;
}

TEST(HostAlias, IdentifyLowerCasesTheNameAndCopiesAbsentStringsAsNothing) {
    clap_host_t host{};
    host.name = "My BITWIG Rig";
    host.vendor = nullptr;
    const auto info = identify_host(&host);
    EXPECT_EQ(info.name, "My BITWIG Rig");
    EXPECT_FALSE(info.vendor.has_value());
    // A null host pointer yields an info with no name at all.
    EXPECT_FALSE(identify_host(nullptr).name.has_value());
}

TEST(Descriptor, FeaturesMapToStandardStringsAndUnknownOnesAreProgrammingErrors) {
    const auto features = standard_features("audio-effect,reverb,stereo");
    // Three features give four entries because the array ends with a null pointer, as CLAP expects
    // of a feature list.
    ASSERT_EQ(features.size(), 4u);
    EXPECT_STREQ(features[0], CLAP_PLUGIN_FEATURE_AUDIO_EFFECT);
    EXPECT_EQ(features[3], nullptr);
    try {
        (void)standard_features("audio-effect,sparkly");
        FAIL() << "expected an error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "unknown CLAP plugin feature `sparkly`");
    }
}

TEST(ReportError, StaticTextsComeOutWholeWithoutAllocationAndCutToTheBuffer) {
    // An engine refusal travels as its two static parts and is joined only when reported.
    const PluginError engine = PluginError::own("invalid Nivora params: ", "speed must be finite");
    EXPECT_FALSE(engine.is_composed());
    EXPECT_EQ(engine.text(), "invalid Nivora params: speed must be finite");
    char buffer[64];
    EXPECT_STREQ(engine.c_text(buffer), "invalid Nivora params: speed must be finite");
    char small[12];
    // A 12-byte buffer keeps 11 characters and the terminating NUL.
    EXPECT_STREQ(engine.c_text(small), "invalid Niv");
    // A one-part literal is handed on as it is; a composed text is its own string.
    const char* literal = "Plugin is being destroyed";
    // Pointer equality: the literal's own address comes back, not a copy in the buffer.
    EXPECT_EQ(PluginError::host(literal).c_text(buffer), literal);
    const PluginError composed = PluginError::null_argument("location");
    EXPECT_TRUE(composed.is_composed());
    EXPECT_STREQ(composed.c_text(buffer), "Plugin method was called with null location pointer");
}

TEST(ReportError, TextWithNulCannotBeSentAndNamesThePosition) {
    EXPECT_EQ(describe_unsendable_text("fine"), "");
    // The length-taking constructor keeps the embedded NUL, and position 2 is its zero-based index
    // in "ab\0c".
    EXPECT_EQ(describe_unsendable_text(std::string("ab\0c", 4)), "NUL byte found at position 2");
}
