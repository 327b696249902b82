#pragma once

// The "HTML Format" clipboard document: a header of byte offsets, then the
// HTML page with the fragment between its two comment markers.

#include "tovalin/platform/win32/compat/GlobalMemory.h"

#include <string>
#include <string_view>

namespace Tovalin::Platform::Win32 {

// The document for an HTML fragment (UTF-8), without a terminator. The
// offsets follow from the lengths, so markers inside the fragment do not
// move them.
std::string BuildHtmlClipboardDocument(std::string_view fragment);

// The fragment the header's StartFragment and EndFragment name; the whole
// text when they are missing, malformed or out of range. Trailing 0 bytes
// are not part of the text.
std::string ReadHtmlFragmentText(std::string_view document);

// The same, read from a block of that format (GlobalSize bytes).
std::string ReadHtmlFragment(HGLOBAL block);

} // namespace Tovalin::Platform::Win32
