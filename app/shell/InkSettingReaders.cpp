/*
 * Turns stored setting texts into integers, counts and colours without throwing on malformed text.
 * A missing key is read as empty text, which the parsers refuse, so it ends in the same fallback
 * as a bad value.
 */
#include "app/shell/InkSettingReaders.h"

#include "app/session/InkSettings.h"

#include "tovalin/runtime/ApplicationSettings.h"

#include <string>

namespace Scrivlet {

namespace {

std::string SettingReadersText(const Tovalin::ApplicationSettings& settings, const char* key)
{
    if (!key)
        return {};
    return settings.TryGetString(key).value_or(std::string {});
}

} // namespace

std::optional<std::int64_t> ParseSettingInteger(std::string_view text) noexcept
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    // The magnitude a negative value may reach is one above the positive limit.
    const std::uint64_t limit = negative ? std::uint64_t { 1 } << 63 : (std::uint64_t { 1 } << 63) - 1;
    std::uint64_t value = 0;
    bool overflow = false;
    const std::size_t firstDigit = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests before multiplying, so value cannot wrap. With 922337203685477580 read, a further
        // 7 still fits the positive limit; an 8 fits only after a minus sign.
        if (overflow || value > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 + digit;
    }
    // Refuses text without digits, such as a lone minus sign, and text with anything after the
    // digits, such as "12 ".
    if (i == firstDigit || i != text.size() || overflow)
        return std::nullopt;
    if (!negative)
        return static_cast<std::int64_t>(value);
    // Negating in unsigned arithmetic keeps -2^63 representable.
    return static_cast<std::int64_t>(~value + 1);
}

std::int64_t ReadSettingCount(const Tovalin::ApplicationSettings& settings, const char* key)
{
    const std::optional<std::int64_t> value = ParseSettingInteger(SettingReadersText(settings, key));
    return value && *value > 0 ? *value : 0;
}

Tovalin::Color ReadSettingColor(const Tovalin::ApplicationSettings& settings, const char* key, Tovalin::Color fallback)
{
    return ParseColorText(SettingReadersText(settings, key), fallback);
}

} // namespace Scrivlet
