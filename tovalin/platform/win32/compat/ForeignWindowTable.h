#pragma once

// Top-level windows of other processes that the desktop reports (an X
// server's other clients), kept in the window table beside the process's own
// so that EnumWindows, GetWindow, WindowFromPoint, GetWindowTextW,
// GetClassNameW and GetWindowThreadProcessId see them as windows of another
// process. No thread of this process runs them: messages sent or posted to
// them fail, and DestroyWindow refuses them.
//
// Callers hold no lock of the layer.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <string>
#include <vector>

namespace Win32Compat::Internal::ForeignWindowTable {

struct ForeignWindowState {
    std::u16string title;
    std::u16string className;
    DWORD processId = 0;
    DWORD threadId = 0;
    // Screen coordinates, frame included.
    RECT rect {};
    bool visible = false;
    bool minimized = false;
};

// A new window of another process, placed at the top until Restack says
// otherwise.
HWND Add(const ForeignWindowState& state);
void Update(HWND window, const ForeignWindowState& state);
// The window went: it leaves the table and EVENT_OBJECT_DESTROY is raised
// for it as for any destroyed window.
void Remove(HWND window);

// Places this table's windows among the top-level windows as the desktop
// stacks them, `bottomFirst` naming windows of this table and of this
// process. The process's own windows keep their order among themselves: the
// layer decides it, and the desktop follows.
void Restack(const std::vector<HWND>& bottomFirst);

// The desktop made a window the foreground, as the user would by clicking
// it (`byUser`), or because this process asked for it (the user's last input
// stays where it was); EVENT_SYSTEM_FOREGROUND follows. Null: no window is
// active any more, which clears the foreground only when this table's window
// held it.
void SetForeground(HWND window, bool byUser);

} // namespace Win32Compat::Internal::ForeignWindowTable
