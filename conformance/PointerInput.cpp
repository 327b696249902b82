// Mouse input as a window sees it: capture and its change notice, leave
// tracking, mouse messages routed to the window under the cursor with client
// coordinates, double clicks only for classes with CS_DBLCLKS, the message
// clock, and pointer records of pointers the system does not know.

#if defined(_WIN32) && !defined(_WIN32_WINNT)
#define _WIN32_WINNT 0x0A00
#endif

#include "Conformance.h"

#include <chrono>
#include <thread>
#include <vector>

using namespace Conformance;

namespace {

// One message as LoggingProcedure received it, kept with its window because both test windows
// write to the same log. Checks clear the log, cause some input and then pick out entries with
// SeenBy.
struct SeenMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<SeenMessage> seen;

// WM_LBUTTONDOWN, WM_LBUTTONUP and WM_LBUTTONDBLCLK have consecutive numbers, so the range covers
// exactly these three.
bool IsLogged(UINT message)
{
    return message == WM_CAPTURECHANGED || message == WM_MOUSELEAVE || message == WM_MOUSEMOVE
        || (message >= WM_LBUTTONDOWN && message <= WM_LBUTTONDBLCLK);
}

LRESULT CALLBACK LoggingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsLogged(message))
        seen.push_back(SeenMessage { window, message, wParam, lParam });
    return DefWindowProcW(window, message, wParam, lParam);
}

// Returns copies in order of arrival, so a result stays usable after the log is cleared.
std::vector<SeenMessage> SeenBy(HWND window, UINT message)
{
    std::vector<SeenMessage> result;
    for (const SeenMessage& item : seen) {
        if (item.window == window && item.message == message)
            result.push_back(item);
    }
    return result;
}

