/*
 * Finds a face for code points that the requested face cannot draw, and reports where in a line
 * that is needed. The search tries the requested face, then fontconfig's suggestion, then a scored
 * pass over the installed fonts, checking glyph coverage along the way. Coverage answers are
 * cached per code point in the manager, while opened faces and their 256-bit pages sit in a
 * separate process-wide list with its own lock. The fallback cache is keyed by one code point, so
 * results for longer clusters are not stored in it.
 */
#include "tovalin/text/FontManager.h"

#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/HarfBuzzFaceFile.h"
#include "tovalin/text/SystemFontDatabase.h"
#include "tovalin/text/Utf8View.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>

namespace Tovalin {
namespace {

constexpr std::size_t CoverageFaceLimit = 64;

// Only the text is lowered, so the word must be given in lower case; the same holds for
// ContainsAny.
bool ContainsIgnoringCase(const std::string& text, const char* word)
{
    return FontManager::LowerAscii(text).find(word) != std::string::npos;
}

bool ContainsAny(const std::string& text, std::initializer_list<const char*> words)
{
    const std::string lowered = FontManager::LowerAscii(text);
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return lowered.find(word) != std::string::npos; });
}

// These are the zero width joiner, the enclosing keycap and variation selector 16. A plain emoji
// such as U+1F600 is not among them; ScoreFallbackFamily handles it by range.
bool IsEmojiPresentationCodePoint(std::uint32_t c) noexcept
{
    return c == 0x200D || c == 0x20E3 || c == 0xFE0F;
}

bool IsEmojiPresentation(std::span<const std::uint32_t> codePoints)
{
    return std::any_of(codePoints.begin(), codePoints.end(), IsEmojiPresentationCodePoint);
}

// Which code points one face maps to a glyph other than 0, by the same test as
// HasGlyph, filled 256 code points at a time so that checking a whole line costs
// a bit test per code point.
class CoverageFacePages {
public:
    using Page = std::array<std::uint64_t, 4>;

    // The low byte of the code point picks one of 256 bits in four words. For U+0141 it is 0x41,
    // or 65, which is bit 1 of word 1. The caller must pass the page for the code point's upper
    // bits, here page 1.
    static bool Covers(const Page& page, std::uint32_t codePoint) noexcept
    {
        return ((page[(codePoint & 0xFF) >> 6] >> (codePoint & 63)) & 1) != 0;
    }

    explicit CoverageFacePages(Internal::SharedHarfBuzzFace face)
        : m_face(std::move(face))
    {
    }

    // Pages are never dropped, so the reference lasts as long as the object.
    const Page& PageOf(std::uint32_t codePoint)
    {
        // The lock is held while a page is filled, so two threads cannot fill the same one. A
        // finished page is not changed again, which is why callers may read it after the lock is
        // released.
        std::lock_guard lock(m_mutex);
        std::unique_ptr<Page>& page = m_pages[codePoint >> 8];
        if (!page)
            page = Fill(codePoint >> 8);
        return *page;
    }

private:
    std::unique_ptr<Page> Fill(std::uint32_t pageIndex) const
    {
        // make_unique zeroes the array, so only code points that have a glyph need their bit set.
        auto page = std::make_unique<Page>();
        hb_font_t* font = hb_font_create(m_face.get());
        hb_ot_font_set_funcs(font);
        for (std::uint32_t i = 0; i < 256; ++i) {
            hb_codepoint_t glyph = 0;
            // Glyph 0 is the font's missing-glyph shape, so a mapping to it counts as no coverage.
            if (hb_font_get_nominal_glyph(font, (pageIndex << 8) | i, &glyph) && glyph != 0)
                (*page)[i >> 6] |= std::uint64_t(1) << (i & 63);
        }
        hb_font_destroy(font);
        return page;
    }

    std::mutex m_mutex;
    Internal::SharedHarfBuzzFace m_face;
    std::unordered_map<std::uint32_t, std::unique_ptr<Page>> m_pages;
};

// Faces kept only for coverage tests, so testing many code points against one
// file reads it once.
class CoverageFaceList {
public:
    Internal::SharedHarfBuzzFace Acquire(const std::string& path, std::int32_t index)
    {
        std::lock_guard lock(m_mutex);
        const Entry* entry = FindOrLoad(path, index);
        return entry != nullptr ? entry->face : nullptr;
    }

