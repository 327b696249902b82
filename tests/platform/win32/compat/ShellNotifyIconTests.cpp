#include "TestWindows.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ShellTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using TestWindows::LoggedMessage;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

constexpr UINT NotifyTestCallback = WM_APP + 7;

class ShellNotifyIconTest : public ::testing::Test {
protected:
    void SetUp() override { Simulated::ResetState(); }
    void TearDown() override { Simulated::ResetState(); }

    static NOTIFYICONDATAW Record(HWND window, UINT id, UINT flags)
    {
        NOTIFYICONDATAW data {};
        data.cbSize = sizeof(NOTIFYICONDATAW);
        data.hWnd = window;
        data.uID = id;
        data.uFlags = flags;
        data.uCallbackMessage = NotifyTestCallback;
        return data;
    }

    static void Pump()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    std::vector<LoggedMessage> Callbacks() { return log.Between(NotifyTestCallback, NotifyTestCallback); }

    TestWindowLog log;
    ScopedWindow window { TestWindows::CreateLoggingWindow(log) };
};

TEST_F(ShellNotifyIconTest, RecordsKeepWindowsLayoutAndOlderSizesAreAccepted)
{
    EXPECT_EQ(sizeof(NOTIFYICONDATAW), 976u);
    EXPECT_EQ(sizeof(NOTIFYICONIDENTIFIER), 40u);
    EXPECT_EQ(offsetof(NOTIFYICONDATAW, szTip), 40u);
    EXPECT_EQ(offsetof(NOTIFYICONDATAW, guidItem), 952u);

    struct Case {
        DWORD size;
        BOOL expected;
    };
    const Case cases[] = { { sizeof(NOTIFYICONDATAW), TRUE }, { NOTIFYICONDATAW_V3_SIZE, TRUE },
        { NOTIFYICONDATAW_V2_SIZE, TRUE }, { NOTIFYICONDATAW_V1_SIZE, TRUE }, { 0, FALSE }, { 100, FALSE },
        { sizeof(NOTIFYICONDATAW) + 8, FALSE } };
    UINT id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        NOTIFYICONDATAW data = Record(window.Get(), id++, NIF_MESSAGE);
        data.cbSize = c.size;
        EXPECT_EQ(Shell_NotifyIconW(NIM_ADD, &data), c.expected);
    }
}

TEST_F(ShellNotifyIconTest, AddModifyDeleteAndVersionFollowTheIconsIdentity)
{
    NOTIFYICONDATAW data = Record(window.Get(), 5, NIF_MESSAGE | NIF_TIP | NIF_STATE);
    std::u16string tip = u"Ink";
    tip.copy(data.szTip, tip.size());
    data.dwState = NIS_HIDDEN;
    data.dwStateMask = NIS_HIDDEN;

    struct Step {
        const char* name;
        DWORD message;
        UINT id;
        UINT version;
        BOOL expected;
    };
    const Step steps[] = {
        { "modify before add", NIM_MODIFY, 5, 0, FALSE },
        { "add", NIM_ADD, 5, 0, TRUE },
        { "add again", NIM_ADD, 5, 0, FALSE },
        { "version 4", NIM_SETVERSION, 5, NOTIFYICON_VERSION_4, TRUE },
        { "unknown version", NIM_SETVERSION, 5, 5, FALSE },
        { "focus", NIM_SETFOCUS, 5, 0, TRUE },
        { "other id", NIM_MODIFY, 6, 0, FALSE },
        { "unknown message", 9, 5, 0, FALSE },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        data.uID = step.id;
        data.uVersion = step.version;
        EXPECT_EQ(Shell_NotifyIconW(step.message, &data), step.expected);
    }
    auto icon = Simulated::FindNotifyIcon(window.Get(), 5);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->tip, u"Ink");
    EXPECT_EQ(icon->state, NIS_HIDDEN);
    EXPECT_EQ(icon->version, NOTIFYICON_VERSION_4);
    EXPECT_EQ(icon->callbackMessage, NotifyTestCallback);

    data.uID = 5;
    data.uFlags = NIF_STATE;
    data.dwState = 0;
    data.dwStateMask = NIS_SHAREDICON;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    EXPECT_EQ(Simulated::FindNotifyIcon(window.Get(), 5)->state, NIS_HIDDEN) << "only the masked bits change";

    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_TRUE(Simulated::GetNotifyIcons().empty());

    NOTIFYICONDATAW orphan = Record(reinterpret_cast<HWND>(0x4321), 1, NIF_MESSAGE);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &orphan)) << "no such window";
}