void PumpPending()
{
    // Injected input reaches the queue with some delay, so a single pass could find it empty too
    // early. Five rounds with 20 milliseconds between them give it at least 100 milliseconds.
    for (int round = 0; round < 5; ++round) {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

HWND MakeWindow(const WCHAR* className, int x, int y)
{
    // Topmost and visible, so that ordinary windows do not cover it and take the mouse messages
    // meant for it.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, className, W32TEXT("pointer"), WS_POPUP | WS_VISIBLE, x, y, 300,
        200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    PumpPending();
    return window;
}

void MoveCursorTo(LONG x, LONG y)
{
    INPUT input {};
    input.type = INPUT_MOUSE;
    // Absolute positions run from 0 to 65535 across the primary screen. Adding the width less 1
    // rounds up, so that scaling back down does not fall one pixel short. On a screen 1920 wide, x
    // = 5 gives 171, which maps back to 5.01, while 170 would map to 4.98 and land on pixel 4. The
    // product is formed in long long, as a large x would overflow a LONG.
    input.mi.dx = static_cast<LONG>((static_cast<long long>(x) * 65536 + GetSystemMetrics(SM_CXSCREEN) - 1)
        / GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = static_cast<LONG>((static_cast<long long>(y) * 65536 + GetSystemMetrics(SM_CYSCREEN) - 1)
        / GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof(INPUT));
    PumpPending();
}

// Does not pump messages, so that two calls in a row fall within the double-click time. The events
// carry no position and happen wherever the cursor is.
void ClickLeft()
{
    INPUT inputs[2] {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

LPARAM PackClient(POINT point)
{
    // Packs as mouse messages do, x low and y high: (60, 45) gives 45 * 65536 + 60 = 2949180.
    // Going through WORD keeps the sign bits of a negative x out of the upper half.
    return static_cast<LPARAM>(
        static_cast<DWORD>(static_cast<WORD>(point.x)) | (static_cast<DWORD>(static_cast<WORD>(point.y)) << 16));
}

void CheckCapture(HWND first, HWND second)
{
    seen.clear();
    CheckEqual("set_capture_without_capture_returns_null", reinterpret_cast<unsigned long long>(SetCapture(first)), 0);
    CheckEqual("get_capture_names_the_capture_window", reinterpret_cast<unsigned long long>(GetCapture()),
        reinterpret_cast<unsigned long long>(first));
    CheckEqual("set_capture_returns_the_previous_capture", reinterpret_cast<unsigned long long>(SetCapture(second)),
        reinterpret_cast<unsigned long long>(first));
    // WM_CAPTURECHANGED is sent directly during SetCapture, so the log can be read without
    // pumping.
    std::vector<SeenMessage> changed = SeenBy(first, WM_CAPTURECHANGED);
    // The result of Check guards changed[0], which does not exist when the list is empty.
    if (Check("capture_changed_goes_to_the_losing_window", changed.size() == 1, "no single WM_CAPTURECHANGED"))
        CheckEqual("capture_changed_names_the_new_capture", static_cast<unsigned long long>(changed[0].lParam),
            reinterpret_cast<unsigned long long>(second));
    Check("release_capture_succeeds", ReleaseCapture() != FALSE, "ReleaseCapture failed");
    CheckEqual("no_capture_after_release", reinterpret_cast<unsigned long long>(GetCapture()), 0);
    changed = SeenBy(second, WM_CAPTURECHANGED);
    if (Check("release_sends_capture_changed", changed.size() == 1, "no single WM_CAPTURECHANGED"))
        CheckEqual("released_capture_changed_names_no_window", static_cast<unsigned long long>(changed[0].lParam), 0);
}

void CheckLeaveTracking(HWND window)
{
    // Puts the cursor well outside the window, which starts at (90, 90). The log is cleared only
    // afterwards, so a leave message caused by this move is not counted.
    MoveCursorTo(5, 5);
    seen.clear();
    TRACKMOUSEEVENT track {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window;
    Check("track_mouse_event_succeeds", TrackMouseEvent(&track) != FALSE, "TrackMouseEvent failed");
    PumpPending();
    CheckEqual("leave_comes_at_once_when_the_cursor_is_elsewhere", SeenBy(window, WM_MOUSELEAVE).size(), 1);
}

void CheckRouting(HWND doubleClicks, HWND plain)
{
    RECT rect {};
    GetWindowRect(doubleClicks, &rect);
    MoveCursorTo(rect.left + 60, rect.top + 45);
    POINT cursor {};
    // Client coordinates are worked out from where the cursor really is, not from the point asked
    // for, so a small difference in scaling does not fail the check.
    GetCursorPos(&cursor);
    POINT client = cursor;
    ScreenToClient(doubleClicks, &client);
    const std::vector<SeenMessage> moves = SeenBy(doubleClicks, WM_MOUSEMOVE);
    // Compares the last move, since the cursor may have caused several on its way.
    if (Check("move_reaches_the_window_under_the_cursor", !moves.empty(), "no WM_MOUSEMOVE"))
        CheckEqual("move_carries_client_coordinates", static_cast<unsigned long long>(moves.back().lParam),
            static_cast<unsigned long long>(PackClient(client)));
    Check("window_beside_the_cursor_hears_no_move", SeenBy(plain, WM_MOUSEMOVE).empty(), "the other window got a move");

    seen.clear();
    // Four events are waiting before any is taken: press, release, press, release. For this class
    // the second press becomes WM_LBUTTONDBLCLK, so just one WM_LBUTTONDOWN is left to count.
    ClickLeft();
    ClickLeft();
    PumpPending();
    CheckEqual("first_press_is_a_button_down", SeenBy(doubleClicks, WM_LBUTTONDOWN).size(), 1);
    CheckEqual("quick_second_press_is_a_double_click_with_cs_dblclks", SeenBy(doubleClicks, WM_LBUTTONDBLCLK).size(),
        1);

    GetWindowRect(plain, &rect);
    MoveCursorTo(rect.left + 60, rect.top + 45);
    seen.clear();
    ClickLeft();
    ClickLeft();
    PumpPending();
    CheckEqual("without_cs_dblclks_both_presses_are_button_downs", SeenBy(plain, WM_LBUTTONDOWN).size(), 2);
    CheckEqual("without_cs_dblclks_no_double_click", SeenBy(plain, WM_LBUTTONDBLCLK).size(), 0);
}

void CheckMessageClock(HWND window)
{
    PostMessageW(window, WM_APP + 7, 0, 0);
    MSG message {};
    // Greater than 0 rules out both WM_QUIT, which gives 0, and an error, which gives -1. The
    // filter on one number keeps other messages from being taken and changing the time read below.
    if (!Check("posted_message_is_taken", GetMessageW(&message, window, WM_APP + 7, WM_APP + 7) > 0, "GetMessageW failed"))
        return;
    // message.time is unsigned and GetMessageTime returns a signed LONG. Casting to LONG first
    // makes both widen alike; otherwise the two would differ once the tick count passes 2^31.
    CheckEqual("get_message_time_is_the_taken_messages_time", static_cast<unsigned long long>(GetMessageTime()),
        static_cast<unsigned long long>(static_cast<LONG>(message.time)));
}

void CheckUnknownPointer()
{
    POINTER_INFO info {};
    Check("pointer_info_of_an_unknown_pointer_fails", GetPointerInfo(0xFFF0, &info) == FALSE,
        "GetPointerInfo succeeded");
    POINTER_INPUT_TYPE type = 0;
    Check("pointer_type_of_an_unknown_pointer_fails", GetPointerType(0xFFF0, &type) == FALSE,
        "GetPointerType succeeded");
}

} // namespace

int main()
{
    WNDCLASSEXW plainClass {};
    plainClass.cbSize = sizeof(plainClass);
    plainClass.lpfnWndProc = &LoggingProcedure;
    plainClass.hInstance = GetModuleHandleW(nullptr);
    plainClass.lpszClassName = W32TEXT("Conformance.Pointer.Plain");
    // Copied from the first class, so the two differ only in CS_DBLCLKS and name, and a different
    // click result can be put down to the style.
    WNDCLASSEXW doubleClass = plainClass;
    doubleClass.style = CS_DBLCLKS;
    doubleClass.lpszClassName = W32TEXT("Conformance.Pointer.DoubleClicks");
    if (!Check("classes_register", RegisterClassExW(&plainClass) != 0 && RegisterClassExW(&doubleClass) != 0,
            "RegisterClassExW failed"))
        return Finish();

    // The windows are 300 wide and start at x 90 and 600, so they do not overlap and the cursor is
    // over one of them at most.
    HWND doubleClicks = MakeWindow(W32TEXT("Conformance.Pointer.DoubleClicks"), 90, 90);
    HWND plain = MakeWindow(W32TEXT("Conformance.Pointer.Plain"), 600, 90);
    if (!Check("windows_are_created", doubleClicks != nullptr && plain != nullptr, "CreateWindowExW failed"))
        return Finish();

    CheckCapture(doubleClicks, plain);
    CheckLeaveTracking(doubleClicks);
    CheckRouting(doubleClicks, plain);
    CheckMessageClock(doubleClicks);
    CheckUnknownPointer();

    DestroyWindow(doubleClicks);
    DestroyWindow(plain);
    return Finish();
}
