// Settings values are text from a file the user, other programs or a broken
// disk may have written. The strict readers must accept exactly the decimal
// integers and the eight-digit AARRGGBB colours the standard parsers accept,
// and give the fallback for everything else, without a crash.

#include "app/shell/InkSettingReaders.h"
#include "tovalin/runtime/ApplicationSettings.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::optional<std::int64_t> ReferenceInteger(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> ReferenceArgb(std::string_view text)
{
    if (text.size() != 8 || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int64_t> parsed = Scrivlet::ParseSettingInteger(text);
    Require(parsed == ReferenceInteger(text));

    // The store refuses line breaks in values; such text never reaches the readers.
    if (text.find_first_of("\r\n") != std::string::npos)
        return 0;
    Tovalin::ApplicationSettings settings(std::filesystem::path("/nonexistent/settings.ini"));
    settings.SetString("value", text);

    const std::int64_t count = Scrivlet::ReadSettingCount(settings, "value");
    Require(count == (parsed && *parsed > 0 ? *parsed : 0));

    const Tovalin::Color fallback = Tovalin::Color::FromArgb(1, 2, 3, 4);
    const Tovalin::Color color = Scrivlet::ReadSettingColor(settings, "value", fallback);
    const std::optional<std::uint32_t> argb = ReferenceArgb(text);
    if (!argb) {
        Require(color == fallback);
    } else {
        Require(color == Tovalin::Color::FromArgb(static_cast<std::uint8_t>(*argb >> 24),
                    static_cast<std::uint8_t>(*argb >> 16), static_cast<std::uint8_t>(*argb >> 8),
                    static_cast<std::uint8_t>(*argb)));
    }
    return 0;
}
