/*
 * Checks which windows hear of simulated changes to displays, settings and sessions, and what the
 * messages carry. The fixture registers a window class whose procedure copies such messages into
 * one record shared by the process. A test creates windows, triggers a change through the
 * Simulated functions, then takes the record and compares it. Taking empties the record, so each
 * check sees just what came since the last one. The final test looks at DPI, monitor and device
 * context lookups instead and uses the same windows only for their positions.
 */
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DeviceContext.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/KernelObjectsTesting.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/SystemInfo.h"
#include "tovalin/platform/win32/compat/SystemParameters.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WtsApi.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;

constexpr const char16_t* recorderClassName = u"Tovalin.Tests.ConfigurationRecorder";
// GWLP_USERDATA of a recorder window that refuses to let the session end.
constexpr LONG_PTR vetoesSessionEnd = 1;
// Lies in the range from WM_APP that Windows leaves to applications, so no system message can end
// the recorder thread's loop by accident.
constexpr UINT stopRecorderThread = WM_APP + 77;

// One message as the window procedure received it. The area is a copy of the text behind lParam,
// because that pointer need not stay valid once the procedure has returned.
struct RecordedMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::u16string area;
};

// The mutex guards the list, since windows of different threads run the same procedure.
struct MessageRecord {
    std::mutex mutex;
    std::vector<RecordedMessage> messages;
};

MessageRecord& RecordedConfigurationMessages()
{
    static MessageRecord record;
    return record;
}

// Creating, showing and destroying a window send messages of their own. Leaving them out lets the
// tests demand exact counts.
bool IsConfigurationMessage(UINT message)
{
    return message == WM_DISPLAYCHANGE || message == WM_SETTINGCHANGE || message == WM_WTSSESSION_CHANGE
        || message == WM_QUERYENDSESSION || message == WM_ENDSESSION;
}

// Records the configuration messages and answers them itself; the rest goes to DefWindowProcW,
// which window creation relies on.
LRESULT ConfigurationRecorderProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsConfigurationMessage(message))
        return DefWindowProcW(window, message, wParam, lParam);
    RecordedMessage recorded { window, message, wParam, lParam, {} };
    // A setting change may come without a name, with lParam 0; the area then stays empty, which
    // the cases compare with u"".
    if (message == WM_SETTINGCHANGE && lParam != 0)
        recorded.area = reinterpret_cast<const char16_t*>(lParam);
    {
        std::lock_guard lock(RecordedConfigurationMessages().mutex);
        RecordedConfigurationMessages().messages.push_back(recorded);
    }
    // The answer is read from the window on each query, so a test can turn a veto on or off
    // between two session ends. The query is recorded before it is answered, veto or not.
    if (message == WM_QUERYENDSESSION)
        return GetWindowLongPtrW(window, GWLP_USERDATA) == vetoesSessionEnd ? FALSE : TRUE;
    return 0;
}

class ConfigurationMessagesTest : public ::testing::Test {
protected:
    ConfigurationMessagesTest()
    {
        // The reset comes before the class and its windows exist, so no recorder window of this
        // test can hear it.
        Simulated::ResetState();
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &ConfigurationRecorderProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = recorderClassName;
        EXPECT_NE(RegisterClassW(&windowClass), 0);
        // The record outlives a single test, so whatever an earlier one left behind is dropped
        // here.
        TakeMessages();
    }
    ~ConfigurationMessagesTest() override
    {
        // Windows go before their class, because Windows refuses to unregister a class that still
        // has windows. The state is reset last, when these windows can no longer receive anything.
        for (HWND window : windows)
            DestroyWindow(window);
        UnregisterClassW(recorderClassName, GetModuleHandleW(nullptr));
        Simulated::ResetState();
    }

