#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Registry.h"
#include "tovalin/platform/win32/compat/RegistryHive.h"
#include "tovalin/platform/win32/compat/RegistryTesting.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;

std::vector<std::uint8_t> ReadHiveBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteHiveBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian pieces of a hand-made hive file.
void PutHiveWord(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutHiveText(std::vector<std::uint8_t>& bytes, std::u16string_view text)
{
    PutHiveWord(bytes, static_cast<std::uint32_t>(text.size()));
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

std::vector<std::uint8_t> HiveHeader(std::uint32_t keys)
{
    std::vector<std::uint8_t> bytes {'T', 'V', 'L', 'R', 'E', 'G', '0', '1'};
    PutHiveWord(bytes, keys);
    return bytes;
}

LSTATUS SetHiveTestDword(const char16_t* path, const char16_t* name, DWORD value)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return status;
}

std::optional<DWORD> ReadHiveTestDword(const char16_t* path, const char16_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

class RegistryHiveFileTest : public ::testing::Test {
protected:
    RegistryHiveFileTest()
    {
        Simulated::ResetState();
        Simulated::SetRegistryHiveFolder(m_folder.Path().string());
    }
    ~RegistryHiveFileTest() override { Simulated::ResetState(); }

    std::filesystem::path HiveFile() const { return m_folder.Path() / Simulated::RegistryHiveFileName(); }
    void Reload() { Simulated::SetRegistryHiveFolder(m_folder.Path().string()); }

    Tovalin::Testing::TemporaryDirectory m_folder;
};

TEST_F(RegistryHiveFileTest, WhatTheProgramWritesIsThereAfterAReload)
{
    ASSERT_EQ(SetHiveTestDword(u"Software\\Tovalin\\Kept", u"Count", 7), ERROR_SUCCESS);
    ASSERT_EQ(SetHiveTestDword(u"Software\\Tovalin\\Kept", u"Gone", 1), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Kept", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    const BYTE binary[] = {0, 0xFF, 0};
    ASSERT_EQ(RegSetValueExW(key, u"Mixed Case", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, u"Gone"), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Volatile", 0, nullptr, REG_OPTION_VOLATILE,
                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Empty", 0, nullptr, 0, KEY_READ, nullptr, &key,
                  nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);

    Simulated::ClearRegistry();
    EXPECT_FALSE(ReadHiveTestDword(u"Software\\Tovalin\\Kept", u"Count")) << "the memory really was emptied";
    Reload();

    EXPECT_FALSE(Simulated::RegistryHiveWasDamaged());
    EXPECT_EQ(ReadHiveTestDword(u"software\\tovalin\\kept", u"COUNT"), 7u);
    EXPECT_FALSE(ReadHiveTestDword(u"Software\\Tovalin\\Kept", u"Gone"));
    BYTE read[8] = {};
    DWORD size = sizeof read;
    DWORD type = 0;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Kept", u"mixed case", RRF_RT_ANY, &type, read,
                  &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::vector<BYTE>(read, read + size), std::vector<BYTE>(binary, binary + sizeof binary));
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Empty", 0, KEY_READ, &key), ERROR_SUCCESS)
        << "an empty key is kept";
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Volatile", 0, KEY_READ, &key),
        ERROR_FILE_NOT_FOUND)
        << "volatile keys end with the process";

    // The file holds exactly what was written, so writing it again changes nothing.
    const std::vector<std::uint8_t> bytes = ReadHiveBytes(HiveFile());
    const std::optional<Win32Compat::Internal::RegistryHive> parsed = Win32Compat::Internal::ParseRegistryHive(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(Win32Compat::Internal::SerializeRegistryHive(*parsed), bytes);
    EXPECT_FALSE(std::filesystem::exists(HiveFile().string() + ".damaged"));
}

TEST_F(RegistryHiveFileTest, ADamagedHiveIsKeptAsideAndTheRegistryStartsEmpty)
{
    ASSERT_EQ(SetHiveTestDword(u"Software\\Tovalin", u"Value", 5), ERROR_SUCCESS);
    const std::vector<std::uint8_t> valid = ReadHiveBytes(HiveFile());

    std::vector<std::uint8_t> trailing = valid;
    trailing.push_back(0);
    std::vector<std::uint8_t> wrongMagic = valid;
    wrongMagic[7] = '2';
    std::vector<std::uint8_t> hugeCount = HiveHeader(0xFFFFFFFFu);
    PutHiveText(hugeCount, u"");
    PutHiveWord(hugeCount, 0);
    std::vector<std::uint8_t> childWithoutParent = HiveHeader(2);
    PutHiveText(childWithoutParent, u"");
    PutHiveWord(childWithoutParent, 0);
    PutHiveText(childWithoutParent, u"A\\B");
    PutHiveWord(childWithoutParent, 0);
    std::vector<std::uint8_t> duplicateKey = HiveHeader(3);
    PutHiveText(duplicateKey, u"");
    PutHiveWord(duplicateKey, 0);
    PutHiveText(duplicateKey, u"A");
    PutHiveWord(duplicateKey, 0);
    PutHiveText(duplicateKey, u"a");
    PutHiveWord(duplicateKey, 0);
    std::vector<std::uint8_t> emptyComponent = HiveHeader(2);
    PutHiveText(emptyComponent, u"");
    PutHiveWord(emptyComponent, 0);
    PutHiveText(emptyComponent, u"A\\");
    PutHiveWord(emptyComponent, 0);
    std::vector<std::uint8_t> dataPastTheEnd = HiveHeader(1);
    PutHiveText(dataPastTheEnd, u"");
    PutHiveWord(dataPastTheEnd, 1);
    PutHiveText(dataPastTheEnd, u"V");
    PutHiveWord(dataPastTheEnd, REG_BINARY);
    PutHiveWord(dataPastTheEnd, 0x7FFFFFFF);
    std::vector<std::uint8_t> noRoot = HiveHeader(1);
    PutHiveText(noRoot, u"A");
    PutHiveWord(noRoot, 0);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"cut short", std::vector<std::uint8_t>(valid.begin(), valid.end() - 1)},
        {"a byte after the end", trailing},
        {"wrong magic", wrongMagic},
        {"more keys than bytes", hugeCount},
        {"a key before its parent", childWithoutParent},
        {"the same key twice", duplicateKey},
        {"an empty name in a path", emptyComponent},
        {"data longer than the file", dataPastTheEnd},
        {"no root key", noRoot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(HiveFile().string() + ".damaged");
        WriteHiveBytes(HiveFile(), c.bytes);
        Reload();
        EXPECT_TRUE(Simulated::RegistryHiveWasDamaged());
        EXPECT_FALSE(ReadHiveTestDword(u"Software\\Tovalin", u"Value"));
        EXPECT_EQ(ReadHiveBytes(HiveFile().string() + ".damaged"), c.bytes) << "the damaged file is kept as it was";

        // The next write starts a sound hive rather than adding to the damaged one.
        ASSERT_EQ(SetHiveTestDword(u"Software\\Tovalin", u"Other", 1), ERROR_SUCCESS);
        EXPECT_TRUE(Win32Compat::Internal::ParseRegistryHive(ReadHiveBytes(HiveFile())));
    }
}

TEST_F(RegistryHiveFileTest, AWriteThatCannotBeSavedIsUndoneAndReported)
{
    ASSERT_EQ(SetHiveTestDword(u"Software\\Tovalin", u"Before", 1), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The hive's folder is replaced by a plain file: no save can succeed now.
    std::filesystem::remove_all(m_folder.Path());
    WriteHiveBytes(m_folder.Path(), {1});

    const DWORD value = 2;
    EXPECT_NE(RegSetValueExW(key, u"After", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
        ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"After", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
        << "nothing the next process would not see";
    EXPECT_NE(RegDeleteValueW(key, u"Before"), ERROR_SUCCESS);
    EXPECT_EQ(ReadHiveTestDword(u"Software\\Tovalin", u"Before"), 1u);
    HKEY child = nullptr;
    EXPECT_NE(RegCreateKeyExW(key, u"New", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(key, u"New", 0, KEY_READ, &child), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    std::filesystem::remove(m_folder.Path());
    std::filesystem::create_directory(m_folder.Path());
}

TEST_F(RegistryHiveFileTest, WhatAnotherProcessSavesIsSeenAndKeptByTheNextWrite)
{
    ASSERT_EQ(SetHiveTestDword(u"Software\\Tovalin", u"Mine", 1), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);

    // Another process adds a value and saves as the registry does: a new
    // file renamed over the old one.
    std::optional<Win32Compat::Internal::RegistryHive> other
        = Win32Compat::Internal::ParseRegistryHive(ReadHiveBytes(HiveFile()));
    ASSERT_TRUE(other);
    other->at(u"software\\tovalin").values[u"theirs"] = {u"Theirs", REG_DWORD, {2, 0, 0, 0}};
    const std::filesystem::path replacement = m_folder.Path() / "replacement";
    WriteHiveBytes(replacement, Win32Compat::Internal::SerializeRegistryHive(*other));
    std::filesystem::rename(replacement, HiveFile());

    EXPECT_EQ(ReadHiveTestDword(u"Software\\Tovalin", u"Theirs"), 2u);
    const DWORD mine = 3;
    EXPECT_EQ(RegSetValueExW(key, u"Mine", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mine), sizeof mine),
        ERROR_SUCCESS)
        << "a handle open across the re-read stays valid";
    RegCloseKey(key);

    Simulated::ClearRegistry();
    Reload();
    EXPECT_EQ(ReadHiveTestDword(u"Software\\Tovalin", u"Theirs"), 2u) << "the save kept what the other process saved";
    EXPECT_EQ(ReadHiveTestDword(u"Software\\Tovalin", u"Mine"), 3u);
}

TEST_F(RegistryHiveFileTest, AProcessKeepsItsHiveInItsConfigurationFolder)
{
    Tovalin::Testing::TemporaryDirectory configuration;
    Tovalin::Testing::ScopedEnvironmentVariable appData("APPDATA", std::nullopt);
    Tovalin::Testing::ScopedEnvironmentVariable xdg("XDG_CONFIG_HOME", configuration.Path().string());
    Simulated::UseDefaultRegistryHiveFolder();

    ASSERT_EQ(SetHiveTestDword(u"Software\\Tovalin", u"Value", 9), ERROR_SUCCESS);
    const std::filesystem::path file = configuration.Path() / "tovalin-registry" / Simulated::RegistryHiveFileName();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all)
        << "only the user may read the hive";

    // Seeding from a test never writes that file.
    Simulated::UseDefaultRegistryHiveFolder();
    Simulated::SetRegistryDword(u"Software\\Tovalin", u"Seeded", 1);
    const std::vector<std::uint8_t> before = ReadHiveBytes(file);
    EXPECT_EQ(SetHiveTestDword(u"Software\\Tovalin", u"Later", 1), ERROR_SUCCESS);
    EXPECT_EQ(ReadHiveBytes(file), before);
}

} // namespace
