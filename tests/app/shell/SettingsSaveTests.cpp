/*
 * Drives the ink application's settings record through loading, changing and saving, and compares
 * the application's memory, the file on disk and the log. The fixture builds a fresh application
 * for its tests, and they move it forward by hand: the manual clock fires delayed saves, a wait
 * helper lets a running save finish, and the dispatcher delivers the startup task's answers. A
 * change marks the record dirty, and only a successful save of the latest record clears that mark.
 * The last two tests instead go through a whole run, from start-up to the exit save.
 */
#include "app/shell/InkApplication.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
#include "tests/app/shell/SettingsSaveWaiting.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeStartupTaskManager.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/FifoRelease.h"
#include "tests/support/FileContents.h"
#include "tests/support/ManualDelayedCallbacks.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/runtime/ApplicationSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace Scrivlet {
namespace {

using Tovalin::Testing::FakeStartupTaskManager;

// The application over the fake platform with its data folder in a private
// directory, delayed saves on a manual clock and a startup task manager that
// answers when the test says.
class SettingsSaveTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the environment variables already
    // point into the private folder when the application is created. Creating it any earlier could
    // let it find its folders somewhere else.
    SettingsSaveTest()
    {
        auto backend = std::make_unique<Tovalin::Testing::FakePlatformBackend>();
        // The backend is moved into the application below, so the fixture keeps its own shared
        // pointer to the startup task manager. Through it the tests read the recorded requests and
        // give the answers.
        backend->startupTaskManager = m_startup;
        Tovalin::ApplicationOptions options;
        options.identity = BuildApplicationIdentity();
        options.platformBackend = std::move(backend);
        options.renderDevice = std::make_unique<Tovalin::Testing::FakeWindowRenderDevice>();
        options.platformColorsWaitMs = 0;
        m_application = std::make_unique<InkApplication>(std::move(options));
        // Set before a test can request a save, so that the delay of a save passes only when a
        // test advances the manual clock.
        m_application->SetDelayedCallbackSchedulerForTesting(m_delayed.Scheduler());
        m_application->OpenLog();
        // Can only be set now, because the handle comes from the dispatcher of the application
        // just created.
        m_startup->dispatcher = m_application->Dispatcher().GetHandle();
    }

    InkApplication& App() { return *m_application; }
    std::filesystem::path SettingsPath() const { return m_application->SettingsStore().Path(); }

    // The value of a key in the file as it is on disk now; none without the file or the key.
    std::optional<std::string> Saved(const std::string& key) const
    {
        // A second store reads the file afresh, so the answer shows what was written and not what
        // the application holds in memory.
        Tovalin::ApplicationSettings file(SettingsPath());
        if (!file.Load())
            return std::nullopt;
        return file.TryGetString(key);
    }

    // Handles what is waiting in the application's queue. Tests call it after the startup task
    // manager's Answer, before they look at the result.
    void RunDispatcher() { m_application->Dispatcher().ProcessQueue(); }

