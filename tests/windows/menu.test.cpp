// The presets' popup menu on Win32 (Wine, null display driver): the menu's structure, and a
// choice made with the keyboard reaching the menu channel under its owner.
#include "platform/windows/win32_menu.h"
#include "tests/windows/test_windows.h"

#include <gtest/gtest.h>
#include <string>

using namespace nivora::platform;
using nivora::windows_test::TestWindows;

namespace {

// Reads an item's label by position into a zeroed 256-character buffer, so a missing item yields
// an empty string rather than leftover memory.
std::wstring item_text(HMENU menu, int position) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
    return text;
}

// Tests only the MF_GRAYED bit of the state GetMenuState reports for the item at that position.
bool grayed(HMENU menu, int position) {
    return (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_GRAYED) != 0;
}

// Two top-level leaves around a submenu whose own id is empty and whose one child has a non-ASCII
// name containing an ampersand; both menu tests build from this list.
const std::vector<MenuItem> presets = {
    {"Init Preset", "PRESET:Init Preset.nvr", true, {}},
    {"sub", "", true, {{"Caf\xc3\xa9 & Bar", "PRESET:sub/\\Caf\xc3\xa9 & Bar.nvr", true, {}}}},
    {"A", "PRESET:A.nvr", true, {}},
};

} // namespace

TEST(Win32Menu, ItemsSubmenusAndDisabledItems) {
    auto built = build_popup_menu(presets);
    ASSERT_TRUE(built.ok()) << built.error();
    const HMENU menu = built->menu;
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_EQ(item_text(menu, 0), L"Init Preset");
    EXPECT_EQ(item_text(menu, 1), L"sub");
    EXPECT_EQ(item_text(menu, 2), L"A");

    const HMENU sub = GetSubMenu(menu, 1);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(GetMenuItemCount(sub), 1);
    // Shown as written: the name's "&" is no underline marker.
    EXPECT_EQ(item_text(sub, 0), L"Caf\u00e9 && Bar");

    // Commands number the items in order; each maps back to its id.
    EXPECT_EQ(built->ids,
              (std::vector<std::string>{"PRESET:Init Preset.nvr",
                                        "PRESET:sub/\\Caf\xc3\xa9 & Bar.nvr", "PRESET:A.nvr"}));
    // Commands are numbered from 1 in list order, submenu children included where they stand: Init
    // Preset is 1, the submenu's child 2, A 3. The submenu itself takes no command, so ids[n-1] is
    // the id of command n.
    EXPECT_EQ(GetMenuItemID(menu, 0), 1u);
    EXPECT_EQ(GetMenuItemID(sub, 0), 2u);
    EXPECT_EQ(GetMenuItemID(menu, 2), 3u);

    // An item whose third field is false comes out grayed, while an ordinary item of the first
    // menu does not.
    auto empty = build_popup_menu({{"No presets found", "", false, {}}});
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(grayed(empty->menu, 0));
    EXPECT_FALSE(grayed(menu, 0));
}

TEST(Win32Menu, AChosenItemGoesToTheChannelUnderItsOwner) {
    TestWindows windows;
    ShowWindow(windows.host, SW_SHOW);
    // Shown and brought to the foreground before any menu opens, as a host's window would be.
    SetForegroundWindow(windows.host);
    const std::uint64_t owner = MenuEventChannel::new_owner();
    int chosen_calls = 0;
    MenuPopup popup{
        reinterpret_cast<std::uintptr_t>(windows.editor), 10.0, 20.0, presets, owner, [&] {
            ++chosen_calls;
        }};

    struct Case {
        const char* what;
        std::vector<UINT> keys;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {"Down, Down, Down, Enter: the third item",
         {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN},
         {"PRESET:A.nvr"}},
        {"Escape: no choice", {VK_ESCAPE, VK_ESCAPE}, {}},
    };
    Win32Menu menu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chosen_calls = 0;
        // The menu's own loop reads these from the thread's queue.
        for (UINT key : c.keys) {
            // Each key is posted as a down and an up to the editor before show is called, because
            // show returns only once the menu's loop has ended.
            PostMessageW(windows.editor, WM_KEYDOWN, key, 1);
            PostMessageW(windows.editor, WM_KEYUP, key, 0xC0000001);
        }
        ASSERT_TRUE(menu.show(popup).ok());
        // take hands back what was posted under this owner; the Escape case expects nothing, and
        // the chosen callback must run once per posted choice.
        EXPECT_EQ(MenuEventChannel::global().take(owner), c.posted);
        EXPECT_EQ(chosen_calls, static_cast<int>(c.posted.size()));
        // Drains whatever the menu left in the queue so it cannot feed the next case's menu.
        TestWindows::pump();
    }
}

TEST(Win32Menu, WithoutAnEditorWindowNothingIsShown) {
    // An editor handle of 0 leaves show no window to open the menu from, so it must fail.
    MenuPopup popup{0, 0.0, 0.0, presets, MenuEventChannel::new_owner(), {}};
    EXPECT_FALSE(Win32Menu().show(popup).ok());
}
