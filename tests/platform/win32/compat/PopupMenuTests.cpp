#include "TestWindows.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ShellTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override { Simulated::ResetState(); }
    void TearDown() override
    {
        for (HMENU menu : menus)
            DestroyMenu(menu);
        Simulated::ResetState();
    }

    static void Pump()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    // Open (1), a separator, Pen (2, checked), Eraser (3, greyed), and More > Save (4).
    HMENU BuildMenu()
    {
        HMENU menu = CreatePopupMenu();
        HMENU more = CreatePopupMenu();
        menus.push_back(menu);
        AppendMenuW(menu, MF_STRING, 1, u"Open");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING | MF_CHECKED, 2, u"Pen");
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 3, u"Eraser");
        AppendMenuW(more, MF_STRING, 4, u"Save");
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"More");
        return menu;
    }

    std::vector<HMENU> menus;
    TestWindowLog log;
    ScopedWindow owner { TestWindows::CreateLoggingWindow(log) };
};

TEST_F(PopupMenuTest, ItemsKeepTheirIdsAndStatesAndReportPreviousStates)
{
    HMENU menu = BuildMenu();
    EXPECT_EQ(GetMenuItemCount(menu), 5);
    EXPECT_EQ(GetMenuItemID(menu, 0), 1u);
    EXPECT_EQ(GetMenuItemID(menu, 4), static_cast<UINT>(-1)) << "a submenu has no id";
    EXPECT_EQ(GetMenuItemID(menu, 9), static_cast<UINT>(-1));
    ASSERT_NE(GetSubMenu(menu, 4), nullptr);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 4), 0), 4u);

    EXPECT_EQ(CheckMenuItem(menu, 2, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(menu, 2, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(menu, 4, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED) << "found in the submenu";
    EXPECT_EQ(CheckMenuItem(menu, 77, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(EnableMenuItem(menu, 3, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(menu, 0, MF_BYPOSITION | MF_DISABLED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(menu, 77, MF_BYCOMMAND | MF_GRAYED), -1);
    EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION), MF_DISABLED);
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(menu, 4, MF_BYPOSITION), (1u << 8) | MF_POPUP);

    MENUITEMINFOW info {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
    info.wID = 9;
    info.fState = MFS_CHECKED;
    WCHAR text[] = u"Quit";
    info.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemW(menu, 1, TRUE, &info));
    EXPECT_EQ(GetMenuItemID(menu, 1), 9u);
    WCHAR buffer[3] {};
    MENUITEMINFOW read {};
    read.cbSize = sizeof(read);
    read.fMask = MIIM_STRING | MIIM_STATE;
    read.dwTypeData = buffer;
    read.cch = 3;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 9, FALSE, &read));
    EXPECT_EQ(std::u16string(buffer), u"Qu") << "cut to the buffer";
    EXPECT_EQ(read.fState, MFS_CHECKED);
}

TEST_F(PopupMenuTest, BadHandlesFailWithTheMenuError)
{
    HMENU menu = CreatePopupMenu();
    ASSERT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
    SetLastError(0);
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, u"x"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(DestroyMenu(menu));

    HMENU parent = BuildMenu();
    HMENU child = GetSubMenu(parent, 4);
    ASSERT_TRUE(DestroyMenu(parent));
    menus.clear();
    EXPECT_FALSE(IsMenu(child)) << "destroying a menu destroys its submenus";
}

TEST_F(PopupMenuTest, TrackPopupMenuAnswersAsTheUserDid)
{
    struct Case {
        const char* name;
        UINT flags;
        std::optional<Simulated::PopupMenuAnswer> answer;
        BOOL expectedResult;
        std::optional<WPARAM> expectedCommand;
    };
    const Case cases[] = {
        { "returned choice", TPM_RETURNCMD, Simulated::PopupMenuAnswer { false, 2 }, 2, std::nullopt },
        { "choice in a submenu", TPM_RETURNCMD, Simulated::PopupMenuAnswer { false, 4 }, 4, std::nullopt },
        { "greyed item cannot be chosen", TPM_RETURNCMD, Simulated::PopupMenuAnswer { false, 3 }, 0, std::nullopt },
        { "unknown id", TPM_RETURNCMD, Simulated::PopupMenuAnswer { false, 50 }, 0, std::nullopt },
        { "dismissed", TPM_RETURNCMD, Simulated::PopupMenuAnswer {}, 0, std::nullopt },
        { "no answer dismisses", TPM_RETURNCMD, std::nullopt, 0, std::nullopt },
        { "choice as a command", 0, Simulated::PopupMenuAnswer { false, 1 }, TRUE, WPARAM { 1 } },
        { "dismissal succeeds without a command", 0, Simulated::PopupMenuAnswer {}, TRUE, std::nullopt },
        { "no notification", TPM_NONOTIFY, Simulated::PopupMenuAnswer { false, 1 }, TRUE, std::nullopt },
    };
    HMENU menu = BuildMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pump();
        log.messages.clear();
        if (c.answer) {
            Simulated::AnswerNextPopupMenu(*c.answer);
        }
        EXPECT_EQ(TrackPopupMenu(menu, c.flags, 100, 200, 0, owner.Get(), nullptr), c.expectedResult);
        Pump();
        const auto commands = log.Between(WM_COMMAND, WM_COMMAND);
        ASSERT_EQ(commands.size(), c.expectedCommand ? 1u : 0u);
        if (c.expectedCommand) {
            EXPECT_EQ(commands[0].wParam, *c.expectedCommand);
        }
        EXPECT_EQ(log.Between(WM_ENTERMENULOOP, WM_ENTERMENULOOP).size(), (c.flags & TPM_NONOTIFY) != 0 ? 0u : 1u);
    }
}