    // The log's lines of this area ("settings." and "startupTask." events), without their time stamps.
    std::vector<std::string> SettingsLogLines() const
    {
        std::istringstream log(Tovalin::Testing::ReadAll(SettingsPath().parent_path() / "Logs" / "Scrivlet.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) {
            // Finds the second "] [", the one in front of the event key. In "[time] [WARN]
            // [settings.loadFailed] path=x" the rest then begins with "settings.loadFailed", while
            // the line kept below begins after the first separator, with "WARN]
            // [settings.loadFailed]". In a line without a separator the inner search gives npos,
            // which plus 3 wraps to 2; the outer search finds nothing either and the line is
            // skipped.
            const std::size_t event = line.find("] [", line.find("] [") + 3);
            if (event == std::string::npos)
                continue;
            std::string rest = line.substr(event + 3);
            if (rest.starts_with("settings.") || rest.starts_with("startupTask."))
                lines.push_back(line.substr(line.find("] [") + 3));
        }
        return lines;
    }
    std::string PathText() const { return SettingsPath().string(); }

    // Starts from the current styles because SetToolStyles takes the whole set; with only the pen
    // changed, a test sees the effect of that one field.
    InkToolStyles StylesWithPen(double thickness)
    {
        InkToolStyles styles = App().Settings().toolStyles;
        styles.penThickness = thickness;
        return styles;
    }

    // The order of these members matters. The folder must exist before the variables that name it,
    // and the application comes last so that it is destroyed first, while its folder, variables,
    // clock and startup task manager are still there.
    Tovalin::Testing::TemporaryDirectory m_folder;
    Tovalin::Testing::ScopedEnvironmentVariable m_runtime { "XDG_RUNTIME_DIR", m_folder.Path().string() };
    Tovalin::Testing::ScopedEnvironmentVariable m_config { "XDG_CONFIG_HOME", (m_folder.Path() / "config").string() };
    Tovalin::Testing::ScopedEnvironmentVariable m_data { "XDG_DATA_HOME", (m_folder.Path() / "data").string() };
    Tovalin::Testing::ManualDelayedCallbacks m_delayed;
    std::shared_ptr<FakeStartupTaskManager> m_startup = std::make_shared<FakeStartupTaskManager>();
    std::unique_ptr<InkApplication> m_application;
};

// The constructor has already created the application and opened its log, which leaves the folder
// in place but no settings file.
TEST_F(SettingsSaveTest, TheSettingsFileLivesInTheLocalDataFolder)
{
    EXPECT_EQ(SettingsPath(), m_folder.Path() / "data" / "Dovrendal" / "Scrivlet" / "settings.ini");
    EXPECT_TRUE(std::filesystem::is_directory(SettingsPath().parent_path()));
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

TEST_F(SettingsSaveTest, WithoutAFileTheDefaultsStandAndTheFirstChangeWritesIt)
{
    App().LoadSettings();
    EXPECT_EQ(App().Settings().toolStyles.penThickness, 4);
    EXPECT_FALSE(App().IsSettingsDirty());
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    // A missing file is the normal first start and not a failed load, so nothing is logged.
    EXPECT_TRUE(SettingsLogLines().empty());

    App().SetToolStyles(StylesWithPen(12));
    // The change only starts a delay of 250 ms. Advancing the clock by that much starts the save,
    // and the wait below lets it reach the disk.
    m_delayed.AdvanceMilliseconds(250);
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_EQ(Saved("penThickness"), "12");
    EXPECT_FALSE(App().IsSettingsDirty());
}

TEST_F(SettingsSaveTest, AStoredFileIsReadAtLoad)
{
    // Both values differ from what the application starts with, such as 8 against the default
    // thickness of 4, so defaults left standing would fail the test.
    Tovalin::Testing::WriteAll(SettingsPath(), "# Tovalin application settings\npenThickness=8\nlocale=fr\n");
    App().LoadSettings();
    EXPECT_EQ(App().Settings().toolStyles.penThickness, 8);
    EXPECT_EQ(App().Settings().locale, "fr");
}

// Start-up goes on at once with the defaults whatever stands in the file's
// place; a file over the limits is kept aside by the next save, not lost.
TEST_F(SettingsSaveTest, AHostileFileLeavesTheDefaultsAndIsLoggedOnce)
{
    // The link's target is a readable settings file with a thickness of 9. Had the load followed
    // the link, the check for the default of 4 would show it.
    const std::filesystem::path elsewhere = m_folder.Path() / "elsewhere.ini";
    const std::string loadFailed = "WARN] [settings.loadFailed] path=" + PathText();
    const std::string tooLarge = "WARN] [settings.tooLarge] path=" + PathText() + " keptAs=" + PathText() + ".too-large";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string logged;
    };
    const Case cases[] = {
        {"folder", [&] { std::filesystem::create_directories(SettingsPath()); }, loadFailed},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(SettingsPath().c_str(), 0600), 0); }, loadFailed},
        {"link to a stored file",
            [&] {
                Tovalin::Testing::WriteAll(elsewhere, "penThickness=9\n");
                std::filesystem::create_symlink(elsewhere, SettingsPath());
            },
            loadFailed},
        {"a gigabyte without a line break",
            [&] {
                Tovalin::Testing::WriteAll(SettingsPath(), "penThickness=9\n");
                // Growing the file fills it with zero bytes up to 1,073,741,824 bytes, behind a
                // valid first line. A load that took the first line before it met the limit would
                // give a thickness of 9 instead of 4.
                std::filesystem::resize_file(SettingsPath(), std::uintmax_t {1} << 30);
            },
            tooLarge},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears what the case before left behind. It removes a folder with its contents, but of a
        // link only the link itself, and does nothing when the path is free.
        std::filesystem::remove_all(SettingsPath());
        // The cases share one application and one log, so each is judged by the one line it adds.
        const std::size_t linesBefore = SettingsLogLines().size();
        row.plant();
        // Looks at the entry itself without following a link, so that a size is taken only from a
        // regular file. The folder, the FIFO and the link count as 0.
        const std::uintmax_t plantedSize = std::filesystem::is_regular_file(std::filesystem::symlink_status(SettingsPath()))
            ? std::filesystem::file_size(SettingsPath())
            : 0;

        // Opening a FIFO for reading can block until a writer comes. The helper reports such a
        // wait as false, so the test fails with a message instead of hanging, and the next case
        // still runs.
        if (!Tovalin::Testing::ReturnsWithoutWaitingOnFifo(SettingsPath(), [&] { App().LoadSettings(); })) {
            ADD_FAILURE() << "start-up waited on the FIFO";
            continue;
        }
        EXPECT_EQ(App().Settings().toolStyles.penThickness, 4);
        const std::vector<std::string> lines = SettingsLogLines();
        ASSERT_EQ(lines.size(), linesBefore + 1);
        EXPECT_EQ(lines.back(), row.logged);
        if (row.logged != tooLarge)
            continue;
        // This save has finished when it returns, so the files can be checked at once. The file
        // kept aside must have its full planted size, and the new one holds the default thickness.
        App().SaveSettingsNow();
        EXPECT_EQ(std::filesystem::file_size(PathText() + ".too-large"), plantedSize);
        EXPECT_EQ(Saved("penThickness"), "4");
    }
}

