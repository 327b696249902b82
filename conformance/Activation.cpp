// Activation and focus: the order of WM_NCACTIVATE, WM_ACTIVATE,
// WM_KILLFOCUS and WM_SETFOCUS between two windows of one thread,
// DefWindowProcW's WM_ACTIVATE giving the focus, minimizing handing
// activation on, and WindowFromPoint reaching into child windows.

#include "Conformance.h"

#include <vector>

using namespace Conformance;

namespace {

// Checks which window is active, focused or under a point after calls that change it. The window
// procedure appends four kinds of message to a shared log, which the activation check clears,
// fills with a single SetActiveWindow call and compares with a fixed sequence. The other two
// checks ask the system directly and do not read the log. main must register the class before any
// check runs, since every window is made from it, and each check destroys the windows it made.
struct LoggedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages between windows of one thread are sent straight to the procedure, so the log is
// complete when SetActiveWindow returns, without a message loop.
std::vector<LoggedMessage> activationLog;

LRESULT CALLBACK ActivationProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCACTIVATE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Logged before DefWindowProcW runs, because its handling of WM_ACTIVATE sets the focus
        // and so sends the focus messages from inside that call. Logging afterwards would put them
        // ahead of the WM_ACTIVATE that caused them.
        activationLog.push_back({window, message, wParam, lParam});
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const WCHAR* const className = W32TEXT("ConformanceActivation");

// For a WS_CHILD window, x and y count from the parent's client area; for the others they are
// screen coordinates.
HWND Make(DWORD style, int x, int y, int width, int height, HWND parent = nullptr)
{
    return CreateWindowExW(0, className, W32TEXT(""), style, x, y, width, height, parent, nullptr,
        GetModuleHandleW(nullptr), nullptr);
}

unsigned long long Value(HWND window)
{
    return reinterpret_cast<unsigned long long>(window);
}

void CheckActivationOrder()
{
    HWND first = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 300);
    HWND second = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 50, 300, 300);
    SetForegroundWindow(first);
    SetActiveWindow(first);
    CheckEqual("the_activated_window_has_the_focus", Value(GetFocus()), Value(first));
    // Drops what creating the windows and activating the first one logged, so only the switch to
    // the second is compared.
    activationLog.clear();
    SetActiveWindow(second);
    // The lParam of WM_ACTIVATE names the other window. WM_KILLFOCUS carries the window gaining
    // the focus, and WM_SETFOCUS the one losing it.
    const LoggedMessage expected[] = {
        {first, WM_NCACTIVATE, FALSE, 0},
        {first, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(second)},
        {second, WM_NCACTIVATE, TRUE, 0},
        {second, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(first)},
        {first, WM_KILLFOCUS, reinterpret_cast<WPARAM>(second), 0},
        {second, WM_SETFOCUS, reinterpret_cast<WPARAM>(first), 0},
    };
    // A log of another length fails here, and the loop, which tests same first, then never indexes
    // past the expected entries.
    bool same = activationLog.size() == sizeof(expected) / sizeof(expected[0]);
    for (size_t index = 0; same && index < activationLog.size(); ++index) {
        const LoggedMessage& seen = activationLog[index];
        const LoggedMessage& wanted = expected[index];
        // WM_NCACTIVATE's wParam is compared only as true or false, and lParam only for
        // WM_ACTIVATE.
        same = seen.window == wanted.window && seen.message == wanted.message
            && (seen.message == WM_NCACTIVATE ? (seen.wParam != 0) == (wanted.wParam != 0)
                                               : seen.wParam == wanted.wParam)
            && (seen.message != WM_ACTIVATE || seen.lParam == wanted.lParam);
    }
    if (same) {
        Pass("activation_goes_to_the_losing_window_then_the_gaining_one_then_the_focus_moves");
    } else {
        // On failure the received order is spelled out, for example "first:0x86 first:0x6", where
        // 0x86 is WM_NCACTIVATE and 0x6 is WM_ACTIVATE.
        std::string text;
        for (const LoggedMessage& seen : activationLog) {
            char entry[64];
            std::snprintf(entry, sizeof(entry), "%s:0x%x ", seen.window == first ? "first" : "second", seen.message);
            text += entry;
        }
        Fail("activation_goes_to_the_losing_window_then_the_gaining_one_then_the_focus_moves", "%s", text.c_str());
    }
    CheckEqual("getactivewindow_follows", Value(GetActiveWindow()), Value(second));
    CheckEqual("defwindowprocw_s_wm_activate_gave_the_focus", Value(GetFocus()), Value(second));

    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, second);
    CheckEqual("setfocus_answers_the_previous_focus", Value(SetFocus(child)), Value(second));
    CheckEqual("a_child_may_hold_the_focus", Value(GetFocus()), Value(child));
    CheckEqual("ischild_sees_it", IsChild(second, child) != FALSE, 1);
    DestroyWindow(first);
    // This destroys the child window with it.
    DestroyWindow(second);
}

void CheckWindowFromPoint()
{
    HWND parent = Make(WS_POPUP | WS_VISIBLE, 100, 100, 400, 300);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 20, 100, 50, parent);
    HWND grandchild = Make(WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, child);
    // On screen the child covers x 110 to 210 and y 120 to 170, the grandchild x 115 to 135 and y
    // 125 to 145. So 120,130 is in both, 150,140 only in the child, and 300,300 only in the
    // parent.
    POINT inGrandchild {120, 130};
    POINT inChild {150, 140};
    POINT inParent {300, 300};
    CheckEqual("windowfrompoint_reaches_the_deepest_child", Value(WindowFromPoint(inGrandchild)), Value(grandchild));
    CheckEqual("windowfrompoint_finds_the_child", Value(WindowFromPoint(inChild)), Value(child));
    CheckEqual("windowfrompoint_outside_the_children_is_the_parent", Value(WindowFromPoint(inParent)), Value(parent));
    // Hiding the child takes the grandchild off the screen too, so the same point now falls
    // through to the parent.
    ShowWindow(child, SW_HIDE);
    CheckEqual("a_hidden_child_is_passed_over", Value(WindowFromPoint(inGrandchild)), Value(parent));
    DestroyWindow(parent);
}

void CheckMinimizeHandsActivationOn()
{
    // Created first, so it lies under the second window and is next in line when that one is
    // minimized.
    HWND below = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 300);
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 300);
    SetForegroundWindow(window);
    CheckEqual("the_window_is_active", Value(GetActiveWindow()), Value(window));
    ShowWindow(window, SW_MINIMIZE);
    CheckEqual("sw_minimize_activates_the_next_window", Value(GetActiveWindow()), Value(below));
    DestroyWindow(window);
    DestroyWindow(below);
}

} // namespace

int main()
{
    WNDCLASSEXW description {};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = ActivationProcedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = className;
    // Without the class no window could be made, so the run ends here with this one failure.
    if (RegisterClassExW(&description) == 0) {
        Fail("register_the_window_class", "error %lu", static_cast<unsigned long>(GetLastError()));
        return Finish();
    }
    CheckActivationOrder();
    CheckWindowFromPoint();
    CheckMinimizeHandsActivationOn();
    return Finish();
}
