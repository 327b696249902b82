/*
 * Tests the path from a raw command line to the program's exit code. Command lines go through
 * EnterWithCommandLine, which hands a callback UTF-8 arguments. Whole runs go through RunProgram
 * with a factory that builds an application or throws, and the tests compare exit code, message
 * boxes, standard error and log file. The Win32Compat test state and the environment are shared by
 * the whole process, so the fixture resets and redirects them around each test. Checks that need a
 * process of their own start a child.
 */
#include "app/shell/ApplicationLog.h"
#include "app/shell/InkApplication.h"
#include "app/shell/ProgramEntry.h"

#include "tests/support/ChildTestProcess.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/FileContents.h"
#include "tests/support/InertVisualRoot.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/MessageBox.h"
#include "tovalin/controls/Control.h"
#include "tovalin/presentation/AdornerLayer.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::Testing::ReadAll;
using Tovalin::Testing::ScopedEnvironmentVariable;
using Tovalin::Testing::TemporaryDirectory;

// What the callback saw, copied out so that it can be checked after the call returns. The defaults
// match no valid entry, so a callback that never ran fails the checks.
struct EnteredProgram {
    int argc = -1;
    std::vector<std::string> arguments;
    bool terminated = false;
};

TEST(ProgramEntry, ConvertsEveryArgumentAndKeepsAFailedOneAsAnEmptyString)
{
    struct Case {
        const char* name;
        std::u16string line;
        std::vector<std::string> expected;
    };
    // A high surrogate followed by 'y' and a low surrogate with nothing before it are both invalid
    // UTF-16. The closing 0 ends each array for the std::u16string constructor.
    const char16_t loneHigh[] = { u'x', 0xD800, u'y', 0 };
    const char16_t loneLow[] = { 0xDC00, 0 };
    // The unpaired row has five arguments, and the third and fourth cannot be converted. They
    // become empty strings and are not dropped, so "b" keeps index 4. In the last row the leading
    // spaces end the program name before it begins, so argument 0 is empty and "--flag" is
    // argument 1.
    const Case cases[] = {
        { "plain", u"scrivlet.exe --shutdown-for-update", { "scrivlet.exe", "--shutdown-for-update" } },
        { "quoted and non-ASCII", u"\"C:\\Program Files\\Scrivlet.exe\" \"a b\" caf\u00e9 \U0001F58C",
            { "C:\\Program Files\\Scrivlet.exe", "a b", "caf\xc3\xa9", "\xf0\x9f\x96\x8c" } },
        { "unpaired surrogates", u"prog a " + std::u16string(loneHigh) + u" " + std::u16string(loneLow) + u" b",
            { "prog", "a", "", "", "b" } },
        { "an empty program name", u"  --flag", { "", "--flag" } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EnteredProgram entered;
        const int result = EnterWithCommandLine(row.line.c_str(), [&entered](int argc, char** argv) {
            entered.argc = argc;
            for (int index = 0; index < argc; ++index)
                entered.arguments.emplace_back(argv[index]);
            // argv must have a null pointer after its last argument, as the argv of main does.
            entered.terminated = argv[argc] == nullptr;
            // An arbitrary value that shows the callback's result is passed back unchanged.
            return 42;
        });
        EXPECT_EQ(result, 42);
        EXPECT_EQ(entered.argc, static_cast<int>(row.expected.size()));
        EXPECT_EQ(entered.arguments, row.expected);
        EXPECT_TRUE(entered.terminated);
    }
}

TEST(ProgramEntry, AnEmptyCommandLineEntersWithTheProgramPath)
{
    // With an empty command line, argument 0 comes from the module file name, so the test sets a
    // known one and resets it before checking.
    Win32Compat::Testing::SetModuleFileName(u"/opt/scrivlet/scrivlet");
    std::vector<std::string> arguments;
    EnterWithCommandLine(u"", [&arguments](int argc, char** argv) {
        arguments.assign(argv, argv + argc);
        return 0;
    });
    Win32Compat::Testing::ResetState();
    EXPECT_EQ(arguments, std::vector<std::string> { "/opt/scrivlet/scrivlet" });
}

// In a process of its own: the default cannot be taken back once registered.
TEST(ProgramVisualDefaultsChild, EveryVisualClipsToItsBoundsUnlessToldOtherwise)
{
    // In an ordinary run of the suite there is no child role, so the test skips itself before it
    // registers anything in the shared process.
    if (!Tovalin::Testing::ChildTestRole())
        GTEST_SKIP() << "runs only as a child";
    // Called twice because a repeated registration must be harmless.
    RegisterProgramVisualDefaults();
    RegisterProgramVisualDefaults();
    Tovalin::Control control;
    EXPECT_TRUE(control.GetIsClipToBoundsEnabled());
    EXPECT_TRUE(Tovalin::TextBlock().GetIsClipToBoundsEnabled());
    // A value set on the control itself must win over the registered default.
    control.SetIsClipToBoundsEnabled(false);
    EXPECT_FALSE(control.GetIsClipToBoundsEnabled());

    // The adorner layer has no size of its own: a focused control's ring still draws.
    Tovalin::Testing::InertVisualRoot root;
    auto layers = std::make_shared<Tovalin::VisualLayerManager>();
    layers->AttachToVisualRoot(&root);
    auto focused = std::make_shared<Tovalin::Control>();
    layers->SetContent(focused);
    focused->SetIsFocusVisible(true);
    // The ring is requested before layout, so that the Measure and Arrange below also cover the
    // adorner layer and its ring.
    layers->GetAdornerLayerFor(*focused)->UpdateFocusAdorner(*focused);
    layers->Measure(Tovalin::Size { 200, 100 });
    layers->Arrange(Tovalin::Rect { 0, 0, 200, 100 });
    Tovalin::Testing::RecordingDrawingContext context;
    Tovalin::Visual::RenderChild(*layers, context);
    const std::vector<std::string> drawn = context.Names();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "DrawRoundedBorder"), drawn.end()) << "no focus ring drawn";
    // The root is a local held by raw pointer, so the layers let go of it while it still exists.
    layers->DetachFromVisualRoot(&root);
}

