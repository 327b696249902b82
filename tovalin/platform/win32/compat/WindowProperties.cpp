#include "tovalin/platform/win32/compat/DefaultWindowProcedures.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/PaintState.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserFrame.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace Win32Compat::Internal {

namespace {

bool IsVisibleLocked(WindowManager& manager, const Window& window)
{
    const Window* current = &window;
    while (current != nullptr) {
        if (current->messageOnly || (current->style & WS_VISIBLE) == 0)
            return false;
        // An owner's visibility is not the owned window's; a parent's is.
        if ((current->style & WS_CHILD) == 0 && !current->insideParent)
            return true;
        current = FindWindowLocked(manager, current->parent);
    }
    return false;
}

bool ExtraBytesFit(const Window& window, int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) + size <= window.extraBytes.size();
}

// Reads or, with a new value, replaces one window long; false for an index
// the window has not.
bool AccessWindowLongLocked(Window& window, int index, std::size_t size, LONG_PTR& value, bool replace)
{
    if (index >= 0) {
        if (!ExtraBytesFit(window, index, size))
            return false;
        LONG_PTR previous = 0;
        if (size == sizeof(LONG)) {
            LONG narrow = 0;
            std::memcpy(&narrow, window.extraBytes.data() + index, sizeof(narrow));
            previous = narrow;
            if (replace) {
                narrow = static_cast<LONG>(value);
                std::memcpy(window.extraBytes.data() + index, &narrow, sizeof(narrow));
            }
        } else {
            std::memcpy(&previous, window.extraBytes.data() + index, sizeof(previous));
            if (replace)
                std::memcpy(window.extraBytes.data() + index, &value, sizeof(value));
        }
        value = previous;
        return true;
    }
    LONG_PTR previous = 0;
    switch (index) {
    case GWLP_WNDPROC:
        previous = reinterpret_cast<LONG_PTR>(window.procedure);
        if (replace)
            window.procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        previous = reinterpret_cast<LONG_PTR>(window.instance);
        if (replace)
            window.instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_HWNDPARENT:
        previous = reinterpret_cast<LONG_PTR>(window.parent);
        if (replace && (window.style & WS_CHILD) == 0 && !window.messageOnly)
            window.parent = reinterpret_cast<HWND>(value);
        break;
    case GWLP_ID:
        previous = window.id;
        if (replace)
            window.id = value;
        break;
    case GWL_STYLE:
        previous = static_cast<LONG_PTR>(static_cast<LONG>(window.style));
        if (replace)
            window.style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(static_cast<LONG>(window.exStyle));
        if (replace)
            window.exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        previous = window.userData;
        if (replace)
            window.userData = value;
        break;
    default:
        return false;
    }
    value = previous;
    return true;
}

// The value of a window long; on success the last error is left alone, so
// that a caller who cleared it can tell a stored 0 from a failure.
LONG_PTR WindowLong(HWND handle, int index, std::size_t size, LONG_PTR newValue, bool replace)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* window = FindWindowLocked(manager, handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (replace && index == GWLP_WNDPROC && newValue == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG_PTR value = newValue;
    if (!AccessWindowLongLocked(*window, index, size, value, replace)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (replace && index == GWLP_WNDPROC)
        manager.procedureGeneration.fetch_add(1, std::memory_order_release);
    return value;
}

// GWL_STYLE and GWL_EXSTYLE: the window hears of the change before (and may
// alter the new value) and after.
LONG_PTR ChangeWindowStyle(HWND handle, int index, LONG_PTR newValue)
{
    SetLastError(ERROR_SUCCESS);
    const LONG_PTR previous = WindowLong(handle, index, sizeof(LONG), 0, false);
    if (previous == 0 && GetLastError() != ERROR_SUCCESS)
        return 0;
    STYLESTRUCT change { static_cast<DWORD>(previous), static_cast<DWORD>(newValue) };
    SendMessageW(handle, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    WindowLong(handle, index, sizeof(LONG), static_cast<LONG_PTR>(static_cast<LONG>(change.styleNew)), true);
    change.styleOld = static_cast<DWORD>(previous);
    SendMessageW(handle, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
    DesktopBridge::WindowChanged(handle);
    NoteDesktopWindowChanged();
    return previous;
}

bool IsPointerSizedIndex(int index)
{
    return index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT;
}

void SetTitleLocked(HWND handle, LPCWSTR text)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    if (Window* window = FindWindowLocked(manager, handle))
        window->title = text != nullptr ? std::u16string(text) : std::u16string();
}

std::u16string TitleOf(HWND handle)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* window = FindWindowLocked(manager, handle);
    return window != nullptr ? window->title : std::u16string();
}

bool IsValidWindow(HWND handle)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    return FindWindowLocked(manager, handle) != nullptr;
}

// Another process's window is not asked for its text: Windows reads the
// title it keeps, as no thread of this process could answer WM_GETTEXT.
std::optional<std::u16string> TitleOfAnotherProcess(HWND handle)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    Window* window = FindWindowLocked(manager, handle);
    if (window == nullptr || window->processId == static_cast<DWORD>(getpid()))
        return std::nullopt;
    return window->title;
}

} // namespace

} // namespace Win32Compat::Internal

