/*
 * Judges and takes apart path text by Windows' rules, without looking at the file system.
 * Everything rests on splitting a path into its root name and its last component: the name check
 * refuses text that has a root name or more than one component, and the display name falls back
 * from the last component to the root. The display name and the URI first require text that
 * converts to UTF-16.
 */
#include "tovalin/services/storage/StorageItemNames.h"

#include "tovalin/services/storage/StorageFileSystem.h"
#include "tovalin/runtime/AsciiCharacters.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <system_error>

namespace Tovalin {

namespace {

using Internal::IsAsciiLetter;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Paths are judged as Windows reads them, so the text must be what the
// system would accept: valid UTF-8 that converts to UTF-16.
void RequireSystemText(const std::string& path)
{
    std::u16string converted;
    if (const std::error_code error = Internal::ToSystemPath(path, converted))
        throw std::system_error(error, "The storage path is not valid UTF-8");
}

// A drive ("C:") or the server of a UNC name ("\\server"); 0 when none.
std::size_t RootNameLength(std::string_view path)
{
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':')
        return 2;
    // Exactly two leading separators start a UNC name: "\\server\share" gives 8, the length of
    // "\\server", while a third separator in a row gives 0.
    if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
        const std::size_t end = path.find_first_of("\\/", 2);
        return end == std::string_view::npos ? path.size() : end;
    }
    return 0;
}

std::string_view LastComponent(std::string_view path)
{
    const std::size_t rootName = RootNameLength(path);
    const std::size_t separator = path.find_last_of("\\/");
    // A separator inside the root name does not split the path. "\\server" has its last separator
    // at 1, below the root length 8, so the component is empty and not "server". "C:file" has no
    // separator and gives "file".
    if (separator == std::string_view::npos || separator < rootName)
        return path.substr(rootName);
    return path.substr(separator + 1);
}

bool IsReservedDeviceName(std::string_view name)
{
    // Only the text before the first dot counts, in any letter case, so "nul.txt" is reserved as
    // well as "NUL".
    std::string base(name.substr(0, name.find('.')));
    std::transform(base.begin(), base.end(), base.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    constexpr std::array<std::string_view, 4> devices {"CON", "PRN", "AUX", "NUL"};
    if (std::find(devices.begin(), devices.end(), base) != devices.end())
        return true;
    // COM1-COM9 and LPT1-LPT9; COM10 is an ordinary name.
    return base.size() == 4 && base[3] >= '1' && base[3] <= '9' && (base.starts_with("COM") || base.starts_with("LPT"));
}

bool IsUnescapedUriByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~' || c == '/' || c == ':';
}

} // namespace

bool IsValidStorageItemName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.find('\0') != std::string::npos)
        return false;
    if (RootNameLength(name) != 0 || LastComponent(name) != name)
        return false;
    // Windows drops trailing spaces and dots, so such a name would end up designating a different
    // item.
    if (name.back() == ' ' || name.back() == '.')
        return false;
    if (name.find_first_of("<>:\"/\\|?*") != std::string::npos)
        return false;
    // Without the cast, bytes of 128 and above would be negative where char is signed, and
    // non-ASCII names would be refused as control characters.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }))
        return false;
    return !IsReservedDeviceName(name);
}

std::string ItemDisplayName(const std::string& path)
{
    RequireSystemText(path);
    const std::string_view last = LastComponent(path);
    // "C:\dir\a.txt" gives "a.txt" here. "C:\" has an empty last component and falls back to "C:",
    // "/" gives "/", and "dir/" has no root at all and gives an empty name.
    if (!last.empty())
        return std::string(last);
    if (const std::size_t rootName = RootNameLength(path); rootName != 0)
        return path.substr(0, rootName);
    if (!path.empty() && IsSeparator(path.front()))
        return path.substr(0, 1);
    return {};
}

std::string MakeFileUri(const std::string& path)
{
    RequireSystemText(path);
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c == '\\' ? '/' : c);
        if (IsUnescapedUriByte(byte)) {
            uri.push_back(static_cast<char>(byte));
            continue;
        }
        uri.push_back('%');
        // The high half of the byte comes first: a space is 0x20 and becomes "%20". Characters
        // outside ASCII are escaped byte by byte.
        uri.push_back(HexDigits[byte >> 4]);
        uri.push_back(HexDigits[byte & 0x0F]);
    }
    return uri;
}

} // namespace Tovalin
