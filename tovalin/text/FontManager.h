#pragma once

#include "tovalin/text/IFontManager.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tovalin {

// The process-wide authority on which font file draws a piece of text: it
// resolves requests to typefaces and finds fallback faces for code points
// the requested face lacks. Fontconfig is its font database; coverage and
// metrics come from the font files through HarfBuzz.
class FontManager final : public IFontManager {
public:
    // One installed face.
    struct FontEntry {
        std::string family;
        std::string path;
        std::int32_t faceIndex = 0;
        std::int32_t style = 0;
        std::int32_t weight = 400;
        std::int32_t stretch = 0;

        friend bool operator==(const FontEntry&, const FontEntry&) = default;
    };

    static constexpr std::size_t TypefaceCacheLimit = 256;
    static constexpr std::size_t CoverageCacheLimit = 8192;
    static constexpr std::size_t FallbackCacheLimit = 2048;

    // Made on first use and never destroyed.
    static FontManager& Instance();

    std::string GetDefaultFamilyName() override;
    std::vector<FontFamilyInfo> GetFontFamilies(const std::string& culture) override;
    bool TryGetGlyphTypeface(const Typeface& typeface, std::shared_ptr<GlyphTypeface>& out) override;
    bool TryGetFallbackGlyphTypeface(
        std::uint32_t codePoint, const Typeface& typeface, std::shared_ptr<GlyphTypeface>& out) override;
    // For a grapheme cluster; false keeps the caller on its primary typeface.
    bool TryGetFallbackGlyphTypefaceForCluster(
        std::span<const std::uint32_t> codePoints, const Typeface& typeface, std::shared_ptr<GlyphTypeface>& out);

    // The request's own typeface, with the byte offsets, ascending, of the code
    // points of the UTF-8 text for which fallback may choose another face: those
    // the face does not map (ignorable ones too) and those asking for emoji
    // presentation. A grapheme with none of them keeps the request's typeface.
    // Null and no offsets when the request has no font file. One pass over the
    // text instead of a fallback lookup per grapheme.
    std::shared_ptr<GlyphTypeface> GetTypefaceCoverage(
        const Typeface& typeface, std::string_view text, std::vector<std::size_t>& uncovered);
    // Uncached resolution behind TryGetGlyphTypeface.
    bool ResolveGlyphTypeface(const Typeface& typeface, std::shared_ptr<GlyphTypeface>& out);
    // Whether the face maps the code point to a glyph other than 0; cached.
    bool HasGlyph(const std::string& path, std::int32_t faceIndex, std::uint32_t codePoint);
    // Built once on first need; fonts installed later are not seen.
    const std::vector<FontEntry>& GetSystemFontEntries();

    static std::shared_ptr<GlyphTypeface> MakeGlyphTypeface(
        const Typeface& typeface, const std::string& path, std::int32_t faceIndex);
    static std::shared_ptr<GlyphTypeface> MakeGlyphTypefaceWithoutFile(const Typeface& typeface);
    // Lower is better.
    static int MatchScore(const Typeface& request, const FontEntry& entry) noexcept;
    // Lower is better; favours colour emoji faces for emoji and CJK families for Han, kana and Hangul.
    static int ScoreFallbackFamily(const FontEntry& entry, std::uint32_t codePoint, bool emojiPresentation);
    static bool IsEmojiTypeface(const GlyphTypeface& typeface);
    static bool IsIgnorableCodePoint(std::uint32_t codePoint) noexcept;
    // The file name's stem up to its first "-" or "_" after the first character.
    static std::string FamilyNameFromFileName(const std::string& path);
    static std::string LowerAscii(std::string text);
    // An empty or "Default" family becomes the system's interface family.
    static Typeface NormalizeTypeface(const Typeface& typeface);
    static Typeface WithFamily(const Typeface& typeface, const std::string& family);
    // Whether the path names a regular file; one that cannot be examined does not.
    static bool FontFileExists(const std::string& path);

private:
    struct TypefaceKey {
        std::string family;
        std::int32_t style = 0;
        std::int32_t weight = 0;
        std::int32_t stretch = 0;
        friend bool operator==(const TypefaceKey&, const TypefaceKey&) = default;
    };
    struct CoverageKey {
        std::string path;
        std::int32_t faceIndex = 0;
        std::uint32_t codePoint = 0;
        friend bool operator==(const CoverageKey&, const CoverageKey&) = default;
    };
    struct FallbackKey {
        TypefaceKey typeface;
        std::uint32_t codePoint = 0;
        friend bool operator==(const FallbackKey&, const FallbackKey&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const TypefaceKey& key) const noexcept;
        std::size_t operator()(const CoverageKey& key) const noexcept;
        std::size_t operator()(const FallbackKey& key) const noexcept;
    };
    template <typename Value>
    struct Stamped {
        Value item;
        std::uint64_t stamp = 0;
    };
    template <typename Key, typename Value>
    using StampedCache = std::unordered_map<Key, Stamped<Value>, KeyHash>;

    FontManager() = default;

    static TypefaceKey KeyOf(const Typeface& typeface);
    std::uint64_t NextStamp();
    template <typename Key, typename Value>
    bool LookUp(StampedCache<Key, Value>& cache, const Key& key, Value& out);
    template <typename Key, typename Value>
    void Store(StampedCache<Key, Value>& cache, const Key& key, Value value, std::size_t limit);
    std::shared_ptr<GlyphTypeface> CachedOrResolvedTypeface(const Typeface& typeface);
    std::shared_ptr<GlyphTypeface> CachedOrMadeTypeface(const Typeface& typeface, const FontEntry& entry);
    bool CoversCluster(const std::shared_ptr<GlyphTypeface>& typeface, std::span<const std::uint32_t> codePoints,
        bool emojiPresentation);
    const FontEntry* BestFallbackEntry(std::span<const std::uint32_t> codePoints, const Typeface& typeface,
        std::uint32_t representative, bool emojiPresentation, bool skipIgnorable);

    std::mutex m_mutex;
    std::uint64_t m_useCounter = 0;
    StampedCache<TypefaceKey, std::shared_ptr<GlyphTypeface>> m_typefaces;
    StampedCache<CoverageKey, bool> m_coverage;
    StampedCache<FallbackKey, std::shared_ptr<GlyphTypeface>> m_fallbacks;

    std::once_flag m_systemFontsBuilt;
    std::vector<FontEntry> m_systemFonts;
};

} // namespace Tovalin
