/*
 * Checks the animation trace from its switch to the text of its lines. A log decides at its first
 * call whether it is on and which file it writes, so each case sets the environment variables
 * first and then creates a log. Lines go both to the file and to standard error, and the tests
 * read the two separately. The remaining tests pass values, colours and enum values to the
 * describing functions and compare the text exactly.
 */
#include "tests/support/FileContents.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/controls/DiagnosticsTrace.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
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

// The off words are matched without regard to case, so OFF and False switch the trace off. Other
// text, such as yes, switches it on.
TEST(DiagnosticsTrace, OnlyAValueOtherThanEmptyZeroFalseOffOrNoneSwitchesTheTraceOn)
{
    struct Case {
        // No value means the variable is not set, which is a different case from an empty value.
        std::optional<std::string> value;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, false}, {"", false}, {"0", false}, {"OFF", false}, {"False", false}, {"none", false},
        {"1", true}, {"yes", true}, {"on", true}, {"TRUE", true},
    };
    TemporaryDirectory directory;
    // Gives the rows that switch the trace on a file inside the test's own folder.
    const ScopedEnvironmentVariable file(FileVariable, (directory.Path() / "trace.log").string());
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.value.value_or("<unset>"));
        const ScopedEnvironmentVariable trace(SwitchVariable, entry.value);
        // A new log for each row, because one that has been asked keeps its first answer.
        Internal::DiagnosticsTraceLog log;
        EXPECT_EQ(log.IsEnabled(), entry.enabled);
    }
}

TEST(DiagnosticsTrace, TheFirstCallTruncatesTheFileAndLaterEnvironmentChangesAreIgnored)
{
    TemporaryDirectory directory;
    const std::filesystem::path path = directory.Path() / "trace.log";
    WriteAll(path, "an older run\n");
    // Held in an optional so that the setting can be ended in the middle of the test.
    std::optional<ScopedEnvironmentVariable> trace(std::in_place, SwitchVariable, "1");
    const ScopedEnvironmentVariable file(FileVariable, path.string());
    Internal::DiagnosticsTraceLog log;

    testing::internal::CaptureStderr();
    log.Write("style.queue", "target=x scope=self reason=state");
    // Ends the switch setting between two writes. The second line must still appear, since the
    // decision was made at the first.
    trace.reset();
    log.Write("control.pseudo", "pseudo=pressed enabled=true");
    const std::string debuggerOutput = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(log.IsWritingFile());
    // The older text is gone, and the file starts with a line that names its own path.
    EXPECT_EQ(ReadAll(path), "[tovalin-animation][diagnostics.enabled] file=" + path.string() + "\n"
        "[tovalin-animation][style.queue] target=x scope=self reason=state\n"
        "[tovalin-animation][control.pseudo] pseudo=pressed enabled=true\n");
    // Standard error gets the two written lines without the opening one, which goes to the file
    // alone.
    EXPECT_EQ(debuggerOutput, "[tovalin-animation][style.queue] target=x scope=self reason=state\n"
        "[tovalin-animation][control.pseudo] pseudo=pressed enabled=true\n");
}

// TEMP is tried first, and an empty TEMP counts as missing, so TMP is used. A folder that already
// ends in a slash does not get a second one.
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
    // Cleared because a path given here would be used in place of the default one.
    const ScopedEnvironmentVariable file(FileVariable, std::nullopt);
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.expected);
        const ScopedEnvironmentVariable temp("TEMP", entry.temp);
        const ScopedEnvironmentVariable tmp("TMP", entry.tmp);
        Internal::DiagnosticsTraceLog log;
        ASSERT_TRUE(log.IsEnabled());
        EXPECT_EQ(log.GetFilePath(), entry.expected);
        EXPECT_TRUE(log.IsWritingFile());
    }
}

// With a link in place of the default file, the log does without a file. Neither the link nor its
// target is changed, and the line still reaches standard error, so tracing goes on in part.
TEST(DiagnosticsTrace, ALinkLeftAtTheTraceFileIsNeitherFollowedNorWrittenThrough)
{
    TemporaryDirectory directory;
    const std::filesystem::path victim = directory.Path() / "victim.txt";
    const std::filesystem::path path = directory.Path() / "tovalin-animation.log";
    WriteAll(victim, "keep me\n");
    std::filesystem::create_symlink(victim, path);
    const ScopedEnvironmentVariable trace(SwitchVariable, "1");
    const ScopedEnvironmentVariable file(FileVariable, std::nullopt);
    // Makes the default path, which is this folder plus the fixed file name, land on the link.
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

// Four threads write fifty lines each to one log. Each line read back must be whole, and the total
// must be 200, so both mixed and lost lines would show.
TEST(DiagnosticsTrace, LinesFromManyThreadsNeverInterleave)
{
    TemporaryDirectory directory;
    const std::filesystem::path path = directory.Path() / "trace.log";
    const ScopedEnvironmentVariable trace(SwitchVariable, "1");
    const ScopedEnvironmentVariable file(FileVariable, path.string());
    Internal::DiagnosticsTraceLog log;
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 50;
    // A long text makes it likelier that a write split in two would be noticed.
    const std::string text(200, 'x');

    // Captured to keep 200 lines out of the test output. The text is thrown away after the threads
    // have finished.
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int index = 0; index < threadCount; ++index)
        threads.emplace_back([&log, &text] {
            for (int line = 0; line < linesPerThread; ++line)
                log.Write("style.queue", text);
        });
    // The file is read after the joins, when no write can still be under way.
    for (std::thread& thread : threads)
        thread.join();
    testing::internal::GetCapturedStderr();

    std::istringstream lines(ReadAll(path));
    std::string line;
    // Skips the opening line that names the file, which is not one of the counted ones.
    std::getline(lines, line);
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line, "[tovalin-animation][style.queue] " + text);
        ++count;
    }
    EXPECT_EQ(count, threadCount * linesPerThread);
}

