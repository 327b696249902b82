/*
 * Converts clipboard data between the layer's format blocks and the bytes that X11 selection
 * targets carry. Outgoing, TargetsOf lists the targets a format is offered under, and Export
 * checks a requested target against that same list before it converts the block. Incoming,
 * OffersOf maps another program's targets to formats through FormatOfTarget, keeping one target
 * per format by Preference, and Import turns the bytes fetched for that target into a block. Text
 * passes through 0-terminated UTF-16, HTML through a header of byte offsets, and file lists
 * through a drop-files block. The functions keep no state between calls.
 */
#include "tovalin/platform/win32/compat/x11/X11SelectionFormats.h"

#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/WinClipboard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Win32Compat::Internal {
namespace {

// The first three targets all stand for CF_UNICODETEXT: two carry UTF-8, and "STRING" carries one
// Latin-1 byte per character.
constexpr std::string_view SelectionUtf8Target = "UTF8_STRING";
constexpr std::string_view SelectionMimeTextTarget = "text/plain;charset=utf-8";
constexpr std::string_view SelectionLatin1Target = "STRING";
constexpr std::string_view SelectionHtmlTarget = "text/html";
constexpr std::string_view SelectionUriListTarget = "text/uri-list";
constexpr std::string_view SelectionPngTarget = "image/png";
// Both names are compared exactly, case included. A registered format named "png" is therefore not
// this one: it goes out under its own name with its bytes unchanged.
constexpr std::u16string_view SelectionHtmlFormatName = u"HTML Format";
constexpr std::u16string_view SelectionPngFormatName = u"PNG";

// Targets with a meaning of their own in the selection protocols: a
// registered format of the same name is never offered under them.
constexpr std::array<std::string_view, 19> SelectionReservedTargets = { "TARGETS", "TIMESTAMP", "MULTIPLE", "INCR",
    "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY", "TEXT", "COMPOUND_TEXT", "ATOM", "ATOM_PAIR",
    "INTEGER", SelectionUtf8Target, SelectionMimeTextTarget, SelectionLatin1Target, SelectionHtmlTarget,
    SelectionUriListTarget, SelectionPngTarget };

bool SelectionReserved(std::string_view target)
{
    return std::find(SelectionReservedTargets.begin(), SelectionReservedTargets.end(), target)
        != SelectionReservedTargets.end();
}

// UTF-16 little-endian units of a block up to its first 0 unit (the
// layer's blocks are in the host's order, little-endian on x86-64).
std::u16string SelectionBlockText(std::span<const std::uint8_t> block)
{
    // Halving drops an odd last byte, and the bound lets a block without a 0 unit be read to its
    // end.
    const std::size_t units = block.size() / 2;
    std::size_t length = 0;
    while (length < units && (block[length * 2] | block[length * 2 + 1]) != 0)
        ++length;
    // The units are copied bytewise because a span of bytes need not be aligned for char16_t.
    std::u16string text(length, u'\0');
    if (length > 0)
        std::memcpy(text.data(), block.data(), length * 2);
    return text;
}

// The block of a text is its units and a closing 0 unit, so "ab" takes 6 bytes and an empty text
// 2. DropFilesOfPaths relies on that closing unit to separate its paths.
std::vector<std::uint8_t> SelectionTextBlock(std::u16string_view text)
{
    std::vector<std::uint8_t> block((text.size() + 1) * 2, 0);
    if (!text.empty())
        std::memcpy(block.data(), text.data(), text.size() * 2);
    return block;
}

// UTF-8 of UTF-16 text (an unpaired surrogate becomes U+FFFD), converted
// in one pass into room for the longest it can be.
std::vector<std::uint8_t> SelectionUtf8Bytes(std::u16string_view text)
{
    // The cap keeps three times the length within the int that the conversion takes for its buffer
    // size. Longer text is cut there.
    const std::size_t length = std::min<std::size_t>(text.size(), INT32_MAX / 3);
    if (length == 0)
        return {};
    // Three bytes a unit are enough: a single unit needs at most three, and a surrogate pair needs
    // four for its two units.
    const std::size_t room = length * 3;
    const std::unique_ptr<char[]> converted(new char[room]);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(length), converted.get(),
        static_cast<int>(room), nullptr, nullptr);
    if (size <= 0)
        return {};
    return std::vector<std::uint8_t>(converted.get(), converted.get() + size);
}

