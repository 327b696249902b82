/*
 * Checks strict conversion between UTF-8 and UTF-16, the wrapping of UTF-8 text in a BSTR variant,
 * and the mapping of C++ exceptions to HRESULTs. The conversion tests run tables of inputs through
 * both directions and compare exact exception messages, so rewording a message breaks them. The
 * last test throws each exception for real and asks for its result from inside the handler.
 */
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/uiautomation/AutomationResults.h"
#include "tovalin/uiautomation/AutomationText.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace Tovalin::Testing {
namespace {

using Platform::Win32::AutomationResultOfCurrentException;
using Platform::Win32::StringToBstrVariant;
using Platform::Win32::Utf16ToUtf8;
using Platform::Win32::Utf8ToUtf16;

TEST(AutomationTextTest, ValidTextRoundTripsWithSurrogatePairs)
{
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        { "", u"" },
        { "Name", u"Name" },
        { "\xC3\xA9\xE4\xB8\xAD", u"\u00E9\u4E2D" },
        { "\xF0\x9F\x98\x80!", u"\U0001F600!" },
        { std::string("a\0b", 3), std::u16string(u"a\0b", 3) },
    };
    // The last case has an embedded null, so both strings carry an explicit length of 3; a
    // conversion that stopped at the terminator would return only "a".
    for (const auto& each : cases) {
        EXPECT_EQ(Utf8ToUtf16(each.utf8), each.utf16) << each.utf8;
        EXPECT_EQ(Utf16ToUtf8(each.utf16.data(), each.utf16.size()), each.utf8) << each.utf8;
    }
}

TEST(AutomationTextTest, InvalidTextIsRefusedNotGuessed)
{
    // In order: a byte that never occurs in UTF-8, an overlong form of "/", a three-byte sequence
    // cut after two bytes, and the surrogate U+D800 encoded as if it were a character.
    for (const std::string& bad : { std::string("\xFF"), std::string("\xC0\xAF"), std::string("ab\xE4\xB8"),
             std::string("\xED\xA0\x80") }) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { Utf8ToUtf16(bad); }),
            "Automation text is not valid UTF-8.");
    }
    // These are a lone high surrogate, a low surrogate with no high one before it, and a high
    // surrogate followed by an ordinary letter.
    for (const std::u16string& bad : { std::u16string(u"\xD800"), std::u16string(u"a\xDC00"),
             std::u16string(u"\xD83D" u"x") }) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { Utf16ToUtf8(bad.data(), bad.size()); }),
            "Automation text is not valid UTF-16.");
    }
}

TEST(AutomationTextTest, TextPastTheWin32LimitIsRefusedBeforeItIsRead)
{
    // The lengths are checked before a single unit is read, so a short buffer stands in.
    const char bytes[4] = {};
    const char16_t units[4] = {};
    // The cast comes before the addition because INT_MAX + 1 would overflow as an int.
    const std::size_t tooLong = static_cast<std::size_t>(INT_MAX) + 1;
    EXPECT_EQ(ExceptionMessageOf<std::length_error>([&] { Utf8ToUtf16(std::string_view(bytes, tooLong)); }),
        "Automation text exceeds the Win32 conversion limit.");
    EXPECT_EQ(ExceptionMessageOf<std::length_error>([&] { Utf16ToUtf8(units, tooLong); }),
        "Automation text exceeds the Win32 conversion limit.");
}

TEST(AutomationTextTest, AStringBecomesABstrVariantEvenWhenEmpty)
{
    // Left uninitialised, so the conversion has to treat it purely as output.
    VARIANT value;
    ASSERT_EQ(StringToBstrVariant("", &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    // SysStringLen returns 0 for a null BSTR too, so the length check alone could not tell an
    // allocated empty string from none.
    ASSERT_NE(value.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(value.bstrVal), 0u);
    VariantClear(&value);
    ASSERT_EQ(StringToBstrVariant("\xE4\xB8\xAD", &value), S_OK);
    EXPECT_EQ(std::u16string(value.bstrVal, SysStringLen(value.bstrVal)), u"\u4E2D");
    VariantClear(&value);
}

TEST(AutomationResultsTest, ExceptionsBecomeTheirResults)
{
    // The invalid_argument, out_of_range, length_error and domain_error types all derive from
    // logic_error, so the first three must be matched before it, while domain_error falls through
    // to the general logic_error result.
    const struct {
        std::function<void()> raise;
        HRESULT expected;
    } cases[] = {
        { [] { throw AutomationElementNotAvailableException(); }, UIA_E_ELEMENTNOTAVAILABLE },
        { [] { throw AutomationElementNotEnabledException(); }, UIA_E_ELEMENTNOTENABLED },
        { [] { throw std::invalid_argument("x"); }, E_INVALIDARG },
        { [] { throw std::out_of_range("x"); }, E_INVALIDARG },
        { [] { throw std::length_error("x"); }, E_INVALIDARG },
        { [] { throw std::logic_error("x"); }, UIA_E_INVALIDOPERATION },
        { [] { throw std::domain_error("x"); }, UIA_E_INVALIDOPERATION },
        { [] { throw std::bad_alloc(); }, E_OUTOFMEMORY },
        { [] { throw std::runtime_error("x"); }, E_FAIL },
        { [] { throw 42; }, E_FAIL },
    };
    for (const auto& each : cases) {
        // No case expects S_OK, so a raise that failed to throw would fail the comparison.
        HRESULT result = S_OK;
        try {
            each.raise();
        } catch (...) {
            // The call must stay inside the handler, since the current exception exists only while
            // it is being handled.
            result = AutomationResultOfCurrentException();
        }
        EXPECT_EQ(result, each.expected);
    }
}

} // namespace
} // namespace Tovalin::Testing
