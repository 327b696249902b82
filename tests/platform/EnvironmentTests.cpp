/*
 * Checks how the Windows calls for environment variables, the temporary folder and the program's
 * file name behave on Linux. The variable tests bring the environment into a known state with
 * ScopedEnvironmentVariable, then read it back through ReadVariable or the call itself. A Windows
 * variable that is set is taken as it stands; an unset folder variable is derived from its Linux
 * counterpart, the home folder or a private folder of the user. The environment and the switches
 * in Win32Compat::Testing belong to the whole process, so a test has to undo what it changes.
 */
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/Environment.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/CompatText.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Tovalin::Testing::ScopedEnvironmentVariable;

// Reads in two calls: the first, without a buffer, gives the size with the terminator, the second
// the length without it. For "/data" that is 6, then 5. A size of 0 means the lookup failed and
// becomes "<unset>", while an empty variable has size 1 and comes back as an empty string.
std::u16string ReadVariable(const char16_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return u"<unset>";
    // The filler shows up in a comparison if the call claims a length it did not write.
    std::u16string value(size, u'#');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    EXPECT_EQ(length, size - 1);
    value.resize(length);
    return value;
}

TEST(GetEnvironmentVariableW, FollowsTheBufferSizeConventions)
{
    ScopedEnvironmentVariable variable("TOVALIN_COMPAT_TEST", "value");
    // "value" takes 6 units with its terminator. A buffer of 5 is too small and yields the size
    // needed, 6; a buffer of 6 yields the length copied, 5. A result below the buffer size
    // therefore means success.
    char16_t small[5] {};
    EXPECT_EQ(GetEnvironmentVariableW(u"TOVALIN_COMPAT_TEST", small, 5), 6u);
    char16_t exact[6] {};
    EXPECT_EQ(GetEnvironmentVariableW(u"TOVALIN_COMPAT_TEST", exact, 6), 5u);
    EXPECT_EQ(std::u16string(exact), u"value");
}

