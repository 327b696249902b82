#include "tovalin/win32/Win32HtmlClipboardDocument.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace Tovalin::Platform::Win32 {
namespace {

constexpr std::string_view HtmlDocumentPrefix = "Version:0.9\r\n"
                                                "StartHTML:0000000000\r\n"
                                                "EndHTML:0000000000\r\n"
                                                "StartFragment:0000000000\r\n"
                                                "EndFragment:0000000000\r\n"
                                                "<html><body><!--StartFragment-->";
constexpr std::string_view HtmlDocumentSuffix = "<!--EndFragment--></body></html>";
constexpr std::size_t OffsetDigits = 10;

// Writes the number over the ten zeros after `key`; a longer number keeps
// its first ten digits.
void WriteHeaderNumber(std::string& document, std::string_view key, std::uint64_t value)
{
    std::string digits = std::to_string(value);
    if (digits.size() < OffsetDigits)
        digits.insert(0, OffsetDigits - digits.size(), '0');
    document.replace(document.find(key) + key.size(), OffsetDigits, digits, 0, OffsetDigits);
}

// The decimal number right after the first `key`; none when the key is
// missing or no digit follows. Values beyond any text's length saturate,
// so they fail the range check instead of wrapping into range.
std::optional<std::uint64_t> ReadHeaderNumber(std::string_view text, std::string_view key)
{
    const std::size_t found = text.find(key);
    if (found == std::string_view::npos)
        return std::nullopt;
    std::size_t position = found + key.size();
    if (position >= text.size() || text[position] < '0' || text[position] > '9')
        return std::nullopt;
    constexpr std::uint64_t Saturated = std::uint64_t { 1 } << 62;
    std::uint64_t value = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position)
        value = value >= Saturated ? Saturated : value * 10 + static_cast<std::uint64_t>(text[position] - '0');
    return value;
}

} // namespace

std::string BuildHtmlClipboardDocument(std::string_view fragment)
{
    std::string document;
    document.reserve(HtmlDocumentPrefix.size() + fragment.size() + HtmlDocumentSuffix.size());
    document += HtmlDocumentPrefix;
    document += fragment;
    document += HtmlDocumentSuffix;
    // From the lengths, never by searching: the fragment may hold the marker
    // texts itself.
    const std::uint64_t fragmentStart = HtmlDocumentPrefix.size();
    const std::uint64_t fragmentEnd = fragmentStart + fragment.size();
    WriteHeaderNumber(document, "StartHTML:", HtmlDocumentPrefix.find("<html>"));
    WriteHeaderNumber(document, "EndHTML:", document.size());
    WriteHeaderNumber(document, "StartFragment:", fragmentStart);
    WriteHeaderNumber(document, "EndFragment:", fragmentEnd);
    return document;
}

std::string ReadHtmlFragmentText(std::string_view document)
{
    std::size_t length = document.size();
    while (length > 0 && document[length - 1] == '\0')
        --length;
    const std::string_view text = document.substr(0, length);
    const std::optional<std::uint64_t> start = ReadHeaderNumber(text, "StartFragment:");
    const std::optional<std::uint64_t> end = ReadHeaderNumber(text, "EndFragment:");
    if (!start || !end || *start >= *end || *end > text.size())
        return std::string(text);
    return std::string(text.substr(static_cast<std::size_t>(*start), static_cast<std::size_t>(*end - *start)));
}

std::string ReadHtmlFragment(HGLOBAL block)
{
    const SIZE_T size = GlobalSize(block);
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    if (bytes == nullptr)
        return {};
    std::string document(bytes, size);
    GlobalUnlock(block);
    return ReadHtmlFragmentText(document);
}

} // namespace Tovalin::Platform::Win32
