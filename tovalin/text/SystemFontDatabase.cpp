/*
 * Finds installed fonts through fontconfig, either listing them all or choosing one face for a
 * typeface, by the characters to draw or by family name. A search builds a request pattern, lets
 * fontconfig apply its substitutions, then sorts or matches, and EntryFromPattern turns the chosen
 * pattern into a FontEntry. ResolveWithFontconfig tries the characters first and the family
 * second. The one shared state is the configuration that Config loads on first use. Small
 * converters translate weight, slant and width between the two scales.
 */
#include "tovalin/text/SystemFontDatabase.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace Tovalin::SystemFontDatabase {
namespace {

// These deleters let unique_ptr release fontconfig objects through the library's own destroy
// functions. Destroying a font set also destroys the patterns in it, so a pattern taken from a set
// must not be given to a PatternPtr.
struct PatternDeleter {
    void operator()(FcPattern* pattern) const noexcept { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const noexcept { FcFontSetDestroy(set); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const noexcept { FcObjectSetDestroy(set); }
};
struct CharSetDeleter {
    void operator()(FcCharSet* set) const noexcept { FcCharSetDestroy(set); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

// Made once and kept for the life of the process, like the font list it
// answers from: fonts installed later are not seen.
FcConfig* Config()
{
    // A static local is initialised once even when threads race for it. A failed load leaves null,
    // which is kept as well and not tried again.
    static FcConfig* const config = FcInitLoadConfigAndFonts();
    return config;
}

std::string StringOf(const FcPattern* pattern, const char* object)
{
    // The string belongs to the pattern and must not be freed here; the returned std::string is a
    // copy that outlives it.
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return {};
    return reinterpret_cast<const char*>(value);
}

int IntegerOf(const FcPattern* pattern, const char* object, int fallback)
{
    int value = fallback;
    if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch)
        return fallback;
    return value;
}

// An empty family asks for the font's own first family name. A font without a file or a family is
// refused before out is touched.
bool EntryFromPattern(const FcPattern* font, std::string family, FontManager::FontEntry& out)
{
    std::string path = StringOf(font, FC_FILE);
    if (path.empty())
        return false;
    if (family.empty())
        family = StringOf(font, FC_FAMILY);
    if (family.empty())
        return false;
    out.family = std::move(family);
    out.path = std::move(path);
    // The low 16 bits hold the face's index in its file; the high bits can name an instance of a
    // variable font. For example, 0x20001 gives face 1.
    out.faceIndex = std::max(0, IntegerOf(font, FC_INDEX, 0) & 0xFFFF);
    out.style = StyleFromFontconfigSlant(IntegerOf(font, FC_SLANT, FC_SLANT_ROMAN));
    double weight = FC_WEIGHT_REGULAR;
    // A weight that cannot be read as a number, such as the range of a variable font, ends up as
    // regular. The conversion then moves to the OpenType scale, where regular is 400 and bold 700.
    if (FcPatternGetDouble(font, FC_WEIGHT, 0, &weight) != FcResultMatch)
        weight = IntegerOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR);
    out.weight = static_cast<std::int32_t>(FcWeightToOpenTypeDouble(weight));
    out.stretch = StretchFromFontconfigWidth(IntegerOf(font, FC_WIDTH, FC_WIDTH_NORMAL));
    return true;
}

std::string RequestFamily(const std::string& family)
{
    // Both an empty name and "Default" stand for the system's user interface font.
    if (family.empty() || family == "Default")
        return GetSystemUiFontFamily();
    return family;
}

PatternPtr RequestPattern(const Typeface& typeface, const std::string& family)
{
    PatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return {};
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, ToFontconfigWeight(typeface.weight.Value));
    FcPatternAddInteger(pattern.get(), FC_SLANT, ToFontconfigSlant(static_cast<std::int32_t>(typeface.style)));
    FcPatternAddInteger(pattern.get(), FC_WIDTH, ToFontconfigWidth(static_cast<std::int32_t>(typeface.stretch)));
    return pattern;
}

bool SameFamilyIgnoringCase(const std::string& a, const std::string& b)
{
    return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()), reinterpret_cast<const FcChar8*>(b.c_str()))
        == 0;
}

bool HasFamily(const FcPattern* font, const std::string& family)
{
    FcChar8* value = nullptr;
    // A font can carry several family names, for instance in different languages, so they are
    // tried by index until fontconfig reports no more.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        if (value != nullptr && SameFamilyIgnoringCase(reinterpret_cast<const char*>(value), family))
            return true;
    }
    return false;
}

} // namespace

int ToFontconfigWeight(std::int32_t weight)
{
    // Clamped before converting, so 0 is treated as 1 and 1000 as 999.
    return FcWeightFromOpenType(std::clamp(weight, 1, 999));
}

int ToFontconfigSlant(std::int32_t style)
{
    // The numbers are the values of the typeface's style; one that is neither 1 nor 2 counts as
    // upright. StyleFromFontconfigSlant maps back the same way.
    if (style == 1)
        return FC_SLANT_ITALIC;
    if (style == 2)
        return FC_SLANT_OBLIQUE;
    return FC_SLANT_ROMAN;
}

int ToFontconfigWidth(std::int32_t stretch)
{
    if (stretch == 1)
        return FC_WIDTH_CONDENSED;
    if (stretch == 2)
        return FC_WIDTH_EXPANDED;
    return FC_WIDTH_NORMAL;
}

