/*
 * Pins down the culture-name functions and the message argument list with fixed inputs; the tests
 * share no state. Normalisation turns loose locale spellings into a canonical name or reports
 * none, while the subtag, fallback and right-to-left functions are given names directly and are
 * partly case-sensitive. The argument list keeps text and numbers under names and picks from them
 * the number that selects a plural form.
 */
#include "tovalin/runtime/CultureNames.h"
#include "tovalin/runtime/MessageArguments.h"

#include <gtest/gtest.h>

using namespace Tovalin;

TEST(CultureNames, NormalizesLocaleSpellingsToCanonicalNames)
{
    struct Case {
        const char* text;
        const char* expected; // null: no culture
    };
    // Outer blanks and empty subtags are tolerated, a blank inside the name is not. Encodings,
    // modifiers and variants are dropped, and "zh-yue-HK" loses its region along with the subtag
    // before it.
    const Case cases[] = {
        { "en_US.UTF-8", "en-US" },
        { "de_DE@euro", "de-DE" },
        { "de_DE.ISO8859-15@euro", "de-DE" },
        { " EN-us ", "en-US" },
        { "zh_hant_tw", "zh-Hant-TW" },
        { "es-419", "es-419" },
        { "en-GB-oxendict", "en-GB" },
        { "sr-Latn-1996", "sr-Latn" },
        { "zh-yue-HK", "zh" },
        { "-en-", "en" },
        { "en--US", "en-US" },
        { "C", "en" },
        { "c", "en" },
        { "C.UTF-8", "en" },
        { "POSIX", "en" },
        { "posix", "en" },
        { "Posix", "posix" }, // not the POSIX locale: an ordinary language subtag
        { "", nullptr },
        { " \t\r\n", nullptr },
        { ".UTF-8", nullptr },
        { "e", nullptr },
        { "abcdefghi", nullptr },
        { "x-private", nullptr },
        { "123", nullptr },
        { "en US", nullptr },
    };
    for (const Case& c : cases) {
        const std::optional<std::string> name = NormalizeCultureName(c.text);
        if (c.expected == nullptr) {
            EXPECT_FALSE(name.has_value()) << '"' << c.text << "\" gave " << name.value_or("");
            // This variant reports the same absence as an empty string.
            EXPECT_EQ(NormalizeCultureNameOrEmpty(c.text), "");
        } else {
            // The placeholder makes a missing result fail as an ordinary mismatch instead of
            // reading an empty optional.
            EXPECT_EQ(name.value_or("<absent>"), c.expected) << '"' << c.text << '"';
        }
    }
    EXPECT_EQ(DefaultCultureName(), "en");
}

TEST(CultureNames, SplitsLanguageAndScriptSubtags)
{
    EXPECT_EQ(GetLanguageSubtag("zh-Hans-CN"), "zh");
    EXPECT_EQ(GetLanguageSubtag("en"), "en");
    EXPECT_EQ(GetScriptSubtag("zh-Hans-CN"), "Hans");
    EXPECT_EQ(GetScriptSubtag("zh-Hans"), "Hans");
    // A region in second place must not be taken for a script.
    EXPECT_EQ(GetScriptSubtag("en-US"), "");
    EXPECT_EQ(GetScriptSubtag("en"), "");
}

TEST(CultureNames, BuildsFallbackChainsMostSpecificFirst)
{
    struct Case {
        const char* name;
        std::vector<std::string> chain;
    };
    // The first entry is the input exactly as given, even in odd case: "EN-us" stays as it is and
    // only the language step becomes "en". An empty name yields an empty chain.
    const Case cases[] = {
        { "zh-Hans-CN", { "zh-Hans-CN", "zh-Hans", "zh" } },
        { "sr-Latn-RS", { "sr-Latn-RS", "sr-Latn", "sr" } },
        { "en-US", { "en-US", "en" } },
        { "zh-Hans", { "zh-Hans", "zh" } },
        { "zh-Hans-", { "zh-Hans-", "zh" } }, // nothing follows the script
        { "en", { "en" } },
        { "EN-us", { "EN-us", "en" } },
        { "x-private", { "x-private" } },
        { "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildCultureFallbackChain(c.name), c.chain) << c.name;
}

TEST(CultureNames, RecognisesRightToLeftCultures)
{
    // The script can decide as well as the language, as "az-Arab" shows.
    for (const char* name : { "ar", "he-IL", "fa-IR", "az-Arab", "dv-Thaa-MV", "ff-Adlm" })
        EXPECT_TRUE(IsRightToLeftCulture(name)) << name;
    // Matching is exact: "AR", "az-arab" and "ar_EG" fail on case or separator, so callers should
    // normalise names first.
    for (const char* name : { "en", "AR", "pa-Guru", "az-arab", "", "ar_EG" })
        EXPECT_FALSE(IsRightToLeftCulture(name)) << name;
    EXPECT_TRUE(IsUndeterminedLanguage("und"));
    EXPECT_FALSE(IsUndeterminedLanguage("UND"));
}

TEST(MessageArguments, KeepsInsertionOrderAndFindsTheFirstOfDuplicateNames)
{
    MessageArguments arguments;
    arguments.Add("name", "first");
    arguments.AddNumber("value", -42);
    arguments.Add("name", "second");

    ASSERT_EQ(arguments.size(), 3u);
    const MessageArgument* found = arguments.Find("name");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, "first");
    // Find points into the list rather than at a copy, so the pointer must not outlive the list.
    EXPECT_EQ(found, &arguments.GetItems()[0]);
    EXPECT_EQ(arguments.Find("Name"), nullptr);

    const MessageArgument* number = arguments.Find("value");
    ASSERT_NE(number, nullptr);
    // A number is stored both as text for display and as a value.
    EXPECT_EQ(number->value, "-42");
    EXPECT_EQ(number->number, -42);
    EXPECT_TRUE(number->hasNumber);
    EXPECT_FALSE(found->hasNumber);
}

TEST(MessageArguments, PicksThePluralCount)
{
    MessageArguments countAsText;
    countAsText.Add("count", "3");
    countAsText.AddNumber("n", 5);
    // The "count" argument is text here and is passed over, so the number under another name is
    // used.
    EXPECT_EQ(countAsText.GetPluralCount(), 5);

    MessageArguments countLater;
    countLater.AddNumber("n", 2);
    countLater.AddNumber("count", 7);
    // A numeric "count" wins even when another number was added before it.
    EXPECT_EQ(countLater.GetPluralCount(), 7);

    MessageArguments textOnly;
    textOnly.Add("a", "1");
    textOnly.Add("count", "2");
    // Text is not parsed, so digits alone give no plural count.
    EXPECT_EQ(textOnly.GetPluralCount(), std::nullopt);
    EXPECT_EQ(MessageArguments().GetPluralCount(), std::nullopt);
}