    // Creates a hidden popup without an owner and leaves its destruction to the fixture. The right
    // and bottom edges are exclusive: { 2500, 100, 3000, 400 } gives a window of 500 by 300.
    HWND TopLevel(RECT rect = { 0, 0, 100, 100 })
    {
        HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, recorderClassName, u"", WS_POPUP, rect.left, rect.top,
            rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        windows.push_back(window);
        return window;
    }
    // HWND_MESSAGE as the parent makes a window that broadcasts pass by, which the tests use as
    // the counterpart to TopLevel.
    HWND MessageOnly()
    {
        HWND window = CreateWindowExW(
            0, recorderClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        windows.push_back(window);
        return window;
    }
    // Returns the record and leaves it empty in one step under the lock, so no message is lost or
    // seen twice.
    static std::vector<RecordedMessage> TakeMessages()
    {
        std::lock_guard lock(RecordedConfigurationMessages().mutex);
        return std::exchange(RecordedConfigurationMessages().messages, {});
    }
    // Keeps the order of arrival, on which the session end test relies.
    static std::vector<RecordedMessage> MessagesTo(const std::vector<RecordedMessage>& all, HWND window)
    {
        std::vector<RecordedMessage> messages;
        for (const RecordedMessage& message : all) {
            if (message.window == window)
                messages.push_back(message);
        }
        return messages;
    }

    std::vector<HWND> windows;
};

TEST_F(ConfigurationMessagesTest, ADisplayChangeReachesTopLevelWindowsButNotMessageOnlyOnes)
{
    HWND hidden = TopLevel();
    HWND shown = TopLevel();
    // Shown without being activated; the hidden window beside it proves that visibility does not
    // matter.
    ShowWindow(shown, SW_SHOWNA);
    HWND messageOnly = MessageOnly();

    Simulated::SetDisplays({ { u"\\\\.\\DISPLAY1", { 0, 0, 2560, 1440 }, { 0, 0, 2560, 1400 }, 144, 144, true },
        { u"\\\\.\\DISPLAY2", { 2560, 0, 4480, 1080 }, { 2560, 0, 4480, 1080 }, 96, 96, false } });

    // The test runs no message loop, so what is found here was delivered during SetDisplays
    // itself.
    const auto messages = TakeMessages();
    for (HWND window : { hidden, shown }) {
        const auto received = MessagesTo(messages, window);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].message, WM_DISPLAYCHANGE);
        EXPECT_EQ(received[0].wParam, 32u);
        // The low word holds the width and the high word the height: 1440 * 65536 + 2560 =
        // 94374400. The second display's 1920 by 1080 plays no part.
        EXPECT_EQ(received[0].lParam, (1440 << 16) | 2560) << "the primary's size";
    }
    EXPECT_TRUE(MessagesTo(messages, messageOnly).empty());
}

TEST_F(ConfigurationMessagesTest, EachSettingChangeNamesWhatChanged)
{
    struct Case {
        const char* name;
        void (*change)();
        WPARAM action;
        const char16_t* area;
    };
    // A system parameter is named by its SPI action in wParam with no area; the locale and the
    // theme are named by the area with wParam 0.
    const Case cases[] = {
        { "high contrast", [] { Simulated::SetHighContrast(true); }, SPI_SETHIGHCONTRAST, u"" },
        { "animation", [] { Simulated::SetClientAreaAnimation(false); }, SPI_SETCLIENTAREAANIMATION, u"" },
        { "double-click time", [] { Simulated::SetDoubleClickTime(900); }, SPI_SETDOUBLECLICKTIME, u"" },
        { "locale", [] { Simulated::SetUserDefaultLocaleName(u"de-DE"); }, 0, u"intl" },
        { "theme", [] { Simulated::BroadcastSettingChange(0, u"ImmersiveColorSet"); }, 0, u"ImmersiveColorSet" },
    };
    HWND window = TopLevel();
    HWND messageOnly = MessageOnly();
    for (const Case& c : cases) {
        c.change();
        const auto messages = TakeMessages();
        // The count covers all recorder windows, so it also shows that the message-only window
        // heard nothing.
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0].window, window) << c.name;
        EXPECT_NE(messages[0].window, messageOnly) << c.name;
        EXPECT_EQ(messages[0].message, WM_SETTINGCHANGE) << c.name;
        EXPECT_EQ(messages[0].wParam, c.action) << c.name;
        EXPECT_EQ(messages[0].area, c.area) << c.name;
    }

    Simulated::ResetState();
    EXPECT_TRUE(TakeMessages().empty()) << "restoring the defaults is quiet";
}

TEST_F(ConfigurationMessagesTest, ASettingChangeWaitsForWindowsOfOtherThreads)
{
    HWND otherWindow = nullptr;
    std::mutex created;
    std::condition_variable createdSignal;
    // The window is created on this thread because Windows runs a window's procedure on the thread
    // that created it. It is not added to the fixture's list, as only its own thread may destroy
    // it.
    std::thread other([&] {
        HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, recorderClassName, u"", WS_POPUP, 0, 0, 10, 10, nullptr,
            nullptr, GetModuleHandleW(nullptr), nullptr);
        {
            std::lock_guard lock(created);
            otherWindow = window;
        }
        createdSignal.notify_one();
        MSG message {};
        // GetMessageW also lets messages sent from other threads reach the procedure while it
        // waits. The stop message ends the loop before it is dispatched.
        while (GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != stopRecorderThread)
            DispatchMessageW(&message);
        DestroyWindow(window);
    });
    {
        std::unique_lock lock(created);
        // The predicate covers both orders: if the window was made before this wait began, the
        // missed signal does no harm.
        createdSignal.wait(lock, [&] { return otherWindow != nullptr; });
    }

    // The record is read straight after this call with no waiting, so the test passes only if the
    // change returns after the other thread has handled the message.
    Simulated::SetHighContrast(true);
    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u) << "delivered before the change returns";
    EXPECT_EQ(messages[0].window, otherWindow);

    // Posted, so that it enters the other thread's queue and comes out of GetMessageW. The join
    // makes sure that the window is gone before the fixture unregisters the class.
    PostMessageW(otherWindow, stopRecorderThread, 0, 0);
    other.join();
}

