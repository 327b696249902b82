/*
 * Exercises the rules that pick an application's data, roaming, cache and temporary folders, and
 * the step that creates the data folder on disk. The fixture points the environment variables into
 * a temporary directory. A test overrides some of them, calls ApplicationPaths::Create and
 * compares the resulting paths, so overrides must come before Create. Tests of
 * EnsureApplicationDataFolder hand it those paths and then inspect the file system for modes,
 * links and refusals. Some checks need another owner for a folder and run only as root.
 */
#include "tovalin/runtime/ApplicationPaths.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Tovalin::ApplicationPaths;
using Tovalin::Testing::ScopedEnvironmentVariable;

// Every variable the folder rules read, pointed into a temporary directory
// so that no test can reach the real home.
class ApplicationPathsTest : public testing::Test {
protected:
    // Sets a baseline in which LOCALAPPDATA, APPDATA and TEMP each answer directly. The variables
    // given nullopt are later links in the fallback chains, removed so that the machine's own
    // values can't leak into an expected path. A test reaches such a link by setting the earlier
    // ones to nullopt or to an empty string.
    ApplicationPathsTest()
    {
        Set("LOCALAPPDATA", Root("local"));
        Set("APPDATA", Root("roaming"));
        Set("TEMP", Root("temp"));
        Set("TMP", std::nullopt);
        Set("TMPDIR", Root("system-temp"));
        Set("USERPROFILE", std::nullopt);
        Set("HOMEDRIVE", std::nullopt);
        Set("HOMEPATH", std::nullopt);
        Set("HOME", Root("home"));
        Set("XDG_DATA_HOME", std::nullopt);
        Set("XDG_CONFIG_HOME", std::nullopt);
        // Private like a per-user temporary folder, so that it serves as one as it is.
        fs::create_directory(Root("system-temp"));
        fs::permissions(Root("system-temp"), fs::perms::owner_all);
    }

    // This body runs before the members are destroyed, so the environment is restored while the
    // temporary directory still exists. The module file name and the hidden user database are set
    // through free functions and outlive the fixture, hence the explicit reset.
    ~ApplicationPathsTest() override
    {
        // Newest first, so a variable set twice gets its original value back.
        while (!m_variables.empty())
            m_variables.pop_back();
        Win32Compat::Testing::ResetState();
    }

    // Only builds the name and creates nothing. It returns a string so that tests can append a
    // literal such as "/Co/App".
    std::string Root(const std::string& name) const { return (m_directory.Path() / name).string(); }

    // Each call stacks a new override on the earlier ones instead of replacing them. Passing
    // nullopt removes the variable, while "" leaves it present but empty, and the folder rules
    // tell the two apart.
    void Set(const std::string& name, std::optional<std::string> value)
    {
        m_variables.push_back(std::make_unique<ScopedEnvironmentVariable>(name, std::move(value)));
    }

    // A user with no home folder at all, whose only temporary folder is one
    // that every user shares.
    void RemoveHome()
    {
        // USERPROFILE, HOMEDRIVE, HOMEPATH, TMP and the two XDG home variables are already removed
        // by the constructor, so these five complete the list.
        for (const char* name : {"LOCALAPPDATA", "APPDATA", "TEMP", "HOME", "XDG_RUNTIME_DIR"})
            Set(name, std::nullopt);
        // With HOME gone the user database could still name a home folder, so it is hidden too.
        Win32Compat::Testing::SetUserDatabaseHidden(true);
        fs::create_directory(Root("shared"));
        // Mode 1777, as /tmp usually has. It is set separately because the mode create_directory
        // gives is cut down by the umask.
        fs::permissions(Root("shared"), fs::perms::all | fs::perms::sticky_bit);
        Set("TMPDIR", Root("shared"));
    }

    // For effective user id 1000 this is shared/tovalin-1000. The id keeps users apart inside the
    // one folder they share.
    std::string UsersOwnFolder() const { return Root("shared") + "/tovalin-" + std::to_string(::geteuid()); }

