#pragma once

#include <cstdint>
#include <string>

namespace Tovalin {

// A font family by name. "Default" (and the empty name) stands for the
// platform's default family; names compare byte for byte, case included.
struct FontFamily {
    std::string Name;

    friend bool operator==(const FontFamily&, const FontFamily&) = default;
};

// A weight on the OpenType scale; 400 is normal. No range is enforced.
struct FontWeight {
    std::int32_t Value = 400;

    friend bool operator==(const FontWeight&, const FontWeight&) = default;
};

enum class FontStyle : std::int32_t {
    Normal = 0,
    Italic = 1,
    Oblique = 2,
};

enum class FontStretch : std::int32_t {
    Normal = 0,
    Condensed = 1,
    Expanded = 2,
};

// One OpenType feature setting, such as "liga" = 0. Lists of features compare
// position by position, so order matters.
struct FontFeature {
    std::string Tag;
    std::int32_t Value = 0;

    friend bool operator==(const FontFeature&, const FontFeature&) = default;
};

// What text layout needs to pick a face.
struct Typeface {
    FontFamily family;
    FontStyle style = FontStyle::Normal;
    FontWeight weight;
    FontStretch stretch = FontStretch::Normal;

    friend bool operator==(const Typeface&, const Typeface&) = default;
};

} // namespace Tovalin
