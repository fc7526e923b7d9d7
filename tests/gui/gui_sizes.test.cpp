/*
 * Tests how the editor converts between its logical size and the physical pixels the host sees,
 * and who sets the scale factor: the host, the parent window, or neither. They also cover how the
 * view follows the parent's client area and when a rasterization scale is applied. Each GuiTest
 * calls start() first, then drives the plugin through gui:: calls and tick(), and reads the
 * results from state(), the host log and the windows object.
 */
#include "gui_fixture.h"

#include <cmath>
#include <limits>

using namespace gui_test;

TEST(GuiSize, PhysicalLengthRoundsAndStaysWithinTheUnsignedRange) {
    struct Case {
        double logical, scale;
        std::uint32_t physical;
    };
    // Cases: 423.5 at scale 1 rounds up to 424, and at scale 2 it is exactly 847. Negative and NaN
    // lengths give 0, while 1e12 and infinity clamp to 4294967295, the largest uint32.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {423.5, 1.0, 424},        {979.0, 1.0, 979},
        {423.5, 2.0, 847},        {0.0, 1.0, 0},
        {-5.0, 1.0, 0},           {nan, 1.0, 0},
        {1e12, 1.0, 4294967295u}, {std::numeric_limits<double>::infinity(), 1.0, 4294967295u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gui::physical_length(c.logical, c.scale), c.physical)
            << c.logical << " x " << c.scale;
    }
}

TEST_F(GuiTest, AdjustSizeAnswersTheLayoutWhateverTheProposal) {
    start();
    // The layout's logical size is 979 x 423.5, so at scale 1 the answer is 979 x 424 whatever the
    // host proposes, even 1 x 1.
    EXPECT_EQ(gui::adjust_size(*main, 2000, 2000), (gui::PhysicalSize{979, 424}));
    EXPECT_EQ(gui::adjust_size(*main, 1, 1), (gui::PhysicalSize{979, 424}));
    ASSERT_TRUE(gui::set_scale(*main, 2.0).ok());
    // At scale 2 the same layout becomes 1958 x 847, exactly twice 979 and 423.5.
    EXPECT_EQ(gui::adjust_size(*main, 0, 0), (gui::PhysicalSize{1958, 847}));
}

TEST_F(GuiTest, SetSizeKeepsTheLogicalSizeAndGetSizeDerivesThePhysicalOne) {
    start();
    ASSERT_TRUE(gui::set_scale(*main, 2.0).ok());
    // 1958 x 847 at scale 2 is stored as logical 979 x 423.5, and get_size multiplies it back
    // without loss.
    gui::set_size(*main, 1958, 847);
    EXPECT_EQ(state().logical_size.width, 979.0);
    EXPECT_EQ(state().logical_size.height, 423.5);
    EXPECT_EQ(gui::get_size(*main), (gui::PhysicalSize{1958, 847}));
}

TEST_F(GuiTest, SetScaleRefusesWhatIsNotFiniteAndPositive) {
    start();
    CapturedLog log;
    // Each value fails the same finite-and-positive check and returns a Host fault with the same
    // text.
    for (double scale : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto result = gui::set_scale(*main, scale);
        ASSERT_FALSE(result.ok()) << scale;
        EXPECT_EQ(result.error().text, "GUI scale factor must be finite and positive");
        EXPECT_EQ(result.error().fault, gui::GuiError::Fault::Host);
    }
    // A rejected call changes nothing: the factor stays at its default 1.0 and no host scale is
    // recorded.
    EXPECT_EQ(state().scale_factor, 1.0);
    EXPECT_FALSE(state().host_scale_set);
    EXPECT_TRUE(log.contains("host set_scale(0.0) rejected"));
}

TEST_F(GuiTest, AHostScaleWinsOverTheParentWindowUntilTheNextCreate) {
    start();
    windows->scale = 2.0;
    // The parent says 2.0 and the host says 1.5. The host wins, and the tick that follows does not
    // take the parent's value.
    open_editor(0x42, 1.5);
    EXPECT_EQ(state().scale_factor, 1.5);
    tick();
    EXPECT_EQ(state().scale_factor, 1.5);

    // destroy drops the host scale as well, so the next opening without one follows the parent at
    // 2.0.
    gui::destroy(*main);
    EXPECT_EQ(state().scale_factor, 1.0);
    open_editor();
    EXPECT_EQ(state().scale_factor, 2.0);
}

