/*
 * Checks the locale name and identifier reported for the user, taken from the POSIX environment or
 * from a simulated override. The fixture saves three environment variables, lets a test set or
 * unset them, and restores them afterwards along with the simulated state. UserLocale wraps the
 * name query and checks its returned length on the way. Environment variables belong to the whole
 * process, so these tests must not run beside other threads that read or change them.
 */
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Locale.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;

// Sets the locale variables for one test and puts them back after it.
class LocaleEnvironmentTest : public ::testing::Test {
protected:
    LocaleEnvironmentTest()
    {
        for (const char* name : variables) {
            const char* value = std::getenv(name);
            // Copied into a string because a later setenv may invalidate the pointer from getenv.
            // An unset variable is kept as nullopt, distinct from one set to an empty text.
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~LocaleEnvironmentTest() override
    {
        for (std::size_t i = 0; i < std::size(variables); ++i) {
            if (saved[i])
                ::setenv(variables[i], saved[i]->c_str(), 1);
            else
                ::unsetenv(variables[i]);
        }
        Simulated::ResetState();
    }
    // A null argument unsets the variable, while "" sets it to an empty value; the table needs
    // both.
    static void SetLocaleVariables(const char* all, const char* messages, const char* lang)
    {
        const char* values[] = { all, messages, lang };
        for (std::size_t i = 0; i < std::size(variables); ++i) {
            if (values[i] != nullptr)
                ::setenv(variables[i], values[i], 1);
            else
                ::unsetenv(variables[i]);
        }
    }
    static std::u16string UserLocale()
    {
        WCHAR name[LOCALE_NAME_MAX_LENGTH] = {};
        const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
        // The returned length includes the terminating null, so "en-US" gives 6.
        EXPECT_EQ(length, static_cast<int>(std::u16string(name).size() + 1));
        return name;
    }

    // The order is shared by saved, by the values in SetLocaleVariables and by the columns of the
    // table, so changing it here means changing those too.
    static constexpr const char* variables[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    std::vector<std::optional<std::string>> saved;
};

TEST_F(LocaleEnvironmentTest, TheUserLocaleIsThePosixMessagesLocaleNamedAsWindowsNamesIt)
{
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char16_t* expected;
    };
    // The first non-empty variable wins, in the order LC_ALL, LC_MESSAGES, LANG. The codeset after
    // the dot is dropped and the underscore becomes a hyphen, so de_CH.UTF-8 gives de-CH; the
    // @latin modifier becomes a script between language and region.
    const Case cases[] = {
        { nullptr, nullptr, nullptr, u"en-US" },
        { nullptr, nullptr, "C", u"en-US" },
        { nullptr, nullptr, "POSIX", u"en-US" },
        { nullptr, nullptr, "C.UTF-8", u"en-US" },
        { nullptr, nullptr, "de_CH.UTF-8", u"de-CH" },
        { nullptr, "fr_FR", "de_CH.UTF-8", u"fr-FR" },
        { "ja_JP.eucJP", "fr_FR", "de_CH.UTF-8", u"ja-JP" },
        { "", "", "pt_BR", u"pt-BR" },
        { nullptr, nullptr, "sr_RS@latin", u"sr-Latn-RS" },
        { nullptr, nullptr, "es_419.UTF-8", u"es-419" },
        { nullptr, nullptr, "FI", u"fi" },
        { nullptr, nullptr, "ast_ES", u"ast-ES" },
        // Unreadable names fall back rather than leak into a locale name.
        { nullptr, nullptr, "x", u"en-US" },
        { nullptr, nullptr, "en_US-evil", u"en-US" },
        { nullptr, nullptr, "../../etc", u"en-US" },
        { nullptr, nullptr, "e\xC3\xA9_US", u"en-US" },
    };
    for (const Case& c : cases) {
        SetLocaleVariables(c.all, c.messages, c.lang);
        EXPECT_EQ(UserLocale(), c.expected) << (c.lang ? c.lang : "(unset)");
    }

    // LANG still holds the last row's value, which gives en-US, so nb-NO shows that the override
    // outranks the environment.
    Simulated::SetUserDefaultLocaleName(u"nb-NO");
    EXPECT_EQ(UserLocale(), u"nb-NO");
}

TEST_F(LocaleEnvironmentTest, ATooSmallBufferGetsNothing)
{
    Simulated::SetUserDefaultLocaleName(u"en-GB");
    // Six units are exactly enough for en-GB: five letters and the null. A size of 5 therefore
    // fails, while 6 succeeds and returns 6.
    WCHAR name[6] = { u'?', u'?', u'?', u'?', u'?', u'?' };
    SetLastError(0);
    EXPECT_EQ(GetUserDefaultLocaleName(name, 5), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetUserDefaultLocaleName(name, 6), 6);
    EXPECT_EQ(std::u16string(name), u"en-GB");
    EXPECT_EQ(GetUserDefaultLocaleName(nullptr, 6), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A size of zero is an invalid parameter here, not a request for the needed length.
    EXPECT_EQ(GetUserDefaultLocaleName(name, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(LocaleEnvironmentTest, TheThreadLocaleIsTheUserLocalesIdentifier)
{
    const struct {
        const char16_t* name;
        LCID id;
    } cases[] = { { u"en-US", 0x0409 }, { u"zh-CN", 0x0804 }, { u"de-CH", LOCALE_CUSTOM_DEFAULT } };
    for (const auto& each : cases) {
        Simulated::SetUserDefaultLocaleName(each.name);
        // The label copies exactly five units, so a name added to the table must have at least
        // that many.
        EXPECT_EQ(GetThreadLocale(), each.id) << std::string(each.name, each.name + 5);
    }
}

} // namespace
