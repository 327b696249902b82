// Automation clients send search text and read text back across the UI
// Automation boundary, where it is converted strictly between UTF-8 and
// UTF-16, and a case-insensitive search runs over a text box's document
// with the ordinal string search. The input is a script: a flag byte
// (bit 0 backward), the range's two ends, the needle's length, the needle,
// then the document. Any bytes must convert or be refused with
// std::invalid_argument, and converted text must round-trip; the ordinal
// search must answer only matches inside its source; a case-insensitive
// search must find exactly the first (or last) position where the needle
// matches inside the clamped range, as a range of the needle's length in
// code points.

#include "tovalin/uiautomation/AutomationText.h"
#include "tovalin/uiautomation/AutomationTextUnits.h"
#include "tovalin/platform/win32/compat/StringOrdinal.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextOffset.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace Tovalin;
using namespace Tovalin::Platform::Win32;

void Require(bool condition, int line = __builtin_LINE())
{
    if (condition)
        return;
    std::fprintf(stderr, "automation-text-search: check on line %d failed\n", line);
    std::abort();
}

std::optional<std::u16string> TryUtf16(std::string_view text)
{
    try {
        return Utf8ToUtf16(text);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::optional<std::string> TryUtf8(std::u16string_view text)
{
    try {
        return Utf16ToUtf8(text.data(), text.size());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// Bytes taken two at a time as UTF-16 units, unpaired surrogates and all.
std::u16string RawUnits(std::string_view bytes)
{
    std::u16string units;
    for (std::size_t index = 0; index + 1 < bytes.size(); index += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[index])
            | static_cast<unsigned char>(bytes[index + 1]) << 8));
    return units;
}

void CheckConversions(std::string_view bytes)
{
    if (const std::optional<std::u16string> wide = TryUtf16(bytes))
        Require(Utf16ToUtf8(wide->data(), wide->size()) == bytes);
    const std::u16string units = RawUnits(bytes);
    if (const std::optional<std::string> narrow = TryUtf8(units))
        Require(Utf8ToUtf16(*narrow) == units);
}

bool StartsWithIgnoringCase(std::u16string_view source, std::u16string_view value)
{
    return FindStringOrdinal(FIND_STARTSWITH, source.data(), static_cast<int>(source.size()), value.data(),
               static_cast<int>(value.size()), TRUE)
        == 0;
}

void CheckOrdinalSearch(std::u16string_view source, std::u16string_view value)
{
    for (const DWORD flags : { FIND_FROMSTART, FIND_FROMEND }) {
        const int found = FindStringOrdinal(
            flags, source.data(), static_cast<int>(source.size()), value.data(), static_cast<int>(value.size()), TRUE);
        Require(found >= -1);
        if (found < 0 || value.empty())
            continue;
        Require(static_cast<std::size_t>(found) + value.size() <= source.size());
        Require(StartsWithIgnoringCase(source.substr(static_cast<std::size_t>(found)), value));
    }
}

TextBox& SharedBox()
{
    static const std::shared_ptr<TextBox> box = [] {
        auto made = std::make_shared<TextBox>();
        made->SetAcceptsReturn(true);
        return made;
    }();
    return *box;
}

void CheckDocumentSearch(
    std::string_view document, std::string_view needle, std::int32_t start, std::int32_t end, bool backward)
{
    TextBox& box = SharedBox();
    box.SetText(std::string(document));
    const std::int32_t length = box.GetTextLength(TextOffsetUnit::CodePoints);
    const std::int32_t low = std::clamp(std::min(start, end), 0, length);
    const std::int32_t high = std::clamp(std::max(start, end), 0, length);
    const std::u16string wideNeedle = Utf8ToUtf16(needle);
    const std::int32_t needleLength = CodePointIndexFromUtf8Offset(needle, static_cast<std::int32_t>(needle.size()));

    // Every position where the needle matches, the slow way.
    std::optional<std::int32_t> expected;
    if (!wideNeedle.empty()) {
        for (std::int32_t position = low; position + needleLength <= high; ++position) {
            const std::u16string candidate = Utf8ToUtf16(
                box.GetTextInRange(TextRange { position, position + needleLength, TextOffsetUnit::CodePoints }));
            if (candidate.size() == wideNeedle.size() && StartsWithIgnoringCase(candidate, wideNeedle)) {
                expected = position;
                if (!backward)
                    break;
            }
        }
    }

    const TextFindResult found = FindTextIgnoringCase(box, start, end, needle, backward);
    Require(found.found == expected.has_value());
    if (!found.found)
        return;
    Require(found.unit == TextOffsetUnit::CodePoints);
    Require(found.start == *expected);
    Require(found.end == found.start + needleLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const bool backward = (data[0] & 1) != 0;
    // Ends reach a little past the text, and below 0, so clamping is exercised.
    const std::int32_t start = static_cast<std::int32_t>(data[1]) - 8;
    const std::int32_t end = static_cast<std::int32_t>(data[2]) - 8;
    const std::size_t needleSize = std::min<std::size_t>(data[3] % 16, size - 4);
    const std::string_view needle(reinterpret_cast<const char*>(data + 4), needleSize);
    const std::string_view document(reinterpret_cast<const char*>(data + 4 + needleSize), size - 4 - needleSize);

    CheckConversions(needle);
    CheckConversions(document);
    CheckOrdinalSearch(RawUnits(document), RawUnits(needle));

    const std::optional<std::u16string> wideDocument = TryUtf16(document);
    const std::optional<std::u16string> wideNeedle = TryUtf16(needle);
    if (wideDocument && wideNeedle)
        CheckOrdinalSearch(*wideDocument, *wideNeedle);
    if (!wideNeedle) {
        // An ill-formed needle is refused before anything is searched.
        bool refused = false;
        try {
            (void)FindTextIgnoringCase(SharedBox(), start, end, needle, backward);
        } catch (const std::invalid_argument&) {
            refused = true;
        }
        Require(refused);
        return 0;
    }
    if (wideDocument)
        CheckDocumentSearch(document, needle, start, end, backward);
    return 0;
}
