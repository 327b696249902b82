/*
 * Exercises a Win32 window manager through its public calls, checking message order, return
 * values, last errors and lookups. CreateLoggingWindow ties each window to a TestWindowLog, which
 * records the messages reaching LoggingWindowProcedure; the log's optional handler can answer a
 * message itself or return nullopt to leave it to the normal handling. Tests then compare the
 * recorded list, or its last entry, with what the calls should have sent. A log is declared before
 * the windows that use it, so it is still alive when they go out of scope. Raw handles replace
 * ScopedWindow where the end of the window is itself under test.
 */
#include "tests/platform/win32/compat/TestWindows.h"
#include "tovalin/platform/win32/compat/WinUserPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace {

using TestWindows::CreateLoggingWindow;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

TEST(CreateWindowExW, SendsNcCreateThenCreateWithTheCreationParameters)
{
    TestWindowLog log;
    CREATESTRUCTW seen {};
    std::u16string seenName;
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_CREATE) {
            // The structure is copied during WM_CREATE because lParam is only good while the
            // message is handled. The copy still holds a borrowed lpszName pointer, so the text
            // goes into seenName and the later check uses that.
            seen = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
            seenName = seen.lpszName;
        }
        return std::nullopt;
    };
    ScopedWindow window(CreateLoggingWindow(log, nullptr, u"Title", WS_POPUP));
    ASSERT_NE(window.Get(), nullptr);
    // WM_SIZE and WM_MOVE follow WM_CREATE for this popup. The windows that the DestroyWindow
    // tests make with the helper's default arguments are expected to get neither.
    const std::vector<UINT> expected { WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE };
    EXPECT_EQ(log.Messages(), expected);
    EXPECT_EQ(seen.lpCreateParams, &log);
    EXPECT_EQ(seen.x, 10);
    EXPECT_EQ(seen.y, 20);
    EXPECT_EQ(seen.cx, 300);
    EXPECT_EQ(seen.cy, 200);
    EXPECT_EQ(static_cast<DWORD>(seen.style), WS_POPUP);
    EXPECT_EQ(seenName, u"Title");
    RECT rect {};
    EXPECT_TRUE(GetWindowRect(window.Get(), &rect));
    // A RECT holds edges, not a size: x 10 plus width 300 gives right 310, and y 20 plus height
    // 200 gives bottom 220.
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 310);
    EXPECT_EQ(rect.bottom, 220);
}

TEST(CreateWindowExW, FailsWhenTheProcedureRefusesCreation)
{
    // The two creation messages refuse with different answers, FALSE for WM_NCCREATE and -1 for
    // WM_CREATE. The teardown differs too: WM_DESTROY is sent only when creation had got as far as
    // WM_CREATE.
    struct Case {
        UINT refusedMessage;
        LRESULT answer;
        std::vector<UINT> expected;
    };
    const Case cases[] = {
        { WM_NCCREATE, FALSE, { WM_NCCREATE, WM_NCDESTROY } },
        { WM_CREATE, -1, { WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY } },
    };
    for (const Case& c : cases) {
        TestWindowLog log;
        HWND created = nullptr;
        log.handler = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            // A refused creation returns null, so the handler is the only place where the handle
            // can be caught for the IsWindow check below.
            created = window;
            if (message == c.refusedMessage)
                return c.answer;
            return std::nullopt;
        };
        EXPECT_EQ(CreateLoggingWindow(log), nullptr);
        EXPECT_EQ(log.Messages(), c.expected);
        EXPECT_FALSE(IsWindow(created));
    }
}