TEST_F(SettingsSaveTest, AFileThatCannotBeInspectedIsLoggedWithTheError)
{
    // The relative target is resolved in the link's own folder, so the link points to itself.
    // Looking up what it leads to fails with the error for too many link levels, whose system
    // message is expected in the log.
    std::filesystem::create_symlink("settings.ini", SettingsPath());
    App().LoadSettings();
    EXPECT_EQ(App().Settings().toolStyles.penThickness, 4);
    const std::string expected = "WARN] [settings.inspectFailed] path=" + PathText() + " error="
        + std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
    EXPECT_EQ(SettingsLogLines(), std::vector<std::string> { expected });
}

TEST_F(SettingsSaveTest, ABurstOfStyleChangesSavesOnceAQuarterSecondAfterTheLast)
{
    // The changes come at 0, 10, up to 90 ms with thicknesses 5 to 14, and each restarts the
    // delay. The loop leaves the clock at 100 ms; 239 more make 339, one short of 90 + 250 = 340.
    for (int change = 1; change <= 10; ++change) {
        App().SetToolStyles(StylesWithPen(4 + change));
        m_delayed.AdvanceMilliseconds(10);
    }
    // The last change came at 90 ms.
    m_delayed.AdvanceMilliseconds(239);
    // A save counts as pending only once it has started; a delay still running does not count.
    EXPECT_FALSE(App().IsSettingsSavePending());
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    m_delayed.AdvanceMilliseconds(1);
    EXPECT_TRUE(App().IsSettingsSavePending());
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_EQ(Saved("penThickness"), "14");
    EXPECT_FALSE(App().IsSettingsDirty());

    // Long enough for a leftover delay from one of the earlier changes to fire, which would show
    // up as a second save.
    m_delayed.AdvanceMilliseconds(1000);
    EXPECT_FALSE(App().IsSettingsSavePending());
    EXPECT_EQ(m_delayed.PendingCount(), 0u);
}

