/*
 * Checks the helpers that turn a forwarded key into a Windows keyboard message: which message kind
 * it becomes, whether it counts as extended, the lParam bits it carries, and which window receives
 * it. Each test builds keys with the key helper and compares each case, printing its inputs on
 * failure.
 */
#include "platform/input/key_forwarding.h"

#include <gtest/gtest.h>

namespace nivora::platform {
namespace {

// Sets only code, virtual key and location; down, repeat and alt keep ForwardedKey's defaults,
// which the lParam test below treats as a first key down without Alt.
ForwardedKey key(std::string code, std::uint32_t virtual_key, std::int32_t location = 0) {
    ForwardedKey made;
    made.code = std::move(code);
    made.virtual_key = virtual_key;
    made.location = location;
    return made;
}

TEST(KeyForwarding, DownUpAndAltChooseTheMessage) {
    struct Case {
        bool down, alt;
        KeyMessage expected;
    };
    for (const auto& c :
         {Case{true, false, KeyMessage::key_down}, Case{false, false, KeyMessage::key_up},
          Case{true, true, KeyMessage::sys_key_down}, Case{false, true, KeyMessage::sys_key_up}}) {
        ForwardedKey k = key("KeyA", 65);
        k.down = c.down;
        k.alt = c.alt;
        EXPECT_EQ(key_message(k), c.expected) << c.down << c.alt;
    }
}

TEST(KeyForwarding, ExtendedKeysAreRightHandKeysTheNavigationBlockAndTheirCodes) {
    struct Case {
        ForwardedKey key;
        bool extended;
    };
    // Location 2 makes a right-hand modifier extended and location 1 does not; an empty code is
    // still decided by virtual key, and NumpadEnter with location 3 is expected not to be
    // extended.
    const Case cases[] = {
        {key("ControlRight", 17, 2), true},
        {key("ControlLeft", 17, 1), false},
        {key("AltRight", 18, 2), true},
        {key("Home", 36), true},
        {key("ArrowLeft", 37), true},
        {key("Delete", 46), true},
        {key("NumpadDivide", 111), true},
        {key("NumLock", 144), true},
        {key("", 33), true}, // PageUp by its virtual key alone
        {key("", 45), true}, // Insert
        {key("Numpad7", 103), false},
        {key("KeyA", 65), false},
        {key("Space", 32), false},
        {key("NumpadEnter", 13, 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_extended_key(c.key), c.extended) << c.key.code << " vk " << c.key.virtual_key;
    }
}

TEST(KeyForwarding, LParamDescribesRepeatScanCodeExtendedAltAndTransition) {
    ForwardedKey a = key("KeyA", 65);
    // The expected values trace the layout: repeat count 1 in the low 16 bits and the scan code in
    // bits 16 to 23; a repeat adds bit 30, a key up adds bits 30 and 31, extended sets bit 24 and
    // Alt sets bit 29.
    EXPECT_EQ(key_lparam(a, 0x1E), 0x001E0001u);
    a.repeat = true;
    EXPECT_EQ(key_lparam(a, 0x1E), 0x401E0001u) << "repeated key down";
    a.repeat = false;
    a.down = false;
    EXPECT_EQ(key_lparam(a, 0x1E), 0xC01E0001u) << "key up";

    // MAPVK_VK_TO_VSC_EX gives 0xE01D for the right Ctrl: only the low byte goes in.
    EXPECT_EQ(key_lparam(key("ControlRight", 17, 2), 0xE01D), 0x011D0001u);
    EXPECT_EQ(key_lparam(key("ControlLeft", 17, 1), 0x1D), 0x001D0001u);

    ForwardedKey alt_f4 = key("F4", 115);
    alt_f4.alt = true;
    EXPECT_EQ(key_lparam(alt_f4, 0x3E), 0x203E0001u);
}

TEST(KeyForwarding, KeysGoToTheHostsFocusedWindowUnlessItIsTheEditorOrElsewhere) {
    const std::uintptr_t root = 0x100;
    struct Case {
        const char* name;
        std::optional<FocusedWindow> focus;
        std::uintptr_t expected;
    };
    // The focused window gets the keys only when it is non-zero, shares the root as its second
    // field and is not flagged as the editor; every other case, no focus included, falls back to
    // the root.
    const Case cases[] = {
        {"no focus known", std::nullopt, root},
        {"a host window", FocusedWindow{0x120, root, false}, 0x120},
        {"the root itself", FocusedWindow{root, root, false}, root},
        {"the editor or inside it", FocusedWindow{0x130, root, true}, root},
        {"another application", FocusedWindow{0x220, 0x200, false}, root},
        {"no window", FocusedWindow{0, root, false}, root},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_target_window(root, c.focus), c.expected) << c.name;
}

} // namespace
} // namespace nivora::platform
