/*
 * Turns UTF-8 text into positioned glyphs with HarfBuzz. Shape looks up the face for the
 * typeface's file, then a font of that face at the wanted size, both through process-wide caches
 * behind a mutex, and shapes in a buffer that belongs to the calling thread. When one of these
 * steps yields nothing, it returns placeholder glyphs instead. Cache keys carry the text services
 * generation, so entries made under another generation are no longer found and leave by eviction.
 */
#include "tovalin/text/HarfBuzzTextShaper.h"
#include "tovalin/runtime/HashCombine.h"

#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/HarfBuzzFaceFile.h"
#include "tovalin/text/Utf8View.h"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace Tovalin {
namespace {

using SharedFont = std::shared_ptr<hb_font_t>;

using Internal::HashCombine;

// Least-recently-used by stamp; values are made outside the lock and the
// first of two racing inserts wins.
template <typename Key, typename Value, typename Hash>
class StampedCache {
public:
    explicit StampedCache(std::size_t limit)
        : m_limit(limit)
    {
    }

    // Copies the value out under the lock, so the caller's copy stays usable if another thread
    // evicts the entry right after. A hit also renews the stamp.
    bool Find(const Key& key, Value& out)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return false;
        it->second.stamp = ++m_counter;
        out = it->second.item;
        return true;
    }

    // Callers must go on with the returned value, not the one they passed in: when another thread
    // inserted the key first, its item is returned and the new one is dropped.
    Value Insert(const Key& key, Value value)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(key);
        if (it != m_entries.end()) {
            it->second.stamp = ++m_counter;
            return it->second.item;
        }
        // A linear scan for the smallest stamp, cheap at the small limits used here. Erasing drops
        // just the cache's own reference; users that copied the value keep it.
        while (m_entries.size() >= m_limit && !m_entries.empty()) {
            auto oldest = m_entries.begin();
            for (auto candidate = m_entries.begin(); candidate != m_entries.end(); ++candidate) {
                if (candidate->second.stamp < oldest->second.stamp)
                    oldest = candidate;
            }
            m_entries.erase(oldest);
        }
        m_entries.emplace(key, Entry { value, ++m_counter });
        return value;
    }

private:
    struct Entry {
        Value item;
        std::uint64_t stamp = 0;
    };
    std::mutex m_mutex;
    std::uint64_t m_counter = 0;
    std::size_t m_limit;
    std::unordered_map<Key, Entry, Hash> m_entries;
};

