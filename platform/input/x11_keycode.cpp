/*
 * Maps DOM physical key codes to Linux evdev numbers with one fixed table, and derives the X11
 * keycode from that number by adding 8. Both lookups scan the table linearly and stop at the first
 * entry whose code matches, so the table's order matters only for which of two equal codes would
 * win. The entries are not sorted by number, and no layout is consulted: the same DOM code always
 * gives the same keycode.
 */
#include "platform/input/x11_keycode.h"

#include <utility>

namespace nivora::platform {

namespace {

// The kernel's numbering (linux/input-event-codes.h), by DOM code.
constexpr std::pair<std::string_view, std::uint16_t> evdev_codes[] = {
    {"Escape", 1},        {"Digit1", 2},          {"Digit2", 3},         {"Digit3", 4},
    {"Digit4", 5},        {"Digit5", 6},          {"Digit6", 7},         {"Digit7", 8},
    {"Digit8", 9},        {"Digit9", 10},         {"Digit0", 11},        {"Minus", 12},
    {"Equal", 13},        {"Backspace", 14},      {"Tab", 15},           {"KeyQ", 16},
    {"KeyW", 17},         {"KeyE", 18},           {"KeyR", 19},          {"KeyT", 20},
    {"KeyY", 21},         {"KeyU", 22},           {"KeyI", 23},          {"KeyO", 24},
    {"KeyP", 25},         {"BracketLeft", 26},    {"BracketRight", 27},  {"Enter", 28},
    {"ControlLeft", 29},  {"KeyA", 30},           {"KeyS", 31},          {"KeyD", 32},
    {"KeyF", 33},         {"KeyG", 34},           {"KeyH", 35},          {"KeyJ", 36},
    {"KeyK", 37},         {"KeyL", 38},           {"Semicolon", 39},     {"Quote", 40},
    {"Backquote", 41},    {"ShiftLeft", 42},      {"Backslash", 43},     {"KeyZ", 44},
    {"KeyX", 45},         {"KeyC", 46},           {"KeyV", 47},          {"KeyB", 48},
    {"KeyN", 49},         {"KeyM", 50},           {"Comma", 51},         {"Period", 52},
    {"Slash", 53},        {"ShiftRight", 54},     {"NumpadMultiply", 55}, {"AltLeft", 56},
    {"Space", 57},        {"CapsLock", 58},       {"F1", 59},            {"F2", 60},
    {"F3", 61},           {"F4", 62},             {"F5", 63},            {"F6", 64},
    {"F7", 65},           {"F8", 66},             {"F9", 67},            {"F10", 68},
    {"NumLock", 69},      {"ScrollLock", 70},     {"Numpad7", 71},       {"Numpad8", 72},
    {"Numpad9", 73},      {"NumpadSubtract", 74}, {"Numpad4", 75},       {"Numpad5", 76},
    {"Numpad6", 77},      {"NumpadAdd", 78},      {"Numpad1", 79},       {"Numpad2", 80},
    {"Numpad3", 81},      {"Numpad0", 82},        {"NumpadDecimal", 83}, {"IntlBackslash", 86},
    {"F11", 87},          {"F12", 88},            {"NumpadEnter", 96},   {"ControlRight", 97},
    {"NumpadDivide", 98}, {"PrintScreen", 99},    {"AltRight", 100},     {"Home", 102},
    {"ArrowUp", 103},     {"PageUp", 104},        {"ArrowLeft", 105},    {"ArrowRight", 106},
    {"End", 107},         {"ArrowDown", 108},     {"PageDown", 109},     {"Insert", 110},
    {"Delete", 111},      {"NumpadEqual", 117},   {"Pause", 119},        {"NumpadComma", 121},
    {"MetaLeft", 125},    {"MetaRight", 126},     {"ContextMenu", 127},  {"F13", 183},
    {"F14", 184},         {"F15", 185},           {"F16", 186},          {"F17", 187},
    {"F18", 188},         {"F19", 189},           {"F20", 190},          {"F21", 191},
    {"F22", 192},         {"F23", 193},           {"F24", 194},          {"IntlRo", 89},
    {"IntlYen", 124},
};

} // namespace

// The match is exact and case-sensitive on the whole string, so an empty, unknown or differently
// cased code yields nothing.
std::optional<std::uint16_t> evdev_code(std::string_view dom_code) {
    for (const auto& [code, number] : evdev_codes) {
        if (code == dom_code) return number;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> x11_keycode(std::string_view dom_code) {
    const auto number = evdev_code(dom_code);
    // X11 keycodes are one byte, so an evdev number above 247 has no keycode; every number in the
    // table is below 200. The sum is computed in int, so it cannot wrap. Example: KeyA is 30,
    // giving keycode 38.
    if (!number || *number + 8 > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*number + 8);
}

} // namespace nivora::platform
