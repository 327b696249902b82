#pragma once

// The keyboard's pieces that other parts of the layer call.

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <cstdint>
#include <optional>

namespace Win32Compat::Internal {

// The calling thread takes a message from its queue: a key message brings
// the thread's key state up to that key.
void NoteMessageTaken(const MSG& message);

// The calling thread's queue became the foreground's: its key state starts
// again from the input's, as keys let go meanwhile went to no window of it.
void SyncThreadKeyState();

// The calling thread's own state of a key (0x80 down, 0x01 toggled), or
// nothing while the thread has taken no key message since the last reset.
std::optional<std::uint8_t> ThreadKeyStateBits(UINT virtualKey);

// The input's state of a key (0x80 down, 0x01 toggled), as GetAsyncKeyState sees it.
std::uint8_t InputKeyStateBits(UINT virtualKey);

// The active layout's set-1 scan code of a virtual key, 0 when it has none.
UINT LayoutScanCode(UINT virtualKey, bool& extended);

// A key through the hooks and on to the focus window. `scanCode` and
// `extended` go into the hook record and the message; with
// `genericModifiers` the message names VK_SHIFT, VK_CONTROL or VK_MENU for
// either side, as a keyboard's keys arrive. `desktopFocus`: the top-level
// window that had the desktop's keyboard when the key happened, whose thread
// may not have carried out that activation (or the deactivation that came
// after) yet; while it is shown the key goes to it as to the foreground
// window, and its thread takes it behind what it has queued before.
bool InjectKeyboardEvent(
    UINT virtualKey, UINT scanCode, bool extended, bool down, bool genericModifiers, HWND desktopFocus = nullptr);

void ResetKeyboardLayouts();

// Another thread's input for `target`, queued behind the keys given before it
// as InjectKeyboardEvent queues a key.
void PostInputInOrder(HWND target, UINT message, WPARAM wParam);

// The calling thread: characters for its own window, taken before any input
// it has queued, as those of a key are (Windows takes posted messages first).
void PostCharacterBeforeInput(HWND window, UINT message, WPARAM unit, LPARAM lParam);

} // namespace Win32Compat::Internal