std::int32_t StyleFromFontconfigSlant(int slant)
{
    if (slant == FC_SLANT_ITALIC)
        return 1;
    if (slant == FC_SLANT_OBLIQUE)
        return 2;
    return 0;
}

// On fontconfig's scale 75 gives 1, 87, 100 and 113 give 0, and 125 gives 2, so widths written by
// ToFontconfigWidth come back unchanged.
std::int32_t StretchFromFontconfigWidth(int width)
{
    // Semi-condensed and semi-expanded count as normal, as on the designed platform.
    if (width < FC_WIDTH_SEMICONDENSED)
        return 1;
    if (width >= FC_WIDTH_EXPANDED)
        return 2;
    return 0;
}

bool EnsureFontconfig()
{
    return Config() != nullptr;
}

std::vector<FontManager::FontEntry> EnumerateSystemFonts()
{
    std::vector<FontManager::FontEntry> entries;
    if (!EnsureFontconfig())
        return entries;
    PatternPtr all(FcPatternCreate());
    // An empty pattern matches all fonts, and this list names the properties returned for them.
    // What EntryFromPattern reads must be listed here: without the file every font would be
    // dropped, and a missing weight or slant would silently become the default.
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_SLANT, FC_WEIGHT, FC_WIDTH, nullptr));
    if (!all || !objects)
        return entries;
    FontSetPtr fonts(FcFontList(Config(), all.get(), objects.get()));
    if (!fonts)
        return entries;
    for (int i = 0; i < fonts->nfont; ++i) {
        FontManager::FontEntry entry;
        if (EntryFromPattern(fonts->fonts[i], {}, entry))
            entries.push_back(std::move(entry));
    }
    // Fontconfig lists in no particular order; a fixed order keeps first-wins ties stable.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::tie(a.family, a.path, a.faceIndex, a.weight) < std::tie(b.family, b.path, b.faceIndex, b.weight);
    });
    return entries;
}

bool ResolveWithFontconfig(
    const Typeface& typeface, std::span<const std::uint32_t> codePoints, FontManager::FontEntry& out)
{
    if (!EnsureFontconfig())
        return false;
    if (!codePoints.empty() && MapCharactersToSystemFont(typeface, codePoints, out))
        return true;
    // The name is resolved first because MatchSystemFontFamily takes it literally and refuses an
    // empty one.
    return MatchSystemFontFamily(typeface, RequestFamily(typeface.family.Name), out);
}

bool MapCharactersToSystemFont(
    const Typeface& typeface, std::span<const std::uint32_t> codePoints, FontManager::FontEntry& out)
{
    std::unique_ptr<FcCharSet, CharSetDeleter> wanted(FcCharSetCreate());
    if (!wanted)
        return false;
    bool any = false;
    for (std::uint32_t codePoint : codePoints) {
        // Surrogates and values above 0x10FFFF are not characters a font can cover. If nothing
        // else remains, the function gives up and its caller can go by family.
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            continue;
        FcCharSetAddChar(wanted.get(), codePoint);
        any = true;
    }
    if (!any)
        return false;
    PatternPtr pattern = RequestPattern(typeface, RequestFamily(typeface.family.Name));
    if (!pattern)
        return false;
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    // Fontconfig expects both substitutions, in this order, before a sort or a match; they expand
    // aliases and fill in what the request leaves open.
    FcConfigSubstitute(Config(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // FcTrue trims faces that add no characters beyond those of the faces sorted before them.
    FontSetPtr sorted(FcFontSort(Config(), pattern.get(), FcTrue, nullptr, &result));
    if (!sorted)
        return false;
    // Like a system fallback, the first face that can draw the text's start
    // answers; whether it covers the rest is the caller's test.
    const std::uint32_t first = codePoints.front();
    for (int i = 0; i < sorted->nfont; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch
            || !FcCharSetHasChar(charset, first))
            continue;
        // The empty family makes the entry carry the found face's own name, which may differ from
        // the requested one. A face without a usable entry is passed over for the next.
        if (EntryFromPattern(sorted->fonts[i], {}, out))
            return true;
    }
    return false;
}

bool MatchSystemFontFamily(const Typeface& typeface, const std::string& family, FontManager::FontEntry& out)
{
    if (family.empty())
        return false;
    PatternPtr pattern = RequestPattern(typeface, family);
    if (!pattern)
        return false;
    FcConfigSubstitute(Config(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(Config(), pattern.get(), &result));
    // Fontconfig always substitutes something; only the family itself is a match.
    if (!match || !HasFamily(match.get(), family))
        return false;
    // The entry keeps the family as the caller spelled it, since the match ignores case: a request
    // for "dejavu sans" is answered under that name.
    return EntryFromPattern(match.get(), family, out);
}

std::string GetSystemUiFontFamily()
{
    if (!EnsureFontconfig())
        return "DejaVu Sans";
    // The generic name is an alias that substitution expands to the configured families, and the
    // match then names a real one. A fixed family name answers when any step yields nothing.
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
    if (!pattern)
        return "DejaVu Sans";
    FcConfigSubstitute(Config(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(Config(), pattern.get(), &result));
    std::string family = match ? StringOf(match.get(), FC_FAMILY) : std::string();
    return family.empty() ? "DejaVu Sans" : family;
}

} // namespace Tovalin::SystemFontDatabase
