/*
 * Finds the name a font file gives its own family in a requested culture, reading the OpenType
 * name table through HarfBuzz. Each call opens the file anew and holds the blob and the face in
 * owning pointers. The family the caller already knows decides which name ids may be read, and the
 * culture's fallback chain followed by English decides the language. Whenever a step yields
 * nothing, that known family is the answer.
 */
#include "tovalin/text/SystemFontDatabase.h"

#include "tovalin/runtime/AsciiCharacters.h"
#include "tovalin/runtime/CultureNames.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Tovalin::SystemFontDatabase {
namespace {

// Longer names are not family names; they are treated as missing.
constexpr unsigned MaxFontNameBytes = 4096;
constexpr hb_ot_name_id_t FamilyNameId = HB_OT_NAME_ID_FONT_FAMILY;
constexpr hb_ot_name_id_t TypographicFamilyNameId = HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY;

struct FontNameBlobDeleter {
    void operator()(hb_blob_t* blob) const noexcept { hb_blob_destroy(blob); }
};
struct FontNameFaceDeleter {
    void operator()(hb_face_t* face) const noexcept { hb_face_destroy(face); }
};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return Internal::ToAsciiUpper(x) == Internal::ToAsciiUpper(y);
    });
}

// The first call passes no buffer and only measures the name in bytes without its terminator; the
// second call fills the buffer. A name the face does not have measures 0 and comes back empty.
std::string GetFontNameString(hb_face_t* face, hb_ot_name_id_t nameId, hb_language_t language)
{
    const unsigned length = hb_ot_name_get_utf8(face, nameId, language, nullptr, nullptr);
    if (length == 0 || length > MaxFontNameBytes)
        return {};
    // HarfBuzz writes a terminating NUL into the buffer as well, so a 5-byte name needs 6 bytes
    // here and is cut back to 5 below.
    std::string text(length + 1, '\0');
    unsigned written = length + 1;
    hb_ot_name_get_utf8(face, nameId, language, &written, text.data());
    text.resize(std::min(written, length));
    // An embedded NUL would cut the name wherever it is read as a C string.
    if (text.find('\0') != std::string::npos)
        return {};
    return text;
}

// Borrows the face without taking a reference, so the table must not outlive it.
class FontNameTable {
public:
    explicit FontNameTable(hb_face_t* face)
        : m_face(face)
    {
        unsigned count = 0;
        const hb_ot_name_entry_t* entries = hb_ot_name_list_names(face, &count);
        // The array belongs to the face; the copy keeps the entries at hand for the searches
        // below.
        m_entries.assign(entries, entries + count);
    }

    // Only name ids whose entries include the family itself name that family.
    std::vector<hb_ot_name_id_t> MatchFamilyIds(const std::string& family) const
    {
        // The order of the ids is kept in the result, so a later search tries the plain family
        // name before the typographic one.
        std::vector<hb_ot_name_id_t> matched;
        for (hb_ot_name_id_t id : { FamilyNameId, TypographicFamilyNameId }) {
            const bool names = std::any_of(m_entries.begin(), m_entries.end(), [&](const hb_ot_name_entry_t& entry) {
                return entry.name_id == id && EqualsIgnoringAsciiCase(GetFontNameString(m_face, id, entry.language), family);
            });
            if (names)
                matched.push_back(id);
        }
        return matched;
    }

    // Only an equal tag matches, apart from ASCII case: "de" does not find an entry tagged
    // "de-at". Widening the language is left to the caller's chain.
    std::string FindLocalizedName(const std::vector<hb_ot_name_id_t>& ids, std::string_view language) const
    {
        for (hb_ot_name_id_t id : ids) {
            const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const hb_ot_name_entry_t& candidate) {
                const char* tag = hb_language_to_string(candidate.language);
                return candidate.name_id == id && tag != nullptr && EqualsIgnoringAsciiCase(tag, language);
            });
            if (entry == m_entries.end())
                continue;
            std::string name = GetFontNameString(m_face, id, entry->language);
            if (!name.empty())
                return name;
        }
        return {};
    }

private:
    hb_face_t* m_face;
    std::vector<hb_ot_name_entry_t> m_entries;
};

} // namespace

std::string GetLocalizedFamilyName(const FontManager::FontEntry& entry, const std::string& culture)
{
    if (culture.empty() || IsUndeterminedLanguage(culture) || entry.faceIndex < 0 || entry.path.empty())
        return entry.family;
    std::unique_ptr<hb_blob_t, FontNameBlobDeleter> blob(hb_blob_create_from_file_or_fail(entry.path.c_str()));
    // The index was checked for a negative value above, so the cast keeps it. With two faces in
    // the file only 0 and 1 pass.
    if (!blob || static_cast<unsigned>(entry.faceIndex) >= hb_face_count(blob.get()))
        return entry.family;
    std::unique_ptr<hb_face_t, FontNameFaceDeleter> face(
        hb_face_create(blob.get(), static_cast<unsigned>(entry.faceIndex)));
    const FontNameTable names(face.get());
    const std::vector<hb_ot_name_id_t> ids = names.MatchFamilyIds(entry.family);
    if (ids.empty())
        return entry.family;
    std::vector<std::string> languages = BuildCultureFallbackChain(culture);
    // Both tags are needed because tags are compared whole; the regional one is tried first.
    languages.push_back("en-us");
    languages.push_back("en");
    for (const std::string& language : languages) {
        std::string name = names.FindLocalizedName(ids, language);
        if (!name.empty())
            return name;
    }
    return entry.family;
}

} // namespace Tovalin::SystemFontDatabase
