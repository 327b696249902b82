#pragma once

#include "tovalin/text/FontManager.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The font manager's window on the installed fonts, through fontconfig:
// enumeration, family matching, the system fallback for code points and the
// system's interface family. Every failure is an absent answer.
namespace Tovalin::SystemFontDatabase {

bool EnsureFontconfig();
// Every installed face, ordered by family, file and face index.
std::vector<FontManager::FontEntry> EnumerateSystemFonts();
// The system fallback for the code points when there are any, else a family match.
bool ResolveWithFontconfig(
    const Typeface& typeface, std::span<const std::uint32_t> codePoints, FontManager::FontEntry& out);
bool MapCharactersToSystemFont(
    const Typeface& typeface, std::span<const std::uint32_t> codePoints, FontManager::FontEntry& out);
// Only a face of that very family answers; the entry keeps the name asked for.
bool MatchSystemFontFamily(const Typeface& typeface, const std::string& family, FontManager::FontEntry& out);
// The family fontconfig gives the generic "sans-serif".
std::string GetSystemUiFontFamily();
// The entry's family as its font file names it in the culture (or its fallbacks,
// then English); the family itself when the file has no such name.
std::string GetLocalizedFamilyName(const FontManager::FontEntry& entry, const std::string& culture);

// Request values to fontconfig's and entry values back.
int ToFontconfigWeight(std::int32_t weight);
int ToFontconfigSlant(std::int32_t style);
int ToFontconfigWidth(std::int32_t stretch);
std::int32_t StyleFromFontconfigSlant(int slant);
std::int32_t StretchFromFontconfigWidth(int width);

} // namespace Tovalin::SystemFontDatabase