TEST_F(PopupMenuTest, TheShownMenuIsRecordedWithItsItems)
{
    HMENU menu = BuildMenu();
    ASSERT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_BOTTOMALIGN, 30, 40, owner.Get(), nullptr), 0);
    const auto shown = Simulated::TakePopupMenus();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, owner.Get());
    EXPECT_EQ(shown[0].flags, TPM_RETURNCMD | TPM_BOTTOMALIGN);
    EXPECT_EQ(shown[0].x, 30);
    EXPECT_EQ(shown[0].y, 40);
    const auto& items = shown[0].items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].text, u"Open");
    EXPECT_EQ(items[1].flags, MF_SEPARATOR);
    EXPECT_EQ(items[2].flags, MF_CHECKED);
    EXPECT_EQ(items[3].flags, MF_GRAYED);
    EXPECT_EQ(items[4].flags, MF_POPUP);
    ASSERT_EQ(items[4].submenu.size(), 1u);
    EXPECT_EQ(items[4].submenu[0].id, 4u);
}

TEST_F(PopupMenuTest, TheModalLoopRunsTheThreadsMessagesAndRefusesANestedMenu)
{
    HMENU menu = BuildMenu();
    BOOL nested = TRUE;
    DWORD nestedError = 0;
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_APP + 1)
            return std::nullopt;
        nested = TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner.Get(), nullptr);
        nestedError = GetLastError();
        return 0;
    };
    PostMessageW(owner.Get(), WM_APP + 1, 0, 0);
    Simulated::AnswerNextPopupMenu({ false, 1 });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner.Get(), nullptr), 1);
    EXPECT_EQ(log.Between(WM_APP + 1, WM_APP + 1).size(), 1u) << "dispatched while the menu was open";
    EXPECT_EQ(nested, FALSE);
    EXPECT_EQ(nestedError, ERROR_POPUP_ALREADY_ACTIVE);

    SetLastError(0);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, reinterpret_cast<HWND>(0x999), nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(PopupMenuTest, AQuitMessageClosesTheMenuAndStaysForTheCaller)
{
    HMENU menu = BuildMenu();
    PostQuitMessage(3);
    Simulated::AnswerNextPopupMenu({ false, 1 });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner.Get(), nullptr), 0);
    MSG message {};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
}

} // namespace
