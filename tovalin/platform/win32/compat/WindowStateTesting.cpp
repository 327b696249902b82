#include "tovalin/platform/win32/compat/WindowStateTesting.h"

#include "tovalin/platform/win32/compat/WindowPlacementInternal.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"

#include <algorithm>
#include <mutex>

namespace Win32Compat::Testing {

void SetWindowProcessId(HWND window, DWORD processId)
{
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    if (Internal::Window* found = Internal::FindWindowLocked(manager, window))
        found->processId = processId;
}

void SetShellWindow(HWND window)
{
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::StateTablesLocked().shell = window;
}

void SetForegroundWindowAsUser(HWND window)
{
    Internal::ActivationChange change;
    Internal::ActivationSnapshot before;
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        Internal::Window* found = Internal::RootWindowLocked(manager, Internal::FindWindowLocked(manager, window));
        if (found == nullptr || !found->IsTopLevel()) {
            Internal::StateTablesLocked().foreground = nullptr;
            return;
        }
        before = Internal::TakeActivationSnapshotLocked(manager);
        Internal::NoteUserActivationLocked(*found);
        change = Internal::ActivateLocked(manager, *found, true);
    }
    Internal::AnnounceActivation(change);
    // The window learns of it as of any activation: a window of the calling
    // thread that the user activated gets WM_ACTIVATE and the focus.
    Internal::ActivationSnapshot after;
    {
        std::lock_guard lock(Internal::Manager().mutex);
        after = Internal::TakeActivationSnapshotLocked(Internal::Manager());
    }
    Internal::SendActivationMessages(before, after);
}

void SetWindowCloakedByShell(HWND window, bool cloaked)
{
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    if (Internal::Window* found = Internal::FindWindowLocked(manager, window))
        found->cloakedByShell = cloaked;
}

void SetExtendedFrameBounds(HWND window, std::optional<RECT> bounds)
{
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr)
        return;
    found->hasFrameBounds = bounds.has_value();
    found->frameBounds = bounds.value_or(RECT {});
}

std::optional<DWORD> GetDwmAttributeSet(HWND window, DWORD attribute)
{
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr)
        return std::nullopt;
    for (const auto& [kept, value] : found->dwmAttributes) {
        if (kept == attribute)
            return value;
    }
    return std::nullopt;
}

void ResetWindowState()
{
    Internal::ClearHotKeys();
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::StateTablesLocked() = Internal::WindowStateTables {};
}

} // namespace Win32Compat::Testing