TEST(GetEnvironmentVariableW, TellsUnsetFromEmpty)
{
    ScopedEnvironmentVariable unset("TOVALIN_COMPAT_UNSET", std::nullopt);
    // The # in front lets the last check below prove that an empty value still writes its
    // terminator.
    char16_t buffer[4] {u'#'};
    EXPECT_EQ(GetEnvironmentVariableW(u"TOVALIN_COMPAT_UNSET", buffer, 4), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);

    ScopedEnvironmentVariable empty("TOVALIN_COMPAT_EMPTY", "");
    EXPECT_EQ(GetEnvironmentVariableW(u"TOVALIN_COMPAT_EMPTY", nullptr, 0), 1u);
    // A return of 0 is ambiguous here, so the last error has to decide. It still holds
    // ERROR_ENVVAR_NOT_FOUND from the unset variable, which means a successful read must reset it.
    EXPECT_EQ(GetEnvironmentVariableW(u"TOVALIN_COMPAT_EMPTY", buffer, 4), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST(GetEnvironmentVariableW, ConvertsUtf8ValuesToUtf16)
{
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows, and \x9Fe would be one escape. C3 BC becomes U+00FC and C3 9F becomes U+00DF; the
    // byte FF cannot occur in UTF-8 and turns into U+FFFD.
    ScopedEnvironmentVariable variable("TOVALIN_COMPAT_TEST", "Gr\xC3\xBC\xC3\x9F" "e\xFF");
    EXPECT_EQ(ReadVariable(u"TOVALIN_COMPAT_TEST"), u"Gr\u00FC\u00DFe\uFFFD");
}

TEST(GetEnvironmentVariableW, MapsWindowsFoldersToTheirLinuxCounterparts)
{
    ScopedEnvironmentVariable home("HOME", "/home/u");
    // The Windows names must be unset here, as a value of their own would win over the mapping.
    ScopedEnvironmentVariable localAppData("LOCALAPPDATA", std::nullopt);
    ScopedEnvironmentVariable appData("APPDATA", std::nullopt);
    ScopedEnvironmentVariable temp("TEMP", std::nullopt);
    struct Case {
        const char16_t* name;
        const char* linuxVariable;
        const char* linuxValue;
        std::u16string expected;
    };
    // A relative XDG_DATA_HOME counts as unset and falls back to the folder below HOME. The TEMP
    // row has no TMPDIR, so its folder is made below /tmp and carries the effective user id in its
    // name.
    const Case cases[] = {
        {u"LOCALAPPDATA", "XDG_DATA_HOME", "/data", u"/data"},
        {u"LOCALAPPDATA", "XDG_DATA_HOME", nullptr, u"/home/u/.local/share"},
        {u"LOCALAPPDATA", "XDG_DATA_HOME", "relative/is/ignored", u"/home/u/.local/share"},
        {u"APPDATA", "XDG_CONFIG_HOME", "/config", u"/config"},
        {u"APPDATA", "XDG_CONFIG_HOME", nullptr, u"/home/u/.config"},
        {u"TEMP", "TMPDIR", nullptr,
            u"/tmp/tovalin-" + Win32Compat::Detail::Utf8ToUtf16Lossy(std::to_string(::geteuid()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linuxVariable);
        ScopedEnvironmentVariable linuxVariable(c.linuxVariable,
            c.linuxValue == nullptr ? std::nullopt : std::optional<std::string>(c.linuxValue));
        EXPECT_EQ(ReadVariable(c.name), c.expected);
    }
}

// Like Windows, every user has a temporary folder of their own: $TMPDIR when
// nobody else can enter it, else a private folder made inside it. One that
// is there already but not the user's alone is refused, not shared. Every
// program of the user shares it, and one may remove it between its making
// and its check here: it is made again.
TEST(GetEnvironmentVariableW, TempIsAFolderOfTheUsersOwn)
{
    Tovalin::Testing::TemporaryDirectory directory;
    const fs::path shared = directory.Path() / "shared";
    fs::create_directory(shared);
    // Set in a separate step because the umask would otherwise take bits away from the mode. The
    // result is open to everyone with the sticky bit, the usual state of /tmp.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path own = shared / ("tovalin-" + std::to_string(::geteuid()));
    ScopedEnvironmentVariable temp("TEMP", std::nullopt);
    ScopedEnvironmentVariable tmp("TMP", std::nullopt);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool needsRoot;
        std::optional<fs::path> expected;
    };
    // The order matters: the second row needs the folder that the first one made. The rows that
    // expect a refusal put something unsuitable under the same name themselves.
    const Case cases[] = {
        {"made private inside a shared folder", [] {}, false, own},
        {"already there and private", [] {}, false, own},
        {"found missing at its check twice", [&] {
             Win32Compat::Testing::InjectFileError({Win32Compat::FileOperation::Open, ENOENT, own.string(), 2, 0});
         }, false, own},
        {"open to everyone", [&] {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::all);
         }, false, std::nullopt},
        {"a link", [&] { fs::create_directory_symlink(directory.Path(), own); }, false, std::nullopt},
        {"made by someone else", [&] {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::owner_all);
             // Giving a folder away takes root, hence needsRoot. Its mode is already owner_all, so
             // the foreign owner is the one thing left to refuse.
             ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
         }, true, std::nullopt},
    };
    ScopedEnvironmentVariable tmpDir("TMPDIR", shared.string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        // Clears the way just for the rows that create the entry themselves; clearing it for all
        // would turn the second row into a copy of the first. For a link, remove_all deletes the
        // link and leaves the folder it points to.
        if (c.expected == std::nullopt)
            fs::remove_all(own);
        c.prepare();
        const std::u16string expected = c.expected ? Win32Compat::Detail::Utf8ToUtf16Lossy(c.expected->string()) : u"<unset>";
        EXPECT_EQ(ReadVariable(u"TEMP"), expected);
        if (c.expected) {
            // Uses symlink_status so that a link in the folder's place would be judged itself, not
            // by its target.
            EXPECT_EQ(fs::symlink_status(own).permissions(), fs::perms::owner_all);
        }
        // An injected error that was not used up must not reach the next row.
        Win32Compat::Testing::ClearInjectedFileErrors();
    }

    // A private $TMPDIR is the user's temporary folder as it is.
    ScopedEnvironmentVariable privateTmpDir("TMPDIR", directory.Path().string());
    EXPECT_EQ(ReadVariable(u"TEMP"), Win32Compat::Detail::Utf8ToUtf16Lossy(directory.Path().string()));
}

// Without HOME or a user-database entry the data folders still belong to the
// user alone: below the session's private runtime folder, else below the
// user's own temporary folder.
TEST(GetEnvironmentVariableW, DataFoldersOfAUserWithoutAHomeStayPrivate)
{
    Tovalin::Testing::TemporaryDirectory directory;
    const fs::path runtime = directory.Path() / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const fs::path shared = directory.Path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string own = shared.string() + "/tovalin-" + std::to_string(::geteuid());
    ScopedEnvironmentVariable home("HOME", std::nullopt);
    ScopedEnvironmentVariable tmpDir("TMPDIR", shared.string());
    ScopedEnvironmentVariable localAppData("LOCALAPPDATA", std::nullopt);
    ScopedEnvironmentVariable appData("APPDATA", std::nullopt);
    ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", std::nullopt);
    ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", std::nullopt);
    // With HOME unset, the home folder would otherwise come from the database entry of whoever
    // runs the tests.
    Win32Compat::Testing::SetUserDatabaseHidden(true);
    struct Case {
        std::optional<std::string> runtimeDirectory;
        std::string base;
    };
    // The runtime folder is used when its path is absolute and it is private. Unset, relative, or
    // open to everyone like the shared folder, it is passed over for the user's own temporary
    // folder.
    const Case cases[] = {
        {runtime.string(), runtime.string()},
        {std::nullopt, own},
        {"relative/runtime", own},
        {shared.string(), own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtimeDirectory.value_or("no runtime folder"));
        ScopedEnvironmentVariable runtimeDirectory("XDG_RUNTIME_DIR", c.runtimeDirectory);
        EXPECT_EQ(ReadVariable(u"LOCALAPPDATA"), Win32Compat::Detail::Utf8ToUtf16Lossy(c.base + "/.local/share"));
        EXPECT_EQ(ReadVariable(u"APPDATA"), Win32Compat::Detail::Utf8ToUtf16Lossy(c.base + "/.config"));
    }
    // Brings the user database back for later tests. The checks above are all EXPECT; an ASSERT
    // among them could return before this line.
    Win32Compat::Testing::ResetState();
}

TEST(GetEnvironmentVariableW, ExplicitWindowsFolderVariablesWin)
{
    ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", "/data");
    ScopedEnvironmentVariable localAppData("LOCALAPPDATA", "/explicit");
    EXPECT_EQ(ReadVariable(u"LOCALAPPDATA"), u"/explicit");
    // Set but empty still counts as set: the result is an empty string, neither "<unset>" nor a
    // derived folder.
    ScopedEnvironmentVariable emptyTemp("TEMP", "");
    EXPECT_EQ(ReadVariable(u"TEMP"), u"");
}

TEST(GetTempPath2W, UsesTmpThenTempAndEndsWithASeparator)
{
    ScopedEnvironmentVariable tmp("TMP", std::nullopt);
    ScopedEnvironmentVariable temp("TEMP", "/scratch");
    char16_t buffer[64] {};
    // "/scratch" has 8 characters and gains a separator, which makes 9; the terminator is not
    // counted on success.
    EXPECT_EQ(GetTempPath2W(64, buffer), 9u);
    EXPECT_EQ(std::u16string(buffer), u"/scratch/");

    ScopedEnvironmentVariable explicitTmp("TMP", "/first/");
    // Without a buffer the result is the size needed, 7 characters and the terminator. "/first/"
    // already ends in a separator and gets no second one.
    EXPECT_EQ(GetTempPath2W(0, nullptr), 8u);
    EXPECT_EQ(GetTempPath2W(64, buffer), 7u);
    EXPECT_EQ(std::u16string(buffer), u"/first/");
}

class GetModuleFileNameWTest : public testing::Test {
protected:
    // Done in the destructor so that a replaced module name is also dropped when an ASSERT ends a
    // test early.
    ~GetModuleFileNameWTest() override { Win32Compat::Testing::ResetState(); }
};

TEST_F(GetModuleFileNameWTest, ReportsTheRunningExecutable)
{
    char16_t buffer[MAX_PATH] {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::u16string path(buffer, length);
    EXPECT_EQ(path.front(), u'/');
    // Ties the test to the name of the test program: renaming the executable means changing this
    // text too.
    EXPECT_NE(path.find(u"platform_tests"), std::u16string::npos);
}

TEST_F(GetModuleFileNameWTest, TruncatesAndTerminatesALongName)
{
    Win32Compat::Testing::SetModuleFileName(u"/opt/app/program");
    char16_t buffer[8] {};
    SetLastError(ERROR_SUCCESS);
    // Seven characters and the terminator fill the buffer. The return value is then the buffer
    // size, 8, and not the 7 characters copied, which is how a caller notices the cut.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 8), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer), u"/opt/ap");
}

TEST_F(GetModuleFileNameWTest, RefusesOtherModules)
{
    char16_t buffer[8] {};
    int someModule = 0;
    // The address of a local variable serves as a handle that is not null and belongs to no
    // module.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&someModule), buffer, 8), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

} // namespace