    static Tovalin::ApplicationIdentity Identity(std::string company, std::string product)
    {
        return {"com.example.app", std::move(company), std::move(product), "Display Name"};
    }

    // Declared before m_variables, so it is destroyed after it.
    Tovalin::Testing::TemporaryDirectory m_directory;
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> m_variables;
};

TEST(SanitizeFolderName, KeepsOnlyFolderSafeBytes)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    // The expected values show three treatments. Spaces, slashes and backslashes turn into
    // hyphens, one for one, so " / " gives "---". Colons, control bytes, non-ASCII bytes and
    // characters such as < and * are dropped. Dots and hyphens at either end are trimmed, but
    // underscores stay. A name with nothing left, such as ".-.-", yields the fallback "App".
    const Case cases[] = {
        {"Dovrendal Inc.", "Dovrendal-Inc"},
        {" Scrivlet / Pro ", "Scrivlet---Pro"},
        {"C:\\Temp", "C-Temp"},
        {"\xC3\x9C\xC3\x9F", "App"},
        {".-.-", "App"},
        {"", "App"},
        {"_x_", "_x_"},
        {"a\x01<b>|*?", "ab"},
        {"..hidden..", "hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tovalin::SanitizeFolderName(c.name, "App"), c.expected);
    }
}

TEST_F(ApplicationPathsTest, BuildsTheFourFoldersFromTheEnvironmentWithoutCreatingThem)
{
    const ApplicationPaths paths = ApplicationPaths::Create(Identity("Dovrendal Inc.", " Scrivlet / Pro "));
    const fs::path tail = fs::path("Dovrendal-Inc") / "Scrivlet---Pro";
    EXPECT_EQ(paths.localDataFolder, Root("local") / tail);
    EXPECT_EQ(paths.roamingDataFolder, Root("roaming") / tail);
    EXPECT_EQ(paths.temporaryFolder, Root("temp") / tail);
    EXPECT_EQ(paths.cacheFolder, Root("local") / tail / "Cache");
    EXPECT_EQ(paths.identity.companyName, "Dovrendal-Inc");
    EXPECT_EQ(paths.identity.productName, "Scrivlet---Pro");
    EXPECT_EQ(paths.identity.id, "com.example.app");
    EXPECT_EQ(paths.identity.displayName, "Display Name");
    // Working out the paths must not touch the disk, so even the base folder is still missing.
    EXPECT_FALSE(fs::exists(Root("local")));
}

TEST_F(ApplicationPathsTest, UnsetFolderVariablesFollowTheLinuxFolders)
{
    Set("LOCALAPPDATA", std::nullopt);
    Set("APPDATA", std::nullopt);
    Set("TEMP", std::nullopt);
    Set("XDG_DATA_HOME", Root("xdg-data"));
    const ApplicationPaths paths = ApplicationPaths::Create(Identity("Co", "App"));
    EXPECT_EQ(paths.localDataFolder, Root("xdg-data") + "/Co/App");
    EXPECT_EQ(paths.roamingDataFolder, Root("home") + "/.config/Co/App");
    EXPECT_EQ(paths.temporaryFolder, Root("system-temp") + "/Co/App");
}

// An empty LOCALAPPDATA leads to AppData/Local under USERPROFILE, and an empty TEMP leads to TMP.
// The cache has no variable of its own and moves along with the local data folder.
TEST_F(ApplicationPathsTest, EmptyVariablesFallThroughTheChain)
{
    Set("LOCALAPPDATA", "");
    Set("USERPROFILE", Root("profile"));
    Set("TEMP", "");
    Set("TMP", Root("tmp"));
    const ApplicationPaths paths = ApplicationPaths::Create(Identity("Co", "App"));
    EXPECT_EQ(paths.localDataFolder, Root("profile") + "/AppData/Local/Co/App");
    EXPECT_EQ(paths.cacheFolder, Root("profile") + "/AppData/Local/Co/App/Cache");
    EXPECT_EQ(paths.temporaryFolder, Root("tmp") + "/Co/App");
}

