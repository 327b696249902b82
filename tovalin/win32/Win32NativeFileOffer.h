#pragma once

// File lists on the clipboard (CF_HDROP): read with limits checked before
// any path is converted, and written as a DROPFILES block.

#include "tovalin/platform/win32/compat/ShellDropFiles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Platform::Win32 {

inline constexpr std::size_t MaxFileOfferPaths = 4096;
inline constexpr std::size_t MaxFileOfferPathUnits = 32767;
inline constexpr std::size_t MaxFileOfferTotalUnits = 0x100000;

struct NativeFileOffer {
    // 0 with the paths; 7 over the limits (with a message); 9 unreadable.
    std::uint32_t status = 0;
    std::string message;
    std::optional<std::vector<std::string>> paths;
};

NativeFileOffer ReadFileOffer(HDROP drop);

// A new movable DROPFILES block of wide paths; null for an empty list, an
// empty path or one that does not convert.
HGLOBAL RenderDropFiles(const std::vector<std::string>& paths);

} // namespace Tovalin::Platform::Win32
