/*
 * Turns a typeface request into a font file and holds the caches that the fallback code shares. A
 * request goes from the typeface cache to fontconfig, then to the best scored installed face of
 * the same family, then to the first installed file that exists, and ends as a typeface with an
 * empty path, which marks failure. The caches share one mutex and one use counter. The lock is
 * held only while a map is read or changed, so font files are loaded without it and two threads
 * may resolve the same request at once.
 */
#include "tovalin/text/FontManager.h"
#include "tovalin/runtime/HashCombine.h"

#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/HarfBuzzFaceFile.h"
#include "tovalin/text/SystemFontDatabase.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

namespace Tovalin {
namespace {

// Used only when fontconfig lists no font at all.
struct BuiltInFont {
    const char* family;
    const char* path;
    std::int32_t weight;
};
constexpr BuiltInFont BuiltInFonts[] = {
    { "DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 400 },
    { "DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 700 },
};
constexpr const char* SystemFontFolder = "/usr/share/fonts";

// Compares the lowered name, so "Default" and "DEFAULT" count as well as an empty name.
bool IsDefaultFamily(const std::string& family)
{
    const std::string lowered = FontManager::LowerAscii(family);
    return lowered.empty() || lowered == "default";
}

// The second error arises when a parent in the path is a plain file; either way the folder is not
// there.
bool IsNotFound(const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

bool HasFontExtension(const std::filesystem::path& path)
{
    const std::string extension = FontManager::LowerAscii(path.extension().string());
    return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
}

void AddFontEntry(std::vector<FontManager::FontEntry>& entries, FontManager::FontEntry entry)
{
    if (entry.family.empty() || entry.path.empty() || !HasFontExtension(entry.path))
        return;
    // Style, weight and stretch are not compared, so of two entries that differ only in those the
    // first one added stays.
    for (const auto& existing : entries) {
        if (existing.family == entry.family && existing.path == entry.path && existing.faceIndex == entry.faceIndex)
            return;
    }
    entries.push_back(std::move(entry));
}

void ScanFontFolder(std::vector<FontManager::FontEntry>& entries, const std::filesystem::path& folder)
{
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    // An absent folder adds nothing, while other errors are thrown; they leave
    // GetSystemFontEntries without a finished list, so a later call tries again.
    if (error) {
        if (IsNotFound(error))
            return;
        throw std::filesystem::filesystem_error("status", folder, error);
    }
    if (!std::filesystem::is_directory(status))
        return;
    std::filesystem::recursive_directory_iterator it(
        folder, std::filesystem::directory_options::skip_permission_denied);
    for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            throw std::filesystem::filesystem_error("recursive_directory_iterator::operator++", folder, error);
        // A separate error code keeps a problem with one file from being taken for a failed step
        // of the iteration; that file is just skipped.
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || fileError || !HasFontExtension(it->path()))
            continue;
        const std::string path = it->path().string();
        // Nothing is read from the file itself, so a bold file such as "NotoSans-Bold.ttf" is
        // entered as family "NotoSans" with weight 400 and face 0.
        AddFontEntry(entries, { FontManager::FamilyNameFromFileName(path), path, 0, 0, 400, 0 });
    }
    // A failed step can leave the iterator at the end, which stops the loop before the check
    // inside it runs. Without this test a partial list would pass for a complete one.
    if (error)
        throw std::filesystem::filesystem_error("recursive_directory_iterator::operator++", folder, error);
}

std::vector<FontManager::FontEntry> BuildSystemFontEntries()
{
    std::vector<FontManager::FontEntry> entries;
    for (auto& entry : SystemFontDatabase::EnumerateSystemFonts())
        AddFontEntry(entries, std::move(entry));
    if (!entries.empty())
        return entries;
    // These go in before the scan, so the last resort in ResolveGlyphTypeface, which takes the
    // first existing file, meets them first. The scan names the same files "DejaVuSans" without a
    // space, so AddFontEntry keeps both forms. Whether the files exist is tested by the users of
    // the list.
    for (const BuiltInFont& font : BuiltInFonts)
        AddFontEntry(entries, { font.family, font.path, 0, 0, font.weight, 0 });
    ScanFontFolder(entries, SystemFontFolder);
    return entries;
}

FontMetrics ComputeFontMetrics(hb_face_t* face, std::int32_t unitsPerEm)
{
    // Every metric starts from a default and is replaced only if the font supplies it, so a null
    // face or a font without some of the tables still gives a full set.
    FontMetrics metrics = FontMetrics::DefaultsFor(unitsPerEm);
    if (face == nullptr)
        return metrics;
    hb_font_t* font = hb_font_create(face);
    hb_ot_font_set_funcs(font);
    // With the scale equal to the units per em, HarfBuzz reports positions in the font's own
    // design units, the same units as the defaults.
    hb_font_set_scale(font, unitsPerEm, unitsPerEm);
    auto read = [font](hb_ot_metrics_tag_t tag, double& target, auto adjust) {
        hb_position_t value = 0;
        if (hb_ot_metrics_get_position(font, tag, &value))
            target = adjust(static_cast<double>(value));
    };
    auto atLeastZero = [](double v) { return std::max(v, 0.0); };
    // The floor of 1 keeps a line visible when the font gives 0; a value of -50 becomes 50.
    auto sizeOf = [](double v) { return std::max(std::abs(v), 1.0); };
    auto asIs = [](double v) { return v; };
    read(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, metrics.ascent, atLeastZero);
    // HarfBuzz gives the descender as negative below the baseline, while descent is stored as a
    // positive distance: -492 becomes 492, and a positive descender becomes 0.
    read(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, metrics.descent, [](double v) { return std::max(-v, 0.0); });
    read(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP, metrics.lineGap, atLeastZero);
    read(HB_OT_METRICS_TAG_UNDERLINE_OFFSET, metrics.underlinePosition, asIs);
    read(HB_OT_METRICS_TAG_UNDERLINE_SIZE, metrics.underlineThickness, sizeOf);
    read(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, metrics.strikeoutPosition, asIs);
    read(HB_OT_METRICS_TAG_STRIKEOUT_SIZE, metrics.strikeoutThickness, sizeOf);
    hb_font_destroy(font);
    return metrics;
}

using Internal::HashCombine;

} // namespace

FontManager& FontManager::Instance()
{
    // Initialization of a local static is thread safe, and as the object is never deleted, code
    // that runs during process exit can still use it.
    static FontManager* const instance = new FontManager();
    return *instance;
}

// Covers the same fields as the key's equality. A field added to a key must be compared there;
// hashing it too only spreads the entries better.
std::size_t FontManager::KeyHash::operator()(const TypefaceKey& key) const noexcept
{
    std::size_t seed = std::hash<std::string> {}(key.family);
    seed = HashCombine(seed, static_cast<std::size_t>(key.style));
    seed = HashCombine(seed, static_cast<std::size_t>(key.weight));
    return HashCombine(seed, static_cast<std::size_t>(key.stretch));
}

std::size_t FontManager::KeyHash::operator()(const CoverageKey& key) const noexcept
{
    std::size_t seed = std::hash<std::string> {}(key.path);
    seed = HashCombine(seed, static_cast<std::size_t>(key.faceIndex));
    return HashCombine(seed, key.codePoint);
}

std::size_t FontManager::KeyHash::operator()(const FallbackKey& key) const noexcept
{
    return HashCombine((*this)(key.typeface), key.codePoint);
}

std::string FontManager::LowerAscii(std::string text)
{
    // Bytes outside A to Z stay as they are, so UTF-8 names remain valid, but accented letters
    // that differ in case do not match.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

Typeface FontManager::NormalizeTypeface(const Typeface& typeface)
{
    Typeface normalized = typeface;
    if (IsDefaultFamily(typeface.family.Name))
        normalized.family.Name = SystemFontDatabase::GetSystemUiFontFamily();
    return normalized;
}

Typeface FontManager::WithFamily(const Typeface& typeface, const std::string& family)
{
    Typeface copy = typeface;
    copy.family.Name = family;
    return copy;
}

bool FontManager::FontFileExists(const std::string& path)
{
    // A path that cannot be examined is as unusable as a missing one; raising
    // its error would fail every measure and render that reaches this entry.
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::is_regular_file(status);
}

// The lowered family lets "Arial" and "ARIAL" share one cache entry, so the cached object carries
// the spelling of whichever request was resolved first.
FontManager::TypefaceKey FontManager::KeyOf(const Typeface& typeface)
{
    return TypefaceKey { LowerAscii(typeface.family.Name), static_cast<std::int32_t>(typeface.style),
        typeface.weight.Value, static_cast<std::int32_t>(typeface.stretch) };
}

// Caller holds the mutex.
std::uint64_t FontManager::NextStamp()
{
    // Restarting without clearing the stamps would make old entries look newer than fresh ones.
    // After the reset the old entries tie at 0 and the next stamp is 1, so they are still evicted
    // first.
    if (m_useCounter == std::numeric_limits<std::uint64_t>::max()) {
        for (auto& entry : m_typefaces)
            entry.second.stamp = 0;
        for (auto& entry : m_coverage)
            entry.second.stamp = 0;
        for (auto& entry : m_fallbacks)
            entry.second.stamp = 0;
        m_useCounter = 0;
    }
    return ++m_useCounter;
}

// A hit renews the stamp, which is what makes eviction in Store go by last use rather than by age.
// On a miss out keeps its former value.
template <typename Key, typename Value>
bool FontManager::LookUp(StampedCache<Key, Value>& cache, const Key& key, Value& out)
{
    std::lock_guard lock(m_mutex);
    auto it = cache.find(key);
    if (it == cache.end())
        return false;
    it->second.stamp = NextStamp();
    out = it->second.item;
    return true;
}

// Inserts or overwrites, then evicts the entries with the lowest stamps. The new entry has the
// highest stamp, so with a limit of at least 1 it survives its own insertion: with a limit of 256,
// the 257th key pushes out the least recently used one. Finding that entry walks the whole map,
// but only when the cache is over its limit.
template <typename Key, typename Value>
void FontManager::Store(StampedCache<Key, Value>& cache, const Key& key, Value value, std::size_t limit)
{
    std::lock_guard lock(m_mutex);
    auto& entry = cache[key];
    entry.item = std::move(value);
    entry.stamp = NextStamp();
    while (cache.size() > limit) {
        auto oldest = cache.begin();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->second.stamp < oldest->second.stamp)
                oldest = it;
        }
        cache.erase(oldest);
    }
}

// Adds the distances in weight, style and stretch. Two different non-zero styles cost 100, a zero
// style against a non-zero one 1000, another stretch 500. For a request of weight 700 and style 0,
// an entry of weight 400 and style 0 scores 300 and beats one of weight 700 and style 1, which
// scores 1000.
int FontManager::MatchScore(const Typeface& request, const FontEntry& entry) noexcept
{
    const auto requestStyle = static_cast<std::int32_t>(request.style);
    const auto requestStretch = static_cast<std::int32_t>(request.stretch);
    const std::int64_t weight = std::abs(static_cast<std::int64_t>(entry.weight) - request.weight.Value);
    const int style = entry.style == requestStyle ? 0 : (entry.style != 0 && requestStyle != 0 ? 100 : 1000);
    const int stretch = entry.stretch == requestStretch ? 0 : 500;
    // The cap leaves room for the other two terms, at most 1500, so the sum cannot overflow an
    // int; the 64-bit subtraction above cannot overflow either.
    return static_cast<int>(std::min<std::int64_t>(weight, std::numeric_limits<int>::max() / 4)) + style + stretch;
}

std::string FontManager::FamilyNameFromFileName(const std::string& path)
{
    std::string stem = std::filesystem::path(path).stem().string();
    // Starting at index 1 keeps a leading separator from producing an empty name: "_Foo_Bar.otf"
    // gives "_Foo".
    const auto cut = stem.find_first_of("-_", 1);
    if (cut != std::string::npos)
        stem.resize(cut);
    return stem.empty() ? "Unknown" : stem;
}

const std::vector<FontManager::FontEntry>& FontManager::GetSystemFontEntries()
{
    // An exception leaves the flag unset, so the next caller builds the list again.
    std::call_once(m_systemFontsBuilt, [this] { m_systemFonts = BuildSystemFontEntries(); });
    // The vector does not change once built, so callers may keep pointers into it, as
    // GetFontFamilies and BestFallbackEntry do.
    return m_systemFonts;
}

// A file that cannot be loaded still yields a typeface with its path, using 1000 units per em and
// default metrics. A negative face index is taken as 0, as in HasGlyph.
std::shared_ptr<GlyphTypeface> FontManager::MakeGlyphTypeface(
    const Typeface& typeface, const std::string& path, std::int32_t faceIndex)
{
    const std::int32_t index = std::max(faceIndex, 0);
    std::int32_t unitsPerEm = 1000;
    const Internal::SharedHarfBuzzFace face = Internal::LoadHarfBuzzFace(path, index);
    if (face) {
        const unsigned upem = hb_face_get_upem(face.get());
        if (upem != 0 && upem <= static_cast<unsigned>(std::numeric_limits<std::int32_t>::max()))
            unitsPerEm = static_cast<std::int32_t>(upem);
    }
    return std::make_shared<GlyphTypeface>(typeface, path, index, unitsPerEm, ComputeFontMetrics(face.get(), unitsPerEm));
}

std::shared_ptr<GlyphTypeface> FontManager::MakeGlyphTypefaceWithoutFile(const Typeface& typeface)
{
    return std::make_shared<GlyphTypeface>(typeface);
}

bool FontManager::TryGetGlyphTypeface(const Typeface& typeface, std::shared_ptr<GlyphTypeface>& out)
{
    const TypefaceKey key = KeyOf(typeface);
    // A cached typeface with an empty path is a remembered failure, so it counts as a hit yet
    // returns false.
    if (LookUp(m_typefaces, key, out))
        return out && !out->GetPath().empty();
    const bool found = ResolveGlyphTypeface(typeface, out);
    Store(m_typefaces, key, out, TypefaceCacheLimit);
    return found;
}

bool FontManager::ResolveGlyphTypeface(const Typeface& typeface, std::shared_ptr<GlyphTypeface>& out)
{
    const bool isDefault = IsDefaultFamily(typeface.family.Name);
    FontEntry entry;
    // The empty list means that no particular code point is required. Fontconfig is asked for the
    // normalized family, while the result is built from the request as given.
    if (SystemFontDatabase::ResolveWithFontconfig(NormalizeTypeface(typeface), {}, entry)) {
        // A named request keeps the name it was asked with.
        out = MakeGlyphTypeface(isDefault ? WithFamily(typeface, entry.family) : typeface, entry.path,
            entry.faceIndex);
        return true;
    }
    const auto& entries = GetSystemFontEntries();
    if (!isDefault) {
        const std::string wanted = LowerAscii(typeface.family.Name);
        const FontEntry* best = nullptr;
        int bestScore = 0;
        for (const FontEntry& candidate : entries) {
            if (LowerAscii(candidate.family) != wanted || !FontFileExists(candidate.path))
                continue;
            const int score = MatchScore(typeface, candidate);
            // The strict comparison lets the earlier entry win a tie, so the result follows the
            // order of the list.
            if (best == nullptr || score < bestScore) {
                best = &candidate;
                bestScore = score;
            }
        }
        if (best != nullptr) {
            out = MakeGlyphTypeface(typeface, best->path, best->faceIndex);
            return true;
        }
    }
    // Style and weight no longer matter here; the typeface takes the family of the file really
    // used.
    for (const FontEntry& candidate : entries) {
        if (FontFileExists(candidate.path)) {
            out = MakeGlyphTypeface(WithFamily(typeface, candidate.family), candidate.path, candidate.faceIndex);
            return true;
        }
    }
    // Even on failure out is not null; the empty path is what later callers test.
    out = MakeGlyphTypefaceWithoutFile(typeface);
    return false;
}

std::vector<FontFamilyInfo> FontManager::GetFontFamilies(const std::string& culture)
{
    // The lowered key merges spellings of one family and sorts the result. A family is skipped
    // only while its files are missing, so a later entry with an existing file can still bring it
    // in.
    std::map<std::string, const FontEntry*> taken;
    for (const FontEntry& entry : GetSystemFontEntries()) {
        if (entry.family.empty())
            continue;
        std::string key = LowerAscii(entry.family);
        if (taken.contains(key) || !FontFileExists(entry.path))
            continue;
        taken.emplace(std::move(key), &entry);
    }
    std::vector<FontFamilyInfo> families;
    families.reserve(taken.size());
    for (const auto& [key, entry] : taken)
        families.push_back({ entry->family, SystemFontDatabase::GetLocalizedFamilyName(*entry, culture) });
    return families;
}

std::string FontManager::GetDefaultFamilyName()
{
    std::string family = SystemFontDatabase::GetSystemUiFontFamily();
    if (!family.empty())
        return family;
    for (const FontEntry& entry : GetSystemFontEntries()) {
        if (FontFileExists(entry.path))
            return entry.family;
    }
    // IsDefaultFamily recognizes this name, so passing it back in a request asks for the default
    // again.
    return "Default";
}

// The fallback half of the manager lives in its own file and uses the same cache operations.
template bool FontManager::LookUp(StampedCache<TypefaceKey, std::shared_ptr<GlyphTypeface>>&, const TypefaceKey&,
    std::shared_ptr<GlyphTypeface>&);
// The template bodies are visible only in this source file, so each cache type used elsewhere
// needs its LookUp and Store instantiated here, or linking fails.
template bool FontManager::LookUp(StampedCache<CoverageKey, bool>&, const CoverageKey&, bool&);
template bool FontManager::LookUp(StampedCache<FallbackKey, std::shared_ptr<GlyphTypeface>>&, const FallbackKey&,
    std::shared_ptr<GlyphTypeface>&);
template void FontManager::Store(StampedCache<TypefaceKey, std::shared_ptr<GlyphTypeface>>&, const TypefaceKey&,
    std::shared_ptr<GlyphTypeface>, std::size_t);
template void FontManager::Store(StampedCache<CoverageKey, bool>&, const CoverageKey&, bool, std::size_t);
template void FontManager::Store(StampedCache<FallbackKey, std::shared_ptr<GlyphTypeface>>&, const FallbackKey&,
    std::shared_ptr<GlyphTypeface>, std::size_t);

} // namespace Tovalin