TEST_F(ConfigurationMessagesTest, SessionChangesReachRegisteredWindowsOfTheirSession)
{
    // Gives the process a session number that the expected lParam can be checked against.
    Simulated::SetProcessSessionId(3);
    HWND thisSession = MessageOnly();
    HWND allSessions = TopLevel();
    HWND unregistered = TopLevel();
    ASSERT_TRUE(WTSRegisterSessionNotification(thisSession, NOTIFY_FOR_THIS_SESSION));
    ASSERT_TRUE(WTSRegisterSessionNotification(allSessions, NOTIFY_FOR_ALL_SESSIONS));

    // Without a session number the change belongs to the process's own session, 3, so both
    // registrations match. Registration is what counts here: the message-only window is told, the
    // unregistered top-level one is not.
    Simulated::RaiseSessionChange(WTS_SESSION_LOCK);
    auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    for (const RecordedMessage& message : messages) {
        EXPECT_EQ(message.message, WM_WTSSESSION_CHANGE);
        EXPECT_EQ(message.wParam, WTS_SESSION_LOCK);
        EXPECT_EQ(message.lParam, 3);
    }
    EXPECT_TRUE(MessagesTo(messages, unregistered).empty());

    // Session 8 is not the process's own, so just the window registered for all sessions hears of
    // it.
    Simulated::RaiseSessionChange(WTS_REMOTE_CONNECT, 8);
    messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].window, allSessions);
    EXPECT_EQ(messages[0].lParam, 8);

    ASSERT_TRUE(WTSUnRegisterSessionNotification(thisSession));
    // Back in session 3, where thisSession would have been told had its registration not ended.
    Simulated::RaiseSessionChange(WTS_SESSION_UNLOCK);
    messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].window, allSessions);
}

