#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Widen(const std::string& text, DWORD flags, int& result)
{
    std::u16string output(64, u'#');
    result = MultiByteToWideChar(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), output.data(),
        static_cast<int>(output.size()));
    output.resize(result > 0 ? static_cast<std::size_t>(result) : 0);
    return output;
}

std::string Narrow(const std::u16string& text, DWORD flags, int& result)
{
    std::string output(64, '#');
    result = WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), output.data(),
        static_cast<int>(output.size()), nullptr, nullptr);
    output.resize(result > 0 ? static_cast<std::size_t>(result) : 0);
    return output;
}

TEST(MultiByteToWideChar, ConvertsWellFormedUtf8IncludingSupplementaryCharacters)
{
    int result = 0;
    const std::u16string converted = Widen("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", MB_ERR_INVALID_CHARS, result);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(converted, u"a\u00E9\u20AC\U0001F600");
}

TEST(MultiByteToWideChar, IllFormedInputFailsStrictlyAndIsReplacedOtherwise)
{
    struct Case {
        const char* name;
        std::string input;
        std::u16string replaced;
    };
    const Case cases[] = {
        {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated sequence keeps the next character", "\xE2\x82z", u"\uFFFDz"},
        {"truncated at the end", "z\xF0\x9F\x98", u"z\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = 0;
        SetLastError(ERROR_SUCCESS);
        Widen(c.input, MB_ERR_INVALID_CHARS, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        EXPECT_EQ(Widen(c.input, 0, result), c.replaced);
    }
}

TEST(MultiByteToWideChar, MinusOneLengthIncludesTheTerminator)
{
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, buffer, 4), 4);
    EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(MultiByteToWideChar, TooSmallBufferFailsWithoutWriting)
{
    char16_t buffer[2] = {u'#', u'#'};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, buffer, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[0], u'#');
}

TEST(MultiByteToWideChar, RefusesInvalidArguments)
{
    char16_t buffer[8] {};
    struct Case {
        const char* name;
        UINT codePage;
        DWORD flags;
        const char* input;
        int inputLength;
        char16_t* output;
        int outputLength;
        DWORD error;
    };
    const Case cases[] = {
        {"zero input length", CP_UTF8, 0, "a", 0, buffer, 8, ERROR_INVALID_PARAMETER},
        {"null input", CP_UTF8, 0, nullptr, 1, buffer, 8, ERROR_INVALID_PARAMETER},
        {"length below -1", CP_UTF8, 0, "a", -2, buffer, 8, ERROR_INVALID_PARAMETER},
        {"negative output size", CP_UTF8, 0, "a", 1, buffer, -1, ERROR_INVALID_PARAMETER},
        {"null output with a size", CP_UTF8, 0, "a", 1, nullptr, 8, ERROR_INVALID_PARAMETER},
        {"other code page", 1252, 0, "a", 1, buffer, 8, ERROR_INVALID_PARAMETER},
        {"flag not allowed for UTF-8", CP_UTF8, 0x1, "a", 1, buffer, 8, ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.input, c.inputLength, c.output, c.outputLength), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(WideCharToMultiByte, ConvertsSurrogatePairsAndSizesWithZeroBuffer)
{
    const std::u16string text = u"a\u00E9\U0001F600";
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), 4, nullptr, 0, nullptr, nullptr), 7);
    int result = 0;
    EXPECT_EQ(Narrow(text, WC_ERR_INVALID_CHARS, result), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab", -1, nullptr, 0, nullptr, nullptr), 3);
}

TEST(WideCharToMultiByte, UnpairedSurrogatesFailStrictlyAndAreReplacedOtherwise)
{
    const std::u16string inputs[] = {std::u16string(u"a") + char16_t(0xD800) + u"b", std::u16string(1, char16_t(0xDC00)),
        std::u16string(u"x") + char16_t(0xD83D)};
    const std::string replaced[] = {"a\xEF\xBF\xBD" "b", "\xEF\xBF\xBD", "x\xEF\xBF\xBD"};
    for (std::size_t index = 0; index < std::size(inputs); ++index) {
        SCOPED_TRACE(index);
        int result = 0;
        SetLastError(ERROR_SUCCESS);
        Narrow(inputs[index], WC_ERR_INVALID_CHARS, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        EXPECT_EQ(Narrow(inputs[index], 0, result), replaced[index]);
    }
}

TEST(WideCharToMultiByte, RefusesDefaultCharacterAndSmallBuffer)
{
    BOOL usedDefault = FALSE;
    char buffer[2] {};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, buffer, 2, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, buffer, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(WideCharToMultiByte, ACharacterBeyondAsciiAnywhereInALongRunConvertsBothWays)
{
    // Runs of ASCII are passed over several units at a time: one character
    // beyond it at every place, among them 'Ā' (U+0100), whose low byte
    // alone would pass for ASCII.
    struct Case {
        const char* name;
        char16_t unit;
        std::string utf8;
    };
    const Case cases[] = {
        { "e acute", u'\u00E9', "\xC3\xA9" },
        { "A macron", u'\u0100', "\xC4\x80" },
        { "euro sign", u'\u20AC', "\xE2\x82\xAC" },
    };
    for (const Case& c : cases) {
        for (std::size_t place = 0; place <= 20; ++place) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(place));
            std::u16string wide(20, u'a');
            wide.insert(place, 1, c.unit);
            std::string narrow(20, 'a');
            narrow.insert(place, c.utf8);
            int result = 0;
            EXPECT_EQ(Narrow(wide, 0, result), narrow);
            EXPECT_EQ(Widen(narrow, 0, result), wide);
            // Sized first, then written into exactly that much room.
            const int units = MultiByteToWideChar(CP_UTF8, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
            ASSERT_EQ(units, static_cast<int>(wide.size()));
            std::u16string exact(static_cast<std::size_t>(units), u'#');
            EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, narrow.data(), static_cast<int>(narrow.size()), exact.data(), units),
                units);
            EXPECT_EQ(exact, wide);
        }
    }
}

} // namespace