TEST_F(ApplicationPathsTest, HomeFolderNeedsBothDriveAndPath)
{
    Set("HOMEDRIVE", Root("drive"));
    EXPECT_EQ(Tovalin::GetUserHomeFolder(), fs::path());
    // Empty rather than removed, and the difference matters: a removed APPDATA resolves to .config
    // under HOME, as the Linux folders test shows. An empty one goes on to the user's home folder,
    // and since a drive without a path gives none, the temporary folder is the last resort.
    Set("APPDATA", "");
    Set("TEMP", std::nullopt);
    EXPECT_EQ(Tovalin::GetRoamingAppDataFolder(), fs::path(Root("system-temp")));

    // Has no leading slash, so the expected results also show that a separator is put between
    // drive and path.
    Set("HOMEPATH", "Users/u");
    EXPECT_EQ(Tovalin::GetUserHomeFolder(), Root("drive") + "/Users/u");
    EXPECT_EQ(Tovalin::GetRoamingAppDataFolder(), Root("drive") + "/Users/u/AppData/Roaming");
}

TEST_F(ApplicationPathsTest, ReadEnvironmentVariableTreatsEmptyAndInvalidAsAbsent)
{
    Set("TOVALIN_PATHS_TEST", "caf\xC3\xA9");
    EXPECT_EQ(Tovalin::ReadEnvironmentVariable("TOVALIN_PATHS_TEST"), "caf\xC3\xA9");
    Set("TOVALIN_PATHS_EMPTY", "");
    EXPECT_EQ(Tovalin::ReadEnvironmentVariable("TOVALIN_PATHS_EMPTY"), std::nullopt);
    EXPECT_EQ(Tovalin::ReadEnvironmentVariable("TOVALIN_PATHS_UNSET"), std::nullopt);
    EXPECT_EQ(Tovalin::ReadEnvironmentVariable(""), std::nullopt);
    // The byte 0xFF can't occur in valid UTF-8, so a name holding it counts as absent instead of
    // raising an error.
    EXPECT_EQ(Tovalin::ReadEnvironmentVariable("\xFF"), std::nullopt);
}

TEST_F(ApplicationPathsTest, ExecutablePathIsReturnedWholeAtAnyLength)
{
    EXPECT_TRUE(fs::exists(Tovalin::GetExecutablePath()));

    std::u16string longPath(1, u'/');
    // 1 + 300 + 8 gives 309 characters, more than the 260 of Windows' MAX_PATH, so a path cut to a
    // buffer of that size would fail the comparison.
    longPath.append(300, u'a').append(u"/program");
    std::string expected(1, '/');
    expected.append(300, 'a').append("/program");
    Win32Compat::Testing::SetModuleFileName(longPath);
    EXPECT_EQ(Tovalin::GetExecutablePath(), expected);

    std::u16string unpaired(u"/bin/x");
    unpaired.push_back(char16_t(0xD800));
    Win32Compat::Testing::SetModuleFileName(unpaired);
    EXPECT_EQ(Tovalin::GetExecutablePath(), "/bin/x\xEF\xBF\xBD");
}

TEST_F(ApplicationPathsTest, EnsureApplicationDataFolderCreatesOnDemand)
{
    const ApplicationPaths paths = ApplicationPaths::Create(Identity("Co", "App"));
    EXPECT_EQ(Tovalin::EnsureApplicationDataFolder(paths), paths.localDataFolder);
    EXPECT_TRUE(fs::is_directory(paths.localDataFolder));
    // The second call finds the folder already there and must accept it as its own.
    EXPECT_EQ(Tovalin::EnsureApplicationDataFolder(paths), paths.localDataFolder);
}

