/*
 * Checks the tables from DOM code strings to key numbers: evdev_code gives the Linux kernel's key
 * number and x11_keycode gives that number plus the 8 X servers add for evdev keyboards. Expected
 * numbers come from the kernel's own header rather than from literals.
 */
#include "platform/input/x11_keycode.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace nivora::platform {
namespace {

// Rows include both ends of ranges such as Digit1 and Digit0 or F1 and F24, and keys whose DOM
// names differ from the kernel's, such as Quote, IntlBackslash and ContextMenu.
TEST(X11Keycode, DomCodesMapToTheKernelsKeyNumbersPlusEight) {
    struct Case {
        const char* code;
        int evdev;
    };
    // Every row of the table, against the kernel's own constants.
    const Case cases[] = {
        {"Escape", KEY_ESC},
        {"Digit1", KEY_1},
        {"Digit0", KEY_0},
        {"Minus", KEY_MINUS},
        {"Equal", KEY_EQUAL},
        {"Backspace", KEY_BACKSPACE},
        {"Tab", KEY_TAB},
        {"KeyQ", KEY_Q},
        {"KeyP", KEY_P},
        {"BracketLeft", KEY_LEFTBRACE},
        {"BracketRight", KEY_RIGHTBRACE},
        {"Enter", KEY_ENTER},
        {"ControlLeft", KEY_LEFTCTRL},
        {"KeyA", KEY_A},
        {"KeyL", KEY_L},
        {"Semicolon", KEY_SEMICOLON},
        {"Quote", KEY_APOSTROPHE},
        {"Backquote", KEY_GRAVE},
        {"ShiftLeft", KEY_LEFTSHIFT},
        {"Backslash", KEY_BACKSLASH},
        {"KeyZ", KEY_Z},
        {"KeyM", KEY_M},
        {"Comma", KEY_COMMA},
        {"Period", KEY_DOT},
        {"Slash", KEY_SLASH},
        {"ShiftRight", KEY_RIGHTSHIFT},
        {"NumpadMultiply", KEY_KPASTERISK},
        {"AltLeft", KEY_LEFTALT},
        {"Space", KEY_SPACE},
        {"CapsLock", KEY_CAPSLOCK},
        {"F1", KEY_F1},
        {"F10", KEY_F10},
        {"NumLock", KEY_NUMLOCK},
        {"ScrollLock", KEY_SCROLLLOCK},
        {"Numpad7", KEY_KP7},
        {"NumpadSubtract", KEY_KPMINUS},
        {"NumpadAdd", KEY_KPPLUS},
        {"Numpad0", KEY_KP0},
        {"NumpadDecimal", KEY_KPDOT},
        {"IntlBackslash", KEY_102ND},
        {"F11", KEY_F11},
        {"F12", KEY_F12},
        {"NumpadEnter", KEY_KPENTER},
        {"ControlRight", KEY_RIGHTCTRL},
        {"NumpadDivide", KEY_KPSLASH},
        {"PrintScreen", KEY_SYSRQ},
        {"AltRight", KEY_RIGHTALT},
        {"Home", KEY_HOME},
        {"ArrowUp", KEY_UP},
        {"PageUp", KEY_PAGEUP},
        {"ArrowLeft", KEY_LEFT},
        {"ArrowRight", KEY_RIGHT},
        {"End", KEY_END},
        {"ArrowDown", KEY_DOWN},
        {"PageDown", KEY_PAGEDOWN},
        {"Insert", KEY_INSERT},
        {"Delete", KEY_DELETE},
        {"NumpadEqual", KEY_KPEQUAL},
        {"Pause", KEY_PAUSE},
        {"NumpadComma", KEY_KPCOMMA},
        {"MetaLeft", KEY_LEFTMETA},
        {"MetaRight", KEY_RIGHTMETA},
        {"ContextMenu", KEY_COMPOSE},
        {"F13", KEY_F13},
        {"F24", KEY_F24},
        {"IntlRo", KEY_RO},
        {"IntlYen", KEY_YEN},
    };
    // Both functions are checked on each row, so a code that one of them knows and the other does
    // not fails with the code's name printed.
    for (const auto& c : cases) {
        EXPECT_EQ(evdev_code(c.code), c.evdev) << c.code;
        EXPECT_EQ(x11_keycode(c.code), c.evdev + 8) << c.code;
    }
    // Space is keycode 65 on every X server with evdev keyboards.
    EXPECT_EQ(x11_keycode("Space"), 65);
}

TEST(X11Keycode, CodesWithoutAKeyHaveNoKeycode) {
    // An empty string, an unknown name, lowercase keya and KeyAA all fail, so matching is exact
    // and case-sensitive rather than by prefix; the result must test false when no key exists.
    for (const char* code : {"", "Unidentified", "Fn", "keya", "KeyAA"}) {
        EXPECT_FALSE(x11_keycode(code)) << code;
    }
}

} // namespace
} // namespace nivora::platform
