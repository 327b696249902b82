/*
 * Keeps track of which parts of a window need painting and hands them to the window's WM_PAINT
 * handling; layered window attributes are stored here too. Invalidating grows one bounding
 * rectangle in the window's record and lists the window in its thread's queue,
 * PaintableWindowLocked picks a listed window, and BeginPaint takes the rectangle and clears it.
 * The helpers work on records guarded by the manager's mutex, which the caller must hold. Public
 * calls release it before they send a message, because the window procedure may call back into
 * these functions.
 */
#include "tovalin/platform/win32/compat/WinUserPaint.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/PaintState.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace Win32Compat::Internal {

namespace {

// Walks up from the window to the first one that is not a child, and each window on the way must
// have WS_VISIBLE. A hidden parent therefore hides its children, and a child whose parent is not
// found counts as hidden.
bool PaintVisibleLocked(WindowManager& manager, const Window& window)
{
    const Window* current = &window;
    while (current != nullptr) {
        if (current->messageOnly || (current->style & WS_VISIBLE) == 0)
            return false;
        if ((current->style & WS_CHILD) == 0)
            return true;
        current = FindWindowLocked(manager, current->parent);
    }
    return false;
}

// The client area's size; the client rectangle starts at 0, 0.
RECT PaintClientRectLocked(const Window& window)
{
    if (window.hasClientRect)
        return RECT { 0, 0, std::max<LONG>(0, window.clientRect.right - window.clientRect.left),
            std::max<LONG>(0, window.clientRect.bottom - window.clientRect.top) };
    // Without a recorded client rectangle the whole window's size stands in. Negative sizes become
    // zero, which PaintRectEmpty then treats as nothing to paint.
    return RECT { 0, 0, std::max<LONG>(0, window.rect.right - window.rect.left),
        std::max<LONG>(0, window.rect.bottom - window.rect.top) };
}

bool PaintRectEmpty(const RECT& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// Rectangles that do not meet give an inverted result, which PaintRectEmpty reports as empty:
// spans 0 to 10 and 20 to 30 give left 20, right 10.
RECT PaintIntersect(const RECT& a, const RECT& b)
{
    return RECT { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
}

// An internal paint needs no area, so a window can be due for painting with an empty update
// region.
bool NeedsPaintLocked(const Window& window)
{
    return window.hasUpdateRegion || window.internalPaint;
}

// Lists the window once, however often it is invalidated, but sets the bit and wakes the queue
// each time. Validation does not take the entry out again; PaintableWindowLocked drops it when it
// next looks.
void QueuePaintLocked(Window& window)
{
    ThreadQueue& queue = *window.queue;
    if (std::find(queue.paintWindows.begin(), queue.paintWindows.end(), window.handle) == queue.paintWindows.end())
        queue.paintWindows.push_back(window.handle);
    queue.changeBits |= QS_PAINT;
    WakeQueueLocked(queue);
}

// Adds the rectangle (client coordinates; null: the whole client area) to
// the update region.
void InvalidateLocked(Window& window, const RECT* rect, bool erase)
{
    const RECT client = PaintClientRectLocked(window);
    const RECT area = rect == nullptr ? client : PaintIntersect(*rect, client);
    // An area outside the client area changes nothing, not even the erase request.
    if (PaintRectEmpty(area))
        return;
    // The union is a bounding box: (0,0,10,10) and (50,50,60,60) become (0,0,60,60), so the region
    // may hold pixels that nobody invalidated.
    if (window.hasUpdateRegion) {
        window.updateRect = RECT { std::min(window.updateRect.left, area.left), std::min(window.updateRect.top, area.top),
            std::max(window.updateRect.right, area.right), std::max(window.updateRect.bottom, area.bottom) };
    } else {
        window.updateRect = area;
        window.hasUpdateRegion = true;
    }
    // An erase request stays until it is served or validated; a later invalidation without erase
    // does not cancel it.
    window.updateErase = window.updateErase || erase;
    QueuePaintLocked(window);
}

// Takes the rectangle out of the update region. Kept as a bounding
// rectangle, the region only shrinks when the rectangle covers it whole or
// a full band of it.
void ValidateLocked(Window& window, const RECT* rect)
{
    if (!window.hasUpdateRegion)
        return;
    if (rect == nullptr) {
        window.hasUpdateRegion = false;
        window.updateErase = false;
        window.updateRect = RECT {};
        return;
    }
    RECT& update = window.updateRect;
    const bool coversX = rect->left <= update.left && rect->right >= update.right;
    const bool coversY = rect->top <= update.top && rect->bottom >= update.bottom;
    if (coversX && coversY) {
        window.hasUpdateRegion = false;
        window.updateErase = false;
        update = RECT {};
        return;
    }
    // A full-width band moves an edge only when it reaches the top or bottom: with an update of
    // (0,0,100,100), validating (0,0,100,30) leaves (0,30,100,100). Validating (0,40,100,60)
    // changes nothing, because one rectangle cannot have a hole. The branch below does the same
    // for full-height bands at the left and right.
    if (coversX) {
        if (rect->top <= update.top && rect->bottom > update.top)
            update.top = rect->bottom;
        else if (rect->bottom >= update.bottom && rect->top < update.bottom)
            update.bottom = rect->top;
    } else if (coversY) {
        if (rect->left <= update.left && rect->right > update.left)
            update.left = rect->right;
        else if (rect->right >= update.right && rect->left < update.right)
            update.right = rect->left;
    }
}

Window* FindPaintWindow(WindowManager& manager, HWND handle)
{
    Window* window = FindWindowLocked(manager, handle);
    if (window == nullptr)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

} // namespace

// Prunes the list and searches it in one pass. Entries that are gone, belong to another queue or
// no longer need paint are removed, while hidden or filtered ones stay for a later call. The
// window returned also stays listed, and is offered again until something validates it.
HWND PaintableWindowLocked(WindowManager& manager, ThreadQueue& queue, HWND filter)
{
    HWND found = nullptr;
    std::erase_if(queue.paintWindows, [&](HWND handle) {
        Window* window = FindWindowLocked(manager, handle);
        if (window == nullptr || window->queue.get() != &queue || !NeedsPaintLocked(*window))
            return true;
        // Only the first match is kept, in the order windows were listed; the pass goes on so that
        // the remaining entries are pruned too.
        if (found == nullptr && MatchesWindowFilter(handle, filter) && PaintVisibleLocked(manager, *window))
            found = handle;
        return false;
    });
    return found;
}

} // namespace Win32Compat::Internal

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    if (window == nullptr) {
        // The whole desktop: every top-level window.
        for (HWND handle : Internal::TopLevelWindowsLocked(manager)) {
            if (Internal::Window* found = Internal::FindWindowLocked(manager, handle))
                Internal::InvalidateLocked(*found, nullptr, erase != FALSE);
        }
        return TRUE;
    }
    Internal::Window* found = Internal::FindPaintWindow(manager, window);
    if (found == nullptr)
        return FALSE;
    // The call succeeds even when the rectangle misses the client area and nothing is marked.
    Internal::InvalidateLocked(*found, rect, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    if (window == nullptr) {
        // As Windows does for a null window: the whole desktop is invalidated and redrawn.
        for (HWND handle : Internal::TopLevelWindowsLocked(manager)) {
            if (Internal::Window* found = Internal::FindWindowLocked(manager, handle))
                Internal::InvalidateLocked(*found, nullptr, true);
        }
        return TRUE;
    }
    Internal::Window* found = Internal::FindPaintWindow(manager, window);
    if (found == nullptr)
        return FALSE;
    Internal::ValidateLocked(*found, rect);
    // Only validating the whole window cancels an internal paint. A rectangle that happens to
    // cover the entire region leaves the request standing, and WM_PAINT still becomes due.
    if (rect == nullptr)
        found->internalPaint = false;
    return TRUE;
}

// Region handles are not supported, so a non-null one fails before anything changes. The flags are
// applied in a fixed order: with both RDW_INVALIDATE and RDW_VALIDATE the validation comes last
// and wins.
BOOL RedrawWindow(HWND window, const RECT* update, void* region, UINT flags)
{
    namespace Internal = Win32Compat::Internal;
    if (region != nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        Internal::Window* found = Internal::FindPaintWindow(manager, window);
        if (found == nullptr)
            return FALSE;
        if ((flags & RDW_INVALIDATE) != 0)
            Internal::InvalidateLocked(*found, update, (flags & RDW_ERASE) != 0);
        if ((flags & RDW_INTERNALPAINT) != 0) {
            found->internalPaint = true;
            Internal::QueuePaintLocked(*found);
        }
        if ((flags & RDW_VALIDATE) != 0)
            Internal::ValidateLocked(*found, update);
        if ((flags & RDW_NOINTERNALPAINT) != 0)
            found->internalPaint = false;
        // Keeps the update region but drops its erase request, including one that RDW_ERASE made
        // in this same call.
        if ((flags & RDW_NOERASE) != 0)
            found->updateErase = false;
    }
    // UpdateWindow takes the manager's lock itself and sends a message, so it has to wait until
    // the scope above has ended.
    if ((flags & RDW_UPDATENOW) != 0)
        UpdateWindow(window);
    return TRUE;
}

BOOL UpdateWindow(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        Internal::Window* found = Internal::FindPaintWindow(manager, window);
        if (found == nullptr)
            return FALSE;
        // Only a non-empty update region is painted at once; an internal paint waits for the queue.
        if (!found->hasUpdateRegion || !Internal::PaintVisibleLocked(manager, *found))
            return TRUE;
    }
    // Sent directly rather than through the queue, and with the lock released, since a WM_PAINT
    // handler normally calls BeginPaint, which locks again.
    SendMessageW(window, WM_PAINT, 0, 0);
    return TRUE;
}

// Reports the update region without validating it, so the window remains due for painting
// afterwards. With `erase` set, a pending background erase is carried out here.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase)
{
    namespace Internal = Win32Compat::Internal;
    bool sendErase = false;
    BOOL result = FALSE;
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        Internal::Window* found = Internal::FindPaintWindow(manager, window);
        if (found == nullptr)
            return FALSE;
        if (rect != nullptr)
            *rect = found->hasUpdateRegion ? found->updateRect : RECT {};
        result = found->hasUpdateRegion ? TRUE : FALSE;
        sendErase = erase != FALSE && found->hasUpdateRegion && found->updateErase;
        // Cleared before the message goes out, so a BeginPaint that follows does not erase the
        // same background again.
        if (sendErase)
            found->updateErase = false;
    }
    if (sendErase) {
        HDC dc = GetDC(window);
        if (dc != nullptr) {
            SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            ReleaseDC(window, dc);
        }
    }
    return result;
}

