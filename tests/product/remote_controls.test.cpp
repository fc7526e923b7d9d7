/*
 * Tests the host remote-control pages: two named pages of eight knob slots, each slot filled with
 * a parameter id or left empty, with fixed page ids and each table parameter on exactly one knob.
 * knob_names turns a page into names, so a whole page is compared in one expectation.
 */
#include "product/params/remote_controls.h"

#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace nivora::product;

namespace {

// The knobs of a page as parameter names from the table ("" for an empty knob).
std::vector<std::string> knob_names(const RemoteControlsPage& page) {
    std::vector<std::string> names;
    for (const std::optional<std::uint32_t>& id : page.params) {
        if (!id) {
            // An empty slot becomes an empty name, which keeps the eight positions aligned.
            names.emplace_back();
            continue;
        }
        // An id missing from the table shows as "(unknown N)", so a failure names the bad id
        // instead of reading through null.
        const ParamSpec* param = param_spec_by_id(*id);
        names.push_back(param != nullptr ? std::string(param->name)
                                         : "(unknown " + std::to_string(*id) + ")");
    }
    return names;
}

} // namespace

TEST(RemoteControls, TwoPagesOfTableParametersInKnobOrder) {
    const auto pages = remote_controls_pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].name, "Reverb");
    EXPECT_EQ(knob_names(pages[0]),
              (std::vector<std::string>{"Length", "Tone", "Shimmer", "Mix", "Width", "Wet Gain",
                                        "Low Cut", "High Cut"}));
    EXPECT_EQ(pages[1].name, "Sparkle");
    EXPECT_EQ(knob_names(pages[1]),
              (std::vector<std::string>{"Rate", "Decay", "Density", "", "", "", "", ""}));
    EXPECT_EQ(remote_controls_section, "Nivora");
    for (const RemoteControlsPage& page : pages)
        EXPECT_EQ(page.name.data()[page.name.size()], '\0') << page.name;
}

// Hosts keep page ids in their projects: they are fixed numbers, not positions.
TEST(RemoteControls, PageIdsAreFixedAndDistinct) {
    const auto pages = remote_controls_pages();
    EXPECT_EQ(pages[0].id, 1001u);
    EXPECT_EQ(pages[1].id, 1002u);
    EXPECT_EQ(pages[0].id, remote_page_id::reverb);
    EXPECT_EQ(pages[1].id, remote_page_id::sparkle);
}

TEST(RemoteControls, NoParameterSitsOnTwoKnobs) {
    std::set<std::uint32_t> seen;
    for (const RemoteControlsPage& page : remote_controls_pages()) {
        for (const auto& id : page.params) {
            if (id) {
                EXPECT_TRUE(seen.insert(*id).second) << *id;
            }
        }
    }
    // Eight knobs on the first page and three on the second give eleven distinct ids, and that
    // count must equal param_count.
    EXPECT_EQ(seen.size(), param_count);
}
