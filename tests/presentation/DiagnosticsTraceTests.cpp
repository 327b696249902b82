/*
 * Tests the diagnostics log that writes tagged lines to a file and to standard error, controlled
 * by environment variables. Each test sets the variables through scoped guards, creates its own
 * log object afterwards, and then checks the state of the log or reads its output back. That order
 * matters because a log keeps the settings it has read and ignores later changes. Files go to a
 * temporary directory, so an enabled log leaves nothing behind in the real one.
 */
#include "tests/support/FileContents.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/presentation/DiagnosticsTrace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ReadAll;
using Testing::ScopedEnvironmentVariable;
using Testing::TemporaryDirectory;
using Testing::WriteAll;

constexpr const char* SwitchVariable = "TOVALIN_ANIMATION_DIAGNOSTICS";
constexpr const char* FileVariable = "TOVALIN_ANIMATION_DIAGNOSTICS_FILE";

// An unset variable (nullopt) and an empty one both mean off. The off words are matched without
// regard to case, as "OFF" and "False" show, and other text such as "yes" means on.
TEST(DiagnosticsTrace, OnlyAValueOtherThanEmptyZeroFalseOffOrNoneSwitchesTheTraceOn)
{
    struct Case {
        std::optional<std::string> value;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, false}, {"", false}, {"0", false}, {"OFF", false}, {"False", false}, {"none", false},
        {"1", true}, {"yes", true}, {"on", true}, {"TRUE", true},
    };
    TemporaryDirectory directory;
    // Enabled cases may open their file, so it is pointed into the test's own directory.
    const ScopedEnvironmentVariable file(FileVariable, (directory.Path() / "trace.log").string());
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.value.value_or("<unset>"));
        const ScopedEnvironmentVariable trace(SwitchVariable, entry.value);
        // A new log for each value, since an existing one would go on using the setting it has
        // already read.
        Internal::DiagnosticsTraceLog log;
        EXPECT_EQ(log.IsEnabled(), entry.enabled);
    }
}

TEST(DiagnosticsTrace, TheFirstCallTruncatesTheFileAndLaterEnvironmentChangesAreIgnored)
{
    TemporaryDirectory directory;
    const std::filesystem::path path = directory.Path() / "trace.log";
    WriteAll(path, "an older run\n");
    // Held in an optional so that the guard can be ended in the middle of the test, which takes
    // the switch away while the log is in use.
    std::optional<ScopedEnvironmentVariable> trace(std::in_place, SwitchVariable, "1");
    const ScopedEnvironmentVariable file(FileVariable, path.string());
    Internal::DiagnosticsTraceLog log;

    testing::internal::CaptureStderr();
    log.Write("style.queue", "target=x scope=self reason=state");
    // From here on the switch no longer has the value set by this test, yet the next Write must
    // still be logged.
    trace.reset();
    log.Write("control.pseudo", "pseudo=pressed enabled=true");
    const std::string debuggerOutput = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(log.IsWritingFile());
    // The text of the older run is gone, and the first line names the file. That line goes to the
    // file alone: the captured standard error below starts with the first written event.
    EXPECT_EQ(ReadAll(path), "[tovalin-animation][diagnostics.enabled] file=" + path.string() + "\n"
        "[tovalin-animation][style.queue] target=x scope=self reason=state\n"
        "[tovalin-animation][control.pseudo] pseudo=pressed enabled=true\n");
    EXPECT_EQ(debuggerOutput, "[tovalin-animation][style.queue] target=x scope=self reason=state\n"
        "[tovalin-animation][control.pseudo] pseudo=pressed enabled=true\n");
}

// TEMP comes first, and an empty TEMP falls through to TMP. A folder that already ends in a slash
// must not get a second one.
TEST(DiagnosticsTrace, TheDefaultFileIsJoinedToTheTemporaryFolder)
{
    TemporaryDirectory directory;
    const std::string folder = directory.Path().string();
    struct Case {
        std::optional<std::string> temp;
        std::optional<std::string> tmp;
        std::string expected;
    };
    const Case cases[] = {
        {folder, std::nullopt, folder + "/tovalin-animation.log"},
        {folder + "/", std::nullopt, folder + "/tovalin-animation.log"},
        {"", folder, folder + "/tovalin-animation.log"},
    };
    const ScopedEnvironmentVariable trace(SwitchVariable, "on");
    const ScopedEnvironmentVariable file(FileVariable, std::nullopt);
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.expected);
        const ScopedEnvironmentVariable temp("TEMP", entry.temp);
        const ScopedEnvironmentVariable tmp("TMP", entry.tmp);
        Internal::DiagnosticsTraceLog log;
        ASSERT_TRUE(log.IsEnabled());
        EXPECT_EQ(log.GetFilePath(), entry.expected);
        // Nothing has been written at this point, so the file is opened without waiting for a
        // first event.
        EXPECT_TRUE(log.IsWritingFile());
    }
}

// Opening the path in the ordinary way would follow the link and truncate the file behind it. The
// log must give up its file instead, leave both link and target as they were, and go on writing to
// standard error.
TEST(DiagnosticsTrace, ALinkLeftAtTheTraceFileIsNeitherFollowedNorWrittenThrough)
{
    TemporaryDirectory directory;
    const std::filesystem::path victim = directory.Path() / "victim.txt";
    const std::filesystem::path path = directory.Path() / "tovalin-animation.log";
    WriteAll(victim, "keep me\n");
    std::filesystem::create_symlink(victim, path);
    const ScopedEnvironmentVariable trace(SwitchVariable, "1");
    // With no explicit file name the log takes its default name under TEMP, which is just where
    // the link has been placed.
    const ScopedEnvironmentVariable file(FileVariable, std::nullopt);
    const ScopedEnvironmentVariable temp("TEMP", directory.Path().string());
    Internal::DiagnosticsTraceLog log;

    testing::internal::CaptureStderr();
    log.Write("transition.complete", "target=x property=y");
    const std::string debuggerOutput = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(log.IsWritingFile());
    EXPECT_EQ(ReadAll(victim), "keep me\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(debuggerOutput, "[tovalin-animation][transition.complete] target=x property=y\n");
}

TEST(DiagnosticsTrace, LinesFromManyThreadsNeverInterleave)
{
    TemporaryDirectory directory;
    const std::filesystem::path path = directory.Path() / "trace.log";
    const ScopedEnvironmentVariable trace(SwitchVariable, "1");
    const ScopedEnvironmentVariable file(FileVariable, path.string());
    Internal::DiagnosticsTraceLog log;
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 50;
    // Long lines make it likelier that a write made in pieces would be broken up by another
    // thread.
    const std::string text(200, 'x');

    // Captured just to keep 200 long lines out of the test output; the result is discarded.
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int index = 0; index < threadCount; ++index)
        threads.emplace_back([&log, &text] {
            for (int line = 0; line < linesPerThread; ++line)
                log.Write("style.queue", text);
        });
    for (std::thread& thread : threads)
        thread.join();
    testing::internal::GetCapturedStderr();

    std::istringstream lines(ReadAll(path));
    std::string line;
    // Skips the opening line, which is not one of the lines written by the threads.
    std::getline(lines, line);
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line, "[tovalin-animation][style.queue] " + text);
        ++count;
    }
    // The loop would accept a file with missing lines, so the total is checked as well: 4 * 50 =
    // 200.
    EXPECT_EQ(count, threadCount * linesPerThread);
}

} // namespace
} // namespace Tovalin
