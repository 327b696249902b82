#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Registry.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;

constexpr const char16_t* personalize = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

std::vector<BYTE> BytesOfUnits(std::u16string_view units)
{
    std::vector<BYTE> bytes(units.size() * 2);
    std::memcpy(bytes.data(), units.data(), bytes.size());
    return bytes;
}

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest()
    {
        Simulated::SetRegistryDword(personalize, u"AppsUseLightTheme", 0);
        Simulated::SetRegistryString(personalize, u"Name", u"dark");
        Simulated::SetRegistryBinary(u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Accent",
            u"AccentPalette", std::vector<BYTE>(32, 0x7F));
        Simulated::SetRegistryBinary(personalize, u"FourBytes", { 1, 2, 3, 4 });
        Simulated::SetRegistryBinary(personalize, u"EightBytes", std::vector<BYTE>(8, 2));
        Simulated::SetRegistryValue(personalize, u"Quad", REG_QWORD, std::vector<BYTE>(8, 1));
        Simulated::SetRegistryValue(personalize, u"List", REG_MULTI_SZ, BytesOfUnits(std::u16string(u"a\0b\0\0", 5)));
    }
    ~RegistryTest() override { Simulated::ResetState(); }
};

TEST_F(RegistryTest, TypeRestrictionsAdmitOnlyTheirTypes)
{
    struct Case {
        const char16_t* value;
        DWORD flags;
        LSTATUS status;
        DWORD type;
    };
    const Case cases[] = {
        { u"AppsUseLightTheme", RRF_RT_REG_DWORD, ERROR_SUCCESS, REG_DWORD },
        { u"AppsUseLightTheme", RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD },
        { u"AppsUseLightTheme", RRF_RT_ANY, ERROR_SUCCESS, REG_DWORD },
        { u"AppsUseLightTheme", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, 0 },
        { u"AppsUseLightTheme", RRF_RT_REG_BINARY, ERROR_UNSUPPORTED_TYPE, 0 },
        { u"Name", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ },
        { u"Name", RRF_RT_REG_DWORD, ERROR_UNSUPPORTED_TYPE, 0 },
        { u"FourBytes", RRF_RT_REG_BINARY, ERROR_SUCCESS, REG_BINARY },
        { u"FourBytes", RRF_RT_DWORD, ERROR_SUCCESS, REG_BINARY },
        { u"FourBytes", RRF_RT_REG_DWORD, ERROR_UNSUPPORTED_TYPE, 0 },
        { u"FourBytes", RRF_RT_QWORD, ERROR_SUCCESS, REG_BINARY },
        { u"Quad", RRF_RT_REG_QWORD, ERROR_SUCCESS, REG_QWORD },
        { u"Quad", RRF_RT_DWORD, ERROR_UNSUPPORTED_TYPE, 0 },
        { u"EightBytes", RRF_RT_DWORD, ERROR_UNSUPPORTED_TYPE, 0 },
        { u"EightBytes", RRF_RT_QWORD, ERROR_SUCCESS, REG_BINARY },
        { u"List", RRF_RT_REG_MULTI_SZ, ERROR_SUCCESS, REG_MULTI_SZ },
        { u"List", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, 0 },
        { u"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0 },
        // Flags that name no type, or unknown bits, are refused outright.
        { u"AppsUseLightTheme", 0, ERROR_INVALID_PARAMETER, 0 },
        { u"AppsUseLightTheme", RRF_NOEXPAND, ERROR_INVALID_PARAMETER, 0 },
        { u"AppsUseLightTheme", RRF_RT_REG_DWORD | 0x00100000, ERROR_INVALID_PARAMETER, 0 },
        { u"AppsUseLightTheme", RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY | RRF_SUBKEY_WOW6432KEY,
            ERROR_INVALID_PARAMETER, 0 },
    };
    for (const Case& c : cases) {
        BYTE buffer[64] = {};
        DWORD size = sizeof buffer;
        DWORD type = 0;
        EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, personalize, c.value, c.flags, &type, buffer, &size), c.status)
            << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)) << " " << c.flags;
        if (c.status == ERROR_SUCCESS) {
            EXPECT_EQ(type, c.type);
        }
    }
}