TEST_F(ConfigurationMessagesTest, RegistrationsAreCheckedCountedAndEndWithTheirWindow)
{
    HWND window = TopLevel();
    EXPECT_FALSE(WTSRegisterSessionNotification(nullptr, NOTIFY_FOR_THIS_SESSION));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // A made-up handle that names no window gets the same error as a null one.
    EXPECT_FALSE(WTSRegisterSessionNotification(reinterpret_cast<HWND>(0x7777), NOTIFY_FOR_THIS_SESSION));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // The flags are 0 for this session and 1 for all sessions, so 2 is the first value out of
    // range.
    EXPECT_FALSE(WTSRegisterSessionNotification(window, 2));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WTSUnRegisterSessionNotification(window)) << "never registered";

    // Registrations are counted but messages are not multiplied: after two, a lock arrives once;
    // after one removal it still arrives; after the second removal a third attempt fails.
    ASSERT_TRUE(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION));
    ASSERT_TRUE(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION));
    Simulated::RaiseSessionChange(WTS_SESSION_LOCK);
    EXPECT_EQ(TakeMessages().size(), 1u) << "registered twice, told once";
    ASSERT_TRUE(WTSUnRegisterSessionNotification(window));
    Simulated::RaiseSessionChange(WTS_SESSION_LOCK);
    EXPECT_EQ(TakeMessages().size(), 1u) << "one registration is left";
    ASSERT_TRUE(WTSUnRegisterSessionNotification(window));
    EXPECT_FALSE(WTSUnRegisterSessionNotification(window));

    HWND destroyed = TopLevel();
    ASSERT_TRUE(WTSRegisterSessionNotification(destroyed, NOTIFY_FOR_ALL_SESSIONS));
    ASSERT_TRUE(DestroyWindow(destroyed));
    // The first window has no registration left either, so an empty record shows that destroying a
    // window ends its registration.
    Simulated::RaiseSessionChange(WTS_SESSION_LOCK);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_FALSE(WTSUnRegisterSessionNotification(destroyed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(ConfigurationMessagesTest, TheSessionEndsOnlyWhenEveryTopLevelWindowAgrees)
{
    struct Case {
        const char* name;
        bool logoff;
        bool secondVetoes;
        LPARAM reason;
        bool ends;
    };
    // The reason is the lParam of both messages: ENDSESSION_LOGOFF for a log-off and 0 for a
    // shut-down. It is the same whether or not the session really ends.
    const Case cases[] = {
        { "shut-down", false, false, 0, true },
        { "log-off", true, false, ENDSESSION_LOGOFF, true },
        { "vetoed log-off", true, true, ENDSESSION_LOGOFF, false },
        { "vetoed shut-down", false, true, 0, false },
    };
    HWND first = TopLevel();
    HWND second = TopLevel();
    HWND messageOnly = MessageOnly();
    for (const Case& c : cases) {
        // Set for each case, so the veto of one case does not carry over to the next.
        SetWindowLongPtrW(second, GWLP_USERDATA, c.secondVetoes ? vetoesSessionEnd : 0);
        EXPECT_EQ(Simulated::EndSession(c.logoff), c.ends) << c.name;
        const auto messages = TakeMessages();
        EXPECT_TRUE(MessagesTo(messages, messageOnly).empty()) << c.name;
        for (HWND window : { first, second }) {
            const auto received = MessagesTo(messages, window);
            ASSERT_EQ(received.size(), 2u) << c.name;
            EXPECT_EQ(received[0].message, WM_QUERYENDSESSION) << c.name;
            EXPECT_EQ(received[0].lParam, c.reason) << c.name;
            EXPECT_EQ(received[1].message, WM_ENDSESSION) << c.name;
            // Windows that were asked are told the outcome even after a veto, with wParam FALSE.
            // This includes the first window, which had agreed.
            EXPECT_EQ(received[1].wParam, c.ends ? WPARAM(TRUE) : WPARAM(FALSE)) << c.name;
            EXPECT_EQ(received[1].lParam, c.reason) << c.name;
        }
        // Every window is asked before any is told.
        ASSERT_EQ(messages.size(), 4u);
        // With two windows the four messages must be query, query, end, end. Asking and telling
        // window by window would put a WM_ENDSESSION at index 1.
        EXPECT_EQ(messages[1].message, WM_QUERYENDSESSION) << c.name;
        EXPECT_EQ(messages[2].message, WM_ENDSESSION) << c.name;
    }
}

TEST_F(ConfigurationMessagesTest, AWindowsDpiIsThatOfTheMonitorItMostlyCovers)
{
    Simulated::SetDisplays({ { u"\\\\.\\DISPLAY1", { 0, 0, 2560, 1440 }, { 0, 0, 2560, 1400 }, 144, 144, true },
        { u"\\\\.\\DISPLAY2", { 2560, 0, 6400, 2160 }, { 2560, 0, 6400, 2160 }, 192, 192, false } });
    HWND onPrimary = TopLevel({ 100, 100, 500, 400 });
    // Spans x from 2500 to 3000, so 60 columns lie on the primary and 440 on the second display,
    // which therefore decides its DPI.
    HWND mostlyOnSecond = TopLevel({ 2500, 100, 3000, 400 });
    // Begins 600 pixels to the right of the second display's edge at 6400 and touches neither
    // display.
    HWND offScreen = TopLevel({ 7000, 100, 7100, 200 });
    HWND messageOnly = MessageOnly();

    // These two come before the awareness is raised below, because an unaware process is told 96
    // whatever the monitor.
    EXPECT_EQ(GetDpiForWindow(onPrimary), 96u) << "unaware";
    EXPECT_EQ(GetDpiForWindow(mostlyOnSecond), 96u) << "unaware";
    ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    EXPECT_EQ(GetDpiForWindow(onPrimary), 144u);
    EXPECT_EQ(GetDpiForWindow(mostlyOnSecond), 192u);
    EXPECT_EQ(GetDpiForWindow(offScreen), 192u) << "the nearest monitor's";
    EXPECT_EQ(GetDpiForWindow(nullptr), 0u);
    EXPECT_EQ(GetDpiForWindow(reinterpret_cast<HWND>(0x4242)), 0u);

    // The point (3000, 0) lies on the second display, and the plain 0 is MONITOR_DEFAULTTONULL.
    EXPECT_EQ(MonitorFromWindow(mostlyOnSecond, MONITOR_DEFAULTTONULL), MonitorFromPoint({ 3000, 0 }, 0));
    // The default decides what a window off all displays gets: none here, the primary in the next
    // line. The DPI above went by the nearest monitor instead.
    EXPECT_EQ(MonitorFromWindow(offScreen, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromWindow(offScreen, MONITOR_DEFAULTTOPRIMARY), MonitorFromPoint({ 0, 0 }, 0));
    // A message-only window has no place on the desktop, so no monitor is found for it.
    EXPECT_EQ(MonitorFromWindow(messageOnly, MONITOR_DEFAULTTONULL), nullptr);
    // A null window gives no monitor even when the primary is asked for as the default.
    EXPECT_EQ(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), nullptr);

    HDC windowDc = GetDC(onPrimary);
    EXPECT_NE(windowDc, nullptr);
    // ReleaseDC returns 1 when the context was released.
    EXPECT_EQ(ReleaseDC(onPrimary, windowDc), 1);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x4242)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

} // namespace
