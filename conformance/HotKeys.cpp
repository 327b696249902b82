// System-wide hot keys (registration conflicts and errors) and the window
// state calls beside them: Z order, topmost windows, moving and sizing,
// enabled, minimised and maximised state, focus, child windows and the
// rectangle helpers.

#include "Conformance.h"

#include <vector>

using namespace Conformance;

namespace {

const WCHAR* const className = W32TEXT("ConformanceHotKeysAndWindowState");

// An unusual combination, so that no other program holds it.
const UINT hotKeyModifiers = MOD_CONTROL | MOD_ALT | MOD_SHIFT;
const UINT hotKeyKey = 0x7C; // VK_F13

HWND MakeWindow(DWORD style, HWND parent = nullptr)
{
    return CreateWindowExW(0, className, W32TEXT("Conformance hot keys"), style, 50, 60, 300, 200, parent, nullptr,
        GetModuleHandleW(nullptr), nullptr);
}

struct EnumerationOrder {
    HWND first;
    HWND second;
    std::vector<HWND> seen;
};

BOOL CALLBACK RecordOrder(HWND window, LPARAM state)
{
    auto* order = reinterpret_cast<EnumerationOrder*>(state);
    if (window == order->first || window == order->second)
        order->seen.push_back(window);
    return TRUE;
}

// Whether EnumWindows lists `upper` before `lower`.
bool ListedAbove(HWND upper, HWND lower)
{
    EnumerationOrder order { upper, lower, {} };
    EnumWindows(&RecordOrder, reinterpret_cast<LPARAM>(&order));
    return order.seen.size() == 2 && order.seen[0] == upper;
}

BOOL CALLBACK FindDesktop(HWND window, LPARAM state)
{
    if (window == GetDesktopWindow())
        *reinterpret_cast<bool*>(state) = true;
    return TRUE;
}

void CheckHotKeys(HWND window)
{
    Check("register_hot_key", RegisterHotKey(window, 1, hotKeyModifiers | MOD_NOREPEAT, hotKeyKey) != FALSE,
        "RegisterHotKey failed");
    BOOL result = RegisterHotKey(window, 2, hotKeyModifiers, hotKeyKey);
    CheckFailure("same_combination_is_already_registered", result == FALSE, GetLastError(),
        ERROR_HOTKEY_ALREADY_REGISTERED);
    result = RegisterHotKey(nullptr, 3, hotKeyModifiers, hotKeyKey);
    CheckFailure("same_combination_for_the_thread_is_already_registered", result == FALSE, GetLastError(),
        ERROR_HOTKEY_ALREADY_REGISTERED);
    result = UnregisterHotKey(window, 9);
    CheckFailure("unregister_unknown_id_fails", result == FALSE, GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
    Check("unregister_hot_key", UnregisterHotKey(window, 1) != FALSE, "UnregisterHotKey failed");
    result = UnregisterHotKey(window, 1);
    CheckFailure("unregister_twice_fails", result == FALSE, GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
    Check("thread_hot_key_after_release", RegisterHotKey(nullptr, 4, hotKeyModifiers, hotKeyKey) != FALSE,
        "RegisterHotKey without a window failed after the combination was released");
    Check("unregister_thread_hot_key", UnregisterHotKey(nullptr, 4) != FALSE, "UnregisterHotKey(NULL) failed");

    HWND destroyed = MakeWindow(WS_OVERLAPPEDWINDOW);
    DestroyWindow(destroyed);
    result = RegisterHotKey(destroyed, 5, hotKeyModifiers, hotKeyKey);
    CheckFailure("register_for_destroyed_window_fails", result == FALSE, GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

void CheckZOrder()
{
    HWND lower = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND upper = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, keep);
    Check("enum_windows_lists_the_top_window_first", ListedAbove(upper, lower), "the lower window came first");
    SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, keep);
    Check("hwnd_top_raises", ListedAbove(lower, upper), "HWND_TOP did not raise the window");
    SetWindowPos(lower, HWND_BOTTOM, 0, 0, 0, 0, keep);
    Check("hwnd_bottom_lowers", ListedAbove(upper, lower), "HWND_BOTTOM did not lower the window");
    SetWindowPos(upper, lower, 0, 0, 0, 0, keep);
    Check("insert_after_places_below", ListedAbove(lower, upper), "the window was not placed below the other");

    SetWindowPos(lower, HWND_TOPMOST, 0, 0, 0, 0, keep);
    Check("hwnd_topmost_sets_the_style", (GetWindowLongW(lower, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
        "WS_EX_TOPMOST is not set");
    SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, keep);
    Check("topmost_stays_above_a_raised_window", ListedAbove(lower, upper),
        "a normal window rose above a topmost one");
    SetWindowPos(lower, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
    Check("hwnd_notopmost_clears_the_style", (GetWindowLongW(lower, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0,
        "WS_EX_TOPMOST is still set");

    // A captioned window keeps to its smallest tracking size (136 pixels wide
    // at 96 DPI), so the width asked for lies above it.
    SetWindowPos(upper, nullptr, 70, 80, 170, 90, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rect {};
    GetWindowRect(upper, &rect);
    Check("set_window_pos_moves_and_sizes",
        rect.left == 70 && rect.top == 80 && rect.right == 240 && rect.bottom == 170, "the rectangle differs");
    // Sizes above the smallest a captioned window may take.
    SetWindowPos(upper, nullptr, 5, 5, 160, 100, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    GetWindowRect(upper, &rect);
    Check("swp_nomove_keeps_the_position",
        rect.left == 70 && rect.top == 80 && rect.right == 230 && rect.bottom == 180, "the rectangle differs");
    SetWindowPos(upper, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
    Check("swp_hidewindow_hides", !IsWindowVisible(upper), "the window is still visible");

    bool desktopListed = false;
    EnumWindows(&FindDesktop, reinterpret_cast<LPARAM>(&desktopListed));
    Check("desktop_window_is_not_enumerated", GetDesktopWindow() != nullptr && !desktopListed,
        "EnumWindows listed the desktop window");

    DestroyWindow(upper);
    DestroyWindow(lower);
}

void CheckWindowState()
{
    HWND window = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Check("new_window_is_enabled", IsWindowEnabled(window) != FALSE, "IsWindowEnabled is FALSE");
    Check("enable_window_reports_it_was_enabled", EnableWindow(window, FALSE) == FALSE,
        "EnableWindow(FALSE) answered nonzero for an enabled window");
    Check("disabled_window", IsWindowEnabled(window) == FALSE, "IsWindowEnabled is TRUE");
    Check("enable_window_reports_it_was_disabled", EnableWindow(window, TRUE) != FALSE,
        "EnableWindow(TRUE) answered FALSE for a disabled window");

    ShowWindow(window, SW_MINIMIZE);
    Check("minimised_window_is_iconic", IsIconic(window) != FALSE, "IsIconic is FALSE");
    ShowWindow(window, SW_RESTORE);
    Check("restored_window_is_not_iconic", IsIconic(window) == FALSE, "IsIconic is TRUE");
    ShowWindow(window, SW_MAXIMIZE);
    Check("maximised_window_is_zoomed", IsZoomed(window) != FALSE, "IsZoomed is FALSE");
    ShowWindow(window, SW_RESTORE);
    Check("restored_window_is_not_zoomed", IsZoomed(window) == FALSE, "IsZoomed is TRUE");

    HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, window);
    HWND grandchild = MakeWindow(WS_CHILD | WS_VISIBLE, child);
    Check("is_child_of_parent", IsChild(window, child) != FALSE, "IsChild(parent, child) is FALSE");
    Check("is_child_of_grandparent", IsChild(window, grandchild) != FALSE, "IsChild(grandparent, child) is FALSE");
    Check("parent_is_not_its_childs_child", IsChild(child, window) == FALSE, "IsChild(child, parent) is TRUE");

    SetFocus(window);
    HWND previous = SetFocus(child);
    CheckEqual("set_focus_returns_the_previous_focus", Number(previous), Number(window));
    CheckEqual("get_focus_names_the_child", Number(GetFocus()), Number(child));
    CheckEqual("focus_activates_the_top_level_window", Number(GetActiveWindow()), Number(window));

    DestroyWindow(window);
}

void CheckRectangles()
{
    const RECT rect { 10, 20, 30, 40 };
    POINT inside { 10, 20 };
    POINT rightEdge { 30, 25 };
    Check("pt_in_rect_includes_left_top", PtInRect(&rect, inside) != FALSE, "the top-left corner is outside");
    Check("pt_in_rect_excludes_right", PtInRect(&rect, rightEdge) == FALSE, "the right edge is inside");
    const RECT other { 25, 35, 50, 60 };
    RECT overlap {};
    Check("intersect_rect_overlap",
        IntersectRect(&overlap, &rect, &other) != FALSE && overlap.left == 25 && overlap.top == 35
            && overlap.right == 30 && overlap.bottom == 40,
        "wrong overlap");
    const RECT apart { 30, 20, 40, 40 };
    overlap = RECT { 1, 2, 3, 4 };
    Check("intersect_rect_touching_is_empty",
        IntersectRect(&overlap, &rect, &apart) == FALSE && overlap.left == 0 && overlap.right == 0,
        "touching rectangles intersect");
    const RECT flat { 0, 0, 10, 0 };
    Check("is_rect_empty_flat", IsRectEmpty(&flat) != FALSE, "a flat rectangle is not empty");
}

} // namespace

int main()
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = &PlainProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    if (RegisterClassW(&windowClass) == 0) {
        Fail("register_class", "RegisterClassW failed with %lu", static_cast<unsigned long>(GetLastError()));
        return Finish();
    }
    HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);
    CheckHotKeys(window);
    DestroyWindow(window);
    CheckZOrder();
    CheckWindowState();
    CheckRectangles();
    return Finish();
}