TEST_F(GuiTest, AParentMovedToAnotherScaleChangesTheFactorOnTheNextTickAndAsksForAResize) {
    start();
    windows->scale = 1.0;
    open_editor();
    host->clear();
    windows->scale = 2.0;
    // The tick notices the parent's new scale and asks for 979 x 423.5 at scale 2, that is 1958 x
    // 847.
    tick();
    EXPECT_EQ(state().scale_factor, 2.0);
    EXPECT_EQ(host->count("gui.request_resize:1958x847"), 1);
    host->clear();
    // The scale is unchanged since the last tick, so no second request is made.
    tick();
    EXPECT_EQ(host->count("gui.request_resize:1958x847"), 0);
}

TEST_F(GuiTest, ASetParentOnAScaledWindowAsksForAResize) {
    start();
    windows->scale = 2.0;
    // Opening on a parent at scale 2 asks the host once for the scaled size.
    auto& view = open_editor();
    EXPECT_EQ(host->count("gui.request_resize:1958x847"), 1);
    // Unknown client size: the view takes the editor's own physical size.
    EXPECT_EQ(view.bounds.width, 1958u);
    EXPECT_EQ(view.bounds.height, 847u);
}

TEST_F(GuiTest, TheViewFollowsTheParentsClientAreaAndAnEmptyOneLeavesItAlone) {
    start();
    windows->client = gui::ClientSize{1000, 500};
    auto& view = open_editor();
    EXPECT_EQ(view.bounds.width, 1000u);
    // The next tick moves the view to the new client area.
    windows->client = gui::ClientSize{1200, 600};
    tick();
    EXPECT_EQ(view.bounds.width, 1200u);
    EXPECT_EQ(view.bounds.height, 600u);
    const std::size_t moves = view.bounds_history.size();
    // An empty client area is skipped, so no bounds are set and the history keeps its length.
    windows->client = gui::ClientSize{0, 0};
    tick();
    EXPECT_EQ(view.bounds_history.size(), moves);
}

TEST_F(GuiTest, ZeroSizesNeverDivideByZero) {
    start();
    windows->client = gui::ClientSize{0, 0};
    auto& view = open_editor();
    // A zero client area and a zero editor size together: neither the size math nor the scale
    // check may divide by them.
    gui::set_size(*main, 0, 0);
    tick();
    tick();
    EXPECT_EQ(gui::get_size(*main), (gui::PhysicalSize{0, 0}));
    // With zero sizes no candidate is formed and no scale reaches the window.
    EXPECT_FALSE(state().rasterization_candidate.has_value());
    EXPECT_TRUE(windows->rasterization_scales.empty());
    // Any bounds the view ever got had a nonzero width.
    for (const auto& bounds : view.bounds_history)
        EXPECT_GT(bounds.width, 0u);
    // The host's next adjust_size still answers the layout.
    EXPECT_EQ(gui::adjust_size(*main, 0, 0), (gui::PhysicalSize{979, 424}));
}

TEST_F(GuiTest, ARasterizationScaleIsAppliedOnceItHoldsForTwoTicks) {
    start();
    windows->client = gui::ClientSize{1958, 847};
    open_editor(0x42, 2.0);
    gui::set_size(*main, 1958, 847);
    // The first tick only records 2.0 as the candidate; nothing is applied yet.
    tick();
    EXPECT_TRUE(windows->rasterization_scales.empty());
    EXPECT_EQ(state().rasterization_candidate, 2.0);
    // The same candidate on the second tick is applied, once.
    tick();
    EXPECT_EQ(windows->rasterization_scales, std::vector<double>{2.0});
    // Width and height disagree: no scale.
    windows->client = gui::ClientSize{1958, 1200};
    // One tick with disagreeing axes is enough to clear the candidate.
    tick();
    EXPECT_FALSE(state().rasterization_candidate.has_value());
}