TEST_F(ShellNotifyIconTest, AGuidNamesTheIconInsteadOfTheWindowAndId)
{
    const GUID guid { 0x12345678, 0x1234, 0x5678, { 1, 2, 3, 4, 5, 6, 7, 8 } };
    NOTIFYICONDATAW data = Record(window.Get(), 1, NIF_MESSAGE | NIF_GUID);
    data.guidItem = guid;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    NOTIFYICONDATAW byGuid = Record(nullptr, 99, NIF_GUID | NIF_TIP);
    byGuid.guidItem = guid;
    byGuid.szTip[0] = u'x';
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &byGuid));
    EXPECT_EQ(Simulated::FindNotifyIcon(window.Get(), 1)->tip, u"x");

    NOTIFYICONIDENTIFIER identifier {};
    identifier.cbSize = sizeof(identifier);
    identifier.guidItem = guid;
    RECT rect {};
    EXPECT_EQ(Shell_NotifyIconGetRect(&identifier, &rect), S_OK);
    EXPECT_EQ(rect.right - rect.left, 24);
}

TEST_F(ShellNotifyIconTest, CallbacksUseTheLayoutOfTheIconsVersion)
{
    using Action = Simulated::NotifyIconAction;
    struct Case {
        const char* name;
        UINT version;
        Action action;
        std::vector<UINT> events;
    };
    const Case cases[] = {
        { "v4 left click", NOTIFYICON_VERSION_4, Action::LeftClick, { WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT } },
        { "v4 right click", NOTIFYICON_VERSION_4, Action::RightClick, { WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU } },
        { "v4 double click", NOTIFYICON_VERSION_4, Action::DoubleClick,
            { WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP, NIN_SELECT } },
        { "v4 keyboard select", NOTIFYICON_VERSION_4, Action::KeySelect, { NIN_KEYSELECT } },
        { "v4 menu key", NOTIFYICON_VERSION_4, Action::KeyContextMenu, { WM_CONTEXTMENU } },
        { "v0 left click", 0, Action::LeftClick, { WM_LBUTTONDOWN, WM_LBUTTONUP } },
        { "v0 right click", 0, Action::RightClick, { WM_RBUTTONDOWN, WM_RBUTTONUP } },
        { "v0 keyboard select", 0, Action::KeySelect, { WM_LBUTTONDOWN, WM_LBUTTONUP } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulated::ResetShell();
        Pump();
        log.messages.clear();
        NOTIFYICONDATAW data = Record(window.Get(), 3, NIF_MESSAGE);
        ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
        data.uVersion = c.version;
        ASSERT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &data));

        ASSERT_TRUE(Simulated::ActOnNotifyIcon(window.Get(), 3, c.action, POINT { 1800, -2 }));
        Pump();
        const std::vector<LoggedMessage> callbacks = Callbacks();
        ASSERT_EQ(callbacks.size(), c.events.size());
        for (std::size_t i = 0; i < callbacks.size(); ++i) {
            if (c.version == NOTIFYICON_VERSION_4) {
                EXPECT_EQ(callbacks[i].lParam, static_cast<LPARAM>(c.events[i] | (3u << 16)));
                EXPECT_EQ(static_cast<std::int16_t>(callbacks[i].wParam & 0xFFFF), 1800);
                EXPECT_EQ(static_cast<std::int16_t>((callbacks[i].wParam >> 16) & 0xFFFF), -2);
            } else {
                EXPECT_EQ(callbacks[i].lParam, static_cast<LPARAM>(c.events[i]));
                EXPECT_EQ(callbacks[i].wParam, 3u);
            }
        }
    }
    EXPECT_FALSE(Simulated::ActOnNotifyIcon(window.Get(), 4, Simulated::NotifyIconAction::LeftClick, POINT {}));
}

TEST_F(ShellNotifyIconTest, BalloonsShowOnHiddenIconsAndEndWithOneNotification)
{
    struct Case {
        const char* name;
        bool (*end)(HWND, UINT);
        UINT expected;
    };
    const Case cases[] = {
        { "clicked", &Simulated::ClickNotifyBalloon, NIN_BALLOONUSERCLICK },
        { "timed out", &Simulated::TimeOutNotifyBalloon, NIN_BALLOONTIMEOUT },
        { "hidden", &Simulated::HideNotifyBalloon, NIN_BALLOONHIDE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulated::ResetShell();
        Pump();
        log.messages.clear();
        NOTIFYICONDATAW data = Record(window.Get(), 8, NIF_MESSAGE | NIF_STATE);
        data.dwState = NIS_HIDDEN;
        data.dwStateMask = NIS_HIDDEN;
        ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
        data.uFlags = NIF_INFO;
        std::u16string(u"Saved").copy(data.szInfoTitle, 5);
        std::u16string(u"Your ink is saved").copy(data.szInfo, 17);
        data.dwInfoFlags = NIIF_WARNING;
        ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));

        const auto shown = Simulated::TakeShownBalloons();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, u"Saved");
        EXPECT_EQ(shown[0].text, u"Your ink is saved");
        EXPECT_EQ(shown[0].infoFlags, NIIF_WARNING);
        EXPECT_TRUE(c.end(window.Get(), 8));
        EXPECT_FALSE(c.end(window.Get(), 8)) << "the balloon is gone";
        Pump();
        const auto callbacks = Callbacks();
        ASSERT_EQ(callbacks.size(), 2u);
        EXPECT_EQ(callbacks[0].lParam, static_cast<LPARAM>(NIN_BALLOONSHOW));
        EXPECT_EQ(callbacks[1].lParam, static_cast<LPARAM>(c.expected));
        EXPECT_EQ(callbacks[1].wParam, 8u);
    }
}

