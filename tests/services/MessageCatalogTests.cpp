#include "tovalin/services/localization/MessageCatalog.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Tovalin::CatalogJsonValue;
using Tovalin::MessageArguments;
using Tovalin::MessageCatalog;
using Tovalin::ParseMessageCatalog;
using Tovalin::PluralCategory;
using Tovalin::Testing::ExceptionMessageOf;

std::string ReaderError(const std::string& bytes)
{
    return ExceptionMessageOf<std::invalid_argument>([&] { Tovalin::ReadCatalogJson(bytes); });
}

std::string CatalogError(const std::string& bytes, const char* fallback = "")
{
    return ExceptionMessageOf<std::invalid_argument>([&] { ParseMessageCatalog(bytes, fallback); });
}

TEST(CatalogJsonReader, RefusesWithTheMessageAndOffsetOfEachRule)
{
    struct Case {
        std::string json;
        const char* message;
    };
    const Case cases[] = {
        { "", "Unexpected end of JSON. at offset 0." },
        { "  ", "Unexpected end of JSON. at offset 2." },
        { "[]", "JSON catalogs only accept objects and strings. at offset 0." },
        { "{\"a\": 1}", "JSON catalogs only accept objects and strings. at offset 6." },
        { "{\"a\": true}", "JSON catalogs only accept objects and strings. at offset 6." },
        { "{", "JSON object keys must be strings. at offset 1." },
        { "{a}", "JSON object keys must be strings. at offset 1." },
        { "{\"a\":\"b\",}", "JSON object keys must be strings. at offset 9." },
        { "{\"a\":\"b\",\"a\":\"c\"}", "Duplicate JSON object key. at offset 12." },
        { "{\"\":\"b\",\"\":\"c\"}", "Duplicate JSON object key. at offset 10." },
        { "{\"a\"", "Unexpected end of JSON. at offset 4." },
        { "{\"a\" x", "Unexpected character. at offset 6." },
        { "{\"a\":", "Unexpected end of JSON. at offset 5." },
        { "{\"a\":\"b\"", "Unexpected end of JSON. at offset 8." },
        { "{\"a\":\"b\" x", "Expected comma or closing brace. at offset 10." },
        { "{} x", "Unexpected trailing JSON content. at offset 3." },
        { "\"ab", "Unterminated JSON string. at offset 3." },
        { "\"a\\", "Unexpected end of JSON. at offset 3." },
        { "\"a\nb\"", "Unescaped control character in JSON string. at offset 3." },
        { "\"\\x\"", "Invalid JSON escape. at offset 3." },
        { "\"\\u12G4\"", "Invalid Unicode escape. at offset 6." },
        { "\"\\u12", "Unexpected end of JSON. at offset 5." },
        { "\"\\uD83D\\n\"", "Invalid Unicode surrogate pair. at offset 9." },
        { "\"\\uD83D\\u0041\"", "Invalid Unicode surrogate pair. at offset 13." },
        { "\"\\uD83D\\", "Unexpected end of JSON. at offset 8." },
        // The byte-order mark counts in every offset.
        { "\xEF\xBB\xBF{} x", "Unexpected trailing JSON content. at offset 6." },
        { "\xEF\xBB\xBF[]", "JSON catalogs only accept objects and strings. at offset 3." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReaderError(c.json), c.message) << c.json;
}

TEST(CatalogJsonReader, DecodesEscapesToUtf8)
{
    struct Case {
        const char* json;
        std::string text;
    };
    const Case cases[] = {
        { "\"\\u00e9\"", "\xC3\xA9" },
        { "\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80" },
        { "\"\\uDC00\"", "\xED\xB0\x80" },
        { "\"\\uD83Dx\"", "\xED\xA0\xBDx" },
        { "\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t" },
        { "\"\xE2\x82\xAC\xFF\"", "\xE2\x82\xAC\xFF" },
        { "\xEF\xBB\xBF \"x\" \r\n", "x" },
    };
    for (const Case& c : cases) {
        const CatalogJsonValue value = Tovalin::ReadCatalogJson(c.json);
        EXPECT_EQ(value.kind, CatalogJsonValue::Kind::String) << c.json;
        EXPECT_EQ(value.text, c.text) << c.json;
    }
}

TEST(CatalogJsonReader, CapsNestingAtTheOffendingBrace)
{
    std::string allowed;
    for (std::size_t i = 1; i < Tovalin::MaxCatalogJsonNesting; ++i)
        allowed += "{\"a\":";
    allowed += "{}" + std::string(Tovalin::MaxCatalogJsonNesting - 1, '}');
    EXPECT_NO_THROW(Tovalin::ReadCatalogJson(allowed));

    std::string tooDeep;
    for (std::size_t i = 0; i < Tovalin::MaxCatalogJsonNesting; ++i)
        tooDeep += "{\"a\":";
    const std::size_t braceOffset = tooDeep.size();
    tooDeep += "{}" + std::string(Tovalin::MaxCatalogJsonNesting, '}');
    EXPECT_EQ(ReaderError(tooDeep),
        "JSON objects are nested too deeply. at offset " + std::to_string(braceOffset) + ".");

    // A hostile file nested a hundred thousand deep is refused, not a stack overflow.
    std::string hostile;
    for (int i = 0; i < 100'000; ++i)
        hostile += "{\"a\":";
    EXPECT_EQ(ReaderError(hostile), "JSON objects are nested too deeply. at offset 160.");
}

TEST(ParseMessageCatalog, RefusesBadLayoutsWithoutOffset)
{
    struct Case {
        std::string json;
        const char* fallback;
        const char* message;
    };
    const Case cases[] = {
        { "{}", "", "A message catalog must declare a locale." },
        { "{}", "en", "A message catalog must contain a messages object." },
        { "\"text\"", "en", "A message catalog must be a JSON object." },
        { "{\"locale\":{},\"messages\":{}}", "", "A message catalog must declare a locale." },
        { "{\"locale\":\"1\",\"messages\":{}}", "", "A message catalog must declare a locale." },
        { "{\"locale\":\"en\",\"messages\":\"x\"}", "", "Catalog messages must be a JSON object." },
        { "{\"locale\":\"en\",\"messages\":{\"k\":{}}}", "", "Plural message 'k' is empty." },
        { "{\"locale\":\"en\",\"messages\":{\"k\":{\"one\":\"a\"}}}", "", "Plural message 'k' must include an 'other' form." },
        { "{\"locale\":\"en\",\"messages\":{\"k\":{\"other\":\"a\",\"several\":\"b\"}}}", "",
            "Plural message 'k' has an invalid form." },
        { "{\"locale\":\"en\",\"messages\":{\"k\":{\"other\":{}}}}", "", "Plural message 'k' has an invalid form." },
        { "{\"locale\":\"en\",\"messages\":{\"k\":{\"other\":3}}}", "",
            "JSON catalogs only accept objects and strings. at offset 40." },
        { "{\"locale\":5,\"messages\":{}}", "en", "JSON catalogs only accept objects and strings. at offset 10." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogError(c.json, c.fallback), c.message) << c.json;
}

TEST(ParseMessageCatalog, TakesTheLocaleOverTheFallbackAndKeepsFormsInOrder)
{
    const MessageCatalog catalog = ParseMessageCatalog(
        "\xEF\xBB\xBF{\"locale\":\"en_US.UTF-8\",\"extra\":{\"x\":\"y\"},\"messages\":{"
        "\"a.simple\":\"Hello\",\"a.plural\":{\"other\":\"many\",\"one\":\"single\"}}}",
        "de");
    EXPECT_EQ(catalog.Culture(), "en-US");
    EXPECT_EQ(catalog.Size(), 2u);
    ASSERT_NE(catalog.Find("a.simple"), nullptr);
    EXPECT_EQ(catalog.Find("a.simple")->text, "Hello");
    EXPECT_EQ(catalog.Find("A.simple"), nullptr);
    const Tovalin::CatalogMessage* plural = catalog.Find("a.plural");
    ASSERT_NE(plural, nullptr);
    ASSERT_EQ(plural->forms.size(), 2u);
    EXPECT_EQ(plural->forms[0].category, PluralCategory::Other);
    EXPECT_EQ(plural->forms[1].text, "single");

    EXPECT_EQ(ParseMessageCatalog("{\"locale\":\"??\",\"messages\":{}}", "pt-BR").Culture(), "pt-BR");
    EXPECT_EQ(ParseMessageCatalog("{\"messages\":{}}", "fr").Size(), 0u);
}

TEST(SelectPluralCategory, FollowsEachLanguageFamily)
{
    using enum PluralCategory;
    struct Case {
        const char* culture;
        std::int64_t count;
        PluralCategory category;
    };
    const Case cases[] = {
        { "ar", 0, Zero }, { "ar", 1, One }, { "ar", 2, Two }, { "ar", 3, Few }, { "ar", 10, Few },
        { "ar", 11, Many }, { "ar", 99, Many }, { "ar", 100, Other }, { "ar", 102, Other }, { "ar", 103, Few },
        { "ru", 1, One }, { "ru", 2, Few }, { "ru", 5, Other }, { "ru", 11, Other }, { "ru", 12, Other },
        { "ru-RU", 21, One }, { "uk", 22, Few }, { "be", 25, Other }, { "sr", 111, Other }, { "ru", 112, Other },
        { "ru", -1, One },
        { "en", 1, One }, { "en", 0, Other }, { "en-US", 2, Other }, { "de", -1, One },
        { "ja", 1, Other }, { "zh-Hant-TW", 1, Other }, { "yue", 1, Other },
        { "en", INT64_MIN, Other },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tovalin::SelectPluralCategory(c.culture, c.count), c.category) << c.culture << " " << c.count;
}

TEST(MessageCatalog, LookupChoosesThePluralFormByTheCatalogsCulture)
{
    const char* json = "{\"locale\":\"%s\",\"messages\":{\"n\":{\"one\":\"{count} file\",\"other\":\"{count} files\"},"
                       "\"only.few\":{\"few\":\"few\",\"other\":\"other\"}}}";
    auto catalogFor = [&](const std::string& culture) {
        std::string text = json;
        text.replace(text.find("%s"), 2, culture);
        return ParseMessageCatalog(text, "");
    };
    const MessageCatalog english = catalogFor("en");

    MessageArguments countThreeOtherOne;
    countThreeOtherOne.AddNumber("count", 3);
    countThreeOtherOne.AddNumber("n", 1);
    EXPECT_EQ(english.Lookup("n", countThreeOtherOne), "3 files");

    MessageArguments onlyOne;
    onlyOne.AddNumber("n", 1);
    EXPECT_EQ(english.Lookup("n", onlyOne), "{count} file");

    MessageArguments textual;
    textual.Add("count", "1");
    EXPECT_EQ(english.Lookup("n", textual), "1 files");

    EXPECT_EQ(english.Lookup("n", {}), "{count} files");
    EXPECT_EQ(english.Lookup("missing", {}), std::nullopt);
    // No Few form in English: Other is the fallback.
    MessageArguments two;
    two.AddNumber("count", 2);
    EXPECT_EQ(english.Lookup("only.few", two), "other");
    EXPECT_EQ(catalogFor("ru").Lookup("only.few", two), "few");
    MessageArguments one;
    one.AddNumber("count", 1);
    EXPECT_EQ(catalogFor("ja").Lookup("n", one), "1 files");
}

TEST(ExpandMessagePlaceholders, ExpandsInOnePassAndNeverFails)
{
    MessageArguments arguments;
    arguments.Add("version", "1.2.3");
    arguments.Add("a{b", "nested");
    arguments.Add("version", "second");
    struct Case {
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        { "{{version}}", "{version}" },
        { "v{version}!", "v1.2.3!" },
        { "{missing} stays", "{missing} stays" },
        { "ends {x", "ends {x" },
        { "ends {", "ends {" },
        { "{a{b}", "nested" },
        { "50}", "50}" },
        { "no braces", "no braces" },
        { "{}", "{}" },
        { "}}{{", "}{" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tovalin::ExpandMessagePlaceholders(c.pattern, arguments), c.expected) << c.pattern;
}

TEST(AppendUtf8, UsesTheShortestForm)
{
    struct Case {
        std::uint32_t codePoint;
        std::string bytes;
    };
    const Case cases[] = {
        { 0x41, "A" }, { 0x7F, "\x7F" }, { 0x80, "\xC2\x80" }, { 0x7FF, "\xDF\xBF" },
        { 0x800, "\xE0\xA0\x80" }, { 0xFFFF, "\xEF\xBF\xBF" }, { 0x10000, "\xF0\x90\x80\x80" },
    };
    for (const Case& c : cases) {
        std::string out;
        Tovalin::AppendUtf8(out, c.codePoint);
        EXPECT_EQ(out, c.bytes) << c.codePoint;
    }
}

} // namespace