    std::shared_ptr<CoverageFacePages> AcquirePages(const std::string& path, std::int32_t index)
    {
        std::lock_guard lock(m_mutex);
        Entry* entry = FindOrLoad(path, index);
        if (entry == nullptr)
            return {};
        // Made on demand, because the single tests in HasGlyph need only the face. The caller
        // shares ownership, so the pages outlive the entry if FindOrLoad gives its slot to another
        // face.
        if (!entry->pages)
            entry->pages = std::make_shared<CoverageFacePages>(entry->face);
        return entry->pages;
    }

private:
    struct Entry {
        std::string path;
        std::int32_t faceIndex = 0;
        Internal::SharedHarfBuzzFace face;
        std::uint64_t stamp = 0;
        std::shared_ptr<CoverageFacePages> pages;
    };

    // Caller holds the mutex.
    Entry* FindOrLoad(const std::string& path, std::int32_t index)
    {
        // The returned pointer holds only while the mutex does, since a later call may move the
        // vector's elements or overwrite the slot.
        for (Entry& entry : m_entries) {
            if (entry.faceIndex == index && entry.path == path) {
                entry.stamp = ++m_counter;
                return &entry;
            }
        }
        // Loading under the lock makes other callers wait, but keeps two threads from reading the
        // same file twice. A failed load is not recorded in this list.
        Internal::SharedHarfBuzzFace face = Internal::LoadHarfBuzzFace(path, index);
        if (!face)
            return nullptr;
        Entry fresh { path, index, face, ++m_counter, nullptr };
        if (m_entries.size() < CoverageFaceLimit) {
            m_entries.push_back(std::move(fresh));
            return &m_entries.back();
        }
        // The list is full, so the face used longest ago is replaced in place, along with its
        // pages.
        auto oldest = std::min_element(
            m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
        *oldest = std::move(fresh);
        return &*oldest;
    }

    std::mutex m_mutex;
    std::uint64_t m_counter = 0;
    std::vector<Entry> m_entries;
};

CoverageFaceList& CoverageFaces()
{
    static CoverageFaceList* const faces = new CoverageFaceList();
    return *faces;
}

} // namespace

// Joiners, directional controls and variation selectors act on their neighbours and draw nothing
// themselves, so cluster checks do not ask for their glyphs. The keycap U+20E3 is absent, so a
// face still has to map it.
bool FontManager::IsIgnorableCodePoint(std::uint32_t c) noexcept
{
    return c == 0x200C || c == 0x200D || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069)
        || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool FontManager::HasGlyph(const std::string& path, std::int32_t faceIndex, std::uint32_t codePoint)
{
    // Clamping the index lets -1 and 0 share one cache entry, in line with the index
    // MakeGlyphTypeface stores.
    const CoverageKey key { path, std::max(faceIndex, 0), codePoint };
    bool covered = false;
    if (LookUp(m_coverage, key, covered))
        return covered;
    if (!path.empty()) {
        if (Internal::SharedHarfBuzzFace face = CoverageFaces().Acquire(path, key.faceIndex)) {
            hb_font_t* font = hb_font_create(face.get());
            hb_ot_font_set_funcs(font);
            hb_codepoint_t glyph = 0;
            covered = hb_font_get_nominal_glyph(font, codePoint, &glyph) && glyph != 0;
            hb_font_destroy(font);
        }
    }
    // A negative answer is stored too, including the one for an empty path or an unreadable file,
    // so the file is not tried again for this code point until the entry is evicted.
    Store(m_coverage, key, covered, CoverageCacheLimit);
    return covered;
}

