// Cursor and icon files are read as outside input: any bytes must either
// give a cursor of at most 256 x 256 pixels or nothing, without a crash.

#include "tovalin/platform/win32/compat/CursorFiles.h"
#include "tovalin/platform/win32/compat/WinGdi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (const bool cursor : { true, false }) {
        HICON made = Win32Compat::Internal::ReadCursorFile(bytes, cursor);
        if (made == nullptr)
            continue;
        ICONINFO info {};
        if (!GetIconInfo(made, &info))
            std::abort();
        BITMAP mask {};
        if (info.hbmMask == nullptr || GetObjectW(info.hbmMask, sizeof(mask), &mask) == 0 || mask.bmWidth > 256
            || mask.bmHeight > 512)
            std::abort();
        DeleteObject(info.hbmMask);
        if (info.hbmColor != nullptr)
            DeleteObject(info.hbmColor);
        DestroyIcon(made);
    }
    return 0;
}