TEST_F(SettingsSaveTest, AChangeDuringARunningSaveIsSavedNextAndOnlyTheLatestClearsDirty)
{
    App().SaveSettings();
    ASSERT_TRUE(App().IsSettingsSavePending());
    // Writing through the reference neither marks the record dirty nor starts a save, so
    // SaveSettings has to be called again. The save already running holds the record from before
    // this change.
    App().Settings().locale = "de";
    App().SaveSettings();

    // Until the record with "de" is on disk, the settings stay dirty.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The clock is not advanced here: the second save follows from the end of the first. The first
    // one's completion must not clear the dirty mark, so whenever the settings are seen clean,
    // "de" must already be in the file. The deadline keeps a save that never ends from hanging the
    // test.
    while (App().IsSettingsSavePending() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        RunDispatcher();
        if (!App().IsSettingsDirty()) {
            ASSERT_EQ(Saved("locale"), "de");
        }
    }
    EXPECT_FALSE(App().IsSettingsSavePending());
    EXPECT_EQ(Saved("locale"), "de");
    EXPECT_FALSE(App().IsSettingsDirty());
}

TEST_F(SettingsSaveTest, AFailedSaveLogsAndStaysDirtyUntilALaterSaveSucceeds)
{
    // A folder where the file belongs cannot be replaced by it.
    std::filesystem::create_directories(SettingsPath() / "blocked");
    // The failed save ends and is no longer pending, but the record stays dirty. It is not tried
    // again by itself, so once the folder is gone the test has to ask for a new save.
    App().SaveSettings();
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_TRUE(App().IsSettingsDirty());
    EXPECT_FALSE(App().IsSettingsSavePending());
    EXPECT_EQ(SettingsLogLines(), std::vector<std::string> { "ERROR] [settings.saveFailed] path=" + PathText() });

    std::filesystem::remove_all(SettingsPath());
    App().SaveSettings();
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_FALSE(App().IsSettingsDirty());
    EXPECT_TRUE(Saved("penThickness").has_value());
}

TEST_F(SettingsSaveTest, AnOpenToolbarFlyoutHoldsStyleSavesBackUntilItCloses)
{
    App().SetToolbarFlyoutOpen(true);
    App().SetToolStyles(StylesWithPen(20));
    PointerHighlightSettings pointer = App().Settings().pointer;
    pointer.highlight = true;
    App().SetPointerHighlight(pointer);
    // Four times the usual delay, so a save that was merely delayed and not held back would have
    // started by now.
    m_delayed.AdvanceMilliseconds(1000);
    EXPECT_FALSE(App().IsSettingsSavePending());
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    EXPECT_TRUE(App().IsSettingsDirty());

    // Closing starts the held save at once, without the clock moving, and that one save carries
    // both the pen and the pointer change.
    App().SetToolbarFlyoutOpen(false);
    EXPECT_TRUE(App().IsSettingsSavePending());
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_EQ(Saved("penThickness"), "20");
    EXPECT_EQ(Saved("pointerHighlight"), "true");
    EXPECT_FALSE(App().IsSettingsDirty());

    // Opening and closing again with nothing changed saves nothing.
    App().SetToolbarFlyoutOpen(true);
    App().SetToolbarFlyoutOpen(false);
    EXPECT_FALSE(App().IsSettingsSavePending());
}

// A change saved while a save runs and a flyout is open: the completion must
// leave the save to the flyout's closing, which must then happen.
TEST_F(SettingsSaveTest, AChangeHeldBackByAFlyoutDuringARunningSaveIsSavedWhenTheFlyoutCloses)
{
    App().SaveSettings();
    App().SetToolbarFlyoutOpen(true);
    // This value lies above 2,147,483,647, the largest signed 32-bit number, so it must also
    // survive the way to the file unshortened.
    App().Settings().lastUpdateCheck = 4102444800;
    App().SaveSettings();
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    // The first save wrote the record as it stood when SaveSettings was called, so the file still
    // has 0 although the field was changed before the write was waited for.
    EXPECT_EQ(Saved("lastUpdateCheck"), "0");
    EXPECT_TRUE(App().IsSettingsDirty());

    App().SetToolbarFlyoutOpen(false);
    ASSERT_TRUE(App().IsSettingsSavePending());
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_EQ(Saved("lastUpdateCheck"), "4102444800");
    EXPECT_FALSE(App().IsSettingsDirty());
}