std::shared_ptr<GlyphTypeface> FontManager::GetTypefaceCoverage(
    const Typeface& typeface, std::string_view text, std::vector<std::size_t>& uncovered)
{
    uncovered.clear();
    std::shared_ptr<GlyphTypeface> found;
    if (!TryGetGlyphTypeface(typeface, found) || !found || found->GetPath().empty())
        return {};
    const std::shared_ptr<CoverageFacePages> pages
        = CoverageFaces().AcquirePages(found->GetPath(), std::max(found->GetFaceIndex(), 0));
    if (!pages)
        return {};
    // A line switches among few pages (Latin and the script's own), so the last
    // ones are kept here rather than asked for under the pages' lock each time.
    struct KnownPage {
        std::uint32_t index = 0;
        const CoverageFacePages::Page* page = nullptr;
    };
    std::array<KnownPage, 4> known {};
    std::size_t nextKnown = 0;
    // Page 0 is copied on the first ASCII byte, so later runs of ASCII take no lock.
    std::optional<CoverageFacePages::Page> ascii;
    const Utf8View view(text);
    for (std::size_t position = 0; position < text.size();) {
        if (static_cast<unsigned char>(text[position]) < 0x80) {
            if (!ascii)
                ascii = pages->PageOf(0);
            // Most lines are mostly ASCII, so its bytes take a loop of their own.
            const std::uint64_t low = (*ascii)[0];
            // ASCII fills just the first two words of page 0. For example "A", byte 65, is bit 1
            // of this second word.
            const std::uint64_t high = (*ascii)[1];
            for (; position < text.size(); ++position) {
                const auto byte = static_cast<unsigned char>(text[position]);
                if (byte >= 0x80)
                    break;
                if ((((byte < 64 ? low : high) >> (byte & 63)) & 1) == 0)
                    uncovered.push_back(position);
            }
            continue;
        }
        std::size_t count = 0;
        const std::uint32_t c = view.DecodeAt(position, count);
        // Without this exit a decode that consumes nothing would leave position unchanged and the
        // loop would not end.
        if (count == 0)
            break;
        const std::uint32_t pageIndex = c >> 8;
        const CoverageFacePages::Page* page = nullptr;
        for (const KnownPage& candidate : known) {
            if (candidate.page != nullptr && candidate.index == pageIndex)
                page = candidate.page;
        }
        if (page == nullptr) {
            // The pointer stays valid because the local shared pointer keeps the pages alive for
            // the whole call. The four slots are reused in turn, so a fifth page replaces the
            // first.
            page = &pages->PageOf(c);
            known[nextKnown] = KnownPage { pageIndex, page };
            nextKnown = (nextKnown + 1) % known.size();
        }
        // Emoji presentation points are reported even when mapped, because CoversCluster may still
        // turn the face down for not being an emoji face.
        if (!CoverageFacePages::Covers(*page, c) || IsEmojiPresentationCodePoint(c))
            uncovered.push_back(position);
        position += count;
    }
    return found;
}

// Starts at 1000, which ordinary text keeps for every family. For emoji, "Noto Color Emoji" scores
// 400, an emoji face without "color" in its family name 500, a colour face that is not emoji 900.
// For Han, kana and Hangul the family and path bonuses add up: a "Noto Sans CJK" family in a path
// containing "noto" gets 1000 - 500 - 100 = 400.
int FontManager::ScoreFallbackFamily(const FontEntry& entry, std::uint32_t c, bool emojiPresentation)
{
    int score = 1000;
    if (emojiPresentation || (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF)) {
        const bool emoji = ContainsIgnoringCase(entry.family, "emoji") || ContainsIgnoringCase(entry.path, "emoji");
        const bool color = ContainsIgnoringCase(entry.family, "color");
        score = color ? (emoji ? 400 : 900) : (emoji ? 500 : 1000);
    }
    if ((c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3040 && c <= 0x30FF)
        || (c >= 0xAC00 && c <= 0xD7AF)) {
        if (ContainsAny(entry.family,
                { "microsoft yahei", "simsun", "noto sans cjk", "source han", "pingfang", "hiragino", "heiti", "songti",
                    "meiryo", "yu gothic", "malgun" }))
            score -= 500;
        if (ContainsAny(entry.path,
                { "yahei", "simsun", "noto", "sourcehan", "pingfang", "hiragino", "heiti", "meiryo", "malgun" }))
            score -= 100;
    }
    return score;
}

// Goes by the family name and path alone; the font's tables are not looked at.
bool FontManager::IsEmojiTypeface(const GlyphTypeface& typeface)
{
    return ContainsIgnoringCase(typeface.GetFamilyName(), "emoji") || ContainsIgnoringCase(typeface.GetPath(), "emoji");
}