// Takes the update region out of the window and only then erases the background. Whatever gets
// invalidated by the erase handler or while the caller paints starts a new region, and so leads to
// another WM_PAINT instead of being wiped out.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    namespace Internal = Win32Compat::Internal;
    if (paint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool erase = false;
    RECT area {};
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        Internal::Window* found = Internal::FindPaintWindow(manager, window);
        if (found == nullptr)
            return nullptr;
        area = found->hasUpdateRegion ? found->updateRect : RECT {};
        erase = found->hasUpdateRegion && found->updateErase;
        // Must follow the two reads above, because it resets both the rectangle and the erase
        // request.
        Internal::ValidateLocked(*found, nullptr);
        found->internalPaint = false;
    }
    Internal::CountPaint();
    HDC dc = GetDC(window);
    std::memset(paint, 0, sizeof(*paint));
    paint->hdc = dc;
    paint->rcPaint = area;
    // A non-zero answer means the handler erased the background. Without a device context no
    // message is sent and the request is passed on in fErase.
    if (erase && dc != nullptr)
        erase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    // Non-zero when the window still has to erase the background itself.
    paint->fErase = erase ? TRUE : FALSE;
    return dc;
}

// Only gives back the device context. The region was already validated in BeginPaint, so a record
// whose GetDC failed needs nothing here.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (paint == nullptr || paint->hdc == nullptr)
        return TRUE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags)
{
    namespace Internal = Win32Compat::Internal;
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        Internal::Window* found = Internal::FindPaintWindow(manager, window);
        if (found == nullptr)
            return FALSE;
        // Checked before anything is stored, so a refused call leaves the earlier attributes in
        // force.
        if ((found->exStyle & WS_EX_LAYERED) == 0 || (flags & ~(LWA_ALPHA | LWA_COLORKEY)) != 0)
            return FailWithLastError(ERROR_INVALID_PARAMETER);
        found->layeredAttributesSet = true;
        found->layeredAlpha = alpha;
        found->layeredKey = key;
        found->layeredFlags = flags;
    }
    // Both are told after the new values are stored and the lock is released.
    Internal::DesktopBridge::WindowChanged(window);
    Internal::NoteDesktopWindowChanged();
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND window, COLORREF* key, BYTE* alpha, DWORD* flags)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindPaintWindow(manager, window);
    if (found == nullptr)
        return FALSE;
    // Fails until SetLayeredWindowAttributes has succeeded once, so a caller never takes initial
    // field values for attributes that were set. Each output pointer may be null when its value is
    // not wanted.
    if ((found->exStyle & WS_EX_LAYERED) == 0 || !found->layeredAttributesSet)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (key != nullptr)
        *key = found->layeredKey;
    if (alpha != nullptr)
        *alpha = found->layeredAlpha;
    if (flags != nullptr)
        *flags = found->layeredFlags;
    return TRUE;
}