std::vector<std::uint8_t> SelectionBytes(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The result is a view of the caller's bytes, not a copy, and must not outlive them.
std::string_view SelectionChars(std::span<const std::uint8_t> data)
{
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

int SelectionHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The number of at most ten digits after the first `label`; none without one.
std::optional<std::size_t> SelectionHeaderNumber(std::string_view document, std::string_view label)
{
    const std::size_t found = document.find(label);
    if (found == std::string_view::npos)
        return std::nullopt;
    // Leading zeros count among the ten digits, so "0000000137" gives 137. The limit also keeps
    // the value far from overflowing a 64-bit size.
    std::size_t value = 0;
    std::size_t digits = 0;
    for (std::size_t index = found + label.size(); index < document.size() && digits < 10; ++index, ++digits) {
        const char c = document[index];
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

// A local path from a file URI: "file:///p" or "file://localhost/p", with
// its escapes decoded; none for other URIs and for a decoded 0 byte.
std::optional<std::string> SelectionFilePath(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size()
        || !std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           }))
        return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.starts_with("localhost/"))
        rest.remove_prefix(std::string_view("localhost").size());
    if (!rest.starts_with('/'))
        return std::nullopt;
    std::string path;
    for (std::size_t index = 0; index < rest.size(); ++index) {
        char c = rest[index];
        if (c == '%') {
            // Both digits must lie inside the URI: "%4" at its end refuses the whole URI instead
            // of being kept as text.
            if (index + 2 >= rest.size())
                return std::nullopt;
            const int high = SelectionHexDigit(rest[index + 1]);
            const int low = SelectionHexDigit(rest[index + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // An escape stands for one byte, not one character: "%C3%A9" becomes the two UTF-8
            // bytes of a single letter.
            c = static_cast<char>(high * 16 + low);
            index += 2;
        }
        // Testing after the decoding catches a plain 0 byte and "%00" alike. Either would end the
        // path early in a 0-terminated file list.
        if (c == '\0')
            return std::nullopt;
        path.push_back(c);
    }
    return path;
}

} // namespace

// An empty name means a predefined format, otherwise the name decides. An empty result means that
// the format is not offered at all.
std::vector<std::string> X11SelectionFormats::TargetsOf(const LayerFormat& format)
{
    if (format.name.empty()) {
        if (format.predefined == CF_UNICODETEXT)
            return { std::string(SelectionUtf8Target), std::string(SelectionMimeTextTarget),
                std::string(SelectionLatin1Target) };
        if (format.predefined == CF_HDROP)
            return { std::string(SelectionUriListTarget) };
        return {};
    }
    if (format.name == SelectionHtmlFormatName)
        return { std::string(SelectionHtmlTarget) };
    if (format.name == SelectionPngFormatName)
        return { std::string(SelectionPngTarget) };
    // A name that does not convert strictly is not offered, since a replacement character in the
    // target would no longer name the same format.
    const std::optional<std::string> name = Detail::Utf16ToUtf8Strict(format.name);
    if (!name || name->empty() || SelectionReserved(*name))
        return {};
    return { *name };
}

std::optional<std::vector<std::uint8_t>> X11SelectionFormats::Export(
    std::string_view target, const LayerFormat& format, std::span<const std::uint8_t> block)
{
    // A target that does not belong to the format gives none, so the branches below need only tell
    // apart the targets of one format.
    const std::vector<std::string> targets = TargetsOf(format);
    if (std::find(targets.begin(), targets.end(), target) == targets.end())
        return std::nullopt;
    if (format.name.empty() && format.predefined == CF_UNICODETEXT) {
        const std::u16string text = SelectionBlockText(block);
        if (target != SelectionLatin1Target)
            return SelectionUtf8Bytes(text);
        // Latin-1: what it cannot hold becomes '?', as the ANSI text does.
        std::vector<std::uint8_t> latin1;
        latin1.reserve(text.size());
        // Each unit is judged alone, so a character outside the basic plane, being a surrogate
        // pair, becomes two '?'.
        for (const char16_t unit : text)
            latin1.push_back(unit <= 0xFF ? static_cast<std::uint8_t>(unit) : '?');
        return latin1;
    }
    if (format.name.empty() && format.predefined == CF_HDROP) {
        // A malformed block and an empty list both give none, so an empty URI list is never handed
        // out.
        const std::optional<std::vector<std::u16string>> paths = PathsOfDropFiles(block);
        if (!paths || paths->empty())
            return std::nullopt;
        std::vector<std::string> utf8;
        for (const std::u16string& path : *paths)
            utf8.push_back(Detail::Utf16ToUtf8Lossy(path));
        return SelectionBytes(UriListOfFilePaths(utf8));
    }
    if (format.name == SelectionHtmlFormatName) {
        std::string_view document = SelectionChars(block);
        // Closing 0 bytes go first, so that they do not reach the other program when HtmlFragment
        // falls back to the whole document.
        while (!document.empty() && document.back() == '\0')
            document.remove_suffix(1);
        return SelectionBytes(HtmlFragment(document));
    }
    // PNG and the remaining registered formats pass through byte for byte, with any padding at the
    // block's end.
    return std::vector<std::uint8_t>(block.begin(), block.end());
}

// The reverse of TargetsOf. The three text targets give the same format, which is what lets
// OffersOf merge them.
std::optional<X11SelectionFormats::LayerFormat> X11SelectionFormats::FormatOfTarget(
    std::string_view target, const std::function<bool(std::u16string_view)>& registered)
{
    if (target == SelectionUtf8Target || target == SelectionMimeTextTarget || target == SelectionLatin1Target)
        return LayerFormat { CF_UNICODETEXT, {} };
    if (target == SelectionUriListTarget)
        return LayerFormat { CF_HDROP, {} };
    if (target == SelectionHtmlTarget)
        return LayerFormat { 0, std::u16string(SelectionHtmlFormatName) };
    if (target == SelectionPngTarget)
        return LayerFormat { 0, std::u16string(SelectionPngFormatName) };
    // This must follow the tests above, because the reserved list also holds the text, HTML, URI
    // list and PNG targets. Here it stops protocol names such as "TARGETS" before `registered` is
    // asked about them.
    if (SelectionReserved(target))
        return std::nullopt;
    std::u16string name = Detail::Utf8ToUtf16Lossy(target);
    // An empty function counts as nothing registered: calling it would throw.
    if (name.empty() || !registered || !registered(name))
        return std::nullopt;
    return LayerFormat { 0, std::move(name) };
}

// Lower is better. UTF-8 goes before "STRING", which cannot hold characters above U+00FF.
int X11SelectionFormats::Preference(std::string_view target)
{
    if (target == SelectionUtf8Target)
        return 0;
    if (target == SelectionMimeTextTarget)
        return 1;
    if (target == SelectionLatin1Target)
        return 2;
    return 0;
}

std::vector<X11SelectionFormats::Offer> X11SelectionFormats::OffersOf(
    const std::vector<std::string>& targets, const std::function<bool(std::u16string_view)>& registered)
{
    std::vector<Offer> offers;
    for (const std::string& target : targets) {
        std::optional<LayerFormat> format = FormatOfTarget(target, registered);
        if (!format)
            continue;
        // Formats stay in the order they were first seen, and only a strictly better target
        // replaces the kept one. "STRING" followed by "UTF8_STRING" leaves one text offer, in its
        // first place, with "UTF8_STRING"; on a tie the earlier target stays.
        const auto offered = std::find_if(
            offers.begin(), offers.end(), [&format](const Offer& offer) { return offer.format == *format; });
        if (offered == offers.end())
            offers.push_back({ std::move(*format), target });
        else if (Preference(target) < Preference(offered->target))
            offered->target = target;
    }
    return offers;
}

// The target alone decides the conversion. One without a case of its own has its bytes copied
// unchanged, so the caller must have matched it to a format first.
std::optional<std::vector<std::uint8_t>> X11SelectionFormats::Import(
    std::string_view target, std::span<const std::uint8_t> data)
{
    if (target == SelectionUtf8Target || target == SelectionMimeTextTarget) {
        std::string_view text = SelectionChars(data);
        // Text ends at its first 0 byte, as the block's reader would end it. Without one, find
        // gives npos and substr keeps everything.
        text = text.substr(0, text.find('\0'));
        return SelectionTextBlock(Detail::Utf8ToUtf16Lossy(text));
    }
    if (target == SelectionLatin1Target) {
        std::u16string text;
        text.reserve(data.size());
        for (const std::uint8_t byte : data) {
            if (byte == 0)
                break;
            // Latin-1 byte values equal the first 256 code points, so widening the byte is the
            // whole conversion.
            text.push_back(static_cast<char16_t>(byte));
        }
        return SelectionTextBlock(text);
    }
    if (target == SelectionHtmlTarget)
        return HtmlDocument(HtmlText(data));
    if (target == SelectionUriListTarget) {
        const std::vector<std::string> paths = FilePathsOfUriList(SelectionChars(data));
        // A list of nothing but comments, remote URIs or malformed lines gives none rather than a
        // block without files.
        if (paths.empty())
            return std::nullopt;
        std::vector<std::u16string> wide;
        for (const std::string& path : paths)
            wide.push_back(Detail::Utf8ToUtf16Lossy(path));
        return DropFilesOfPaths(wide);
    }
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Gives how many leading bytes can be converted without splitting a UTF-8 character. The bytes
// left over belong in front of the data that follows. Other targets are not examined and keep
// their full size.
std::size_t X11SelectionFormats::WholeTextPrefix(std::string_view target, std::span<const std::uint8_t> data)
{
    if (target != SelectionUtf8Target && target != SelectionMimeTextTarget)
        return data.size();
    // A cut splits at most the last character: back over its continuation
    // bytes (three at most) to its lead byte.
    std::size_t end = data.size();
    std::size_t back = 0;
    while (back < 3 && back < end && (data[end - 1 - back] & 0xC0) == 0x80)
        ++back;
    // Nothing but continuation bytes, or no data at all: there is no lead byte to go back to, so
    // everything is kept.
    if (back == end)
        return end;
    const std::uint8_t lead = data[end - 1 - back];
    // The lead byte tells the character's length. Data ending in E2 82 has back 1 and needs 3
    // bytes but holds 2, so both are left off; ending in E2 82 AC it has back 2 and is kept whole.
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return needed > back + 1 ? end - 1 - back : end;
}

// The header's numbers are byte offsets from the document's start. They are used only when both
// are present, in order and inside the document; otherwise the whole document is returned, header
// included.
std::string X11SelectionFormats::HtmlFragment(std::string_view document)
{
    const std::optional<std::size_t> start = SelectionHeaderNumber(document, "StartFragment:");
    const std::optional<std::size_t> end = SelectionHeaderNumber(document, "EndFragment:");
    if (start && end && *start < *end && *end <= document.size())
        return std::string(document.substr(*start, *end - *start));
    return std::string(document);
}

std::vector<std::uint8_t> X11SelectionFormats::HtmlDocument(std::string_view fragment)
{
    constexpr std::string_view prefix = "<html><body><!--StartFragment-->";
    constexpr std::string_view suffix = "<!--EndFragment--></body></html>";
    // The header's exact length: its five lines take 13, 22, 20, 26 and 24 bytes. Changing the
    // text of the format string below means changing this number, as every offset is counted from
    // it.
    constexpr std::size_t headerSize = 105;
    // For a fragment of 8 bytes the fragment starts at 105 + 32 = 137 and ends at 145, and the
    // HTML ends at 177.
    const std::size_t startFragment = headerSize + prefix.size();
    const std::size_t endFragment = startFragment + fragment.size();
    const std::size_t endHtml = endFragment + suffix.size();
    char header[headerSize + 1];
    // Padding each number to ten digits keeps the header's length independent of the offsets
    // written into it, so they can be computed beforehand.
    std::snprintf(header, sizeof(header),
        "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
        headerSize, endHtml, startFragment, endFragment);
    std::string document(header, headerSize);
    // The closing 0 comes after EndHTML and is not counted in it.
    document.append(prefix).append(fragment).append(suffix).push_back('\0');
    return SelectionBytes(document);
}

// Data that begins with the bytes FF FE is read as UTF-16 little-endian, without that mark and up
// to its first 0 unit. Anything else is taken as it is, with no check that it is UTF-8.
std::string X11SelectionFormats::HtmlText(std::span<const std::uint8_t> data)
{
    std::string text;
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        text = Detail::Utf16ToUtf8Lossy(SelectionBlockText(data.subspan(2)));
    else
        text.assign(SelectionChars(data));
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

std::vector<std::string> X11SelectionFormats::FilePathsOfUriList(std::string_view list)
{
    std::vector<std::string> paths;
    // Paths beyond the limit are dropped and those already read are kept, whereas PathsOfDropFiles
    // refuses a list that is too long.
    while (!list.empty() && paths.size() < MaxFileListPaths) {
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // A last line without a line feed takes the rest of the list, which ends the loop. Moving
        // the view on leaves `line` valid, since both look at the same characters.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // A URI that names no local file is skipped without failing the rest of the list.
        if (std::optional<std::string> path = SelectionFilePath(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

std::string X11SelectionFormats::UriListOfFilePaths(const std::vector<std::string>& paths)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string list;
    for (const std::string& path : paths) {
        list += "file://";
        for (const char c : path) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                || std::strchr("/-._~", c) != nullptr) {
                list.push_back(c);
            } else {
                list.push_back('%');
                list.push_back(hex[byte >> 4]);
                list.push_back(hex[byte & 0x0F]);
            }
        }
        list += "\r\n";
    }
    return list;
}

// Reads a drop-files block: a header of 20 bytes, then 0-terminated paths, then an empty one that
// closes the list. A closed list without paths gives an empty vector, not none.
std::optional<std::vector<std::u16string>> X11SelectionFormats::PathsOfDropFiles(std::span<const std::uint8_t> block)
{
    constexpr std::size_t headerSize = 20;
    if (block.size() < headerSize)
        return std::nullopt;
    std::uint32_t offset = 0;
    std::uint32_t wide = 0;
    // The first four bytes hold the offset of the paths, and those at 16 tell whether they are in
    // UTF-16. Both are copied out, as the block need not be aligned.
    std::memcpy(&offset, block.data(), sizeof(offset));
    std::memcpy(&wide, block.data() + 16, sizeof(wide));
    // Paths may start after the header but not within it. An offset equal to the block's size
    // passes, and then fails below for want of a closing 0.
    if (offset < headerSize || offset > block.size())
        return std::nullopt;
    std::vector<std::u16string> paths;
    std::u16string path;
    const std::size_t unitSize = wide != 0 ? 2 : 1;
    for (std::size_t at = offset; at + unitSize <= block.size(); at += unitSize) {
        // In a block of single bytes each byte becomes one unit of the same value, which reads it
        // as Latin-1.
        const char16_t unit = wide != 0 ? static_cast<char16_t>(block[at] | block[at + 1] << 8) : block[at];
        if (unit != 0) {
            path.push_back(unit);
            continue;
        }
        // A 0 with no path before it is the list's end; whatever follows in the block is ignored.
        if (path.empty())
            return paths;
        if (paths.size() == MaxFileListPaths)
            return std::nullopt;
        paths.push_back(std::move(path));
        // A moved-from string has no specified content, so it is emptied before the next path is
        // gathered.
        path.clear();
    }
    // The list ran to the block's end without its closing 0.
    return std::nullopt;
}

// The reverse of PathsOfDropFiles, always in UTF-16. No path may be empty, since its lone 0 unit
// would read as the list's end; SelectionFilePath ensures that by requiring a leading slash.
std::vector<std::uint8_t> X11SelectionFormats::DropFilesOfPaths(const std::vector<std::u16string>& paths)
{
    std::vector<std::uint8_t> block(20, 0);
    // Byte 0 sets the paths' offset to 20, right after the header, and byte 16 marks them as
    // UTF-16. The other header bytes stay 0.
    block[0] = 20;
    block[16] = 1;
    for (const std::u16string& path : paths) {
        const std::vector<std::uint8_t> text = SelectionTextBlock(path);
        block.insert(block.end(), text.begin(), text.end());
    }
    // One more 0 unit closes the list. The single path "/a" gives 20 + 6 + 2 = 28 bytes.
    block.push_back(0);
    block.push_back(0);
    return block;
}

} // namespace Win32Compat::Internal
