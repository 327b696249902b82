#pragma once

// What the desktop bridge tells the layer's clipboard. Not part of Win32.

#include <string_view>

namespace Win32Compat::Internal {

// Another program took the desktop's clipboard (held) or it was emptied:
// the program's content is gone, the clipboard's formats are read from the
// desktop from now on, and format listeners get WM_CLIPBOARDUPDATE. While
// the clipboard is open the change waits for CloseClipboard. Called with no
// lock of the layer held.
void DesktopClipboardChanged(bool held);

// Whether the program registered a clipboard format of this name; other
// programs' private formats are not fetched.
bool IsRegisteredClipboardFormatName(std::u16string_view name);

} // namespace Win32Compat::Internal
