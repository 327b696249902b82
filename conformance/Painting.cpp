// Painting: the update region (InvalidateRect, ValidateRect, GetUpdateRect),
// WM_PAINT's place among queued messages, BeginPaint and EndPaint,
// UpdateWindow, GdiFlush and layered window attributes.

#include "Conformance.h"

#include <chrono>
#include <thread>

using namespace Conformance;

namespace {

const WCHAR* const className = W32TEXT("ConformancePainting");
// PaintingProcedure leaves its findings in these globals for the checks to read. It runs on the
// same thread, inside DispatchMessageW or UpdateWindow, so they need no lock. The counters are
// only meaningful after a check has set them to zero.
int paintMessages = 0;
int eraseMessages = 0;
RECT lastPaintRect {};
BOOL lastErase = FALSE;

LRESULT CALLBACK PaintingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        ++paintMessages;
        PAINTSTRUCT paint {};
        // BeginPaint empties the update region, so it is needed although nothing is drawn. Without
        // it Windows would keep producing WM_PAINT. If erasing was asked for, it first sends
        // WM_ERASEBKGND back into this same procedure.
        BeginPaint(window, &paint);
        lastPaintRect = paint.rcPaint;
        lastErase = paint.fErase;
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_ERASEBKGND) {
        ++eraseMessages;
        // Left to the painter: BeginPaint then reports fErase.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void DrainQueue()
{
    MSG message;
    // PeekMessageW ends the loop on an empty queue where GetMessageW would block. The limit of
    // 1000 stops it if messages keep coming, as WM_PAINT does for a window that is never
    // validated.
    for (int limit = 0; limit < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++limit)
        DispatchMessageW(&message);
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void CheckUpdateRegion(HWND window)
{
    // Starts from an empty region, since anything left over would widen the rectangles measured
    // below.
    ValidateRect(window, nullptr);
    RECT update { 1, 1, 1, 1 };
    Check("no_update_region_after_validate", GetUpdateRect(window, &update, FALSE) == FALSE,
        "GetUpdateRect reported a region");
    const RECT first { 10, 10, 20, 20 };
    const RECT second { 30, 5, 40, 15 };
    InvalidateRect(window, &first, FALSE);
    InvalidateRect(window, &second, FALSE);
    const BOOL hasRegion = GetUpdateRect(window, &update, FALSE);
    // The smallest rectangle around both: left is the lesser of 10 and 30, top the lesser of 10
    // and 5, right the greater of 20 and 40, bottom the greater of 20 and 15.
    const RECT bounds { 10, 5, 40, 20 };
    Check("update_rect_bounds_the_invalid_rectangles", hasRegion != FALSE && SameRect(update, bounds),
        "the update rectangle is not the bounds of both rectangles");
    const RECT outside { -50, -50, 500, 30 };
    ValidateRect(window, nullptr);
    InvalidateRect(window, &outside, FALSE);
    GetUpdateRect(window, &update, FALSE);
    RECT client {};
    GetClientRect(window, &client);
    // Left and top rise from -50 to 0 and right falls from 500 to the client width, while 30 stays
    // because it lies within the window's height of 150.
    const RECT clipped { 0, 0, client.right, 30 };
    Check("update_rect_is_clipped_to_the_client_area", SameRect(update, clipped), "the region reaches past the client area");
    ValidateRect(window, nullptr);
}

void CheckPaintOrder(HWND window)
{
    DrainQueue();
    ValidateRect(window, nullptr);
    // Windows raises an interval of 0 to its minimum of 10 milliseconds, so the timer is due once
    // the 20 millisecond sleep is over.
    SetTimer(window, 1, 0, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The three causes are set up in the reverse of the expected order: timer, then paint, then
    // posted message. A queue that simply went by age would fail.
    InvalidateRect(window, nullptr, FALSE);
    PostMessageW(window, WM_USER + 5, 0, 0);
    MSG message {};
    UINT order[3] {};
    // Entries that are not reached stay 0, which matches none of the expected messages, so a
    // missing message fails the checks below.
    for (UINT& entry : order) {
        if (!PeekMessageW(&message, window, 0, 0, PM_REMOVE))
            break;
        entry = message.message;
        // Dispatching is part of the test. PM_REMOVE does not take WM_PAINT away while a region is
        // left, so without BeginPaint in the procedure the third peek would find WM_PAINT again.
        DispatchMessageW(&message);
    }
    KillTimer(window, 1);
    Check("posted_message_comes_before_paint", order[0] == WM_USER + 5, "the posted message did not come first");
    Check("paint_comes_before_timer", order[1] == WM_PAINT && order[2] == WM_TIMER,
        "WM_PAINT did not come between the posted message and WM_TIMER");
    Check("validated_window_gets_no_further_paint",
        PeekMessageW(&message, window, WM_PAINT, WM_PAINT, PM_NOREMOVE) == FALSE, "WM_PAINT came back after BeginPaint");
    DrainQueue();
}

void CheckBeginPaint(HWND window)
{
    DrainQueue();
    ValidateRect(window, nullptr);
    const RECT area { 4, 5, 60, 70 };
    eraseMessages = 0;
    paintMessages = 0;
    // TRUE asks for the background to be erased, which is what makes BeginPaint send
    // WM_ERASEBKGND. The other checks pass FALSE.
    InvalidateRect(window, &area, TRUE);
    // UpdateWindow sends WM_PAINT straight to the procedure, past the queue, so the counters can
    // be read as soon as it returns.
    UpdateWindow(window);
    CheckEqual("update_window_paints_at_once", static_cast<unsigned long long>(paintMessages), 1);
    Check("begin_paint_hands_out_the_update_rect", SameRect(lastPaintRect, area), "rcPaint is not the invalid rectangle");
    CheckEqual("begin_paint_sends_erase_background", static_cast<unsigned long long>(eraseMessages), 1);
    Check("unerased_background_sets_f_erase", lastErase != FALSE, "fErase is FALSE though WM_ERASEBKGND returned 0");
    RECT update {};
    Check("begin_paint_validates", GetUpdateRect(window, &update, FALSE) == FALSE, "a region is left after BeginPaint");
    paintMessages = 0;
    UpdateWindow(window);
    CheckEqual("update_window_without_region_paints_nothing", static_cast<unsigned long long>(paintMessages), 0);
    Check("gdi_flush_succeeds", GdiFlush() != FALSE, "GdiFlush failed");
}

void CheckLayeredAttributes(HWND window)
{
    // Cleared so that the error read below cannot be left over from an earlier call.
    SetLastError(0);
    BOOL result = SetLayeredWindowAttributes(window, 0, 128, LWA_ALPHA);
    CheckFailure("layered_attributes_need_the_layered_style", result == FALSE, GetLastError(), ERROR_INVALID_PARAMETER);
    // The new bit is added to the styles read back, so the others are kept. The window stays
    // layered from here on; the painting checks have run by then.
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
    Check("layered_attributes_set", SetLayeredWindowAttributes(window, 0, 128, LWA_ALPHA) != FALSE,
        "SetLayeredWindowAttributes failed on a layered window");
    BYTE alpha = 0;
    DWORD flags = 0;
    const BOOL read = GetLayeredWindowAttributes(window, nullptr, &alpha, &flags);
    Check("layered_attributes_read_back", read != FALSE && alpha == 128 && flags == LWA_ALPHA,
        "GetLayeredWindowAttributes did not return what was set");
}

} // namespace

int main()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = PaintingProcedure;
    windowClass.lpszClassName = className;
    HWND window = nullptr;
    if (RegisterClassExW(&windowClass) != 0)
        window = CreateWindowExW(0, className, W32TEXT("Painting"), WS_POPUP | WS_VISIBLE, 50, 50, 200, 150, nullptr,
            nullptr, nullptr, nullptr);
    if (window == nullptr) {
        Fail("set_up", "could not register the class or create the window");
        return Finish();
    }
    // Takes away the messages left from creation and first showing, so that the checks begin with
    // a quiet queue.
    DrainQueue();
    CheckUpdateRegion(window);
    CheckPaintOrder(window);
    CheckBeginPaint(window);
    CheckLayeredAttributes(window);
    DestroyWindow(window);
    return Finish();
}
