#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/Registry.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* scratchKey = u"Software\\Tovalin\\KeysTest";

class RegistryKeysTest : public ::testing::Test {
protected:
    RegistryKeysTest() { Win32Compat::Testing::ResetState(); }
    ~RegistryKeysTest() override
    {
        for (HKEY key : m_open)
            RegCloseKey(key);
        Win32Compat::Testing::ResetState();
    }

    HKEY Create(const char16_t* path, REGSAM access = KEY_ALL_ACCESS, DWORD options = REG_OPTION_NON_VOLATILE)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, options, access, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        m_open.push_back(key);
        return key;
    }

    HKEY Open(const char16_t* path, REGSAM access)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key), ERROR_SUCCESS);
        m_open.push_back(key);
        return key;
    }

private:
    std::vector<HKEY> m_open;
};

LSTATUS SetKeysTestString(HKEY key, const char16_t* name, std::u16string_view text)
{
    std::u16string terminated(text);
    terminated.push_back(u'\0');
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(terminated.data()),
        static_cast<DWORD>(terminated.size() * sizeof(char16_t)));
}

TEST_F(RegistryKeysTest, CreatingReportsWhetherTheKeyIsNewAndMakesEveryKeyAboveIt)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\A\\B", 0, nullptr, REG_OPTION_NON_VOLATILE,
                  KEY_READ, nullptr, &key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"software\\TOVALIN\\a\\b", 0, nullptr, REG_OPTION_NON_VOLATILE,
                  KEY_READ, nullptr, &key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY) << "key names ignore case";
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY parent = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\A", 0, KEY_READ, &parent), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(parent), ERROR_INVALID_HANDLE) << "a handle closes once";
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Missing", 0, KEY_READ, &parent),
        ERROR_FILE_NOT_FOUND);

    HKEY same = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &same), ERROR_SUCCESS);
    EXPECT_EQ(same, HKEY_CURRENT_USER) << "an empty sub-key on a predefined key gives it back";
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryKeysTest, ValuesComeBackAsStoredWithTheSizeTheCallerNeeds)
{
    HKEY key = Create(scratchKey);
    const std::vector<BYTE> binary {0, 1, 0, 2, 0};
    ASSERT_EQ(RegSetValueExW(key, u"Bytes", 0, REG_BINARY, binary.data(), static_cast<DWORD>(binary.size())),
        ERROR_SUCCESS);
    // Stored without a terminator: the bytes come back exactly so.
    const char16_t unterminated[] = {u'a', u'b'};
    ASSERT_EQ(RegSetValueExW(key, u"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), 4), ERROR_SUCCESS);
    ASSERT_EQ(SetKeysTestString(key, nullptr, u"default"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);

    struct Case {
        const char16_t* name;
        DWORD bufferSize;
        bool withBuffer;
        LSTATUS status;
        DWORD type;
        DWORD reportedSize;
    };
    const Case cases[] = {
        {u"Bytes", 0, false, ERROR_SUCCESS, REG_BINARY, 5},
        {u"Bytes", 4, true, ERROR_MORE_DATA, REG_BINARY, 5},
        {u"Bytes", 5, true, ERROR_SUCCESS, REG_BINARY, 5},
        {u"bytes", 64, true, ERROR_SUCCESS, REG_BINARY, 5},
        {u"Bare", 64, true, ERROR_SUCCESS, REG_SZ, 4},
        {nullptr, 64, true, ERROR_SUCCESS, REG_SZ, 16},
        {u"", 2, true, ERROR_MORE_DATA, REG_SZ, 16},
        {u"Empty", 0, true, ERROR_SUCCESS, REG_NONE, 0},
        {u"Missing", 64, true, ERROR_FILE_NOT_FOUND, 0xFFFF, 64},
    };
    for (const Case& c : cases) {
        BYTE buffer[64] = {};
        DWORD size = c.bufferSize;
        DWORD type = 0xFFFF;
        EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, c.withBuffer ? buffer : nullptr, &size), c.status)
            << (c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) : "(default)");
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.reportedSize);
    }

    BYTE buffer[8] = {};
    DWORD size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExW(key, u"Bytes", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + size), binary);
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Bytes", &reserved, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key, u"Bytes", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);

    EXPECT_EQ(RegDeleteValueW(key, u"BYTES"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"Bytes"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key, u"Bytes", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeysTest, EachCallNeedsTheRightItsHandleWasOpenedWith)
{
    HKEY writable = Create(scratchKey);
    ASSERT_EQ(SetKeysTestString(writable, u"Seed", u"x"), ERROR_SUCCESS);

    struct Case {
        REGSAM access;
        bool mayQuery;
        bool maySet;
    };
    const Case cases[] = {
        {KEY_READ, true, false},
        {KEY_QUERY_VALUE, true, false},
        {KEY_WRITE, false, true},
        {KEY_SET_VALUE, false, true},
        {KEY_ENUMERATE_SUB_KEYS, false, false},
        {KEY_READ | KEY_WRITE, true, true},
        {KEY_ALL_ACCESS, true, true},
        {GENERIC_READ, true, false},
        {GENERIC_WRITE, false, true},
        {KEY_READ | KEY_WOW64_64KEY, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "access 0x" << std::hex << c.access);
        HKEY key = Open(scratchKey, c.access);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(key, u"Seed", nullptr, nullptr, nullptr, &size),
            c.mayQuery ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegGetValueW(key, nullptr, u"Seed", RRF_RT_REG_SZ, nullptr, nullptr, &size),
            c.mayQuery ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        EXPECT_EQ(SetKeysTestString(key, u"Written", u"y"), c.maySet ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        EXPECT_EQ(RegDeleteValueW(key, u"Written"), c.maySet ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
    }

    // Creating below a key needs the right to; opening an existing one does not.
    HKEY readOnly = Open(scratchKey, KEY_READ);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExW(readOnly, u"Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
        ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(writable, u"Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
    EXPECT_EQ(RegCreateKeyExW(readOnly, u"child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
}

TEST_F(RegistryKeysTest, DeletedKeysLeaveTheirHandlesDeadAndKeysWithChildrenNeedTheTree)
{
    HKEY parent = Create(u"Software\\Tovalin\\Tree");
    HKEY child = Create(u"Software\\Tovalin\\Tree\\Child");
    ASSERT_EQ(SetKeysTestString(child, u"Value", u"v"), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Tree"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(parent, u"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(parent, u"child"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(child, u"Value", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(SetKeysTestString(child, u"Value", u"v"), ERROR_KEY_DELETED);

    // A key made again under the same name is a new key: the old handle stays dead.
    HKEY again = Create(u"Software\\Tovalin\\Tree\\Child");
    EXPECT_EQ(SetKeysTestString(child, u"Value", u"v"), ERROR_KEY_DELETED);
    EXPECT_EQ(SetKeysTestString(again, u"Value", u"v"), ERROR_SUCCESS);

    Create(u"Software\\Tovalin\\Tree\\Child\\Grandchild");
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Tree"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Tree\\Child\\Grandchild", 0, KEY_READ, &gone),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin", 0, KEY_READ, &gone), ERROR_SUCCESS);
    RegCloseKey(gone);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Tree"), ERROR_FILE_NOT_FOUND);

    // Without a sub-key the key itself stays and only what it holds goes,
    // for the root as for any other key.
    HKEY tovalin = Create(u"Software\\Tovalin");
    Create(u"Software\\Tovalin\\Inner");
    ASSERT_EQ(SetKeysTestString(tovalin, u"Value", u"v"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(tovalin, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(tovalin, u"Value", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Inner", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    Create(u"Software\\Tovalin\\Inner");
    ASSERT_EQ(SetKeysTestString(HKEY_CURRENT_USER, u"RootValue", u"v"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"RootValue", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeysTest, OnlyTheCurrentUserHiveTakesWritesAndBadHandlesAreRefused)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tovalin", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                  nullptr),
        ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"V", 0, REG_NONE, nullptr, 0), ERROR_ACCESS_DENIED);

    const HKEY bogus = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x4242));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(bogus, u"V", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExW(nullptr, u"V", 0, REG_NONE, nullptr, 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(bogus, u"Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegGetValueW(bogus, nullptr, u"V", RRF_RT_ANY, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);

    // A handle from before a reset of the simulated system is no longer valid.
    HKEY stale = Create(scratchKey);
    Win32Compat::Testing::ResetState();
    EXPECT_EQ(SetKeysTestString(stale, u"V", u"v"), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryKeysTest, KeysBelowAVolatileKeyMustBeVolatileToo)
{
    Create(u"Software\\Tovalin\\Session", KEY_ALL_ACCESS, REG_OPTION_VOLATILE);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Session\\Kept", 0, nullptr,
                  REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key, nullptr),
        ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tovalin\\Session\\Gone", 0, nullptr, REG_OPTION_VOLATILE,
                  KEY_READ, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace
