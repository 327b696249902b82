#pragma once

// What a desktop input method server (x11/X11InputMethod) needs of the
// layer's input method manager: where it types, and the composition it sends
// there, delivered as the layer's own input method delivers it.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace Win32Compat::Internal {

struct DesktopImeTarget {
    // The window keys go to (the focus of the foreground window's thread),
    // and its top-level window, whose X window the server is told about.
    HWND window = nullptr;
    HWND topLevel = nullptr;
    // Whether the window's context is open: only then does the server see keys.
    bool open = false;
    // Where the candidate window goes, in the top-level window's client
    // coordinates: below the caret the program gave ImmSetCandidateWindow, else
    // at its ImmSetCompositionWindow point; none when it gave neither.
    std::optional<POINT> spot;
};
DesktopImeTarget DesktopInputMethodTarget();

// Each acts on the target's open context, as Win32Compat::Testing's scripted
// input method does, and is false when there is none. Called with no lock of
// the layer held; the target's thread answers the messages sent.
bool DeliverImeComposition(const std::u16string& text, const std::vector<BYTE>& attributes, LONG cursor);
bool DeliverImeCommit(const std::u16string& result);
bool DeliverImeCancel();

} // namespace Win32Compat::Internal