TEST(DestroyWindow, SendsDestroyThenNcDestroyOnlyOnTheOwningThread)
{
    TestWindowLog log;
    HWND window = CreateLoggingWindow(log);
    ASSERT_NE(window, nullptr);
    // Both start at values the checks below reject, so they pass only if the thread really stored
    // its results.
    BOOL fromOtherThread = TRUE;
    DWORD otherError = 0;
    std::thread([&] {
        fromOtherThread = DestroyWindow(window);
        // The last error is kept per thread, so it has to be read here and carried out; join makes
        // both results ready for the main thread.
        otherError = GetLastError();
    }).join();
    EXPECT_FALSE(fromOtherThread);
    EXPECT_EQ(otherError, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsWindow(window));

    EXPECT_TRUE(DestroyWindow(window));
    const std::vector<UINT> expected { WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY };
    // The list has one WM_DESTROY and one WM_NCDESTROY, which also shows that the refused call
    // from the other thread sent the window nothing.
    EXPECT_EQ(log.Messages(), expected);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(DestroyWindow, DestroysChildrenAndOwnedWindowsWithTheirParent)
{
    // Each window has its own log, so the last message of the child and of the owned popup can be
    // checked separately.
    TestWindowLog parentLog;
    TestWindowLog childLog;
    TestWindowLog ownedLog;
    HWND parent = CreateLoggingWindow(parentLog);
    HWND child = CreateLoggingWindow(childLog, parent, u"", WS_CHILD | WS_VISIBLE);
    HWND owned = CreateLoggingWindow(ownedLog, parent, u"", WS_POPUP);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    // GetParent answers with the owner for a popup and with the parent for a child, so both calls
    // give the same handle here.
    EXPECT_EQ(GetParent(owned), parent);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), parent);
    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_EQ(childLog.Messages().back(), WM_NCDESTROY);
    EXPECT_EQ(ownedLog.Messages().back(), WM_NCDESTROY);
}