// A typeface without a file covers nothing. For the cluster 1, U+FE0F, U+20E3 the face must map
// the digit and the keycap, the selector is passed over, and the face must be an emoji face as
// well, so a text font that has both glyphs is refused.
bool FontManager::CoversCluster(
    const std::shared_ptr<GlyphTypeface>& typeface, std::span<const std::uint32_t> codePoints, bool emojiPresentation)
{
    if (!typeface || typeface->GetPath().empty())
        return false;
    for (std::uint32_t c : codePoints) {
        if (!IsIgnorableCodePoint(c) && !HasGlyph(typeface->GetPath(), typeface->GetFaceIndex(), c))
            return false;
    }
    return !emojiPresentation || IsEmojiTypeface(*typeface);
}

std::shared_ptr<GlyphTypeface> FontManager::CachedOrResolvedTypeface(const Typeface& typeface)
{
    std::shared_ptr<GlyphTypeface> out;
    const TypefaceKey key = KeyOf(typeface);
    if (LookUp(m_typefaces, key, out))
        return out;
    // The result is not needed: on failure out is a typeface with an empty path, which
    // CoversCluster rejects.
    ResolveGlyphTypeface(typeface, out);
    Store(m_typefaces, key, out, TypefaceCacheLimit);
    return out;
}

// The typeface passed in already carries the entry's family, so the object is cached under the
// same key that a direct request for that family would use.
std::shared_ptr<GlyphTypeface> FontManager::CachedOrMadeTypeface(const Typeface& typeface, const FontEntry& entry)
{
    std::shared_ptr<GlyphTypeface> out;
    const TypefaceKey key = KeyOf(typeface);
    if (LookUp(m_typefaces, key, out))
        return out;
    out = MakeGlyphTypeface(typeface, entry.path, entry.faceIndex);
    Store(m_typefaces, key, out, TypefaceCacheLimit);
    return out;
}

const FontManager::FontEntry* FontManager::BestFallbackEntry(std::span<const std::uint32_t> codePoints,
    const Typeface& typeface, std::uint32_t representative, bool emojiPresentation, bool skipIgnorable)
{
    const FontEntry* best = nullptr;
    long long bestScore = 0;
    // Files are checked on disk on each pass, while glyph answers come from the coverage cache
    // once known. Testing stops at the first code point a face lacks.
    for (const FontEntry& entry : GetSystemFontEntries()) {
        if (!FontFileExists(entry.path))
            continue;
        // A code point asked for alone is tested even when ignorable; in a cluster only the others need glyphs.
        const bool covers = std::all_of(codePoints.begin(), codePoints.end(), [&](std::uint32_t c) {
            return (skipIgnorable && IsIgnorableCodePoint(c)) || HasGlyph(entry.path, entry.faceIndex, c);
        });
        if (!covers)
            continue;
        // The factor of 10 puts coverage preference ahead of style. A family match for Han lowers
        // the score by 5000, more than a style mismatch of 1000, a stretch mismatch of 500 and a
        // weight gap of 800 together.
        const long long score = static_cast<long long>(MatchScore(typeface, entry))
            + 10LL * ScoreFallbackFamily(entry, representative, emojiPresentation);
        if (best == nullptr || score < bestScore) {
            best = &entry;
            bestScore = score;
        }
    }
    return best;
}

bool FontManager::TryGetFallbackGlyphTypeface(
    std::uint32_t codePoint, const Typeface& typeface, std::shared_ptr<GlyphTypeface>& out)
{
    const FallbackKey key { KeyOf(typeface), codePoint };
    if (LookUp(m_fallbacks, key, out))
        return out && !out->GetPath().empty();

    // The glyph test runs only after a successful lookup, when out is known to be set and to have
    // a file.
    if (TryGetGlyphTypeface(typeface, out) && HasGlyph(out->GetPath(), out->GetFaceIndex(), codePoint)) {
        Store(m_fallbacks, key, out, FallbackCacheLimit);
        return true;
    }
    const std::uint32_t codePoints[] = { codePoint };
    FontEntry entry;
    // Fontconfig's answer counts only once the file itself is seen to map the code point;
    // otherwise the scan below decides.
    if (SystemFontDatabase::ResolveWithFontconfig(NormalizeTypeface(typeface), codePoints, entry)
        && HasGlyph(entry.path, entry.faceIndex, codePoint)) {
        const Typeface resolved = WithFamily(typeface, entry.family);
        out = MakeGlyphTypeface(resolved, entry.path, entry.faceIndex);
        // Stored under the found family too, so a later request by that name gets this same object
        // while it stays cached.
        Store(m_typefaces, KeyOf(resolved), out, TypefaceCacheLimit);
        Store(m_fallbacks, key, out, FallbackCacheLimit);
        return true;
    }
    if (const FontEntry* best = BestFallbackEntry(codePoints, typeface, codePoint, false, false)) {
        const Typeface resolved = WithFamily(typeface, best->family);
        out = MakeGlyphTypeface(resolved, best->path, best->faceIndex);
        Store(m_typefaces, KeyOf(resolved), out, TypefaceCacheLimit);
        Store(m_fallbacks, key, out, FallbackCacheLimit);
        return true;
    }
    out = MakeGlyphTypefaceWithoutFile(typeface);
    // Remembering the failure spares the next request for this code point the whole scan.
    Store(m_fallbacks, key, out, FallbackCacheLimit);
    return false;
}