BOOL IsWindowVisible(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    return found != nullptr && Internal::IsVisibleLocked(manager, *found) ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr)
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (rect == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    *rect = found->rect;
    return TRUE;
}

HWND GetParent(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A child's parent, else a top-level window's owner.
    return found->parent;
}

HWND GetAncestor(HWND window, UINT flags)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (flags == GA_PARENT)
        return (found->style & WS_CHILD) != 0 ? found->parent : nullptr;
    while ((found->style & WS_CHILD) != 0) {
        Internal::Window* parent = Internal::FindWindowLocked(manager, found->parent);
        if (parent == nullptr)
            break;
        found = parent;
    }
    if (flags == GA_ROOTOWNER) {
        while (Internal::Window* owner = Internal::FindWindowLocked(manager, found->parent))
            found = owner;
    }
    return found->handle;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    return Win32Compat::Internal::WindowLong(window, index, sizeof(LONG_PTR), 0, false);
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR newValue)
{
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return Win32Compat::Internal::ChangeWindowStyle(window, index, newValue);
    const LONG_PTR previous = Win32Compat::Internal::WindowLong(window, index, sizeof(LONG_PTR), newValue, true);
    if (index == GWLP_HWNDPARENT)
        Win32Compat::Internal::DesktopBridge::WindowChanged(window);
    return previous;
}

LONG GetWindowLongW(HWND window, int index)
{
    namespace Internal = Win32Compat::Internal;
    // Pointers do not fit a LONG here.
    if (Internal::IsPointerSizedIndex(index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return static_cast<LONG>(Internal::WindowLong(window, index, sizeof(LONG), 0, false));
}

LONG SetWindowLongW(HWND window, int index, LONG newValue)
{
    namespace Internal = Win32Compat::Internal;
    if (Internal::IsPointerSizedIndex(index)) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return static_cast<LONG>(Internal::ChangeWindowStyle(window, index, newValue));
    return static_cast<LONG>(Internal::WindowLong(window, index, sizeof(LONG), newValue, true));
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (!Win32Compat::Internal::IsValidWindow(window))
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    const LRESULT set = SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    Win32Compat::Internal::DesktopBridge::WindowChanged(window);
    return set != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount)
{
    if (!Win32Compat::Internal::IsValidWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (text == nullptr || maxCount <= 0)
        return 0;
    text[0] = u'\0';
    if (const std::optional<std::u16string> title = Win32Compat::Internal::TitleOfAnotherProcess(window)) {
        const std::size_t copied = std::min<std::size_t>(title->size(), static_cast<std::size_t>(maxCount) - 1);
        std::copy_n(title->data(), copied, text);
        text[copied] = u'\0';
        return static_cast<int>(copied);
    }
    return static_cast<int>(
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window)
{
    if (!Win32Compat::Internal::IsValidWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (const std::optional<std::u16string> title = Win32Compat::Internal::TitleOfAnotherProcess(window))
        return static_cast<int>(title->size());
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    namespace Internal = Win32Compat::Internal;
    LRESULT result = 0;
    if (Internal::DefaultPlacementProcedure(window, message, wParam, lParam, result)
        || Internal::DefaultFrameProcedure(window, message, wParam, lParam, result)
        || Internal::DefaultPointerProcedure(window, message, wParam, lParam, result)
        || Internal::DefaultKeyboardProcedure(window, message, wParam, lParam, result)
        || Internal::DefaultPaintProcedure(window, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_NCCREATE: {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (creation != nullptr && creation->lpszName != nullptr && !IS_INTRESOURCE(creation->lpszName))
            Internal::SetTitleLocked(window, creation->lpszName);
        return TRUE;
    }
    case WM_SETTEXT:
        Internal::SetTitleLocked(window, reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (buffer == nullptr || wParam == 0)
            return 0;
        const std::u16string title = Internal::TitleOf(window);
        const std::size_t copied = std::min<std::size_t>(title.size(), wParam - 1);
        std::copy_n(title.data(), copied, buffer);
        buffer[copied] = u'\0';
        return static_cast<LRESULT>(copied);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(Internal::TitleOf(window).size());
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (procedure == nullptr)
        return 0;
    return procedure(window, message, wParam, lParam);
}