TEST_F(ShellNotifyIconTest, DeletingAnIconWithABalloonHidesTheBalloon)
{
    NOTIFYICONDATAW data = Record(window.Get(), 2, NIF_MESSAGE | NIF_INFO);
    data.szInfo[0] = u'!';
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    Pump();
    const auto callbacks = Callbacks();
    ASSERT_EQ(callbacks.size(), 2u);
    EXPECT_EQ(callbacks[1].lParam, static_cast<LPARAM>(NIN_BALLOONHIDE));
}

TEST_F(ShellNotifyIconTest, ARestartDropsEveryIconAndTellsTopLevelWindowsOnly)
{
    TestWindowLog messageOnlyLog;
    ScopedWindow messageOnly { CreateWindowExW(0, TestWindows::ClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
        GetModuleHandleW(nullptr), &messageOnlyLog) };
    NOTIFYICONDATAW data = Record(window.Get(), 1, NIF_MESSAGE);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    const UINT taskbarCreated = RegisterWindowMessageW(u"TaskbarCreated");
    ASSERT_NE(taskbarCreated, 0u);

    Simulated::RestartShell();
    Pump();

    EXPECT_TRUE(Simulated::GetNotifyIcons().empty());
    EXPECT_EQ(log.Between(taskbarCreated, taskbarCreated).size(), 1u);
    EXPECT_TRUE(messageOnlyLog.Between(taskbarCreated, taskbarCreated).empty());
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data)) << "the icon can be added again";
}

TEST_F(ShellNotifyIconTest, AnIconGoesWithItsWindow)
{
    HWND doomed = TestWindows::CreateLoggingWindow(log);
    NOTIFYICONDATAW data = Record(doomed, 1, NIF_MESSAGE);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    ASSERT_TRUE(DestroyWindow(doomed));
    EXPECT_TRUE(Simulated::GetNotifyIcons().empty());
}

TEST_F(ShellNotifyIconTest, GetRectAnswersForVisibleIconsOnly)
{
    NOTIFYICONDATAW data = Record(window.Get(), 1, NIF_MESSAGE);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    NOTIFYICONIDENTIFIER identifier {};
    identifier.cbSize = sizeof(identifier);
    identifier.hWnd = window.Get();
    identifier.uID = 1;
    RECT rect {};
    ASSERT_EQ(Shell_NotifyIconGetRect(&identifier, &rect), S_OK);
    EXPECT_TRUE(rect.right > rect.left && rect.bottom > rect.top && rect.bottom <= 1080 && rect.right <= 1920);

    Simulated::SetNotifyIconRect(window.Get(), 1, RECT { 10, 20, 40, 50 });
    ASSERT_EQ(Shell_NotifyIconGetRect(&identifier, &rect), S_OK);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 50);

    NOTIFYICONIDENTIFIER badSize = identifier;
    badSize.cbSize = 12;
    EXPECT_EQ(Shell_NotifyIconGetRect(&badSize, &rect), E_INVALIDARG);
    Simulated::SetNotifyIconRectFails(true);
    EXPECT_EQ(Shell_NotifyIconGetRect(&identifier, &rect), E_FAIL);
    Simulated::SetNotifyIconRectFails(false);
    data.uFlags = NIF_STATE;
    data.dwState = NIS_HIDDEN;
    data.dwStateMask = NIS_HIDDEN;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    EXPECT_EQ(Shell_NotifyIconGetRect(&identifier, &rect), E_FAIL) << "a hidden icon has no place";
    identifier.uID = 2;
    EXPECT_EQ(Shell_NotifyIconGetRect(&identifier, &rect), E_FAIL);
}

TEST_F(ShellNotifyIconTest, InjectedRefusalsFailOnlyTheirMessage)
{
    Simulated::FailNotifyIconMessages(NIM_ADD, 1);
    NOTIFYICONDATAW data = Record(window.Get(), 1, NIF_MESSAGE);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    Simulated::FailNotifyIconMessages(NIM_SETVERSION, 1);
    data.uVersion = NOTIFYICON_VERSION_4;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_SETVERSION, &data));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &data));
}

TEST_F(ShellNotifyIconTest, TheUserActsFromAnotherThreadWhileTheIconsThreadWaits)
{
    NOTIFYICONDATAW data = Record(window.Get(), 1, NIF_MESSAGE);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    const HWND target = window.Get();
    std::thread user([target] {
        for (int i = 0; i < 50; ++i)
            Simulated::ActOnNotifyIcon(target, 1, Simulated::NotifyIconAction::KeySelect, POINT {});
        Simulated::GetNotifyIcons();
    });
    std::size_t received = 0;
    MSG message {};
    while (received < 100 && GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
        received = Callbacks().size();
    }
    user.join();
    EXPECT_EQ(received, 100u) << "each selection is a button down and up under version 0";
}

} // namespace