TEST_F(ApplicationPathsTest, UserWithoutAHomeKeepsDataInFoldersOfTheirOwn)
{
    RemoveHome();
    const ApplicationPaths paths = ApplicationPaths::Create(Identity("Co", "App"));
    EXPECT_EQ(paths.localDataFolder, UsersOwnFolder() + "/.local/share/Co/App");
    EXPECT_EQ(paths.roamingDataFolder, UsersOwnFolder() + "/.config/Co/App");
    EXPECT_EQ(paths.temporaryFolder, UsersOwnFolder() + "/Co/App");
    // The per-user folder exists after Create alone, unlike the data folders beneath it.
    // symlink_status reads the entry itself, so a link to a private folder would not pass for one.
    EXPECT_EQ(fs::symlink_status(UsersOwnFolder()).permissions(), fs::perms::owner_all);

    // The session's runtime folder is the user's own when it is private.
    fs::create_directory(Root("runtime"));
    fs::permissions(Root("runtime"), fs::perms::owner_all);
    Set("XDG_RUNTIME_DIR", Root("runtime"));
    EXPECT_EQ(ApplicationPaths::Create(Identity("Co", "App")).localDataFolder, Root("runtime") + "/.local/share/Co/App");
    // Once others can enter the runtime folder it is passed over, and the per-user folder made by
    // the first Create is used again.
    fs::permissions(Root("runtime"), fs::perms::all);
    EXPECT_EQ(ApplicationPaths::Create(Identity("Co", "App")).localDataFolder, UsersOwnFolder() + "/.local/share/Co/App");
}

// A folder of the user's name in the shared temporary folder that someone
// else made, or that anyone can enter, is refused rather than written into.
TEST_F(ApplicationPathsTest, UserWithoutAHomeFailsWhenTheirFolderIsNotTheirsAlone)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> prepare;
        bool needsRoot;
    };
    // Each case breaks one condition and keeps the others. The link's target is private, for
    // instance, so only a check of the link itself can refuse it.
    const Case cases[] = {
        {"open to everyone", [](const std::string& folder) {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::all);
         }, false},
        {"a link to a private folder", [this](const std::string& folder) {
             fs::create_directory(Root("elsewhere"));
             fs::permissions(Root("elsewhere"), fs::perms::owner_all);
             fs::create_directory_symlink(Root("elsewhere"), folder);
         }, false},
        {"made by someone else", [](const std::string& folder) {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::owner_all);
             // Giving a folder to another user takes root, which is why this case sets needsRoot.
             // A failed ASSERT leaves only the lambda, not the test.
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         }, true},
    };
    RemoveHome();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        // Clears what the previous case left. remove_all deletes a link without following it, so
        // the link's target needs its own removal.
        fs::remove_all(UsersOwnFolder());
        fs::remove_all(Root("elsewhere"));
        c.prepare(UsersOwnFolder());
        try {
            ApplicationPaths::Create(Identity("Co", "App"));
            // Records the failure without returning, so the remaining cases still run.
            ADD_FAILURE() << "expected a filesystem_error";
        } catch (const fs::filesystem_error& error) {
            // A filesystem_error adds its own text to the message it was given, so the test
            // searches for the message instead of comparing whole strings.
            EXPECT_NE(std::string(error.what()).find("No temporary folder of this user's own is available."),
                std::string::npos);
        }
    }
}