TEST_F(SettingsSaveTest, ADelayedSaveScheduledDuringARunningSaveWritesTheLatestRecord)
{
    // The second change comes through SetToolStyles, which waits for its delay. Unlike after a
    // direct SaveSettings during a running save, the completion does not start the next save; the
    // delay does.
    App().SaveSettings();
    App().SetToolStyles(StylesWithPen(33));
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    // The completion left the newer record to the delayed save.
    EXPECT_TRUE(App().IsSettingsDirty());
    m_delayed.AdvanceMilliseconds(250);
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_EQ(Saved("penThickness"), "33");
    EXPECT_FALSE(App().IsSettingsDirty());
}

TEST_F(SettingsSaveTest, TheExitSaveReplacesQueuedSavesAndWritesTheFinalRecord)
{
    // Sets up both kinds of outstanding work: the first change has run out its delay and started a
    // save, and the second, with thickness 7, is still waiting for its own.
    App().SetToolStyles(StylesWithPen(6));
    m_delayed.AdvanceMilliseconds(250);
    App().Settings().locale = "fr";
    App().SetToolStyles(StylesWithPen(7));

    // Writes the current record before it returns and leaves neither a running save nor a waiting
    // delay. Otherwise the older record with thickness 6 could land on top of the final one.
    App().SaveSettingsNow();
    EXPECT_FALSE(App().IsSettingsSavePending());
    EXPECT_EQ(m_delayed.PendingCount(), 0u);
    EXPECT_FALSE(App().IsSettingsDirty());
    EXPECT_EQ(Saved("locale"), "fr");
    EXPECT_EQ(Saved("penThickness"), "7");

    // Nothing older arrives later.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The sleep gives a write in the background time to show itself, this handles a late
    // completion, and the clock would fire a delay that was left over.
    RunDispatcher();
    m_delayed.AdvanceMilliseconds(1000);
    EXPECT_EQ(Saved("penThickness"), "7");
}

TEST_F(SettingsSaveTest, AFailedExitSaveKeepsTheSettingsDirty)
{
    std::filesystem::create_directories(SettingsPath() / "blocked");
    App().SetToolStyles(StylesWithPen(6));
    // Its failure is known on return, so the dirty mark and the log are checked without waiting.
    App().SaveSettingsNow();
    EXPECT_TRUE(App().IsSettingsDirty());
    EXPECT_EQ(SettingsLogLines(), std::vector<std::string> { "ERROR] [settings.saveFailed] path=" + PathText() });
}

TEST_F(SettingsSaveTest, FreeTextWithALineBreakNeverReachesTheFile)
{
    InkSettings edited = App().Settings();
    // The file holds one key per line, so a break inside a value would start a new line there. The
    // whole value is emptied and not cut at the break: "de\nfr" becomes an empty string, not "de".
    // The other fields of the same record are still saved.
    edited.locale = "de\nfr";
    edited.toolStyles.textFontFamily = "Font\rName";
    edited.toolStyles.penThickness = 15;
    App().ApplySettings(edited);
    EXPECT_EQ(App().Settings().locale, "");
    EXPECT_EQ(App().Settings().toolStyles.textFontFamily, "");
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_FALSE(App().IsSettingsDirty());
    EXPECT_EQ(Saved("penThickness"), "15");

    InkToolStyles styles = App().Settings().toolStyles;
    styles.textFontFamily = "Broken\nFamily";
    App().SetToolStyles(styles);
    EXPECT_EQ(App().Settings().toolStyles.textFontFamily, "");

    // Fields that other parts set directly are cleaned before the save.
    App().Settings().availableUpdateVersion = "2.0.0\n";
    // The cleaning also changes the record in memory, so memory and file agree after the save.
    App().SaveSettingsNow();
    EXPECT_FALSE(App().IsSettingsDirty());
    EXPECT_EQ(App().Settings().availableUpdateVersion, "");
    EXPECT_EQ(Saved("availableUpdateVersion"), "");
}