bool FontManager::TryGetFallbackGlyphTypefaceForCluster(
    std::span<const std::uint32_t> codePoints, const Typeface& typeface, std::shared_ptr<GlyphTypeface>& out)
{
    if (codePoints.empty())
        return TryGetGlyphTypeface(typeface, out);
    const auto firstNonIgnorable = std::find_if(
        codePoints.begin(), codePoints.end(), [](std::uint32_t c) { return !IsIgnorableCodePoint(c); });
    // Scoring looks at one code point, so it should be one that shows: U+200D followed by U+4F60
    // is scored as Han. If all are ignorable, the first stands in.
    const std::uint32_t representative = firstNonIgnorable != codePoints.end() ? *firstNonIgnorable : codePoints.front();
    const bool emojiPresentation = IsEmojiPresentation(codePoints);
    const bool single = codePoints.size() == 1;
    if (single && !emojiPresentation)
        return TryGetFallbackGlyphTypeface(codePoints.front(), typeface, out);

    // Used only for a single code point, which by now can be only U+200D, U+20E3 or U+FE0F.
    const FallbackKey key { KeyOf(typeface), codePoints.front() };
    auto remember = [&](const std::shared_ptr<GlyphTypeface>& found) {
        // A longer cluster is not stored, since the key holds just its first code point: a face
        // picked for "e" with a combining accent would then answer for plain "e" too.
        if (single)
            Store(m_fallbacks, key, found, FallbackCacheLimit);
    };
    if (single) {
        std::shared_ptr<GlyphTypeface> cached;
        if (LookUp(m_fallbacks, key, cached)) {
            if (!cached || cached->GetPath().empty())
                return false;
            // The entry may come from TryGetFallbackGlyphTypeface, which does not ask for an emoji
            // face, so it is checked again; if it fails, the full search runs.
            if (CoversCluster(cached, codePoints, emojiPresentation)) {
                out = cached;
                return true;
            }
        }
    }

    out = CachedOrResolvedTypeface(typeface);
    if (CoversCluster(out, codePoints, emojiPresentation)) {
        remember(out);
        return true;
    }
    FontEntry entry;
    if (SystemFontDatabase::ResolveWithFontconfig(NormalizeTypeface(typeface), codePoints, entry)) {
        std::shared_ptr<GlyphTypeface> candidate = CachedOrMadeTypeface(WithFamily(typeface, entry.family), entry);
        // Tests the typeface really obtained, as a cache hit under this name need not use the
        // entry's file and fontconfig's choice may lack some of the code points.
        if (CoversCluster(candidate, codePoints, emojiPresentation)) {
            remember(candidate);
            out = std::move(candidate);
            return true;
        }
    }
    // Emoji presentation only steers the score here, so a face that is not an emoji face can still
    // be chosen if it covers the cluster.
    if (const FontEntry* best = BestFallbackEntry(codePoints, typeface, representative, emojiPresentation, true)) {
        out = CachedOrMadeTypeface(WithFamily(typeface, best->family), *best);
        remember(out);
        return true;
    }
    // The cache gets a typeface with an empty path as its mark of failure, while the caller gets
    // null and stays on its primary typeface.
    remember(MakeGlyphTypefaceWithoutFile(typeface));
    out = nullptr;
    return false;
}

} // namespace Tovalin