TEST_F(ApplicationPathsTest, EnsureApplicationDataFolderMakesPrivateFoldersAndRefusesOthers)
{
    // With an empty umask nothing is masked off, so the modes checked below are the ones the code
    // asked for itself. The mask belongs to the whole process and is put back before the checks.
    const mode_t previousMask = ::umask(0);
    fs::create_directory(Root("local"));
    const ApplicationPaths paths = ApplicationPaths::Create(Identity("Co", "App"));
    Tovalin::EnsureApplicationDataFolder(paths);
    ::umask(previousMask);
    // The folder that was there beforehand keeps its 0777. Only the company and product folders,
    // which the call had to create, are private.
    EXPECT_EQ(fs::status(Root("local")).permissions(), fs::perms::all);
    EXPECT_EQ(fs::status(paths.localDataFolder.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(paths.localDataFolder).permissions(), fs::perms::owner_all);

    if (::geteuid() != 0)
        return;
    // Root could still write here, so the refusal has to come from a comparison of owners and not
    // from a failed system call.
    ASSERT_EQ(::chown(paths.localDataFolder.c_str(), 65534, 65534), 0);
    try {
        Tovalin::EnsureApplicationDataFolder(paths);
        FAIL() << "expected a filesystem_error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find("Failed to create the application data folder."), std::string::npos);
        EXPECT_EQ(error.code(), std::errc::permission_denied);
    }
}

// The data folder is checked as it was opened: a link is refused, not
// followed, and a folder anyone could enter is made the user's alone.
TEST_F(ApplicationPathsTest, EnsureApplicationDataFolderChecksTheFolderItself)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        // The error code expected, or nullopt when the folder must be accepted and its mode
        // narrowed to 0700.
        std::optional<std::errc> refusal;
    };
    const Case cases[] = {
        {"a link to a private folder",
            [this](const fs::path& folder) {
                fs::create_directory(Root("elsewhere"));
                fs::permissions(Root("elsewhere"), fs::perms::owner_all);
                fs::create_directory_symlink(Root("elsewhere"), folder);
            },
            std::errc::not_a_directory},
        {"a dangling link",
            [this](const fs::path& folder) { fs::create_directory_symlink(Root("elsewhere"), folder); },
            std::errc::not_a_directory},
        {"open to everyone",
            [](const fs::path& folder) {
                fs::create_directory(folder);
                fs::permissions(folder, fs::perms::all);
            },
            std::nullopt},
        {"readable by the group",
            [](const fs::path& folder) {
                fs::create_directory(folder);
                // Mode 0750: even read access for the group alone has to be taken away.
                fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
            },
            std::nullopt},
    };
    const ApplicationPaths paths = ApplicationPaths::Create(Identity("Co", "App"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the company folder takes the previous case's folder or link with it. The parent
        // is then rebuilt, so that just the last path component differs between cases.
        fs::remove_all(paths.localDataFolder.parent_path());
        fs::remove_all(Root("elsewhere"));
        fs::create_directories(paths.localDataFolder.parent_path());
        c.prepare(paths.localDataFolder);
        std::optional<std::error_code> refusal;
        try {
            Tovalin::EnsureApplicationDataFolder(paths);
        } catch (const fs::filesystem_error& error) {
            refusal = error.code();
        }
        EXPECT_EQ(refusal.has_value(), c.refusal.has_value());
        if (refusal && c.refusal) {
            // Comparing an error_code with an errc matches by meaning, so the code may come from
            // the system's own category.
            EXPECT_EQ(*refusal, *c.refusal);
        }
        if (!c.refusal) {
            EXPECT_EQ(fs::symlink_status(paths.localDataFolder).permissions(), fs::perms::owner_all);
        }
        // Nothing may be created through a link: its target must be either missing or still empty.
        EXPECT_FALSE(fs::exists(Root("elsewhere")) && !fs::is_empty(Root("elsewhere")));
    }
}

TEST_F(ApplicationPathsTest, EnsureApplicationDataFolderThrowsWhereAFileStands)
{
    const ApplicationPaths paths = ApplicationPaths::Create(Identity("Co", "App"));
    fs::create_directories(paths.localDataFolder.parent_path());
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // call below.
    std::ofstream(paths.localDataFolder) << "in the way";
    try {
        Tovalin::EnsureApplicationDataFolder(paths);
        FAIL() << "expected a filesystem_error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find("Failed to create the application data folder."), std::string::npos);
        // The error must name the data folder itself, not a parent or some intermediate path.
        EXPECT_EQ(error.path1(), paths.localDataFolder);
    }
}

} // namespace
