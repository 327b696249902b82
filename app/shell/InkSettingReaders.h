#pragma once

#include "tovalin/runtime/Color.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Tovalin {
class ApplicationSettings;
}

namespace Scrivlet {

// Strict readers of settings texts: anything but the exact syntax falls back.

// An optional '-' and decimal digits, the whole text, within the signed
// 64-bit range; empty otherwise.
std::optional<std::int64_t> ParseSettingInteger(std::string_view text) noexcept;

// The stored decimal integer when it is valid and above 0, else 0.
std::int64_t ReadSettingCount(const Tovalin::ApplicationSettings& settings, const char* key);

// The stored AARRGGBB colour when it is exactly eight hexadecimal digits,
// else the fallback.
Tovalin::Color ReadSettingColor(const Tovalin::ApplicationSettings& settings, const char* key, Tovalin::Color fallback);

} // namespace Scrivlet
