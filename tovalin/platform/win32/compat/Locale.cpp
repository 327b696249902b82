#include "tovalin/platform/win32/compat/Locale.h"

#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

constexpr std::u16string_view fallbackLocaleName = u"en-US";

struct SimulatedLocale {
    std::mutex mutex;
    std::optional<std::u16string> name;
};

SimulatedLocale& LocaleOverride()
{
    static SimulatedLocale locale;
    return locale;
}

bool AllLocaleChars(std::string_view text, bool (*predicate)(char))
{
    for (char c : text) {
        if (!predicate(c))
            return false;
    }
    return true;
}

bool IsLocaleLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsLocaleDigit(char c)
{
    return c >= '0' && c <= '9';
}

char LowerLocaleChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperLocaleChar(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The POSIX locale of the messages category, as setlocale would pick it.
std::string_view PosixMessagesLocale()
{
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

// language[_territory][.codeset][@modifier] as "language-Script-TERRITORY";
// none for "C", "POSIX" and anything that is not of that form.
std::optional<std::u16string> LocaleNameOfPosix(std::string_view posix)
{
    std::string_view modifier;
    if (const std::size_t at = posix.find('@'); at != std::string_view::npos) {
        modifier = posix.substr(at + 1);
        posix = posix.substr(0, at);
    }
    if (const std::size_t dot = posix.find('.'); dot != std::string_view::npos)
        posix = posix.substr(0, dot);
    std::string_view language = posix;
    std::string_view territory;
    if (const std::size_t underscore = posix.find('_'); underscore != std::string_view::npos) {
        language = posix.substr(0, underscore);
        territory = posix.substr(underscore + 1);
    }
    if (language.size() < 2 || language.size() > 3 || !AllLocaleChars(language, IsLocaleLetter))
        return std::nullopt;
    const bool territoryValid = territory.empty() || (territory.size() == 2 && AllLocaleChars(territory, IsLocaleLetter))
        || (territory.size() == 3 && AllLocaleChars(territory, IsLocaleDigit));
    if (!territoryValid)
        return std::nullopt;

    std::u16string name;
    for (char c : language)
        name.push_back(static_cast<char16_t>(LowerLocaleChar(c)));
    if (modifier == "latin")
        name += u"-Latn";
    else if (modifier == "cyrillic")
        name += u"-Cyrl";
    if (!territory.empty()) {
        name.push_back(u'-');
        for (char c : territory)
            name.push_back(static_cast<char16_t>(UpperLocaleChar(c)));
    }
    return name;
}

std::u16string UserDefaultLocaleName()
{
    {
        SimulatedLocale& locale = LocaleOverride();
        std::lock_guard lock(locale.mutex);
        if (locale.name)
            return *locale.name;
    }
    return LocaleNameOfPosix(PosixMessagesLocale()).value_or(std::u16string(fallbackLocaleName));
}

} // namespace

int GetUserDefaultLocaleName(LPWSTR localeName, int size)
{
    if (localeName == nullptr || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string name = UserDefaultLocaleName();
    const auto needed = static_cast<int>(name.size() + 1);
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(localeName, name.c_str(), needed * sizeof(WCHAR));
    return needed;
}

LCID GetThreadLocale()
{
    static constexpr struct {
        const char16_t* name;
        LCID id;
    } Known[] = {
        {u"en-US", 0x0409}, {u"en-GB", 0x0809}, {u"zh-CN", 0x0804}, {u"zh-TW", 0x0404},
        {u"de-DE", 0x0407}, {u"fr-FR", 0x040C}, {u"ja-JP", 0x0411},
    };
    const std::u16string name = UserDefaultLocaleName();
    for (const auto& known : Known) {
        if (name == known.name)
            return known.id;
    }
    return LOCALE_CUSTOM_DEFAULT;
}

namespace Win32Compat::Internal {

void ResetLocale()
{
    std::lock_guard lock(LocaleOverride().mutex);
    LocaleOverride().name.reset();
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

void SetUserDefaultLocaleName(std::optional<std::u16string> name)
{
    {
        std::lock_guard lock(LocaleOverride().mutex);
        LocaleOverride().name = std::move(name);
    }
    static const WCHAR internationalArea[] = u"intl";
    Internal::BroadcastToTopLevelWindows(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(internationalArea));
}

} // namespace Win32Compat::Testing
