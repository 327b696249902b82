/*
 * Tests reading localized family names from a font file, converting weights, slants and widths to
 * and from Fontconfig's scales, and matching fonts. The name test builds its own font: the tables
 * of DejaVu Sans are copied, a hand-made name table takes the place of the old one, and the result
 * goes to a temporary folder, so the names are known exactly. The matching test depends on the
 * machine instead: Fontconfig must find DejaVu Sans with a bold face, and a font with "CJK" in its
 * path for a Han character.
 */
#include "tovalin/text/SystemFontDatabase.h"

#include "TextFonts.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

struct NameRecord {
    std::uint16_t languageId; // a Windows language id
    // OpenType numbering: 1 is the family name, 16 the typographic family name.
    std::uint16_t nameId;
    std::u16string text;
};

void AppendBigEndian16(std::string& out, std::uint16_t value)
{
    // OpenType stores numbers high byte first: 0x0409 becomes the bytes 04 09.
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
}

// A format 0 'name' table of Windows Unicode records.
std::string BuildNameTable(std::vector<NameRecord> records)
{
    // OpenType wants name records ordered by platform, encoding, language and name id. The first
    // two are the same for every record here, so language and then name id decide: German (0x0407)
    // goes before English (0x0409), and id 1 before id 16.
    std::sort(records.begin(), records.end(), [](const NameRecord& a, const NameRecord& b) {
        return a.languageId != b.languageId ? a.languageId < b.languageId : a.nameId < b.nameId;
    });
    std::string header;
    std::string storage;
    AppendBigEndian16(header, 0);
    AppendBigEndian16(header, static_cast<std::uint16_t>(records.size()));
    // Where the strings begin, counted from the start of the table: a 6-byte header plus 12 bytes
    // per record. Seven records give 6 + 84 = 90.
    AppendBigEndian16(header, static_cast<std::uint16_t>(6 + 12 * records.size()));
    for (const NameRecord& record : records) {
        AppendBigEndian16(header, 3);
        AppendBigEndian16(header, 1);
        AppendBigEndian16(header, record.languageId);
        AppendBigEndian16(header, record.nameId);
        // The length is in bytes, two per UTF-16 unit, so a name of 5000 units is recorded as
        // 10000.
        AppendBigEndian16(header, static_cast<std::uint16_t>(record.text.size() * 2));
        // Must be read before this record's text is appended, because the current size of the
        // storage is where that text will start. An empty text gets length 0 and the same offset
        // as the record after it.
        AppendBigEndian16(header, static_cast<std::uint16_t>(storage.size()));
        for (char16_t unit : record.text)
            AppendBigEndian16(storage, unit);
    }
    return header + storage;
}

// DejaVu Sans with its name table replaced, written to a file.
void WriteFontWithNames(const std::filesystem::path& path, const std::vector<NameRecord>& records)
{
    hb_blob_t* source = hb_blob_create_from_file_or_fail(TestFonts::DejaVuSansPath);
    // A failed assertion returns from this helper only. The caller has to check for a fatal
    // failure itself.
    ASSERT_NE(source, nullptr);
    hb_face_t* face = hb_face_create(source, 0);
    hb_face_t* builder = hb_face_builder_create();
    hb_tag_t tags[64];
    // Goes in as the capacity of the array and comes back as the number of tags written, so the
    // loop reads filled entries only.
    unsigned count = 64;
    hb_face_get_table_tags(face, 0, &count, tags);
    for (unsigned i = 0; i < count; ++i) {
        // Left out here because the replacement is added after the loop.
        if (tags[i] == HB_TAG('n', 'a', 'm', 'e'))
            continue;
        hb_blob_t* table = hb_face_reference_table(face, tags[i]);
        hb_face_builder_add_table(builder, tags[i], table);
        // The builder holds its own reference to the table, so the one obtained above is released
        // at once.
        hb_blob_destroy(table);
    }
    const std::string names = BuildNameTable(records);
    // Duplicating the bytes frees the blob from the lifetime of the local string.
    hb_blob_t* nameTable = hb_blob_create(names.data(), static_cast<unsigned>(names.size()), HB_MEMORY_MODE_DUPLICATE,
        nullptr, nullptr);
    hb_face_builder_add_table(builder, HB_TAG('n', 'a', 'm', 'e'), nameTable);
    hb_blob_destroy(nameTable);
    // Asking the builder face for its blob is what assembles the added tables into one font file.
    hb_blob_t* font = hb_face_reference_blob(builder);
    unsigned length = 0;
    const char* data = hb_blob_get_data(font, &length);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // anyone opens it. The data belongs to the font blob, which therefore is destroyed afterwards.
    std::ofstream(path, std::ios::binary).write(data, length);
    hb_blob_destroy(font);
    hb_face_destroy(builder);
    hb_face_destroy(face);
    hb_blob_destroy(source);
}

