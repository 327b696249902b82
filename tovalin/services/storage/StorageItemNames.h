#pragma once

// The name rules of the storage unit. Names follow Windows' grammar (drive
// roots, UNC names, both separators, reserved device names) on every
// platform, so that a name valid here is valid wherever the files travel.

#include <string>

namespace Tovalin {

// Whether the UTF-8 text may name one item inside a folder.
bool IsValidStorageItemName(const std::string& name);

// The last component of the path; for a path that ends in a separator or is
// a root, its root name (C:, \\server), else its root directory. Throws
// std::system_error for text that is not valid UTF-8.
std::string ItemDisplayName(const std::string& path);

// "file://" and the path with '\' turned into '/', every byte outside
// A-Z a-z 0-9 - . _ ~ / : escaped as %XX. Throws std::system_error for text
// that is not valid UTF-8.
std::string MakeFileUri(const std::string& path);

} // namespace Tovalin