TEST(Windows, GoAwayWithTheThreadThatMadeThem)
{
    TestWindowLog log;
    HWND window = nullptr;
    // No DestroyWindow call is made: the window has to vanish because its thread ended. The join
    // ensures that has happened before the handle is tested.
    std::thread([&] { window = CreateLoggingWindow(log); }).join();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Windows, TopLevelWindowsWithoutWsVisibleAreHiddenAndMessageOnlyOnesNeverShow)
{
    TestWindowLog log;
    ScopedWindow hidden(CreateLoggingWindow(log, nullptr, u"", WS_POPUP));
    // WS_VISIBLE is asked for on purpose, to show that a window under HWND_MESSAGE stays invisible
    // even with it.
    ScopedWindow messageOnly(CreateLoggingWindow(log, HWND_MESSAGE, u"", WS_VISIBLE));
    ScopedWindow visible(CreateLoggingWindow(log, nullptr, u"", WS_POPUP | WS_VISIBLE));
    EXPECT_FALSE(IsWindowVisible(hidden.Get()));
    EXPECT_FALSE(IsWindowVisible(messageOnly.Get()));
    EXPECT_TRUE(IsWindowVisible(visible.Get()));
    // ShowWindow returns whether the window was visible before, not whether it succeeded: FALSE
    // for this first show, then TRUE for the hide.
    EXPECT_FALSE(ShowWindow(hidden.Get(), SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(hidden.Get()));
    EXPECT_TRUE(ShowWindow(hidden.Get(), SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hidden.Get()));
    EXPECT_EQ(GetParent(messageOnly.Get()), nullptr);
}

// Visibility follows the parent chain, a window SetParent put inside another
// included, and never the owner.
TEST(Windows, AreVisibleOnlyWhileEveryParentIsAndWhateverTheirOwnerIs)
{
    // Owned and Child hand the outer window over at creation, where the style decides: WS_POPUP
    // makes it the owner, WS_CHILD the parent. The other two start with no parent and are moved by
    // SetParent, which makes even a popup depend on the outer window's visibility.
    enum class Link { Owned, Child, SetParentInto, SetParentIntoThenOut };
    struct Case {
        const char* name;
        Link link;
        bool outerVisible;
        bool expected;
    };
    const Case cases[] = {
        { "popup of a hidden owner", Link::Owned, false, true },
        { "child of a hidden parent", Link::Child, false, false },
        { "child of a shown parent", Link::Child, true, true },
        { "popup put inside a hidden window", Link::SetParentInto, false, false },
        { "popup put inside a shown window", Link::SetParentInto, true, true },
        { "popup taken out of a hidden window again", Link::SetParentIntoThenOut, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindowLog log;
        ScopedWindow outer(CreateLoggingWindow(log, nullptr, u"", WS_POPUP | (c.outerVisible ? WS_VISIBLE : 0)));
        const DWORD style = (c.link == Link::Child ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
        const bool created = c.link == Link::Owned || c.link == Link::Child;
        ScopedWindow inner(CreateLoggingWindow(log, created ? outer.Get() : nullptr, u"", style));
        if (!created) {
            // SetParent returns the previous parent, which for a top-level window is the desktop
            // window.
            ASSERT_EQ(SetParent(inner.Get(), outer.Get()), GetDesktopWindow());
        }
        // A null parent makes the window top-level again, so the hidden outer window no longer
        // counts.
        if (c.link == Link::SetParentIntoThenOut)
            SetParent(inner.Get(), nullptr);
        EXPECT_EQ(IsWindowVisible(inner.Get()) != FALSE, c.expected);
        // The style bit stays set in every case, so a FALSE from IsWindowVisible comes from the
        // parent chain and not from the window's own style.
        EXPECT_NE(GetWindowLongW(inner.Get(), GWL_STYLE) & WS_VISIBLE, 0);
    }
}

TEST(WindowLongs, KeepTheirValuesAndLeaveTheLastErrorAloneOnSuccess)
{
    TestWindowLog log;
    ScopedWindow window(CreateLoggingWindow(log, nullptr, u"", WS_POPUP));
    EXPECT_EQ(GetWindowLongPtrW(window.Get(), GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&log));
    EXPECT_EQ(GetWindowLongPtrW(window.Get(), GWLP_WNDPROC),
        reinterpret_cast<LONG_PTR>(&TestWindows::LoggingWindowProcedure));
    EXPECT_EQ(GetWindowLongPtrW(window.Get(), GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(GetModuleHandleW(nullptr)));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window.Get(), GWL_STYLE)), WS_POPUP);

    // A previous value of 0 is told from a failure by clearing the error first.
    SetLastError(0);
    // An index of zero or more is a byte offset into the window's extra bytes. An 8-byte LONG_PTR
    // at offset 8 takes bytes 8 to 15 and fits, while one at 12 would need bytes 12 to 19 and is
    // expected to fail below.
    EXPECT_EQ(SetWindowLongPtrW(window.Get(), 8, 42), 0);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(SetWindowLongPtrW(window.Get(), 8, 43), 42);
    EXPECT_EQ(GetWindowLongPtrW(window.Get(), 8), 43);

    SetLastError(0);
    EXPECT_EQ(SetWindowLongPtrW(window.Get(), 12, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(GetWindowLongPtrW(window.Get(), -100), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    // The procedure is pointer-sized, so the 32-bit accessor refuses its index although
    // GetWindowLongPtrW accepted it above.
    EXPECT_EQ(GetWindowLongW(window.Get(), GWLP_WNDPROC), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);

    EXPECT_EQ(SetWindowLongW(window.Get(), GWL_EXSTYLE, static_cast<LONG>(WS_EX_TOOLWINDOW)), 0);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window.Get(), GWL_EXSTYLE)), WS_EX_TOOLWINDOW);
    // Writing the style bit is enough for IsWindowVisible to report the window as shown, without a
    // ShowWindow call.
    SetWindowLongPtrW(window.Get(), GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
    EXPECT_TRUE(IsWindowVisible(window.Get()));

    const HWND gone = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x12344));
    EXPECT_EQ(GetWindowLongPtrW(gone, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Answers one message with 77, a value that shows this procedure ran, and passes the rest to
// DefWindowProcW. It writes to no log, so an entry made after the swap comes from the old
// procedure.
LRESULT ReplacementProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 7)
        return 77;
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WindowLongs, ReplacingTheProcedureRoutesLaterMessagesToIt)
{
    TestWindowLog log;
    ScopedWindow window(CreateLoggingWindow(log));
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window.Get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReplacementProcedure)));
    EXPECT_EQ(previous, &TestWindows::LoggingWindowProcedure);
    EXPECT_EQ(SendMessageW(window.Get(), WM_USER + 7, 0, 0), 77);
    // CallWindowProcW runs the old procedure directly, whatever is installed now, so WM_USER + 8
    // reaches the log while WM_USER + 7 went to the replacement.
    EXPECT_EQ(CallWindowProcW(previous, window.Get(), WM_USER + 8, 0, 0), 0);
    EXPECT_EQ(log.Messages().back(), WM_USER + 8);
}