TEST_F(RegistryTest, SizesFollowTheBufferTheCallerGives)
{
    DWORD value = 7;
    DWORD size = sizeof value;
    DWORD type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, personalize, u"AppsUseLightTheme", RRF_RT_REG_DWORD, &type, &value, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(size, 4u);

    // No buffer: the size alone.
    size = 0;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Accent",
                  u"AccentPalette", RRF_RT_REG_BINARY, nullptr, nullptr, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(size, 32u);

    // Too small: ERROR_MORE_DATA and the size needed; zeroed when asked.
    BYTE small[24];
    std::memset(small, 0xEE, sizeof small);
    size = sizeof small;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Accent",
                  u"AccentPalette", RRF_RT_REG_BINARY | RRF_ZEROONFAILURE, &type, small, &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[23], 0);

    // A buffer without its size is refused.
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, personalize, u"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value,
                  nullptr),
        ERROR_INVALID_PARAMETER);
    // Only the predefined keys are known.
    EXPECT_EQ(RegGetValueW(reinterpret_cast<HKEY>(0x1234), personalize, u"AppsUseLightTheme", RRF_RT_REG_DWORD,
                  nullptr, nullptr, nullptr),
        ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, personalize, u"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, nullptr,
                  nullptr),
        ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, KeyPathsAndValueNamesIgnoreCase)
{
    DWORD value = 7;
    DWORD size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"SOFTWARE\\microsoft\\WINDOWS\\currentversion\\themes\\PERSONALIZE\\",
                  u"appsuselighttheme", RRF_RT_REG_DWORD, nullptr, &value, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);

    Simulated::SetRegistryDword(u"Software\\Ärger", u"Ö", 3);
    size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"software\\ärger", u"ö", RRF_RT_REG_DWORD, nullptr, &value, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);

    Simulated::RemoveRegistryValue(u"software\\ärger", u"ö");
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Ärger", u"Ö", RRF_RT_ANY, nullptr, nullptr, nullptr),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Microsoft", u"AppsUseLightTheme", RRF_RT_ANY, nullptr,
                  nullptr, nullptr),
        ERROR_FILE_NOT_FOUND)
        << "a value belongs to its own key only";
}

TEST_F(RegistryTest, StringsComeBackTerminatedWhateverWasStored)
{
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> stored;
        std::u16string expected;
    };
    const Case cases[] = {
        { "terminated", REG_SZ, BytesOfUnits(std::u16string(u"abc\0", 4)), std::u16string(u"abc\0", 4) },
        { "unterminated", REG_SZ, BytesOfUnits(u"abc"), std::u16string(u"abc\0", 4) },
        { "half a unit at the end", REG_SZ, { 'a', 0, 'b' }, std::u16string(u"a\0", 2) },
        { "empty", REG_SZ, {}, std::u16string(u"\0", 1) },
        { "list without its final terminator", REG_MULTI_SZ, BytesOfUnits(std::u16string(u"a\0b", 3)),
            std::u16string(u"a\0b\0\0", 5) },
    };
    for (const Case& c : cases) {
        Simulated::SetRegistryValue(u"Software\\Hostile", u"Text", c.type, c.stored);
        DWORD size = 0;
        ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Hostile", u"Text", RRF_RT_ANY, nullptr, nullptr, &size),
            ERROR_SUCCESS)
            << c.name;
        EXPECT_EQ(size, c.expected.size() * 2) << c.name;
        std::u16string read(size / 2, u'?');
        ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Hostile", u"Text", RRF_RT_ANY, nullptr, read.data(), &size),
            ERROR_SUCCESS)
            << c.name;
        EXPECT_EQ(read, c.expected) << c.name;
    }
}

TEST_F(RegistryTest, ExpandableStringsAreExpandedUnlessAskedForAsWritten)
{
    ::setenv("TOVALIN_REGISTRY_TEST", "value", 1);
    Simulated::SetRegistryValue(
        u"Software\\Paths", u"Path", REG_EXPAND_SZ, BytesOfUnits(std::u16string(u"%TOVALIN_REGISTRY_TEST%\\x %NOT_SET_ANYWHERE%") + u'\0'));
    WCHAR buffer[64] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Paths", u"Path", RRF_RT_REG_SZ, &type, buffer, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::u16string(buffer), u"value\\x %NOT_SET_ANYWHERE%");

    size = sizeof buffer;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Paths", u"Path", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type,
                  buffer, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(std::u16string(buffer), u"%TOVALIN_REGISTRY_TEST%\\x %NOT_SET_ANYWHERE%");

    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Paths", u"Path", RRF_RT_REG_EXPAND_SZ, &type, buffer, &size),
        ERROR_INVALID_PARAMETER);
    ::unsetenv("TOVALIN_REGISTRY_TEST");
}

} // namespace
