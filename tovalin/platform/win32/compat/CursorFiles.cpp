#include "tovalin/platform/win32/compat/CursorFiles.h"
#include "tovalin/platform/win32/compat/WinUserPointer.h"

#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include "tovalin/platform/win32/compat/WinGdi.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace Win32Compat::Internal {

namespace {

std::string CursorFilePath(LPCWSTR name)
{
    std::u16string wide(name);
    std::string path;
    path.reserve(wide.size());
    for (char16_t unit : wide) {
        // Paths of this layer are UTF-8; anything beyond ASCII goes through the converter.
        if (unit >= 0x80) {
            const int length = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
            if (length <= 0)
                return {};
            path.assign(static_cast<std::size_t>(length - 1), '\0');
            WideCharToMultiByte(CP_UTF8, 0, name, -1, path.data(), length, nullptr, nullptr);
            break;
        }
        path.push_back(static_cast<char>(unit));
    }
    return path;
}

std::uint32_t CursorFileWord(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8);
}

std::uint32_t CursorFileDword(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return CursorFileWord(bytes, at) | (CursorFileWord(bytes, at + 2) << 16);
}

} // namespace

HICON ReadCursorFile(const std::vector<std::uint8_t>& bytes, bool cursor)
{
    constexpr std::size_t DirectorySize = 6;
    constexpr std::size_t EntrySize = 16;
    constexpr std::size_t HeaderSize = 40;
    if (bytes.size() < DirectorySize + EntrySize || CursorFileWord(bytes, 0) != 0)
        return nullptr;
    const std::uint32_t type = CursorFileWord(bytes, 2);
    if ((type != 1 && type != 2) || CursorFileWord(bytes, 4) == 0)
        return nullptr;
    const std::size_t entry = DirectorySize;
    const std::uint32_t hotSpotX = type == 2 ? CursorFileWord(bytes, entry + 4) : 0;
    const std::uint32_t hotSpotY = type == 2 ? CursorFileWord(bytes, entry + 6) : 0;
    const std::uint64_t length = CursorFileDword(bytes, entry + 8);
    const std::uint64_t offset = CursorFileDword(bytes, entry + 12);
    if (offset + length > bytes.size() || length < HeaderSize || CursorFileDword(bytes, offset) != HeaderSize)
        return nullptr;
    const auto width = static_cast<std::int32_t>(CursorFileDword(bytes, offset + 4));
    const auto doubledHeight = static_cast<std::int32_t>(CursorFileDword(bytes, offset + 8));
    const std::uint32_t bitCount = CursorFileWord(bytes, offset + 14);
    const std::uint32_t compression = CursorFileDword(bytes, offset + 16);
    if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight > 512 || doubledHeight % 2 != 0
        || bitCount != 32 || compression != 0)
        return nullptr;
    const std::int32_t height = doubledHeight / 2;
    const std::uint64_t colorBytes = static_cast<std::uint64_t>(width) * height * 4;
    const std::uint64_t maskStride = ((static_cast<std::uint64_t>(width) + 31) / 32) * 4;
    const std::uint64_t maskBytes = maskStride * height;
    if (HeaderSize + colorBytes + maskBytes > length)
        return nullptr;

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (color == nullptr || bits == nullptr)
        return nullptr;
    std::memcpy(bits, bytes.data() + offset + HeaderSize, static_cast<std::size_t>(colorBytes));
    // The file's mask rows run bottom-up; a monochrome bitmap's run top-down.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskBytes));
    const std::uint8_t* fileMask = bytes.data() + offset + HeaderSize + colorBytes;
    for (std::int32_t row = 0; row < height; ++row)
        std::memcpy(mask.data() + static_cast<std::size_t>(row) * maskStride,
            fileMask + static_cast<std::size_t>(height - 1 - row) * maskStride, static_cast<std::size_t>(maskStride));
    HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, mask.data());
    ICONINFO icon {};
    icon.fIcon = cursor ? FALSE : TRUE;
    icon.xHotspot = hotSpotX;
    icon.yHotspot = hotSpotY;
    icon.hbmMask = maskBitmap;
    icon.hbmColor = color;
    HICON made = maskBitmap != nullptr ? CreateIconIndirect(&icon) : nullptr;
    if (maskBitmap != nullptr)
        DeleteObject(maskBitmap);
    DeleteObject(color);
    return made;
}

} // namespace Win32Compat::Internal

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT flags)
{
    if (type != IMAGE_CURSOR && type != IMAGE_ICON) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((flags & LR_LOADFROMFILE) == 0) {
        if (type == IMAGE_CURSOR)
            return LoadCursorW(instance, name);
        return LoadIconW(instance, name);
    }
    if (name == nullptr || name[0] == u'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::ifstream file(Win32Compat::Internal::CursorFilePath(name), std::ios::binary);
    if (!file) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Cursor files are small; anything larger is not one.
    constexpr std::size_t MaximumCursorFileBytes = 4 << 20;
    std::vector<std::uint8_t> bytes;
    char chunk[4096];
    while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        if (bytes.size() > MaximumCursorFileBytes)
            break;
    }
    HICON made = bytes.size() <= MaximumCursorFileBytes
        ? Win32Compat::Internal::ReadCursorFile(bytes, type == IMAGE_CURSOR)
        : nullptr;
    if (made == nullptr)
        SetLastError(ERROR_INVALID_DATA);
    return made;
}