TEST_F(SettingsSaveTest, PointerEffectsAreNormalisedAndUnchangedOnesAreNotSaved)
{
    // The generation shows whether a call counted as a change. Setting the pointer effects to
    // their present value must leave it alone.
    const std::uint64_t generation = App().SettingsGeneration();
    App().SetPointerHighlight(App().Settings().pointer);
    EXPECT_EQ(App().SettingsGeneration(), generation);

    PointerHighlightSettings pointer = App().Settings().pointer;
    // Normalising limits the diameter to 120 at the top and makes the colour opaque, so 500
    // becomes 120 and an alpha of 0 becomes 255.
    pointer.diameter = 500;
    pointer.primaryColor.a = 0;
    App().SetPointerHighlight(pointer);
    EXPECT_EQ(App().Settings().pointer.diameter, 120);
    EXPECT_EQ(App().Settings().pointer.primaryColor.a, 255);
    EXPECT_GT(App().SettingsGeneration(), generation);

    // The same value again, as it would be before normalising, changes nothing.
    const std::uint64_t changed = App().SettingsGeneration();
    // The comparison must come after normalising: 121 is limited to 120 and the alpha, still 0 in
    // this copy, becomes 255 again, which is just what is stored. Comparing the raw values would
    // count a change each time.
    pointer.diameter = 121;
    App().SetPointerHighlight(pointer);
    EXPECT_EQ(App().SettingsGeneration(), changed);

    m_delayed.AdvanceMilliseconds(250);
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_EQ(Saved("pointerDiameter"), "120");
}

TEST_F(SettingsSaveTest, AppliedSettingsAreNormalisedAndSavedAtOnce)
{
    InkSettings edited = App().Settings();
    // Below the lower limit of the diameter, so 2 becomes 16. The accent colour's alpha of 0x10 is
    // raised to 0xFF, and the file stores the colour as hex digits with alpha first: FF203040.
    edited.pointer.diameter = 2;
    edited.accentColor = Tovalin::Color::FromArgb(0x10, 0x20, 0x30, 0x40);
    edited.confirmClear = true;
    App().ApplySettings(edited);
    EXPECT_EQ(App().Settings().pointer.diameter, 16);
    EXPECT_EQ(App().Settings().accentColor, Tovalin::Color::FromArgb(0xFF, 0x20, 0x30, 0x40));
    // Applied settings do not wait for the quarter second; the save is running although the clock
    // has not moved.
    EXPECT_TRUE(App().IsSettingsSavePending());
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_EQ(Saved("confirmClear"), "true");
    EXPECT_EQ(Saved("accentColor"), "FF203040");
    // The start-up registration is asked only when its setting changed.
    EXPECT_TRUE(m_startup->changes.empty());
}

// ---- start-up registration ----

TEST_F(SettingsSaveTest, TheStartupQueryTakesThePlatformsStateWithoutSaving)
{
    // Loading also asks the platform for the state of the start-up registration. The query stays
    // pending until the test answers it.
    App().LoadSettings();
    ASSERT_EQ(m_startup->queries, std::vector<std::string> { "com.dovrendal.scrivlet.startup" });
    EXPECT_TRUE(App().IsStartupTaskPending());
    const std::uint64_t generation = App().SettingsGeneration();

    // An answer is a status, 0 for success, and the state if the platform reported one. The state
    // is taken into the settings, but as it is not a user's change, neither the generation moves
    // nor a save starts.
    m_startup->Answer({ 0, true });
    RunDispatcher();
    EXPECT_FALSE(App().IsStartupTaskPending());
    EXPECT_TRUE(App().Settings().startWithSystem);
    EXPECT_FALSE(App().StartupTaskError());
    EXPECT_EQ(App().SettingsGeneration(), generation);
    EXPECT_FALSE(App().IsSettingsSavePending());
}

