/*
 * Converts between the shell's file lists and UTF-8 paths. Reading goes over the drop twice, first
 * for lengths and limits, then for the text, and gives either all paths or none. Writing builds
 * one global memory block with a header followed by the wide paths.
 */
#include "tovalin/win32/Win32NativeFileOffer.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32ClipboardFormats.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <cstring>

namespace Tovalin::Platform::Win32 {
namespace {

NativeFileOffer FileOfferOverLimits(const char* message)
{
    return NativeFileOffer { 7, message, std::nullopt };
}

NativeFileOffer UnreadableFileOffer()
{
    return NativeFileOffer { 9, {}, std::nullopt };
}

} // namespace

NativeFileOffer ReadFileOffer(HDROP drop)
{
    if (drop == nullptr)
        return UnreadableFileOffer();
    // The index 0xFFFFFFFF asks for the number of files. A count of zero passes both loops and
    // gives status 0 with an empty list.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    if (count > MaxFileOfferPaths)
        return FileOfferOverLimits("The native file offer exceeds 4096 items.");
    // Every length is checked before any path is read or converted.
    std::vector<UINT> lengths;
    lengths.reserve(count);
    std::size_t total = 0;
    for (UINT index = 0; index < count; ++index) {
        const UINT length = DragQueryFileW(drop, index, nullptr, 0);
        total += length;
        // Lengths are in UTF-16 units without the terminator. Thirty-two paths of 32767 units make
        // 1048544 and fit the total of 1048576; one more of 33 units does not.
        if (length < 1 || length > MaxFileOfferPathUnits || total > MaxFileOfferTotalUnits)
            return FileOfferOverLimits("The native file offer contains invalid or oversized paths.");
        lengths.push_back(length);
    }
    std::vector<std::string> paths;
    paths.reserve(count);
    std::u16string buffer;
    for (UINT index = 0; index < count; ++index) {
        // The extra unit holds the terminator DragQueryFileW writes, which its returned count
        // leaves out.
        buffer.assign(lengths[index] + 1, u'\0');
        const UINT copied = DragQueryFileW(drop, index, buffer.data(), static_cast<UINT>(buffer.size()));
        // A differing count means the text is not the one measured in the first pass.
        if (copied != lengths[index])
            return UnreadableFileOffer();
        std::string path = WideToUtf8Lenient(std::u16string_view(buffer.data(), copied));
        if (path.empty())
            return UnreadableFileOffer();
        paths.push_back(std::move(path));
    }
    return NativeFileOffer { 0, {}, std::move(paths) };
}

HGLOBAL RenderDropFiles(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return nullptr;
    std::u16string list;
    for (const std::string& path : paths) {
        const std::u16string wide = Utf8ToWide(path);
        if (wide.empty())
            return nullptr;
        list += wide;
        list.push_back(u'\0');
    }
    // An empty string ends the list: paths a and b are stored as a, NUL, b, NUL, NUL.
    list.push_back(u'\0');
    const std::size_t size = sizeof(DROPFILES) + list.size() * sizeof(char16_t);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == nullptr)
        return nullptr;
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    if (bytes == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    // The first field is the offset of the path list, directly after the header; the last one
    // marks the list as wide text.
    const DROPFILES header { sizeof(DROPFILES), { 0, 0 }, FALSE, TRUE };
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, list.data(), list.size() * sizeof(char16_t));
    GlobalUnlock(block);
    // The block is unlocked, and the caller now owns it.
    return block;
}

} // namespace Tovalin::Platform::Win32
