// The editor's input over the platform's input services: what a drag, a zoom and a key the
// document did not use turn into.
#include "platform/fake/fake_input_services.h"
#include "shell/gui/platform_editor_input.h"
#include "tests/host/test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace gui = nivora::shell::gui;
namespace m = nivora::shell::editor_message;
using nivora::platform::CursorLockEnd;
using nivora::platform::CursorLockMove;
using nivora::platform::FakeInputServices;
using nivora::shell::EditorEvent;

// Handle passed to attach as the parent; it plays no other role in these tests.
constexpr std::uintptr_t parent_window = 0x10;
// The handle StubView reports as its native window; the cursor lock and the zoom origin are
// checked against it.
constexpr std::uintptr_t editor_window = 0x20;

// A web view whose only observable behaviour is to report editor_window; its other calls do
// nothing.
class StubView final : public nivora::platform::WebView {
  public:
    void evaluate_script(const std::string&) override {}
    void set_bounds(const nivora::platform::WebViewBounds&) override {}
    void set_visible(bool) override {}
    void focus() override {}
    std::uintptr_t native_window() const override { return editor_window; }
};

class PlatformEditorInputTest : public ::testing::Test {
  protected:
    // The raw services pointer is taken before ownership moves into the input object. The tests
    // can then drive and inspect the services while input owns them; the pointer is only valid
    // while input lives.
    PlatformEditorInputTest() {
        auto owned = std::make_unique<FakeInputServices>();
        services = owned.get();
        input = std::make_unique<gui::PlatformEditorInput>(host.clap(), std::move(owned));
    }

    // Drains the queued events through deliver_events into a vector, in delivery order.
    std::vector<EditorEvent> deliver() {
        std::vector<EditorEvent> events;
        input->deliver_events([&](const EditorEvent& event) { events.push_back(event); });
        return events;
    }

    nivora::testing::TestHost host;
    FakeInputServices* services = nullptr;
    std::unique_ptr<gui::PlatformEditorInput> input;
    StubView view;
};

TEST_F(PlatformEditorInputTest, ADragLocksTheEditorWindowAndItsEndReleasesTheLock) {
    // Before attach there is no editor window, so the lock request is dropped.
    input->set_cursor_lock(m::SetCursorLock{true, true});
    EXPECT_EQ(services->lock_starts, 0u) << "no editor window yet";

    input->attach(parent_window, view);
    input->set_cursor_lock(m::SetCursorLock{true, true});
    // A second lock while one is active keeps the lock and only shows the pointer again, since its
    // second field is false.
    input->set_cursor_lock(m::SetCursorLock{true, false});
    EXPECT_EQ(services->lock_starts, 1u) << "a second lock only changes the visibility";
    EXPECT_EQ(services->locked_window, editor_window);
    EXPECT_FALSE(services->pointer_hidden);

    // A move of 3,-4 with shift held, then an end with alt held. Each asks the host for one
    // callback, hence the count of 2, and each becomes one JSON event carrying those fields.
    services->raise(CursorLockMove{3, -4, {true, false}});
    services->raise(CursorLockEnd{{false, true}});
    EXPECT_EQ(host.callback_requests.load(), 2);
    EXPECT_THAT(
        deliver(),
        ::testing::ElementsAre(
            EditorEvent{"VeskPlugin__CursorLockMove",
                        R"({"movementX":3,"movementY":-4,"shiftKey":true,"altKey":false})"},
            EditorEvent{"VeskPlugin__CursorLockEnd", R"({"shiftKey":false,"altKey":true})"}));
    // After the end has been raised and delivered, no lock is active.
    EXPECT_FALSE(services->cursor_lock_active());

    input->set_cursor_lock(m::SetCursorLock{true, true});
    input->detach();
    EXPECT_FALSE(services->cursor_lock_active()) << "closing the editor ends a lock";
}

TEST_F(PlatformEditorInputTest, KeysGoToTheHostTargetUnlessATextFieldHasTheFocus) {
    const m::ForwardKeyPress space{true, 32, "Space", 0, false, false};
    // Before attach the key is dropped, so posted_keys stays empty below.
    input->forward_key_press(space);
    input->attach(parent_window, view);
    services->target = 0x30;
    // With capture on, a focused text field keeps the key and nothing is posted.
    input->set_keyboard_capture(m::SetKeyboardCapture{true});
    input->forward_key_press(space);
    EXPECT_TRUE(services->posted_keys.empty());

    input->set_keyboard_capture(m::SetKeyboardCapture{false});
    // With capture off, the key goes to the services' target window with its code and virtual key.
    input->forward_key_press(space);
    ASSERT_EQ(services->posted_keys.size(), 1u);
    EXPECT_EQ(services->posted_keys[0].target, 0x30u);
    EXPECT_EQ(services->posted_keys[0].key.code, "Space");
    EXPECT_EQ(services->posted_keys[0].key.virtual_key, 32u);
}

TEST_F(PlatformEditorInputTest, AZoomKeepsThePointerOverTheSameControl) {
    input->attach(parent_window, view);
    services->origins[editor_window] = {100, 100};
    services->pointer = {211, 122}; // 111, 22 into the editor
    // The pointer's offset of 111,22 from the origin 100,100, times 12/11, gives 121,24, so the
    // pointer moves to 221,124.
    input->move_cursor_for_zoom(12.0 / 11.0);
    ASSERT_EQ(services->moves.size(), 1u);
    EXPECT_EQ(services->moves[0], (nivora::platform::ScreenPoint{221, 124}));

    services->origins.clear();
    // Without an origin for the editor window, no move is made.
    input->move_cursor_for_zoom(11.0 / 12.0);
    EXPECT_EQ(services->moves.size(), 1u) << "no origin, no move";
}

} // namespace