TEST(WindowText, GoesThroughSetTextAndGetTextToDefWindowProc)
{
    TestWindowLog log;
    ScopedWindow window(CreateLoggingWindow(log, HWND_MESSAGE, u"Initial"));
    EXPECT_EQ(GetWindowTextLengthW(window.Get()), 7);
    EXPECT_TRUE(SetWindowTextW(window.Get(), u"Tovalin.Application.0123"));
    WCHAR buffer[64] {};
    // The returned length leaves out the terminator: 8 + 12 + 4 characters make 24.
    EXPECT_EQ(GetWindowTextW(window.Get(), buffer, 64), 24);
    EXPECT_EQ(std::u16string(buffer), u"Tovalin.Application.0123");
    // The size counts the terminator, so a buffer of 5 takes 4 characters and the text is cut to
    // "Tova".
    EXPECT_EQ(GetWindowTextW(window.Get(), buffer, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"Tova");
    // One message for each of the four calls. The title given at creation adds no WM_SETTEXT.
    const std::vector<UINT> expected { WM_GETTEXTLENGTH, WM_SETTEXT, WM_GETTEXT, WM_GETTEXT };
    std::vector<UINT> textMessages;
    for (UINT message : log.Messages()) {
        // The three text messages have consecutive numbers, so a range test drops the creation
        // messages and whatever else was logged.
        if (message >= WM_SETTEXT && message <= WM_GETTEXTLENGTH)
            textMessages.push_back(message);
    }
    EXPECT_EQ(textMessages, expected);
}

TEST(WindowText, StaysEmptyWhenTheProcedureTakesNcCreateItself)
{
    TestWindowLog log;
    log.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // TRUE lets creation go on but keeps WM_NCCREATE from DefWindowProcW, which is what stores
        // the title, so the text stays empty.
        if (message == WM_NCCREATE)
            return TRUE;
        return std::nullopt;
    };
    ScopedWindow window(CreateLoggingWindow(log, nullptr, u"Ignored"));
    EXPECT_EQ(GetWindowTextLengthW(window.Get()), 0);
}

TEST(GetWindowThreadProcessId, NamesTheCreatingThread)
{
    TestWindowLog log;
    ScopedWindow window(CreateLoggingWindow(log));
    DWORD process = 0;
    // The thread id is the return value, while the process id comes back through the pointer.
    EXPECT_EQ(GetWindowThreadProcessId(window.Get(), &process), GetCurrentThreadId());
    EXPECT_EQ(process, static_cast<DWORD>(getpid()));
    EXPECT_EQ(GetWindowThreadProcessId(nullptr, &process), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(FindWindow, SearchesTopLevelWindowsWhileFindWindowExOfHwndMessageSearchesMessageOnlyOnes)
{
    TestWindowLog log;
    ScopedWindow messageOnly(CreateLoggingWindow(log, HWND_MESSAGE, u"Tovalin.Tests.Find.Message"));
    ScopedWindow hidden(CreateLoggingWindow(log, nullptr, u"Tovalin.Tests.Find.TopLevel", WS_POPUP));
    EXPECT_EQ(FindWindowW(TestWindows::ClassName, u"Tovalin.Tests.Find.Message"), nullptr);
    // Titles are compared without regard to case, and the window is found although it is hidden.
    EXPECT_EQ(FindWindowW(TestWindows::ClassName, u"TOVALIN.TESTS.FIND.TOPLEVEL"), hidden.Get());
    // A null class name matches windows of any class, leaving the title to decide.
    EXPECT_EQ(FindWindowW(nullptr, u"Tovalin.Tests.Find.TopLevel"), hidden.Get());
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, TestWindows::ClassName, u"Tovalin.Tests.Find.Message"),
        messageOnly.Get());
    // The class may also be given as its atom, packed into the pointer argument by MAKEINTATOM.
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, MAKEINTATOM(TestWindows::ClassAtom()),
                  u"Tovalin.Tests.Find.Message"),
        messageOnly.Get());
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, nullptr, u"Tovalin.Tests.Find.TopLevel"), nullptr);
}

