// DefWindowProcW's frame: the client area it computes for a style, the hit
// codes of the frame's parts, the modal move loop (which keeps dispatching
// posted messages and ends with Escape) and the system commands.

#include "Conformance.h"

#include <vector>

namespace {

const WCHAR* const FrameClassName = W32TEXT("Conformance.DefWindowProc");

struct FrameLog {
    std::vector<UINT> messages;
    bool keepOnClose = true;
};

FrameLog frameLog;

LRESULT CALLBACK FrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    frameLog.messages.push_back(message);
    if (message == WM_APP + 1) {
        // Escape arrives while the move loop runs.
        PostMessageW(window, WM_KEYDOWN, 0x1B, 0x00010001);
        return 0;
    }
    if (message == WM_CLOSE && frameLog.keepOnClose)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

LPARAM ScreenPoint(LONG x, LONG y)
{
    return static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(y)) << 16) | static_cast<WORD>(x));
}

size_t IndexOf(UINT message)
{
    for (size_t index = 0; index < frameLog.messages.size(); ++index) {
        if (frameLog.messages[index] == message)
            return index;
    }
    return frameLog.messages.size();
}

HWND MakeFrameWindow(DWORD style)
{
    return CreateWindowExW(0, FrameClassName, W32TEXT("frame"), style, 100, 100, 400, 300, nullptr, nullptr,
        GetModuleHandleW(nullptr), nullptr);
}

void CheckFrameMetrics()
{
    struct Case {
        const char* name;
        DWORD style;
    };
    const Case cases[] = {
        { "client-area-sizing-frame", WS_OVERLAPPEDWINDOW },
        { "client-area-fixed-frame", WS_CAPTION | WS_SYSMENU },
        { "client-area-popup", WS_POPUP },
    };
    for (const Case& item : cases) {
        HWND window = MakeFrameWindow(item.style);
        RECT frame {};
        AdjustWindowRectEx(&frame, item.style, FALSE, 0);
        RECT client {};
        GetClientRect(window, &client);
        const bool matches = client.right == 400 - (frame.right - frame.left)
            && client.bottom == 300 - (frame.bottom - frame.top);
        Conformance::Check(item.name, matches, "the client area is not the window less AdjustWindowRectEx's frame");

        RECT proposed { 100, 100, 500, 400 };
        DefWindowProcW(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&proposed));
        const bool direct = proposed.left == 100 - frame.left && proposed.top == 100 - frame.top
            && proposed.right == 500 - frame.right && proposed.bottom == 400 - frame.bottom;
        Conformance::Check((std::string(item.name) + "-nccalcsize").c_str(), direct,
            "WM_NCCALCSIZE with FALSE does not shrink the rectangle by the frame");
        DestroyWindow(window);
    }
}

void CheckHitTests()
{
    HWND window = MakeFrameWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT outer {};
    GetWindowRect(window, &outer);
    RECT client {};
    GetClientRect(window, &client);
    POINT clientOrigin { 0, 0 };
    ClientToScreen(window, &clientOrigin);
    const LONG middleX = (outer.left + outer.right) / 2;
    const LONG middleY = (outer.top + outer.bottom) / 2;
    const auto hit = [&](LONG x, LONG y) { return SendMessageW(window, WM_NCHITTEST, 0, ScreenPoint(x, y)); };
    Conformance::CheckEqual("hit-client", static_cast<unsigned long long>(hit(middleX, middleY)), HTCLIENT);
    Conformance::CheckEqual("hit-caption",
        static_cast<unsigned long long>(hit(middleX, clientOrigin.y - GetSystemMetrics(SM_CYCAPTION) / 2)), HTCAPTION);
    Conformance::CheckEqual("hit-left-edge", static_cast<unsigned long long>(hit(outer.left + 1, middleY)), HTLEFT);
    Conformance::CheckEqual("hit-bottom-right",
        static_cast<unsigned long long>(hit(outer.right - 1, outer.bottom - 1)), HTBOTTOMRIGHT);
    Conformance::CheckEqual("hit-outside", static_cast<unsigned long long>(hit(outer.right + 20, middleY)), HTNOWHERE);
    DestroyWindow(window);
}

void CheckMoveLoop()
{
    HWND window = MakeFrameWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT before {};
    GetWindowRect(window, &before);
    frameLog.messages.clear();
    PostMessageW(window, WM_APP + 1, 0, 0);
    SendMessageW(window, WM_SYSCOMMAND, SC_MOVE, 0);
    const size_t enter = IndexOf(WM_ENTERSIZEMOVE);
    const size_t posted = IndexOf(WM_APP + 1);
    const size_t exit = IndexOf(WM_EXITSIZEMOVE);
    Conformance::Check("move-loop-enters", enter < frameLog.messages.size(), "no WM_ENTERSIZEMOVE");
    Conformance::Check("move-loop-dispatches-posted", enter < posted && posted < exit,
        "the posted message was not dispatched inside the loop");
    Conformance::Check("move-loop-ends-on-escape", exit < frameLog.messages.size(), "no WM_EXITSIZEMOVE");
    RECT after {};
    GetWindowRect(window, &after);
    Conformance::Check("move-loop-escape-keeps-place", after.left == before.left && after.top == before.top,
        "Escape left the window moved");
    DestroyWindow(window);
}

void CheckSystemCommands()
{
    HWND window = MakeFrameWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    Conformance::Check("syscommand-maximize", IsZoomed(window) != FALSE, "not maximized");
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    Conformance::Check("syscommand-restore", IsZoomed(window) == FALSE && IsIconic(window) == FALSE, "not restored");
    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Conformance::Check("syscommand-minimize", IsIconic(window) != FALSE, "not minimized");
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);

    frameLog.messages.clear();
    frameLog.keepOnClose = true;
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    Conformance::Check("syscommand-close-sends-wm-close",
        IndexOf(WM_CLOSE) < frameLog.messages.size() && IsWindow(window) != FALSE,
        "SC_CLOSE did not reach the window as WM_CLOSE");
    frameLog.keepOnClose = false;
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    Conformance::Check("syscommand-close-destroys", IsWindow(window) == FALSE,
        "WM_CLOSE's default did not destroy the window");
}

} // namespace

int main()
{
    WNDCLASSEXW description {};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = &FrameProcedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = FrameClassName;
    if (RegisterClassExW(&description) == 0) {
        Conformance::Fail("register-class", "RegisterClassExW failed with %lu", static_cast<unsigned long>(GetLastError()));
        return Conformance::Finish();
    }
    CheckFrameMetrics();
    CheckHitTests();
    CheckMoveLoop();
    CheckSystemCommands();
    return Conformance::Finish();
}
