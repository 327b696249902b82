#include "tovalin/platform/win32/compat/StringOrdinal.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StringOrdinalTest, FindsByCodeUnitWithOrWithoutCase)
{
    struct Case {
        DWORD flags;
        std::u16string source;
        std::u16string value;
        BOOL ignoreCase;
        int expected;
    };
    const Case cases[] = {
        { FIND_FROMSTART, u"abcABCabc", u"ABC", FALSE, 3 },
        { FIND_FROMSTART, u"abcABCabc", u"ABC", TRUE, 0 },
        { FIND_FROMEND, u"abcABCabc", u"ABC", TRUE, 6 },
        { FIND_STARTSWITH, u"Hello", u"hE", TRUE, 0 },
        { FIND_STARTSWITH, u"Hello", u"hE", FALSE, -1 },
        { FIND_ENDSWITH, u"Hello", u"LLO", TRUE, 2 },
        { FIND_FROMSTART, u"abc", u"abcd", TRUE, -1 },
        // Positions count UTF-16 units: a character outside the BMP is two.
        { FIND_FROMSTART, u"\U0001F600x\u00C9t\u00E9", u"\u00E9T\u00C9", TRUE, 3 },
        // Supplementary letters fold too (Deseret capital and small long I).
        { FIND_FROMSTART, u"a\U00010400", u"\U00010428", TRUE, 1 },
        { FIND_FROMSTART, u"STRASSE \u1E9E", u"\u00DF", TRUE, 8 },
        // A lone surrogate matches only itself.
        { FIND_FROMSTART, u"a\xD800z", u"\xD800Z", TRUE, 1 },
    };
    for (const Case& each : cases) {
        SetLastError(1234);
        EXPECT_EQ(FindStringOrdinal(each.flags, each.source.data(), static_cast<int>(each.source.size()),
                      each.value.data(), static_cast<int>(each.value.size()), each.ignoreCase),
            each.expected)
            << each.flags << " " << std::string(each.source.begin(), each.source.end());
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    }
}

TEST(StringOrdinalTest, CountsOfMinusOneReadToTheTerminatorAndBadArgumentsFail)
{
    EXPECT_EQ(FindStringOrdinal(FIND_FROMSTART, u"one two", -1, u"TWO", -1, TRUE), 4);
    for (const auto& call : {
             +[] { return FindStringOrdinal(FIND_FROMSTART | FIND_FROMEND, u"a", 1, u"a", 1, FALSE); },
             +[] { return FindStringOrdinal(0, u"a", 1, u"a", 1, FALSE); },
             +[] { return FindStringOrdinal(FIND_FROMSTART, nullptr, 0, u"a", 1, FALSE); },
             +[] { return FindStringOrdinal(FIND_FROMSTART, u"a", -2, u"a", 1, FALSE); },
         }) {
        SetLastError(0);
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

} // namespace
