#include "tovalin/runtime/FatalErrorMessage.h"

#include "tovalin/runtime/Utf8Validation.h"

#include "tovalin/platform/win32/compat/MessageBox.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/WindowStation.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Tovalin {

namespace {

constexpr std::size_t MaximumTextBytes = 0x7FFFFFFF;

bool IsAcceptableText(std::string_view text)
{
    if (text.empty() || text.size() > MaximumTextBytes)
        return false;
    if (text.find('\0') != std::string_view::npos)
        return false;
    return IsWellFormedUtf8(text);
}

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
        if (MessageBoxW(nullptr, wideText->c_str(), wideCaption->c_str(), MB_ICONERROR) == 0)
            return FatalErrorMessageStatus::Failed;
        return FatalErrorMessageStatus::Shown;
    } catch (...) {
        return FatalErrorMessageStatus::Failed;
    }
}

} // namespace Tovalin