struct FaceKey {
    std::string path;
    std::int32_t faceIndex = 0;
    std::uint64_t generation = 0;
    friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

// The face is compared by address. That is sound because the cached SizedFont holds the face, so
// its address can't be reused for another face while the entry exists.
struct FontKey {
    const hb_face_t* face = nullptr;
    std::int32_t size64 = 0;
    std::uint64_t generation = 0;
    friend bool operator==(const FontKey&, const FontKey&) = default;
};

struct KeyHash {
    std::size_t operator()(const FaceKey& key) const noexcept
    {
        return HashCombine(HashCombine(std::hash<std::string> {}(key.path), static_cast<std::size_t>(key.faceIndex)),
            static_cast<std::size_t>(key.generation));
    }
    std::size_t operator()(const FontKey& key) const noexcept
    {
        return HashCombine(HashCombine(std::hash<const void*> {}(key.face), static_cast<std::size_t>(key.size64)),
            static_cast<std::size_t>(key.generation));
    }
};

// The font keeps its face alive, so a font stays valid after the face's entry is evicted.
struct SizedFont {
    Internal::SharedHarfBuzzFace face;
    SharedFont font;
};

using HarfBuzzFaceCache = StampedCache<FaceKey, Internal::SharedHarfBuzzFace, KeyHash>;
using HarfBuzzFontCache = StampedCache<FontKey, SizedFont, KeyHash>;

HarfBuzzFaceCache& FaceCache()
{
    static HarfBuzzFaceCache cache(HarfBuzzTextShaper::FaceCacheLimit);
    return cache;
}

HarfBuzzFontCache& FontCache()
{
    static HarfBuzzFontCache cache(HarfBuzzTextShaper::FontCacheLimit);
    return cache;
}

// A missing or unreadable file is cached like a face, so it is not read again.
Internal::SharedHarfBuzzFace AcquireHarfBuzzFace(const GlyphTypeface& typeface)
{
    // The index is clamped before it enters the key, so -1 and 0 share one entry.
    const FaceKey key { typeface.GetPath(), std::max(typeface.GetFaceIndex(), 0), TextServicesScope::Generation() };
    Internal::SharedHarfBuzzFace face;
    if (FaceCache().Find(key, face))
        return face;
    // The file is loaded with no lock held, so a slow read doesn't block other threads; two
    // threads may both load it, and Insert settles on one face.
    return FaceCache().Insert(key, Internal::LoadHarfBuzzFace(key.path, key.faceIndex));
}

// The font's scale is the size in 26.6 fixed point; sizes beyond its range are clamped.
std::int32_t ToSize64(double size) noexcept
{
    // 14 becomes 896. The fraction is cut, so 14.01 (896.64) also becomes 896 and shares the font
    // of 14.
    const double scaled = std::trunc(size * 64.0);
    // Written as a negated comparison so that a NaN also takes the clamp and never reaches the
    // cast, which would be undefined for it.
    if (!(scaled < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(scaled);
}

SharedFont AcquireHarfBuzzFont(const Internal::SharedHarfBuzzFace& face, double size)
{
    if (!face)
        return {};
    const FontKey key { face.get(), ToSize64(size), TextServicesScope::Generation() };
    SizedFont sized;
    if (FontCache().Find(key, sized))
        return sized.font;
    hb_font_t* font = hb_font_create(face.get());
    hb_ot_font_set_funcs(font);
    hb_font_set_scale(font, key.size64, key.size64);
    // The font is shared between threads through the cache, so it is frozen before Insert
    // publishes it; the scale and functions must be set before this.
    hb_font_make_immutable(font);
    return FontCache().Insert(key, SizedFont { face, SharedFont(font, hb_font_destroy) }).font;
}

struct ThreadBuffer {
    hb_buffer_t* buffer = nullptr;
    ~ThreadBuffer()
    {
        if (buffer != nullptr)
            hb_buffer_destroy(buffer);
    }
};

// Hands out the thread's one buffer, emptied. A second call on the same thread clears it again, so
// glyphs must be copied out before then. The thread keeps ownership and the buffer is destroyed
// when the thread ends.
hb_buffer_t* AcquireThreadBuffer()
{
    thread_local ThreadBuffer buffer;
    if (buffer.buffer == nullptr) {
        hb_buffer_t* created = hb_buffer_create();
        // HarfBuzz returns an inert buffer rather than null when allocation fails, so a null check
        // would miss it. Nothing is stored then, and the next call tries again.
        if (!hb_buffer_allocation_successful(created)) {
            hb_buffer_destroy(created);
            return nullptr;
        }
        buffer.buffer = created;
    } else {
        // Also drops the direction, script and language of the previous run, while the allocated
        // storage can be reused.
        hb_buffer_clear_contents(buffer.buffer);
    }
    return buffer.buffer;
}

hb_script_t ScriptOf(TextScript script)
{
    switch (script) {
    case TextScript::Latin: return HB_SCRIPT_LATIN;
    case TextScript::Greek: return HB_SCRIPT_GREEK;
    case TextScript::Cyrillic: return HB_SCRIPT_CYRILLIC;
    case TextScript::Hebrew: return HB_SCRIPT_HEBREW;
    case TextScript::Arabic: return HB_SCRIPT_ARABIC;
    case TextScript::Devanagari: return HB_SCRIPT_DEVANAGARI;
    case TextScript::Thai: return HB_SCRIPT_THAI;
    case TextScript::Han: return HB_SCRIPT_HAN;
    case TextScript::Hiragana: return HB_SCRIPT_HIRAGANA;
    case TextScript::Katakana: return HB_SCRIPT_KATAKANA;
    case TextScript::Hangul: return HB_SCRIPT_HANGUL;
    case TextScript::Common: return HB_SCRIPT_COMMON;
    default: return HB_SCRIPT_UNKNOWN;
    }
}

std::vector<hb_feature_t> ToHarfBuzzFeatures(const std::vector<FontFeature>& features)
{
    std::vector<hb_feature_t> converted;
    converted.reserve(features.size());
    for (const FontFeature& feature : features) {
        if (feature.Tag.empty())
            continue;
        // Builds HarfBuzz's own feature syntax: the tag "liga" with value 0 becomes "liga=0",
        // which applies to the whole run. Text that doesn't parse is left out without an error.
        const std::string text = feature.Tag + "=" + std::to_string(static_cast<std::uint32_t>(feature.Value));
        hb_feature_t parsed {};
        if (hb_feature_from_string(text.c_str(), static_cast<int>(text.size()), &parsed))
            converted.push_back(parsed);
    }
    return converted;
}

bool IsZeroWidthCodePoint(std::uint32_t c) noexcept
{
    return c == 0x0A || c == 0x0D || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2060 && c <= 0x2069);
}

// Not owned: whoever sets an override must keep it alive until it is replaced or cleared.
thread_local ITextShaper* t_currentShaper = nullptr;

} // namespace

ITextShaper& ITextShaper::Current()
{
    if (t_currentShaper != nullptr)
        return *t_currentShaper;
    static HarfBuzzTextShaper shaper;
    return shaper;
}

ITextShaper* ITextShaper::SetCurrentForThread(ITextShaper* shaper) noexcept
{
    return std::exchange(t_currentShaper, shaper);
}

// Each glyph's cluster is the byte offset of its code point, the same unit Shape gets from
// HarfBuzz. "aé" at size 10 gives clusters 0 and 1 with advances of 5.5 each. A decoded count of 0
// ends the loop.
std::vector<ShapedGlyph> HarfBuzzTextShaper::ShapeFallback(std::string_view text, double size)
{
    std::vector<ShapedGlyph> glyphs;
    const Utf8View view(text);
    for (std::size_t position = 0;;) {
        std::size_t count = 0;
        const std::uint32_t codePoint = view.DecodeAt(position, count);
        if (count == 0)
            break;
        const double advance = IsZeroWidthCodePoint(codePoint) ? 0.0 : size * 0.55;
        glyphs.push_back(ShapedGlyph { codePoint, static_cast<std::uint32_t>(position), advance, 0.0, 0.0 });
        position += count;
    }
    return glyphs;
}

std::vector<ShapedGlyph> HarfBuzzTextShaper::Shape(std::string_view text, const TextShapingRequest& request)
{
    const double size = request.size > 0.0 ? request.size : DefaultSize;
    if (text.empty())
        return {};
    if (!request.typeface || request.typeface->GetPath().empty())
        return ShapeFallback(text, size);
    const Internal::SharedHarfBuzzFace face = AcquireHarfBuzzFace(*request.typeface);
    if (!face)
        return ShapeFallback(text, size);
    const SharedFont font = AcquireHarfBuzzFont(face, size);
    if (!font)
        return ShapeFallback(text, size);
    hb_buffer_t* buffer = AcquireThreadBuffer();
    if (buffer == nullptr)
        return ShapeFallback(text, size);
    // HarfBuzz counts in int; longer runs are cut by the callers' 32-bit offset limit first.
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), std::numeric_limits<int>::max()));
    // With an item offset of 0, the cluster values HarfBuzz assigns are byte offsets into text.
    hb_buffer_add_utf8(buffer, text.data(), length, 0, length);
    hb_buffer_set_direction(buffer, request.direction == 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    const hb_script_t script
        = request.scriptTag != 0 ? hb_script_from_iso15924_tag(request.scriptTag) : ScriptOf(request.script);
    // An unknown script is left unset so that the guess below can take it from the text.
    if (script != HB_SCRIPT_UNKNOWN && script != HB_SCRIPT_INVALID)
        hb_buffer_set_script(buffer, script);
    if (!request.language.empty())
        hb_buffer_set_language(
            buffer, hb_language_from_string(request.language.c_str(), static_cast<int>(request.language.size())));
    // Fills in only the properties still unset, so it must come after the explicit ones; the
    // direction from the request stays.
    hb_buffer_guess_segment_properties(buffer);
    const std::vector<hb_feature_t> features = ToHarfBuzzFeatures(request.features);
    hb_shape(font.get(), buffer, features.empty() ? nullptr : features.data(), static_cast<unsigned>(features.size()));

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    std::vector<ShapedGlyph> glyphs;
    glyphs.reserve(count);
    // After hb_shape the codepoint field holds a glyph index, no longer a character. Dividing by
    // 64 undoes the 26.6 scale, so an advance of 640 becomes 10. HarfBuzz's y axis points up,
    // hence the negated offset.
    for (unsigned i = 0; i < count; ++i) {
        glyphs.push_back(ShapedGlyph { infos[i].codepoint, infos[i].cluster,
            static_cast<double>(positions[i].x_advance) / 64.0, static_cast<double>(positions[i].x_offset) / 64.0,
            -static_cast<double>(positions[i].y_offset) / 64.0 });
    }
    // Text that shaped to no glyphs at all still gets placeholders.
    if (glyphs.empty())
        return ShapeFallback(text, size);
    return glyphs;
}

} // namespace Tovalin