TEST(FindWindowExW, ContinuesAfterTheGivenWindow)
{
    TestWindowLog log;
    ScopedWindow first(CreateLoggingWindow(log, HWND_MESSAGE, u"Tovalin.Tests.Twin"));
    ScopedWindow second(CreateLoggingWindow(log, HWND_MESSAGE, u"Tovalin.Tests.Twin"));
    // Which twin comes first is left open. The test asks only that the second search gives a
    // different window and that a third one ends with null instead of starting over.
    const HWND found = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, u"Tovalin.Tests.Twin");
    ASSERT_NE(found, nullptr);
    const HWND next = FindWindowExW(HWND_MESSAGE, found, nullptr, u"Tovalin.Tests.Twin");
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, found);
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, next, nullptr, u"Tovalin.Tests.Twin"), nullptr);
}

// Travels to the callback as a pointer in the LPARAM, so it has to outlive the EnumWindows call.
// The default limit lets the enumeration run to its end.
struct Enumeration {
    std::vector<HWND> seen;
    std::size_t stopAfter = SIZE_MAX;
};

BOOL RecordEnumeratedWindow(HWND window, LPARAM lParam)
{
    auto* enumeration = reinterpret_cast<Enumeration*>(lParam);
    enumeration->seen.push_back(window);
    // The window is stored before the limit is tested, so the one that stops the run is included:
    // with stopAfter 1, the size is 1 after the first window, 1 < 1 fails and FALSE ends the
    // enumeration.
    return enumeration->seen.size() < enumeration->stopAfter ? TRUE : FALSE;
}

TEST(EnumWindows, VisitsTopLevelWindowsOnlyAndStopsWhenTheCallbackSaysSo)
{
    TestWindowLog log;
    ScopedWindow messageOnly(CreateLoggingWindow(log, HWND_MESSAGE));
    ScopedWindow hidden(CreateLoggingWindow(log, nullptr, u"", WS_POPUP));
    ScopedWindow child(CreateLoggingWindow(log, hidden.Get(), u"", WS_CHILD));
    ScopedWindow other(CreateLoggingWindow(log, nullptr, u"", WS_POPUP));
    Enumeration all;
    EXPECT_TRUE(EnumWindows(&RecordEnumeratedWindow, reinterpret_cast<LPARAM>(&all)));
    // Only membership is checked, not order or count, so other top-level windows in the
    // enumeration do no harm.
    auto contains = [&](HWND window) { return std::find(all.seen.begin(), all.seen.end(), window) != all.seen.end(); };
    EXPECT_TRUE(contains(hidden.Get()));
    EXPECT_TRUE(contains(other.Get()));
    EXPECT_FALSE(contains(messageOnly.Get()));
    EXPECT_FALSE(contains(child.Get()));

    Enumeration first;
    first.stopAfter = 1;
    // EnumWindows passes on the callback's FALSE. At least two top-level windows exist here, so a
    // single entry shows that the run was cut short.
    EXPECT_FALSE(EnumWindows(&RecordEnumeratedWindow, reinterpret_cast<LPARAM>(&first)));
    EXPECT_EQ(first.seen.size(), 1u);
}

} // namespace
