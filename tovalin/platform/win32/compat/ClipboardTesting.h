#pragma once

// The clipboard's side of the layer's test interface: other processes that
// hold the clipboard or put their content on it, and what is on it now.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Win32Compat::Testing {

// Another process opens the clipboard and keeps it open, for the given time
// or until released: OpenClipboard fails with ERROR_ACCESS_DENIED meanwhile.
// False when the clipboard is open already.
bool HoldClipboardOpenElsewhere(std::optional<std::chrono::milliseconds> duration = std::nullopt);
void ReleaseClipboardHeldElsewhere();

struct ForeignClipboardFormat {
    // A predefined id; ignored when name is set.
    UINT format = 0;
    // Registered by the other process under this name when not empty.
    std::u16string name;
    std::vector<std::uint8_t> bytes;
};

// Another process empties the clipboard, puts these formats on it, in
// order, and closes it, as a copy in another program does. False (nothing
// changed) while the clipboard is open or held.
bool SetForeignClipboardContent(const std::vector<ForeignClipboardFormat>& formats);

struct ClipboardContentEntry {
    UINT format = 0;
    // The registered name; empty for predefined formats.
    std::u16string name;
    std::vector<std::uint8_t> bytes;
    // Offered for delayed rendering and not rendered yet.
    bool delayed = false;
};

// The formats on the clipboard in the order they were set, without the
// synthesized ones; no window is asked to render.
std::vector<ClipboardContentEntry> ReadClipboardContent();

// Calls of OpenClipboard so far, successful or not.
std::uint64_t ClipboardOpenAttempts();

// An empty, closed clipboard without owner or listeners.
void ResetClipboard();

} // namespace Win32Compat::Testing
