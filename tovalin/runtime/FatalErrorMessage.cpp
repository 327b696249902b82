/*
 * Validates the caption and text, checks that someone can see a window, converts both strings to
 * UTF-16 and shows them in an error box. The checks run in a fixed order and the first failure
 * decides the returned status, so bad text gives InvalidText even when the session is not
 * interactive.
 */
#include "tovalin/runtime/FatalErrorMessage.h"

#include "tovalin/platform/win32/compat/MessageBox.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/WindowStation.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Tovalin {

namespace {

// The largest int, so the casts of text sizes to int in ToUtf16 cannot overflow.
constexpr std::size_t MaximumTextBytes = 0x7FFFFFFF;

// Length of the sequence a lead byte opens, or 0 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0; // continuation byte, overlong two-byte lead C0/C1, or beyond U+10FFFF
}

// The second byte's range closes the overlong, surrogate and above-U+10FFFF forms of longer sequences.
bool IsValidSecondByte(unsigned char lead, unsigned char second)
{
    if (lead == 0xE0)
        return second >= 0xA0 && second <= 0xBF;
    // ED A0 80 would encode the surrogate U+D800; A0 is above 9F, so it is refused here.
    if (lead == 0xED)
        return second >= 0x80 && second <= 0x9F;
    if (lead == 0xF0)
        return second >= 0x90 && second <= 0xBF;
    if (lead == 0xF4)
        return second >= 0x80 && second <= 0x8F;
    return second >= 0x80 && second <= 0xBF;
}

bool IsWellFormedMessageUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = SequenceLength(lead);
        // Must come before any read past the lead byte. A text ending in E2 82 announces three
        // bytes but has two, and is rejected instead of read beyond its end.
        if (length == 0 || i + length > text.size())
            return false;
        if (length > 1 && !IsValidSecondByte(lead, static_cast<unsigned char>(text[i + 1])))
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            auto continuation = static_cast<unsigned char>(text[i + k]);
            if (continuation < 0x80 || continuation > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

bool IsAcceptableText(std::string_view text)
{
    if (text.empty() || text.size() > MaximumTextBytes)
        return false;
    // MessageBoxW takes zero-terminated strings, so an embedded zero would silently cut the
    // message short.
    if (text.find('\0') != std::string_view::npos)
        return false;
    return IsWellFormedMessageUtf8(text);
}

// On a window station that is not visible, such as a service's, nobody could close the box and the
// call would block. A failed query counts as not interactive.
bool IsInteractiveWindowStation()
{
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof(flags), &needed))
        return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

std::optional<std::u16string> ToUtf16(std::string_view text)
{
    int length = static_cast<int>(text.size());
    // With no output buffer the call only returns the needed count of UTF-16 units. The length is
    // explicit, so no terminator is counted; c_str() supplies it later.
    int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size < 1)
        return std::nullopt;
    std::u16string wide(static_cast<std::size_t>(size), u'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), size) != size)
        return std::nullopt;
    return wide;
}

} // namespace

int ShowFatalErrorMessage(std::string_view caption, std::string_view text) noexcept
{
    try {
        if (!IsAcceptableText(caption) || !IsAcceptableText(text))
            return FatalErrorMessageStatus::InvalidText;
        if (!IsInteractiveWindowStation())
            return FatalErrorMessageStatus::NotInteractive;
        auto wideCaption = ToUtf16(caption);
        if (!wideCaption)
            return FatalErrorMessageStatus::Failed;
        auto wideText = ToUtf16(text);
        if (!wideText)
            return FatalErrorMessageStatus::Failed;
        // Zero means that no box was shown; other results name the button pressed.
        if (MessageBoxW(nullptr, wideText->c_str(), wideCaption->c_str(), MB_ICONERROR) == 0)
            return FatalErrorMessageStatus::Failed;
        return FatalErrorMessageStatus::Shown;
    } catch (...) {
        // Catches a failed string allocation, which would otherwise end the process because the
        // function is noexcept.
        return FatalErrorMessageStatus::Failed;
    }
}

} // namespace Tovalin
