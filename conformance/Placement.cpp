// Placement: the messages of creation and SetWindowPos in their order, the
// window's answers to WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO and
// WM_NCCALCSIZE, client areas and child windows, ShowWindow's states with
// their restore rectangle, Get/SetWindowPlacement, deferred positions and
// SetParent.

#include "Conformance.h"

#include <vector>

using namespace Conformance;

namespace {

// One message as PlacementProcedure received it. For messages such as WM_WINDOWPOSCHANGING, lParam
// is a pointer that is valid only while the message is handled, so later code may compare it but
// must not follow it. For WM_SIZE and WM_MOVE it holds the numbers themselves.
struct LoggedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every window of the class writes here in order of arrival, so a check has to clear the log just
// before the call it wants to measure.
std::vector<LoggedMessage> placementLog;
// These three switches change how PlacementProcedure answers. They are true only during
// CheckAnswers; the other checks rely on the default handling.
bool answerFrame = false;
bool keepFromLeft = false;
bool answerLimits = false;

// Decides what CheckOrder can see. Other messages arrive as well and are left out of the log, so
// adding one here changes each expected list in which it occurs.
bool IsPlacementMessage(UINT message)
{
    switch (message) {
    case WM_GETMINMAXINFO:
    case WM_NCCREATE:
    case WM_NCCALCSIZE:
    case WM_CREATE:
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_SIZE:
    case WM_MOVE:
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK PlacementProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Logged before it is handled, because handling can send further messages. DefWindowProcW
    // sends WM_SIZE and WM_MOVE while it deals with WM_WINDOWPOSCHANGED, and logging afterwards
    // would put them ahead of it.
    if (IsPlacementMessage(message))
        placementLog.push_back({window, message, wParam, lParam});
    // lParam points to a RECT or to an NCCALCSIZE_PARAMS, depending on wParam. The latter begins
    // with the proposed window rectangle, so one cast serves both. Returning 0 makes the shrunken
    // rectangle the client area. Child windows are left out and keep the default.
    if (message == WM_NCCALCSIZE && answerFrame && GetParent(window) == nullptr) {
        RECT* rect = reinterpret_cast<RECT*>(lParam);
        rect->left += 8;
        rect->top += 30;
        rect->right -= 8;
        rect->bottom -= 8;
        return 0;
    }
    // Children are skipped because their x counts from the parent. With SWP_NOMOVE set, x means
    // nothing and is left alone. There is no return here, so DefWindowProcW still sees the message
    // and can apply the size limits.
    if (message == WM_WINDOWPOSCHANGING && keepFromLeft && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0) {
        WINDOWPOS* position = reinterpret_cast<WINDOWPOS*>(lParam);
        if ((position->flags & SWP_NOMOVE) == 0 && position->x < 100)
            position->x = 100;
    }
    // Only the tracking sizes are replaced; the other fields keep what the system filled in.
    if (message == WM_GETMINMAXINFO && answerLimits) {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = 200;
        info->ptMinTrackSize.y = 150;
        info->ptMaxTrackSize.x = 900;
        info->ptMaxTrackSize.y = 700;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const WCHAR* const className = W32TEXT("ConformancePlacement");

// The window stays hidden unless the style holds WS_VISIBLE, and it is top-level when no parent is
// given. The caller destroys it, either directly or along with its parent.
HWND Make(DWORD style, int x, int y, int width, int height, HWND parent = nullptr)
{
    return CreateWindowExW(0, className, W32TEXT(""), style, x, y, width, height, parent, nullptr,
        GetModuleHandleW(nullptr), nullptr);
}

std::vector<UINT> Messages()
{
    std::vector<UINT> messages;
    for (const LoggedMessage& entry : placementLog)
        messages.push_back(entry.message);
    return messages;
}

// The lists must match exactly, so an extra, missing or swapped message fails. A failure prints
// the whole sequence seen, which is what is needed to tell those cases apart.
bool CheckOrder(const char* name, const std::vector<UINT>& expected)
{
    const std::vector<UINT> seen = Messages();
    if (seen == expected) {
        Pass(name);
        return true;
    }
    std::string text;
    for (UINT message : seen) {
        // Enough for the longest entry: "0x", eight hexadecimal digits, a space and the closing
        // zero make 12 characters.
        char number[16];
        std::snprintf(number, sizeof(number), "0x%x ", message);
        text += number;
    }
    Fail(name, "messages %s", text.c_str());
    return false;
}

// Takes edges, not sizes: a window of 400 by 300 at (70, 80) is expected as 70, 80, 470, 380.
bool CheckRect(const char* name, const RECT& actual, LONG left, LONG top, LONG right, LONG bottom)
{
    if (actual.left == left && actual.top == top && actual.right == right && actual.bottom == bottom) {
        Pass(name);
        return true;
    }
    Fail(name, "got {%ld, %ld, %ld, %ld}, expected {%ld, %ld, %ld, %ld}", static_cast<long>(actual.left),
        static_cast<long>(actual.top), static_cast<long>(actual.right), static_cast<long>(actual.bottom),
        static_cast<long>(left), static_cast<long>(top), static_cast<long>(right), static_cast<long>(bottom));
    return false;
}

// If GetWindowRect fails, the rectangle stays all zero instead of holding stray values.
RECT WindowRectOf(HWND window)
{
    RECT rect {};
    GetWindowRect(window, &rect);
    return rect;
}

void CheckCreationOrder()
{
    placementLog.clear();
    HWND popup = Make(WS_POPUP, 10, 20, 300, 200);
    CheckOrder("creating_a_hidden_popup_sends_wm_nccreate_wm_nccalcsize_wm_create_wm_size_wm_move",
        {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE});
    DestroyWindow(popup);

    placementLog.clear();
    HWND overlapped = Make(WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
    // Unlike the popup above, this window gets no WM_SIZE and WM_MOVE at creation. They come with
    // its first show, which is measured next on a cleared log.
    CheckOrder("creating_an_overlapped_window_asks_wm_getminmaxinfo_first",
        {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE});
    placementLog.clear();
    ShowWindow(overlapped, SW_SHOWNA);
    CheckOrder("a_first_show_sends_wm_size_and_wm_move_after_wm_windowposchanged",
        {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE});
    DestroyWindow(overlapped);
}

void CheckSetWindowPos()
{
    HWND window = Make(WS_POPUP, 10, 20, 300, 200);
    // The first show brings messages of its own, so it is done before the log is cleared for the
    // moves.
    ShowWindow(window, SW_SHOWNA);
    // Keeps stacking order and activation out of the test, so that the messages come from
    // position, size or frame alone.
    const UINT quiet = SWP_NOZORDER | SWP_NOACTIVATE;

    placementLog.clear();
    SetWindowPos(window, nullptr, 50, 60, 0, 0, SWP_NOSIZE | quiet);
    CheckOrder("a_move_sends_wm_windowposchanging_wm_windowposchanged_wm_move",
        {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE});
    placementLog.clear();
    SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOMOVE | quiet);
    CheckOrder("a_resize_asks_wm_nccalcsize_and_sends_wm_size",
        {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE});
    placementLog.clear();
    // SWP_FRAMECHANGED forces WM_NCCALCSIZE though the size stays the same. The client area comes
    // out unchanged, so no WM_SIZE follows.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | quiet);
    CheckOrder("swp_framechanged_asks_wm_nccalcsize_without_wm_size",
        {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED});
    placementLog.clear();
    SetWindowPos(window, nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOSENDCHANGING | quiet);
    CheckOrder("swp_nosendchanging_leaves_out_wm_windowposchanging", {WM_WINDOWPOSCHANGED, WM_MOVE});
    // The size of 400 by 300 comes from the second step and the position from the last one: 70 +
    // 400 = 470 and 80 + 300 = 380.
    CheckRect("the_window_ends_where_it_was_put", WindowRectOf(window), 70, 80, 470, 380);
    DestroyWindow(window);
}

void CheckAnswers()
{
    // Set before the parent is made, because WM_NCCALCSIZE already arrives during creation and the
    // first check reads its result.
    answerFrame = true;
    keepFromLeft = true;
    answerLimits = true;
    HWND parent = Make(WS_OVERLAPPEDWINDOW, 100, 100, 400, 300);
    RECT client {};
    GetClientRect(parent, &client);
    // The answer takes 8 off each side, 30 off the top and 8 off the bottom: 400 - 16 = 384 and
    // 300 - 38 = 262.
    CheckRect("the_wm_nccalcsize_answer_makes_the_client_area", client, 0, 0, 384, 262);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 20, 100, 50, parent);
    // The parent's client area starts on the screen at (100 + 8, 100 + 30) = (108, 130). Adding
    // the child's (10, 20) gives (118, 150), and its size of 100 by 50 leads to (218, 200).
    CheckRect("a_child_is_placed_in_its_parent_s_client_coordinates", WindowRectOf(child), 118, 150, 218, 200);

    SetWindowPos(parent, nullptr, 20, 40, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    // The procedure raises the requested x of 20 to 100, while y stays 40. The child follows: the
    // client origin is now (108, 70), which puts it at (118, 90).
    CheckRect("wm_windowposchanging_s_changes_are_carried_out", WindowRectOf(parent), 100, 40, 500, 340);
    CheckRect("the_child_moves_with_its_parent", WindowRectOf(child), 118, 90, 218, 140);
    SetWindowPos(parent, nullptr, 0, 0, 50, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // 50 by 50 is raised to the limit of 200 by 150, so the edges are 100 + 200 and 40 + 150. The
    // next call asks for 2000 by 2000 and is cut to 900 by 700, ending at (1000, 740).
    CheckRect("the_size_keeps_to_the_smallest_tracking_size", WindowRectOf(parent), 100, 40, 300, 190);
    SetWindowPos(parent, nullptr, 0, 0, 2000, 2000, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CheckRect("the_size_keeps_to_the_largest_tracking_size", WindowRectOf(parent), 100, 40, 1000, 740);

    placementLog.clear();
    SetWindowPos(parent, nullptr, 200, 100, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    LPARAM size = 0;
    LPARAM move = 0;
    // Filtering on the parent keeps the child's own messages out, and the last match wins. If no
    // message came, size and move stay 0 and the checks fail.
    for (const LoggedMessage& entry : placementLog) {
        if (entry.window == parent && entry.message == WM_SIZE)
            size = entry.lParam;
        if (entry.window == parent && entry.message == WM_MOVE)
            move = entry.lParam;
    }
    // Width is in the low word and height in the high word: 600 - 16 = 584 and 400 - 38 = 362. The
    // move is packed the same way, with the client origin at (200 + 8, 100 + 30).
    CheckEqual("wm_size_tells_the_client_size", static_cast<unsigned long long>(size), 584 | (362 << 16));
    CheckEqual("wm_move_tells_the_client_origin", static_cast<unsigned long long>(move), 208 | (130 << 16));

    ShowWindow(parent, SW_SHOWNA);
    // In the parent's client coordinates the child covers 10 to 110 across and 20 to 70 down, so
    // (15, 25) lies inside it. The x of 3000 below lies far past the client width of 584.
    POINT inChild {15, 25};
    CheckEqual("childwindowfrompoint_finds_the_child",
        reinterpret_cast<unsigned long long>(ChildWindowFromPoint(parent, inChild)),
        reinterpret_cast<unsigned long long>(child));
    POINT outside {3000, 300};
    CheckEqual("childwindowfrompoint_outside_the_parent_is_null",
        reinterpret_cast<unsigned long long>(ChildWindowFromPoint(parent, outside)), 0);

    HWND other = Make(WS_POPUP, 700, 100, 300, 300);
    CheckEqual("setparent_answers_the_previous_parent", reinterpret_cast<unsigned long long>(SetParent(child, other)),
        reinterpret_cast<unsigned long long>(parent));
    // The new parent gets the same frame answer, so its client area starts at (708, 130), and the
    // child's unchanged (10, 20) leads to (718, 150).
    CheckRect("setparent_keeps_the_place_in_the_parent_s_client_area", WindowRectOf(child), 718, 150, 818, 200);
    // Takes the child with it, since the child now belongs to this window; destroying the old
    // parent no longer would.
    DestroyWindow(other);
    DestroyWindow(parent);
    answerFrame = false;
    keepFromLeft = false;
    answerLimits = false;
}

void CheckStates()
{
    HWND window = Make(WS_OVERLAPPEDWINDOW, 100, 100, 400, 300);
    ShowWindow(window, SW_SHOWNA);
    WINDOWPLACEMENT placement {};
    // GetWindowPlacement and SetWindowPlacement both need the length filled in beforehand.
    placement.length = sizeof(placement);

    ShowWindow(window, SW_SHOWMAXIMIZED);
    CheckEqual("sw_showmaximized_maximizes", IsZoomed(window) != FALSE, 1);
    // Minimizing from the maximized state makes the window remember it. That is why two SW_RESTORE
    // calls follow: the first goes back to maximized, the second to the normal rectangle.
    ShowWindow(window, SW_MINIMIZE);
    CheckEqual("sw_minimize_minimizes", IsIconic(window) != FALSE, 1);
    GetWindowPlacement(window, &placement);
    CheckEqual("a_minimized_window_that_was_maximized_restores_to_maximized", placement.flags & WPF_RESTORETOMAXIMIZED,
        WPF_RESTORETOMAXIMIZED);
    CheckEqual("its_show_command_is_sw_showminimized", placement.showCmd, SW_SHOWMINIMIZED);
    // rcNormalPosition is in workspace coordinates, which equal screen coordinates as long as no
    // taskbar sits at the top or left of the screen.
    CheckRect("its_restore_rectangle_is_the_normal_one", placement.rcNormalPosition, 100, 100, 500, 400);
    ShowWindow(window, SW_RESTORE);
    CheckEqual("sw_restore_of_it_maximizes_again", IsZoomed(window) != FALSE, 1);
    ShowWindow(window, SW_RESTORE);
    CheckRect("sw_restore_of_a_maximized_window_restores_the_rectangle", WindowRectOf(window), 100, 100, 500, 400);

    ShowWindow(window, SW_SHOWMAXIMIZED);
    GetWindowPlacement(window, &placement);
    placement.rcNormalPosition.left = 150;
    placement.rcNormalPosition.top = 120;
    placement.rcNormalPosition.right = 650;
    placement.rcNormalPosition.bottom = 520;
    // SW_SHOWNA shows the window in its current state, so the new rectangle is only stored and
    // takes effect at the SW_RESTORE below.
    placement.showCmd = SW_SHOWNA;
    SetWindowPlacement(window, &placement);
    CheckEqual("setwindowplacement_with_sw_showna_keeps_the_window_maximized", IsZoomed(window) != FALSE, 1);
    ShowWindow(window, SW_RESTORE);
    CheckRect("the_restore_goes_to_the_new_rectangle", WindowRectOf(window), 150, 120, 650, 520);

    // Only the length is spoiled; the other fields are those just accepted, so the failure can
    // have no other cause.
    placement.length = 0;
    SetLastError(0);
    const BOOL badLength = SetWindowPlacement(window, &placement);
    CheckFailure("setwindowplacement_with_a_wrong_length_fails", !badLength, GetLastError(), ERROR_INVALID_PARAMETER);
    DestroyWindow(window);
}

void CheckDeferredPositions()
{
    HWND first = Make(WS_POPUP, 0, 0, 100, 100);
    HWND second = Make(WS_POPUP, 0, 0, 100, 100);
    HDWP set = BeginDeferWindowPos(2);
    // DeferWindowPos may return a different handle from the one passed in, so each result replaces
    // set and only the last one goes to EndDeferWindowPos.
    set = DeferWindowPos(set, first, nullptr, 10, 10, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE);
    set = DeferWindowPos(set, second, nullptr, 20, 20, 60, 60, SWP_NOZORDER | SWP_NOACTIVATE);
    CheckRect("nothing_moves_before_enddeferwindowpos", WindowRectOf(first), 0, 0, 100, 100);
    CheckEqual("enddeferwindowpos_succeeds", EndDeferWindowPos(set) != FALSE, 1);
    CheckRect("the_first_window_moved", WindowRectOf(first), 10, 10, 60, 60);
    CheckRect("the_second_window_moved", WindowRectOf(second), 20, 20, 80, 80);
    HDWP dropped = BeginDeferWindowPos(1);
    SetLastError(0);
    // Uses a set of its own, as a set whose DeferWindowPos has failed is given up and not passed
    // to EndDeferWindowPos.
    HDWP failed = DeferWindowPos(dropped, reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x1234)), nullptr, 0, 0,
        1, 1, 0);
    CheckFailure("deferwindowpos_of_an_invalid_window_fails", failed == nullptr, GetLastError(),
        ERROR_INVALID_WINDOW_HANDLE);
    DestroyWindow(first);
    DestroyWindow(second);
}

} // namespace

int main()
{
    WNDCLASSEXW description {};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = PlacementProcedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = className;
    if (RegisterClassExW(&description) == 0) {
        Fail("register_the_window_class", "error %lu", static_cast<unsigned long>(GetLastError()));
        return Finish();
    }
    // Each check makes and destroys its own windows, and CheckAnswers turns its switches off
    // again, so no window or changed answer carries over.
    CheckCreationOrder();
    CheckSetWindowPos();
    CheckAnswers();
    CheckStates();
    CheckDeferredPositions();
    return Finish();
}