TEST(SystemFontDatabase, LocalizedFamilyNameFollowsTheCultureChainThenEnglish)
{
    Testing::TemporaryDirectory folder;
    const auto path = folder.Path() / "Localized.ttf";
    constexpr std::uint16_t English = 0x0409, German = 0x0407, Japanese = 0x0411, French = 0x040C, Korean = 0x0412;
    WriteFontWithNames(path,
        {
            { English, 1, u"Tovalin Sample" },
            { English, 16, u"Tovalin Sample" },
            { Japanese, 1, u"\u30C8\u30D0\u30EA\u30F3" },
            // An empty family name gives way to the typographic family.
            { German, 1, u"" },
            { German, 16, u"Tovalin Beispiel" },
            // A name longer than any family name counts as missing.
            { French, 1, std::u16string(5000, u'x') },
            // A name with a NUL in it counts as missing.
            { Korean, 1, std::u16string(u"Bad\0Name", 8) },
        });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    struct Case {
        const char* Family;
        std::int32_t FaceIndex;
        const char* Culture;
        const char* Expected;
    };
    // German is stored under 0x0407 (de-DE) only, so "de-AT" has to fall back to its parent
    // culture. With "und", a face index other than 0 or a family the file does not name, the asked
    // name comes back in the caller's own spelling, capitals included.
    const Case cases[] = {
        { "Tovalin Sample", 0, "ja-JP", "\xE3\x83\x88\xE3\x83\x90\xE3\x83\xAA\xE3\x83\xB3" },
        { "tovalin sample", 0, "ja", "\xE3\x83\x88\xE3\x83\x90\xE3\x83\xAA\xE3\x83\xB3" },
        { "Tovalin Sample", 0, "de-AT", "Tovalin Beispiel" },
        // No usable French or Korean name: the English one, as the file spells it.
        { "TOVALIN SAMPLE", 0, "fr-FR", "Tovalin Sample" },
        { "TOVALIN SAMPLE", 0, "ko-KR", "Tovalin Sample" },
        { "Tovalin Sample", 0, "", "Tovalin Sample" },
        { "TOVALIN SAMPLE", 0, "und", "TOVALIN SAMPLE" },
        { "TOVALIN SAMPLE", -1, "ja", "TOVALIN SAMPLE" },
        { "TOVALIN SAMPLE", 1, "ja", "TOVALIN SAMPLE" },
        // The file must name the family before its other names are trusted.
        { "Another Family", 0, "ja", "Another Family" },
    };
    for (const Case& c : cases) {
        const FontManager::FontEntry entry { c.Family, path.string(), c.FaceIndex, 0, 400, 0 };
        EXPECT_EQ(SystemFontDatabase::GetLocalizedFamilyName(entry, c.Culture), c.Expected)
            << c.Family << " / " << c.Culture << " / " << c.FaceIndex;
    }
    // A file that cannot be opened leaves the family name of the entry as the answer.
    const FontManager::FontEntry missing { "Tovalin Sample", (folder.Path() / "missing.ttf").string(), 0, 0, 400, 0 };
    EXPECT_EQ(SystemFontDatabase::GetLocalizedFamilyName(missing, "ja"), "Tovalin Sample");
}

