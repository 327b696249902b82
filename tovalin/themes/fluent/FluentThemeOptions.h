#pragma once

#include "tovalin/runtime/Color.h"

#include <cstdint>

namespace Tovalin::Themes::Fluent {

// How the application asks for its theme: the variant (0 follow the platform,
// 1 light, 2 dark) and an accent colour used instead of the platform's palette.
struct FluentThemeOptions {
    std::int32_t mode = 0;
    Color accent;
    bool hasAccent = false;

    friend bool operator==(const FluentThemeOptions&, const FluentThemeOptions&) = default;
};

} // namespace Tovalin::Themes::Fluent
