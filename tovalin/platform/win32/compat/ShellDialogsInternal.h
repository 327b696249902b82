#pragma once

// What the COM entry points and the shell's objects share inside the layer.

#include "tovalin/platform/win32/compat/ShObjIdl.h"

#include <string>
#include <string_view>
#include <vector>

namespace Win32Compat::Internal {

// A new open (save false) or save dialog, asked for as `riid`.
HRESULT CreateFileDialog(bool save, REFIID riid, void** ppv);

// A shell item for a path (reference count 1). Nothing is checked: an item
// may name something that does not exist yet, as a save dialog's result does.
IShellItem* MakeShellItem(std::u16string path, bool fileSystem);

// An array over the items (each gains a reference; reference count 1).
IShellItemArray* MakeShellItemArray(const std::vector<IShellItem*>& items);

// The path of an item this layer made, for recording; empty for others.
std::u16string ShellItemPath(IShellItem* item);

// A copy of `text` in task memory, terminated; null when out of memory.
LPWSTR CopyToTaskMemory(std::u16string_view text);

} // namespace Win32Compat::Internal
