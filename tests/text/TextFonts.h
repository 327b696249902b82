/*
 * Gives tests the paths of two installed font files and a helper that makes a glyph typeface
 * straight from a file.
 */
#pragma once

#include "tovalin/text/FontManager.h"
#include "tovalin/text/GlyphTypeface.h"

#include <memory>
#include <string>

namespace Tovalin::TestFonts {

// Faces the test machine's scripts install.
inline constexpr const char* DejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* NotoArabicPath = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";

// The family name merely fills the request; the path decides which file is loaded.
inline std::shared_ptr<GlyphTypeface> FromFile(const char* path, const char* family = "Test")
{
    Typeface request;
    request.family.Name = family;
    return FontManager::MakeGlyphTypeface(request, path, 0);
}

} // namespace Tovalin::TestFonts