TEST_F(SettingsSaveTest, AFailedStartupQueryMarksTheErrorAndKeepsTheStoredChoice)
{
    Tovalin::Testing::WriteAll(SettingsPath(), "# Tovalin application settings\nstartWithSystem=true\n");
    App().LoadSettings();
    // Without a reported state there is nothing to take over, so the stored true stands and only
    // the error mark is set.
    m_startup->Answer({ 7, std::nullopt });
    RunDispatcher();
    EXPECT_TRUE(App().StartupTaskError());
    EXPECT_TRUE(App().Settings().startWithSystem);
    // A failed query is not a failed change.
    EXPECT_TRUE(SettingsLogLines().empty());
}

TEST_F(SettingsSaveTest, TurningStartWithSystemOnDuringTheQueryIsAppliedWhenTheQueryEnds)
{
    App().LoadSettings();
    InkSettings edited = App().Settings();
    edited.startWithSystem = true;
    // Only one request is out at a time: with the query still unanswered, the change is kept back
    // and nothing is sent yet.
    App().ApplySettings(edited);
    EXPECT_TRUE(m_startup->changes.empty());

    // The query's answer does not overwrite the user's newer choice.
    m_startup->Answer({ 0, false });
    // Handling the query's answer sends the change that was kept back, so the task stays pending,
    // now for the second answer. Had the answered false been taken over, the user's choice would
    // have been lost.
    RunDispatcher();
    ASSERT_EQ(m_startup->changes.size(), 1u);
    EXPECT_TRUE(m_startup->changes[0].enabled);
    EXPECT_EQ(m_startup->changes[0].request.TaskId, "com.dovrendal.scrivlet.startup");
    EXPECT_TRUE(App().Settings().startWithSystem);
    EXPECT_TRUE(App().IsStartupTaskPending());

    m_startup->Answer({ 0, true });
    RunDispatcher();
    EXPECT_FALSE(App().IsStartupTaskPending());
    EXPECT_FALSE(App().StartupTaskError());
    EXPECT_TRUE(App().Settings().startWithSystem);
}

TEST_F(SettingsSaveTest, ARefusedChangeTakesAndSavesTheStateThePlatformReports)
{
    InkSettings edited = App().Settings();
    edited.startWithSystem = true;
    // Nothing was loaded, so no query is out and the change is sent at once. The choice is saved
    // without waiting for the platform's answer.
    App().ApplySettings(edited);
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_EQ(Saved("startWithSystem"), "true");
    ASSERT_EQ(m_startup->changes.size(), 1u);

    m_startup->Answer({ 5, false });
    // The answer says false, so the file with "true" is now out of date. Taking the reported state
    // starts a second save, which the wait below lets finish.
    RunDispatcher();
    EXPECT_EQ(SettingsLogLines(), std::vector<std::string> { "WARN] [startupTask.setFailed] status=5" });
    EXPECT_TRUE(App().StartupTaskError());
    EXPECT_FALSE(App().Settings().startWithSystem);
    ASSERT_TRUE(Testing::WaitForSettingsSave(App()));
    EXPECT_EQ(Saved("startWithSystem"), "false");
}

TEST_F(SettingsSaveTest, AChangeWithoutAnAnswerKeepsTheRecordAndMarksTheError)
{
    InkSettings edited = App().Settings();
    edited.startWithSystem = true;
    App().ApplySettings(edited);
    // A failure with no state leaves the user's choice in place, unlike a refusal that reports
    // one. The status is logged as a signed decimal number.
    m_startup->Answer({ -2147024891, std::nullopt });
    RunDispatcher();
    EXPECT_TRUE(App().StartupTaskError());
    EXPECT_TRUE(App().Settings().startWithSystem);
    EXPECT_EQ(SettingsLogLines(), std::vector<std::string> { "WARN] [startupTask.setFailed] status=-2147024891" });
}

