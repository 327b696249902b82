/*
 * Checks the application's identity, its update flag and the state it is in straight after
 * construction or an early exit. Tests that build an InkApplication first point the XDG variables
 * at a folder named after the process, so the constructor must run after SetUp and the object must
 * be gone before TearDown. The services tests do not call Run; they look at what the constructor
 * alone has set up, and drive queued work by hand through the dispatcher.
 */
#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"

#include "tests/support/ManualDelayedCallbacks.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

TEST(InkApplicationIdentity, IsScrivletOfDovrendal)
{
    const Tovalin::ApplicationIdentity identity = BuildApplicationIdentity();
    EXPECT_EQ(identity.id, "com.dovrendal.scrivlet");
    EXPECT_EQ(identity.companyName, "Dovrendal");
    EXPECT_EQ(identity.productName, "Scrivlet");
    EXPECT_EQ(identity.displayName, "Scrivlet");
}

TEST(InkApplicationIdentity, ShutdownForUpdateFlagIsOnlyTheWholeExactArgument)
{
    struct Case {
        std::vector<std::string> arguments;
        bool expected;
    };
    // The flag may stand at a later position, but it must match a whole argument, case and spaces
    // included. An empty list is valid input and gives false.
    const Case cases[] = {
        { { "scrivlet" }, false },
        { { "scrivlet", "--shutdown-for-update" }, true },
        { { "scrivlet", "--other", "--shutdown-for-update" }, true },
        { { "scrivlet", "--shutdown-for-update-now" }, false },
        { { "scrivlet", "--Shutdown-For-Update" }, false },
        { { "scrivlet", " --shutdown-for-update" }, false },
        { {}, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.arguments));
        EXPECT_EQ(HasShutdownForUpdateFlag(row.arguments), row.expected);
    }
}

// The single-instance objects of these tests live in a private folder of their own.
class InkApplicationRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side apart. Tests within one
        // process share the path, so TearDown has to empty it for the next one.
        m_folder = std::filesystem::temp_directory_path() / ("scrivlet-app-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder / "runtime");
        // The XDG rules ask for a runtime folder that only its owner can access, whatever the
        // umask left on the new one.
        std::filesystem::permissions(m_folder / "runtime", std::filesystem::perms::owner_all);
        Save("XDG_RUNTIME_DIR", (m_folder / "runtime").string());
        Save("XDG_CONFIG_HOME", (m_folder / "config").string());
        Save("XDG_DATA_HOME", (m_folder / "data").string());
        Win32Compat::Testing::ResetState();
    }
    void TearDown() override
    {
        Win32Compat::Testing::ResetState();
        // A variable that was unset before must be unset again, since an empty value is a
        // different state.
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::filesystem::path DataFolder() const { return m_folder / "data"; }

private:
    void Save(const char* name, const std::string& value)
    {
        // The old text is copied before setenv runs, because that call may invalidate the pointer
        // from getenv.
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

    std::filesystem::path m_folder;
    // Restored front to back, so a name may be saved only once: a second entry would hold the
    // first override and win.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(InkApplicationRunTest, ShutdownForUpdateEndsStartUpAtOnceWithExitCodeZeroAndLeavesNoTrace)
{
    char program[] = "scrivlet";
    char flag[] = "--shutdown-for-update";
    char* argv[] = { program, flag, nullptr };
    int argc = 2;
    const std::filesystem::path local = DataFolder() / "Dovrendal" / "Scrivlet";
    {
        // The inner block ends the application's life before the last two checks, so they also
        // cover its destructor.
        InkApplication application(argc, argv);
        EXPECT_EQ(application.Run(), 0);
        EXPECT_TRUE(application.IsShutdownForUpdate());
        EXPECT_EQ(application.SessionController(), nullptr);
        EXPECT_TRUE(application.Lifetime().GetWindows().empty());
        // Exit neither logged nor saved; the destructor does neither.
        EXPECT_FALSE(std::filesystem::exists(local / "Logs"));
        EXPECT_FALSE(std::filesystem::exists(local / "settings.ini"));
    }
    EXPECT_FALSE(std::filesystem::exists(local / "Logs"));
    EXPECT_FALSE(std::filesystem::exists(local / "settings.ini"));
}

class InkApplicationServicesTest : public InkApplicationRunTest {
protected:
    char m_program[9] = "scrivlet";
    // Points into this same object, so m_program has to be declared first.
    char* m_argv[2] = { m_program, nullptr };
    int m_argc = 1;
};

TEST_F(InkApplicationServicesTest, AFreshProfileGetsItsDataFolderAndTheDefaultSettings)
{
    const std::filesystem::path local = DataFolder() / "Dovrendal" / "Scrivlet";
    // If the folder already existed, the next check would not show that the constructor creates
    // it.
    ASSERT_FALSE(std::filesystem::exists(local));
    InkApplication application(m_argc, m_argv);
    EXPECT_TRUE(std::filesystem::is_directory(local));
    EXPECT_FALSE(std::filesystem::exists(local / "settings.ini"));

    const InkSettings& settings = application.Settings();
    const InkSettings defaults;
    EXPECT_EQ(settings.theme, InkThemeMode::System);
    EXPECT_FALSE(settings.accentColor.has_value());
    EXPECT_TRUE(settings.showToolbarOnStart);
    EXPECT_TRUE(settings.notifyOnLaunch);
    EXPECT_TRUE(settings.rememberToolbarPosition);
    EXPECT_TRUE(settings.autoCheckUpdates);
    EXPECT_TRUE(settings.locale.empty());
    EXPECT_TRUE(settings.toolStyles == defaults.toolStyles);
    EXPECT_EQ(settings.globalHotKeys, defaults.globalHotKeys);
    EXPECT_FALSE(application.IsExiting());
    EXPECT_EQ(application.SessionController(), nullptr);
}

TEST_F(InkApplicationServicesTest, UnknownMessageKeysComeBackAsThemselves)
{
    InkApplication application(m_argc, m_argv);
    EXPECT_EQ(application.Localize("scrivlet.tool.pen"), "scrivlet.tool.pen");
    EXPECT_EQ(application.Localize(""), "");
}

TEST_F(InkApplicationServicesTest, HotKeyRefreshesAskedTogetherRunOnce)
{
    InkApplication application(m_argc, m_argv);
    // Both requests come before the queue runs, and a single ProcessQueue call clears the pending
    // flag. The later request shows that the flag can be raised again.
    application.ScheduleHotKeyRefresh();
    application.ScheduleHotKeyRefresh();
    EXPECT_TRUE(application.IsHotKeyRefreshPending());

    application.Dispatcher().ProcessQueue();
    EXPECT_FALSE(application.IsHotKeyRefreshPending());
    application.ScheduleHotKeyRefresh();
    EXPECT_TRUE(application.IsHotKeyRefreshPending());
}

} // namespace
} // namespace Scrivlet