TEST(ProgramEntry, TheProgramsVisualsClipToTheirBounds)
{
    Tovalin::Testing::ChildTestProcess child(
        "ProgramVisualDefaultsChild.EveryVisualClipsToItsBoundsUnlessToldOtherwise", "visual-defaults");
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 0);
}

// Reads the log as one string per entry. Each line must begin with a bracketed time and a space:
// "[time] [INFO] [process.start]" becomes "[INFO] [process.start]", because the cut falls two
// characters after the first ']'.
std::vector<std::string> ProgramLogLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::istringstream stream(ReadAll(path));
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line.substr(line.find(']') + 2)); // without the time
    return lines;
}

// The lines of standard error that the program wrote itself.
std::vector<std::string> ProgramErrorLines(const std::string& standardError)
{
    std::vector<std::string> lines;
    std::istringstream stream(standardError);
    for (std::string line; std::getline(stream, line);) {
        // Searching backwards from position 0 can match only at the start of the line, so the
        // prefix inside other output does not count.
        if (line.rfind("Scrivlet: ", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

// The user's data, registry and single-instance objects live in a folder of the test's own.
class ProgramRunTest : public ::testing::Test {
protected:
    ProgramRunTest()
    {
        // The folder has to exist before its permissions can be set. Only the owner gets access,
        // as the XDG rules ask of a runtime directory.
        std::filesystem::create_directories(m_folder.Path() / "runtime");
        std::filesystem::permissions(m_folder.Path() / "runtime", std::filesystem::perms::owner_all);
        Win32Compat::Testing::ResetState();
    }
    ~ProgramRunTest() override { Win32Compat::Testing::ResetState(); }

    std::filesystem::path LogFile() const
    {
        return m_folder.Path() / "data" / "Dovrendal" / "Scrivlet" / "Logs" / "Scrivlet.log";
    }

    // Runs the program with the factory, capturing what it writes to standard error.
    int Run(const ApplicationFactory& factory, std::string& standardError)
    {
        char program[] = "scrivlet";
        char* argv[] = { program, nullptr };
        ::testing::internal::CaptureStderr();
        const int result = RunProgram(1, argv, factory);
        standardError = ::testing::internal::GetCapturedStderr();
        return result;
    }

    // Declared first because the variables below build their values from its path. Members are
    // destroyed in reverse order, so the folder also outlives them.
    TemporaryDirectory m_folder;
    ScopedEnvironmentVariable m_data { "XDG_DATA_HOME", (m_folder.Path() / "data").string() };
    ScopedEnvironmentVariable m_config { "XDG_CONFIG_HOME", (m_folder.Path() / "config").string() };
    ScopedEnvironmentVariable m_runtime { "XDG_RUNTIME_DIR", (m_folder.Path() / "runtime").string() };
    ScopedEnvironmentVariable m_local { "LOCALAPPDATA", std::nullopt };
};

// An application whose run fails at once: a single instance needs an id.
std::unique_ptr<InkApplication> MakeApplicationThatCannotRun()
{
    Tovalin::ApplicationOptions options;
    options.identity = BuildApplicationIdentity();
    // Only the id is cleared. Construction still succeeds, and the failure comes later, from the
    // run.
    options.identity.id.clear();
    options.instanceMode = Tovalin::ApplicationOptions::SingleInstance;
    options.platformBackend = std::make_unique<Tovalin::Testing::FakePlatformBackend>();
    options.renderDevice = std::make_unique<Tovalin::Testing::FakeWindowRenderDevice>();
    options.platformColorsWaitMs = 0;
    return std::make_unique<InkApplication>(std::move(options));
}

TEST_F(ProgramRunTest, AFailureIsLoggedShownOrWrittenToStandardErrorAndEndsWithOne)
{
    // The exact text the run fails with, expected unchanged in the box, on standard error and in
    // the log.
    constexpr const char* NoIdMessage = "ApplicationOptions.identity.id is required for a single-instance application.";
    struct Case {
        const char* name;
        std::function<void()> failure; // throws in the constructor; none: the run fails
        bool windowStationVisible;
        int messageBoxResult;
        std::string message;
        bool shown;
    };
    // A box result of 0 is how MessageBox reports failure, so that row expects the text on
    // standard error instead. The empty message expects no box even with a visible window station.
    const Case cases[] = {
        { "construction, shown", [] { throw std::runtime_error("The platform did not start."); }, true, IDOK,
            "The platform did not start.", true },
        { "construction, not a std::exception, no window station", [] { throw 7; }, false, IDOK,
            "Unknown startup failure.", false },
        { "construction, the box fails", [] { throw std::invalid_argument("Bad identity."); }, true, 0,
            "Bad identity.", false },
        { "construction, an empty message", [] { throw std::runtime_error(""); }, true, IDOK, "", false },
        { "the run, no window station", nullptr, false, IDOK, NoIdMessage, false },
        { "the run, shown", nullptr, true, IDOK, NoIdMessage, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts without a log, so the two lines expected at the end are its own and not
        // left over from the row before.
        std::filesystem::remove_all(m_folder.Path() / "data");
        Win32Compat::Testing::SetWindowStationVisible(row.windowStationVisible);
        Win32Compat::Testing::SetMessageBoxResult(row.messageBoxResult);
        std::string standardError;
        const int result = Run(
            [&row](int&, char**) {
                // A row with a failure throws here and never gets an application. The others
                // return one that fails when run.
                if (row.failure)
                    row.failure();
                return MakeApplicationThatCannotRun();
            },
            standardError);

        EXPECT_EQ(result, 1);
        const std::vector<Win32Compat::Testing::MessageBoxRecord> boxes = Win32Compat::Testing::TakeMessageBoxes();
        // The layer echoes a shown box on standard error itself, under a tag of its own.
        if (row.shown) {
            EXPECT_EQ(ProgramErrorLines(standardError), std::vector<std::string> {});
            // An assertion, because the next lines index the first box.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, u"Scrivlet");
            EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR));
        } else {
            EXPECT_EQ(ProgramErrorLines(standardError), std::vector<std::string> { "Scrivlet: " + row.message });
            // A box that failed is still recorded as an attempt, so a result of 0 expects one.
            // Without a window station, or with an empty message, none is tried.
            EXPECT_EQ(boxes.size(), row.messageBoxResult == 0 ? 1u : 0u);
        }
        // An empty message leaves no trailing space after the tag.
        const std::string fatal = "[ERROR] [application.fatal]" + (row.message.empty() ? "" : " " + row.message);
        EXPECT_EQ(ProgramLogLines(LogFile()),
            (std::vector<std::string> { "[INFO] [process.start] version=1.2.3", fatal }));
    }
}

TEST_F(ProgramRunTest, ANormalRunReturnsTheRunsExitCodeAndLogsNothingFatal)
{
    std::string standardError;
    const int result = Run(
        [](int&, char**) {
            // Static, so that the arguments and the count stay valid after the factory returns and
            // while the application runs.
            static char program[] = "scrivlet";
            static char flag[] = "--shutdown-for-update";
            static char* arguments[] = { program, flag, nullptr };
            static int count = 2;
            return std::make_unique<InkApplication>(count, arguments);
        },
        standardError);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ProgramErrorLines(standardError), std::vector<std::string> {});
    EXPECT_TRUE(Win32Compat::Testing::TakeMessageBoxes().empty());
    EXPECT_EQ(ReadAll(LogFile()).find("application.fatal"), std::string::npos);
}

TEST_F(ProgramRunTest, TheFatalEntryFollowsTheRunsOwnLinesInTheSameFile)
{
    {
        std::unique_ptr<InkApplication> application = MakeApplicationThatCannotRun();
        application->OpenLog();
        // The second call must not start the log again: only one process.start line is expected
        // from this application.
        application->OpenLog();
        application->LogFatal("First.");
    }
    // Without an application object a fresh logger opens the same file.
    WriteFatalLog("Second.\nline");
    EXPECT_EQ(ProgramLogLines(LogFile()),
        (std::vector<std::string> { "[INFO] [process.start] version=1.2.3", "[ERROR] [application.fatal] First.",
            "[INFO] [process.start] version=1.2.3", "[ERROR] [application.fatal] Second.\\nline" }));
}

TEST_F(ProgramRunTest, WithoutADataFolderTheFatalLogIsQuietlySkipped)
{
    // Constructing the application makes the folder; it goes away afterwards.
    std::unique_ptr<InkApplication> application = MakeApplicationThatCannotRun();
    std::filesystem::remove_all(m_folder.Path() / "data");
    // A plain file now takes the folder's name, so no log folder can be made below it. Both ways
    // of logging must return without throwing and leave the file's content alone.
    Tovalin::Testing::WriteAll(m_folder.Path() / "data", "not a folder");
    WriteFatalLog("Lost.");
    EXPECT_EQ(ReadAll(m_folder.Path() / "data"), "not a folder");

    application->LogFatal("Lost too.");
    EXPECT_EQ(ReadAll(m_folder.Path() / "data"), "not a folder");
}

// The real program: with no temporary folder of the user's own, the
// application cannot be built; main reports it and ends with 1, no crash.
TEST_F(ProgramRunTest, TheProgramEndsWithOneWhenTheApplicationCannotBeBuilt)
{
    const std::filesystem::path notAFolder = m_folder.Path() / "tmp-file";
    Tovalin::Testing::WriteAll(notAFolder, "x");
    // The program gets its environment here explicitly. Both the runtime and the temporary
    // directory name a regular file, so neither can hold anything.
    Tovalin::Testing::ProgramProcess program(SCRIVLET_PROGRAM_PATH, {},
        { { "HOME", m_folder.Path().string() }, { "XDG_DATA_HOME", (m_folder.Path() / "data").string() },
            { "XDG_CONFIG_HOME", (m_folder.Path() / "config").string() },
            { "XDG_RUNTIME_DIR", notAFolder.string() }, { "TMPDIR", notAFolder.string() }, { "DISPLAY", "" } });
    EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 1);
}

} // namespace
} // namespace Scrivlet