TEST(SystemFontDatabase, RequestValuesAreClampedAndEntryValuesMappedBack)
{
    // 0 and 1000 lie just outside the accepted weights and are clamped to 1 and 999.
    EXPECT_EQ(SystemFontDatabase::ToFontconfigWeight(0), FcWeightFromOpenType(1));
    EXPECT_EQ(SystemFontDatabase::ToFontconfigWeight(1000), FcWeightFromOpenType(999));
    EXPECT_EQ(SystemFontDatabase::ToFontconfigWeight(700), FC_WEIGHT_BOLD);
    EXPECT_EQ(SystemFontDatabase::ToFontconfigSlant(1), FC_SLANT_ITALIC);
    EXPECT_EQ(SystemFontDatabase::ToFontconfigSlant(2), FC_SLANT_OBLIQUE);
    // A style value that is neither italic nor oblique is taken as roman.
    EXPECT_EQ(SystemFontDatabase::ToFontconfigSlant(7), FC_SLANT_ROMAN);

    struct Case {
        int Width;
        std::int32_t Stretch;
    };
    // Many widths fold into three stretch values: condensed or narrower gives 1, expanded or wider
    // gives 2, and both semi widths count as normal, 0.
    const Case widths[] = {
        { FC_WIDTH_ULTRACONDENSED, 1 },
        { FC_WIDTH_CONDENSED, 1 },
        { FC_WIDTH_SEMICONDENSED, 0 },
        { FC_WIDTH_NORMAL, 0 },
        { FC_WIDTH_SEMIEXPANDED, 0 },
        { FC_WIDTH_EXPANDED, 2 },
        { FC_WIDTH_ULTRAEXPANDED, 2 },
    };
    for (const Case& c : widths)
        EXPECT_EQ(SystemFontDatabase::StretchFromFontconfigWidth(c.Width), c.Stretch) << c.Width;
    EXPECT_EQ(SystemFontDatabase::StyleFromFontconfigSlant(FC_SLANT_OBLIQUE), 2);
    EXPECT_EQ(SystemFontDatabase::StyleFromFontconfigSlant(FC_SLANT_ITALIC), 1);
    EXPECT_EQ(SystemFontDatabase::StyleFromFontconfigSlant(FC_SLANT_ROMAN), 0);
}

TEST(SystemFontDatabase, FamilyMatchKeepsTheAskedNameAndFallbackMapsCodePoints)
{
    Typeface request;
    request.weight.Value = 700;
    FontManager::FontEntry entry;
    ASSERT_TRUE(SystemFontDatabase::MatchSystemFontFamily(request, "dejavu sans", entry));
    // The entry keeps the lower-case spelling of the request, not the one Fontconfig knows the
    // family by.
    EXPECT_EQ(entry.family, "dejavu sans");
    EXPECT_EQ(entry.weight, 700);
    EXPECT_NE(entry.path.find("DejaVuSans-Bold"), std::string::npos) << entry.path;
    // Fontconfig substitutes some face for any name; only the family itself is a match.
    EXPECT_FALSE(SystemFontDatabase::MatchSystemFontFamily(request, "No Such Family 1234", entry));

    const std::uint32_t han[] = { 0x4E2D };
    ASSERT_TRUE(SystemFontDatabase::MapCharactersToSystemFont(request, han, entry));
    EXPECT_NE(entry.path.find("CJK"), std::string::npos) << entry.path;
    // A surrogate and the first value past U+10FFFF: neither is a character a font could map.
    const std::uint32_t unencodable[] = { 0xD800, 0x110000 };
    EXPECT_FALSE(SystemFontDatabase::MapCharactersToSystemFont(request, unencodable, entry));
    // Without code points the fallback is a family match of the system's interface family.
    request.family.Name = "Default";
    ASSERT_TRUE(SystemFontDatabase::ResolveWithFontconfig(request, {}, entry));
    EXPECT_EQ(entry.family, SystemFontDatabase::GetSystemUiFontFamily());
}

} // namespace
} // namespace Tovalin
