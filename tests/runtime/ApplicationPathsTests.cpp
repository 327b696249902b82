#include "tovalin/runtime/ApplicationPaths.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Tovalin::ApplicationPaths;
using Tovalin::Testing::ScopedEnvironmentVariable;

// Every variable the folder rules read, pointed into a temporary directory
// so that no test can reach the real home.
class ApplicationPathsTest : public testing::Test {
protected:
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
        fs::create_directory(Root("system-temp"));
    }

    ~ApplicationPathsTest() override
    {
        // Newest first, so a variable set twice gets its original value back.
        while (!m_variables.empty())
            m_variables.pop_back();
        Win32Compat::Testing::ResetState();
    }

    std::string Root(const std::string& name) const { return (m_directory.Path() / name).string(); }

    void Set(const std::string& name, std::optional<std::string> value)
    {
        m_variables.push_back(std::make_unique<ScopedEnvironmentVariable>(name, std::move(value)));
    }

    static Tovalin::ApplicationIdentity Identity(std::string company, std::string product)
    {
        return {"com.example.app", std::move(company), std::move(product), "Display Name"};
    }

    Tovalin::Testing::TemporaryDirectory m_directory;
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> m_variables;
};

TEST(SanitizeFolderName, KeepsOnlyFolderSafeBytes)
{
    struct Case {
        std::string name;
        std::string expected;
    };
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
    Set("APPDATA", "");
    EXPECT_EQ(Tovalin::GetRoamingAppDataFolder(), fs::path(Root("system-temp")));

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
    EXPECT_EQ(Tovalin::ReadEnvironmentVariable("\xFF"), std::nullopt);
}

TEST_F(ApplicationPathsTest, ExecutablePathIsReturnedWholeAtAnyLength)
{
    EXPECT_TRUE(fs::exists(Tovalin::GetExecutablePath()));

    std::u16string longPath(1, u'/');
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
    EXPECT_EQ(Tovalin::EnsureApplicationDataFolder(paths), paths.localDataFolder);
}

TEST_F(ApplicationPathsTest, EnsureApplicationDataFolderThrowsWhereAFileStands)
{
    const ApplicationPaths paths = ApplicationPaths::Create(Identity("Co", "App"));
    fs::create_directories(paths.localDataFolder.parent_path());
    std::ofstream(paths.localDataFolder) << "in the way";
    try {
        Tovalin::EnsureApplicationDataFolder(paths);
        FAIL() << "expected a filesystem_error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find("Failed to create the application data folder."), std::string::npos);
        EXPECT_EQ(error.path1(), paths.localDataFolder);
    }
}

} // namespace