TEST_F(SettingsSaveTest, AnUnavailableStartupTaskIsNeitherQueriedNorChanged)
{
    // Must be set before loading, since that is when the query would go out. Unavailability is not
    // an error: no request is made and the error mark stays off.
    m_startup->availability = 1;
    App().LoadSettings();
    EXPECT_FALSE(App().IsStartupTaskPending());
    InkSettings edited = App().Settings();
    edited.startWithSystem = true;
    App().ApplySettings(edited);
    EXPECT_TRUE(m_startup->queries.empty());
    EXPECT_TRUE(m_startup->changes.empty());
    EXPECT_FALSE(App().StartupTaskError());
}

// The task id must be the same one that queries and changes use, or they would concern different
// registrations.
TEST_F(SettingsSaveTest, TheStartupTaskRequestNamesTheTaskAndTheApplication)
{
    const Tovalin::StartupTaskRequest request = App().BuildStartupTaskRequest();
    EXPECT_EQ(request.TaskId, "com.dovrendal.scrivlet.startup");
    EXPECT_EQ(request.DisplayName, App().Localize("scrivlet.app.name"));
    EXPECT_EQ(request.CommandLine, "");
}

// ---- through the application's start-up and exit ----

TEST(SettingsAcrossARun, StartUpReadsTheFileAndTheExitSaveWritesTheFinalRecordOverAQueuedSave)
{
    Testing::InkApplicationOnFakePlatform fake;
    // The file holds a key the application does not know, futureOption, which must survive the
    // exit save, and rememberLastStyle, which must be gone after it.
    fake.WriteSettingsFile({ { "penThickness", "6" }, { "locale", "" }, { "rememberLastStyle", "true" },
        { "futureOption", "1" } });
    InkApplication& application = *fake.application;
    double thicknessAtStart = 0;
    EXPECT_EQ(fake.RunThen([&] {
        thicknessAtStart = application.Settings().toolStyles.penThickness;
        // Starts a save of the record as loaded, with thickness 6. The changes after it reach the
        // file only through the exit save, since the callback ends without waiting for the save or
        // the delay.
        application.SaveSettings();
        application.Settings().notifyOnLaunch = false;
        InkToolStyles styles = application.Settings().toolStyles;
        styles.penThickness = 8;
        application.SetToolStyles(styles);
    }),
        0);
    EXPECT_EQ(thicknessAtStart, 6);
    EXPECT_FALSE(application.IsSettingsDirty());
    EXPECT_FALSE(application.IsSettingsSavePending());

    // Read after the run has ended: thickness 8 shows that the queued older record did not win
    // over the final one.
    Tovalin::ApplicationSettings file(fake.SettingsPath());
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.TryGetString("penThickness"), "8");
    EXPECT_EQ(file.TryGetString("notifyOnLaunch"), "false");
    EXPECT_EQ(file.TryGetString("futureOption"), "1");
    EXPECT_FALSE(file.TryGetString("rememberLastStyle").has_value());
    for (const Testing::LoggedEvent& event : fake.LogEvents())
        EXPECT_FALSE(event.event.starts_with("settings.")) << event.event;
}

TEST(SettingsAcrossARun, ADamagedFileIsLoggedOnceAtStartUp)
{
    Testing::InkApplicationOnFakePlatform fake;
    std::filesystem::create_directories(fake.SettingsPath());
    // The run must end normally with the defaults although a folder stands in the file's place.
    EXPECT_EQ(fake.RunThen({}), 0);
    // Counts this one event and leaves others aside; more than one would mean that the file was
    // loaded, or its failure reported, twice.
    int loadFailures = 0;
    for (const Testing::LoggedEvent& event : fake.LogEvents()) {
        if (event.event == "settings.loadFailed") {
            ++loadFailures;
            EXPECT_EQ(event.fields, "path=" + fake.SettingsPath().string());
        }
    }
    EXPECT_EQ(loadFailures, 1);
}

} // namespace
} // namespace Scrivlet
