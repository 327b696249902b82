#pragma once

// What a desktop input method server (x11/X11InputMethod) needs of the
// layer's input method manager: where it types, and the composition it sends
// there, delivered as the layer's own input method delivers it.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstdint>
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

// What the server gave between two keys: a composition, its result, or its end.
struct DesktopImeInput {
    enum class Kind : std::uint8_t { Composition, Commit, Cancel };
    Kind kind = Kind::Cancel;
    std::u16string text;
    std::vector<BYTE> attributes;
    LONG cursor = 0;
};
// The layer's own message for it, queued among the keys: the target's thread
// takes it from its queue where a key typed at that moment would be, after
// the characters of the keys before it, and DispatchMessageW delivers it.
inline constexpr UINT DesktopImeInputMessage = 0x0296;
// Any thread, in turn with InjectKeyboardEvent: queues the input for the
// target's thread behind the keys given before it.
void QueueImeInput(DesktopImeInput input);
// The target's thread, on taking DesktopImeInputMessage with `sequence`.
void RunQueuedImeInput(WPARAM sequence);

} // namespace Win32Compat::Internal