// A brush that is not one colour, so the trace can only name it by address.
class PatternTraceBrush final : public Brush {
public:
    PatternTraceBrush()
        : Brush(BrushProperties {})
    {
    }
};

TEST(DiagnosticsTrace, ValuesAreWrittenAsTheTraceReadersExpect)
{
    struct Case {
        const char* name;
        ValueBox value;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", ValueBox {}, "<empty>"},
        {"bool", ValueBox::Box(true), "true"},
        {"int", ValueBox::Box(std::int32_t {-42}), "-42"},
        {"double half", ValueBox::Box(0.5), "0.500"},
        {"double rounds to three decimals", ValueBox::Box(1.23456), "1.235"},
        {"double large", ValueBox::Box(1e7), "10000000.000"},
        {"float", ValueBox::Box(0.25f), "0.250"},
        {"colour", ValueBox::Box(Color::FromArgb(255, 255, 0, 0)), "rgba(255,0,0,255)"},
        {"point", ValueBox::Box(Point {0.1 + 0.2, -1.0}), "Point(0.3,-1)"},
        {"size", ValueBox::Box(Size {1234567.0, 1e-7}), "Size(1.23457e+06,1e-07)"},
        {"rect", ValueBox::Box(Rect {1.5, 2.0, 100.0, 1.0 / 3.0}), "Rect(1.5,2,100,0.333333)"},
        {"thickness", ValueBox::Box(Thickness {1.0, 2.0, 3.0, 2.0 / 3.0}), "Thickness(1,2,3,0.666667)"},
        {"corner radius", ValueBox::Box(CornerRadius {1.0, 2.0, 3.0, 4.0}), "CornerRadius(1,2,3,4)"},
        {"matrix", ValueBox::Box(Matrix::Translation(0.1 + 0.2, 5.0)), "Matrix(1,0,0,1,0.3,5)"},
        {"null brush", ValueBox::Box(std::shared_ptr<Brush> {}), "Brush(null)"},
        {"solid brush", ValueBox::Box(std::shared_ptr<Brush>(SolidColorBrush::Create(Color::FromArgb(255, 0, 128, 255),
             BrushProperties {.Opacity = 0.5}))), "SolidColorBrush(rgba(0,128,255,128))"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(DiagnosticsTrace::DescribeValue(entry.value), entry.expected);
    }
}

TEST(DiagnosticsTrace, ColoursAreWrittenInRedGreenBlueAlphaOrder)
{
    EXPECT_EQ(DiagnosticsTrace::DescribeColor(Color::FromArgb(255, 255, 0, 0)), "rgba(255,0,0,255)");
    // Four different numbers show the reordering: alpha goes in first and is written last, so 1,
    // 2, 3, 4 becomes 2, 3, 4, 1.
    EXPECT_EQ(DiagnosticsTrace::DescribeColor(Color::FromArgb(1, 2, 3, 4)), "rgba(2,3,4,1)");
}

// A number that matches no name, like the cast 11 and 9 here, gives Unknown instead of an error.
TEST(DiagnosticsTrace, ValueLayersAndOriginsAreWrittenByName)
{
    EXPECT_EQ(DiagnosticsTrace::DescribeValueSource(ValueSource::Presenter), "Presenter");
    EXPECT_EQ(DiagnosticsTrace::DescribeValueSource(static_cast<ValueSource>(11)), "Unknown");
    EXPECT_EQ(DiagnosticsTrace::DescribeValueOrigin(ValueKind::Binding), "Binding");
    EXPECT_EQ(DiagnosticsTrace::DescribeValueOrigin(static_cast<ValueKind>(9)), "Unknown");
}

TEST(DiagnosticsTrace, ABrushOfNoSingleColourIsWrittenByItsAddress)
{
    // Kept in a variable, because the expected text is made from the address of this same object.
    const auto brush = std::make_shared<PatternTraceBrush>();
    char address[24];
    std::snprintf(address, sizeof address, "%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(brush.get()));
    // Boxed as a pointer to the base brush, the type the other brush values in these tests are
    // boxed as.
    EXPECT_EQ(DiagnosticsTrace::DescribeValue(ValueBox::Box(std::shared_ptr<Brush>(brush))),
        std::string("Brush(") + address + ")");
}

} // namespace
} // namespace Tovalin
