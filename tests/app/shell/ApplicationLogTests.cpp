/*
 * Checks the application log from the text of a single line up to files, rotation and concurrent
 * writers. The format tests call FormatLogLine and CleanLogText directly; the others open an
 * ApplicationLog in a temporary folder and read back the files it leaves. The clock is fixed
 * except in the thread test, so expected files can be compared byte for byte. Many numbers rest on
 * line lengths: the version line is 64 bytes, and LogTestFields pads other lines to a chosen size.
 * Two rules explain the rotations: opening rotates a file that has reached the limit, and Write
 * rotates when the new line would exceed it.
 */
#include "app/shell/ApplicationLog.h"

#include "tests/support/FifoRelease.h"
#include "tests/support/FileContents.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace Scrivlet {
namespace {

using namespace std::chrono_literals;
using Tovalin::Testing::ReadAll;
using Tovalin::Testing::TemporaryDirectory;
using Tovalin::Testing::WriteAll;

// 2024-05-01T09:03:07.045999Z: the last digits show truncation.
std::chrono::system_clock::time_point LogTestTime()
{
    using namespace std::chrono;
    return sys_days { year { 2024 } / May / 1 } + 9h + 3min + 7s + 45999us;
}

// 26 characters with its brackets; the microseconds 45999 appear as 045, cut and not rounded to
// 046.
constexpr std::string_view LogTestStamp = "[2024-05-01T09:03:07.045Z]";
constexpr std::string_view LogTestStartLine = "[2024-05-01T09:03:07.045Z] [INFO] [process.start] version=1.2.3\n";

// Lines come back without their line feed, and the feed that ends the file does not add an empty
// last line.
std::vector<std::string> LogFileLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::istringstream stream(ReadAll(path));
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// A line of exactly `length` bytes, line feed included, as Write makes it.
std::string LogTestFields(std::size_t length)
{
    // The stamp takes 26 bytes, the level and event part 12 and the line feed 1, so 39 are fixed
    // and a length of 100 leaves 61 for the fields. This holds for level Info and event "e" only,
    // and the length must be at least 39, as the subtraction is unsigned.
    const std::size_t fixed = std::string(LogTestStamp).size() + std::string(" [INFO] [e] ").size() + 1;
    return std::string(length - fixed, 'x');
}

class ApplicationLogTest : public ::testing::Test {
protected:
    // A folder below the temporary one that does not exist yet, so opening the log has to create
    // it.
    std::filesystem::path Folder() const { return m_folder.Path() / "Logs"; }
    std::filesystem::path Current() const { return Folder() / "Scrivlet.log"; }
    std::filesystem::path Backup(int number) const
    {
        return Folder() / ("Scrivlet." + std::to_string(number) + ".log");
    }
    // The limits are the file size in bytes and the number of backups kept. Tests that do not care
    // about rotation use these defaults, which their few lines never reach.
    bool Open(ApplicationLogLimits limits = { 1048576, 3 }) { return m_log.Open(Folder(), "1.2.3", limits); }
    std::vector<std::string> FilesInFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order; sorting makes the result comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before the log, so the log is destroyed first and the folder is removed after it.
    TemporaryDirectory m_folder;
    ApplicationLog m_log { LogTestTime };
};

TEST(ApplicationLogFormat, WritesTimeLevelEventAndFieldsExactly)
{
    struct Case {
        LogLevel level;
        std::string event;
        std::string fields;
        std::string expected;
    };
    // Levels outside the enum are written as INFO. Empty fields add nothing after the event, not
    // even a space.
    const Case cases[] = {
        { LogLevel::Info, "application.startup", "", "[INFO] [application.startup]" },
        { LogLevel::Warning, "hotkey.registerFailed", "id=toggle failure=1409",
            "[WARN] [hotkey.registerFailed] id=toggle failure=1409" },
        { LogLevel::Error, "application.fatal", "Boom.", "[ERROR] [application.fatal] Boom." },
        { static_cast<LogLevel>(7), "settings.saved", "", "[INFO] [settings.saved]" },
        { static_cast<LogLevel>(-1), "settings.saved", "", "[INFO] [settings.saved]" },
        // Line feeds are written as \n, carriage returns vanish, the rest stays as given.
        { LogLevel::Info, "a\nb", "one\r\ntwo\rthree\n", "[INFO] [a\\nb] one\\ntwothree\\n" },
        { LogLevel::Info, "e", "k=\"v w\" [x] \t caf\xc3\xa9", "[INFO] [e] k=\"v w\" [x] \t caf\xc3\xa9" },
        // Fields that clean to nothing still had text: the space stays.
        { LogLevel::Info, "e", "\r", "[INFO] [e] " },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.expected);
        // The formatted line has no line feed at its end; that is added when it is written to a
        // file.
        EXPECT_EQ(FormatLogLine(LogTestTime(), row.level, row.event, row.fields),
            std::string(LogTestStamp) + " " + row.expected);
    }
}

TEST(ApplicationLogFormat, TimestampsAreUtcWithMillisecondsCut)
{
    using namespace std::chrono;
    struct Case {
        system_clock::time_point time;
        const char* expected;
    };
    // One microsecond before 1970 must give 23:59:59.999 of the day before. Cutting toward zero
    // would give 00:00:00.000 of 1970 instead, so the time has to be rounded down.
    const Case cases[] = {
        { LogTestTime(), "[2024-05-01T09:03:07.045Z]" },
        { system_clock::time_point {}, "[1970-01-01T00:00:00.000Z]" },
        { sys_days { year { 2024 } / February / 29 } + 23h + 59min + 59s + 999999us, "[2024-02-29T23:59:59.999Z]" },
        { system_clock::time_point {} - 1us, "[1969-12-31T23:59:59.999Z]" },
        { sys_days { year { 2100 } / December / 31 } + 12h + 1ms, "[2100-12-31T12:00:00.001Z]" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.expected);
        // Takes the 26 characters of the stamp, brackets included.
        EXPECT_EQ(FormatLogLine(row.time, LogLevel::Info, "e", "").substr(0, 26), row.expected);
    }
}

TEST(ApplicationLogFormat, ValuesAreCutAfter16384InputBytes)
{
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // The limit counts bytes read, not bytes written: 16384 line feeds become 32768 characters and
    // still carry no truncation mark.
    const std::string full(16384, 'a');
    const std::string feeds(16384, '\n');
    std::string escapedFeeds;
    for (int index = 0; index < 16384; ++index)
        escapedFeeds += "\\n";
    // In the carriage return row the input is 16383 + 2 = 16385 bytes. The first return is the
    // last byte within the limit and vanishes, the second is over it, so the mark follows 16383
    // letters.
    const Case cases[] = {
        { "exactly the limit", full, full },
        { "one byte more", full + "b", full + "...[truncated]" },
        { "line feeds count once each", feeds, escapedFeeds },
        { "a line feed after the limit is dropped", full + "\n", full + "...[truncated]" },
        { "carriage returns count as input", std::string(16383, 'a') + "\r\r", std::string(16383, 'a') + "...[truncated]" },
        { "empty", "", "" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CleanLogText(row.input), row.expected);
    }
}

TEST_F(ApplicationLogTest, OpeningCreatesTheFolderAndStartsWithTheVersionLine)
{
    ASSERT_TRUE(Open());
    EXPECT_TRUE(m_log.IsOpen());
    m_log.Write(LogLevel::Info, "application.startup", "");
    // The letters alone exceed the limit by one, so the last letter and the line feed are both
    // dropped before the mark.
    m_log.Write(LogLevel::Warning, "tray.createFailed", std::string(16385, 'z') + "\n");
    m_log.Close();
    EXPECT_FALSE(m_log.IsOpen());
    // Must be ignored without an error; the comparison below would show the line if it reached the
    // file.
    m_log.Write(LogLevel::Info, "after.close", "");

    const std::string text = ReadAll(Current());
    EXPECT_EQ(text,
        std::string(LogTestStartLine) + std::string(LogTestStamp) + " [INFO] [application.startup]\n"
            + std::string(LogTestStamp) + " [WARN] [tray.createFailed] " + std::string(16384, 'z')
            + "...[truncated]\n");
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(ApplicationLogTest, WritesBeforeOpeningAndAfterAFailedOpeningGoNowhere)
{
    // Writing to a log that was never opened creates nothing, as the missing default folder
    // confirms at the end.
    m_log.Write(LogLevel::Error, "too.early", "");
    EXPECT_FALSE(m_log.IsOpen());
    // The folder cannot be made under a file.
    WriteAll(m_folder.Path() / "file", "x");
    EXPECT_FALSE(m_log.Open(m_folder.Path() / "file" / "Logs", "1.2.3", { 1048576, 3 }));
    EXPECT_FALSE(m_log.IsOpen());
    m_log.Write(LogLevel::Error, "too.late", "");
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "file" / "Logs"));
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

// Whatever stands in the log's place, opening returns at once without
// writing through it, and says once on standard error that logging is off.
TEST_F(ApplicationLogTest, AnythingButAFileNamedLikeTheLogIsRefusedAndSaidOnce)
{
    const std::filesystem::path target = m_folder.Path() / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string targetContents; // empty: no target
        std::string said;
    };
    // Makes the step that plants a link. The contents are captured by value because the argument
    // may be a temporary that is gone by the time the row runs.
    const auto link = [&](const std::string& contents) {
        return [&, contents] {
            // Without contents the target is not created, which is what makes the link dangle.
            if (!contents.empty())
                WriteAll(target, contents);
            std::filesystem::create_symlink(target, Current());
        };
    };
    const std::string isLink = "is a link, and a link is never written through.";
    const std::string notAFile = "is not a regular file.";
    const Case cases[] = {
        { "link to a small file", link("keep me\n"), "keep me\n", isLink },
        { "link to a file past the limit", link(std::string(2048, 'k')), std::string(2048, 'k'), isLink },
        { "dangling link", link(""), "", isLink },
        { "FIFO", [&] { ASSERT_EQ(::mkfifo(Current().c_str(), 0600), 0); }, "", notAFile },
        { "folder", [&] { std::filesystem::create_directory(Current()); }, "", notAFile },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row planted. remove_all deletes a link itself and not what it
        // points to, so the target is removed on its own.
        std::filesystem::remove_all(Folder());
        std::filesystem::remove(target);
        std::filesystem::create_directories(Folder());
        row.plant();
        // symlink_status looks at the link and not through it. The type is taken before opening
        // and compared afterwards, to prove that the planted thing was not replaced or moved away
        // by a rotation.
        const std::filesystem::file_type planted = std::filesystem::symlink_status(Current()).type();

        // A new log for each row, since the message is given once per log and an earlier row would
        // otherwise have used it up.
        ApplicationLog log(LogTestTime);
        testing::internal::CaptureStderr();
        bool opened = true;
        // Opening a FIFO for writing normally waits for a reader. The helper reports whether the
        // calls came back on their own, so a blocking open fails the test.
        const bool returned = Tovalin::Testing::ReturnsWithoutWaitingOnFifo(Current(), [&] {
            opened = log.Open(Folder(), "1.2.3", { 1024, 3 });
            // The line is larger than the 1024-byte limit, so a log that wrongly stayed open would
            // have to write or rotate here.
            log.Write(LogLevel::Info, "e", std::string(2048, 'e'));
            // A second refusal for the same reason must stay silent; the exact comparison of the
            // captured text below would fail on a repeated message.
            log.Open(Folder(), "1.2.3", { 1024, 3 });
        });
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(returned);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(log.IsOpen());
        // For rows without a target both sides are empty; the next check then makes sure that
        // opening did not create the target through the link.
        EXPECT_EQ(ReadAll(target), row.targetContents);
        EXPECT_EQ(std::filesystem::exists(target), !row.targetContents.empty());
        EXPECT_EQ(std::filesystem::symlink_status(Current()).type(), planted);
        EXPECT_EQ(said, "Logging is off: the log file \"" + Current().string() + "\" " + row.said + "\n");
    }
}

// The log is the user's own: its folder and file are private whatever the
// umask or an earlier version made them, and a link at the folder is refused.
TEST_F(ApplicationLogTest, TheLogAndItsFolderArePrivate)
{
    namespace fs = std::filesystem;
    // With a mask of 0 the system removes no permission bits, so private modes can only come from
    // the log itself.
    const mode_t previousMask = ::umask(0);
    const bool opened = Open();
    m_log.Close();
    // Opens up the folder and the file, to show that a second opening narrows what already exists.
    fs::permissions(Folder(), fs::perms::all);
    fs::permissions(Current(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
        | fs::perms::others_read);
    // Results are kept in variables and asserted only after the mask is restored, because the mask
    // belongs to the whole process and a failed ASSERT would return before that.
    const bool reopened = Open();
    m_log.Close();
    ::umask(previousMask);
    EXPECT_TRUE(opened && reopened);
    EXPECT_EQ(fs::status(Folder()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(Current()).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const fs::path elsewhere = m_folder.Path() / "elsewhere";
    fs::remove_all(Folder());
    fs::create_directory(elsewhere);
    // A link in place of the folder would lead the log elsewhere; the target must still be empty
    // after the refused opening.
    fs::create_directory_symlink(elsewhere, Folder());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Open());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ApplicationLogTest, AFullFileIsRotatedBeforeTheVersionLine)
{
    struct Case {
        std::size_t existing;
        bool rotates;
    };
    // The limit is compared with the size found, without the version line: 1048575 bytes are not
    // yet full, so the 64-byte line is appended and the file ends at 1048639.
    const Case cases[] = { { 1048575, false }, { 1048576, true }, { 1048577, true } };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.existing);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        WriteAll(Current(), std::string(row.existing, 'o'));

        ASSERT_TRUE(Open());
        m_log.Close();
        const std::string current = ReadAll(Current());
        if (row.rotates) {
            EXPECT_EQ(current, LogTestStartLine);
            EXPECT_EQ(ReadAll(Backup(1)), std::string(row.existing, 'o'));
        } else {
            EXPECT_EQ(current, std::string(row.existing, 'o') + std::string(LogTestStartLine));
            EXPECT_FALSE(std::filesystem::exists(Backup(1)));
        }
    }
}

TEST_F(ApplicationLogTest, BackupsShiftUpAndTheOldestIsDropped)
{
    // Room for the version line and exactly one more 100-byte line.
    const std::uint64_t limit = LogTestStartLine.size() + 100;
    ASSERT_TRUE(Open({ limit, 3 }));
    for (int index = 1; index <= 6; ++index) {
        std::string fields = LogTestFields(100);
        // Replaces one filler character with a digit, so the line can be told apart and stays 100
        // bytes long.
        fields.replace(0, 1, std::to_string(index));
        m_log.Write(LogLevel::Info, "e", fields);
    }
    m_log.Close();

    // The first line filled the first file; every later one needed a new file.
    EXPECT_EQ(FilesInFolder(),
        (std::vector<std::string> { "Scrivlet.1.log", "Scrivlet.2.log", "Scrivlet.3.log", "Scrivlet.log" }));
    const auto firstField = [](const std::vector<std::string>& lines) {
        // The fields start after the stamp and the 12 characters of the level and event part. A
        // file with more or fewer lines than one gives "?" and fails the comparison.
        return lines.size() == 1 ? lines[0].substr(LogTestStamp.size() + 12, 1) : std::string("?");
    };
    EXPECT_EQ(firstField(LogFileLines(Current())), "6");
    EXPECT_EQ(firstField(LogFileLines(Backup(1))), "5");
    EXPECT_EQ(firstField(LogFileLines(Backup(2))), "4");
    EXPECT_EQ(firstField(LogFileLines(Backup(3))), "3");
    for (int number : { 1, 2, 3 })
        EXPECT_EQ(std::filesystem::file_size(Backup(number)), 100u);
}

TEST_F(ApplicationLogTest, ALimitOfZeroRotatesBeforeEveryLine)
{
    // The version line goes into the new file; "one" pushes it to backup 1 and "two" pushes it on
    // to backup 2.
    ASSERT_TRUE(Open({ 0, 5 }));
    m_log.Write(LogLevel::Info, "one", "");
    m_log.Write(LogLevel::Info, "two", "");
    m_log.Close();
    EXPECT_EQ(ReadAll(Backup(2)), LogTestStartLine);
    EXPECT_EQ(LogFileLines(Backup(1)), std::vector<std::string> { std::string(LogTestStamp) + " [INFO] [one]" });
    EXPECT_EQ(LogFileLines(Current()), std::vector<std::string> { std::string(LogTestStamp) + " [INFO] [two]" });
}

TEST_F(ApplicationLogTest, NoBackupsMeansAFullFileIsDeleted)
{
    ASSERT_TRUE(Open({ 200, 0 }));
    // Each line fills the file: the one before it is deleted.
    m_log.Write(LogLevel::Info, "e", LogTestFields(180));
    // This line has 41 bytes, and 180 + 41 = 221 is over 200. The version line went the same way
    // earlier: 64 + 180 = 244.
    m_log.Write(LogLevel::Info, "last", "");
    m_log.Close();
    EXPECT_EQ(FilesInFolder(), std::vector<std::string> { "Scrivlet.log" });
    EXPECT_EQ(LogFileLines(Current()), std::vector<std::string> { std::string(LogTestStamp) + " [INFO] [last]" });
}

TEST_F(ApplicationLogTest, GapsInTheBackupNumbersAreSkipped)
{
    std::filesystem::create_directories(Folder());
    WriteAll(Current(), std::string(300, 'c'));
    WriteAll(Backup(2), "two\n");
    WriteAll(Backup(4), "four\n");
    // The file holds exactly the limit, so opening rotates. The highest number is deleted, 3 is
    // missing and skipped, 2 becomes 3, and the current file becomes 1. Nothing moves into 2 or 4.
    ASSERT_TRUE(Open({ 300, 4 }));
    m_log.Close();
    EXPECT_EQ(ReadAll(Backup(1)), std::string(300, 'c'));
    EXPECT_FALSE(std::filesystem::exists(Backup(2)));
    EXPECT_EQ(ReadAll(Backup(3)), "two\n");
    EXPECT_FALSE(std::filesystem::exists(Backup(4)));
    EXPECT_EQ(ReadAll(Current()), LogTestStartLine);
}

TEST_F(ApplicationLogTest, ALineLongerThanTheLimitRotatesAndIsWrittenWhole)
{
    ASSERT_TRUE(Open({ 10, 3 }));
    const std::string fields = LogTestFields(500);
    // No file could hold this line within 10 bytes. It still gets a file of its own and is neither
    // cut nor dropped.
    m_log.Write(LogLevel::Info, "e", fields);
    m_log.Close();
    EXPECT_EQ(ReadAll(Backup(1)), LogTestStartLine);
    EXPECT_EQ(ReadAll(Current()), std::string(LogTestStamp) + " [INFO] [e] " + fields + "\n");
}

TEST_F(ApplicationLogTest, AFailedRotationClosesTheLogUntilItIsOpenedAgain)
{
    ASSERT_TRUE(Open({ 200, 1 }));
    // The backup to drop is a folder with contents: it cannot be deleted.
    std::filesystem::create_directories(Backup(1) / "held");
    // 64 + 150 = 214 exceeds 200, so this write has to rotate and fails. The line that caused the
    // rotation is lost together with the later one, and the current file keeps its version line
    // only.
    m_log.Write(LogLevel::Info, "e", LogTestFields(150));
    EXPECT_FALSE(m_log.IsOpen());
    m_log.Write(LogLevel::Info, "lost", "");
    EXPECT_EQ(ReadAll(Current()), LogTestStartLine);

    // Opening needs the same rotation while the file is full, and fails alike.
    EXPECT_FALSE(Open({ 1, 1 }));
    EXPECT_FALSE(m_log.IsOpen());
    std::filesystem::remove_all(Backup(1));
    // The file still has 64 bytes, which is under 200, so nothing rotates and a second version
    // line is appended. Exactly two in the file show that the failed opening wrote none.
    ASSERT_TRUE(Open({ 200, 1 }));
    m_log.Close();
    EXPECT_EQ(ReadAll(Current()), std::string(LogTestStartLine) + std::string(LogTestStartLine));
}

TEST_F(ApplicationLogTest, EveryOpeningStartsWithItsOwnVersionLine)
{
    ASSERT_TRUE(Open());
    m_log.Write(LogLevel::Info, "first", "");
    const std::filesystem::path other = m_folder.Path() / "Other";
    // Opening while another folder is open switches over without a Close in between; later lines
    // go to the new folder only.
    ASSERT_TRUE(m_log.Open(other, "2.0.0-rc.1", { 1048576, 3 }));
    m_log.Write(LogLevel::Info, "second", "");
    m_log.Close();
    EXPECT_EQ(LogFileLines(Current()),
        (std::vector<std::string> { std::string(LogTestStartLine.substr(0, LogTestStartLine.size() - 1)),
            std::string(LogTestStamp) + " [INFO] [first]" }));
    EXPECT_EQ(LogFileLines(other / "Scrivlet.log"),
        (std::vector<std::string> { std::string(LogTestStamp) + " [INFO] [process.start] version=2.0.0-rc.1",
            std::string(LogTestStamp) + " [INFO] [second]" }));

    // Reopening the same folder adds a second version line to the same file.
    ASSERT_TRUE(Open());
    m_log.Close();
    // The version line, "first" and the version line of the second opening.
    EXPECT_EQ(LogFileLines(Current()).size(), 3u);
}

TEST_F(ApplicationLogTest, LinesOfManyThreadsStayWholeAcrossRotations)
{
    constexpr int Threads = 4;
    constexpr int LinesEach = 300;
    ApplicationLog log; // the system clock
    // At most 64 bytes a line, the 1200 lines need around twenty files. With 1000 backups allowed
    // none is deleted, so a missing line cannot be blamed on rotation.
    ASSERT_TRUE(log.Open(Folder(), "1.2.3", { 4096, 1000 }));
    std::vector<std::thread> writers;
    for (int thread = 0; thread < Threads; ++thread) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run. The log is shared by reference and outlives them, as they are joined before
        // it is closed.
        writers.emplace_back([&log, thread] {
            for (int line = 0; line < LinesEach; ++line)
                log.Write(LogLevel::Warning, "load.test", "thread=" + std::to_string(thread) + " line=" + std::to_string(line));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    log.Close();

    // One digit for the thread is enough for four threads; more than ten would need a wider
    // pattern.
    const std::regex shape(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] \[WARN\] \[load\.test\] thread=(\d) line=(\d+))");
    std::vector<std::vector<bool>> seen(Threads, std::vector<bool>(LinesEach, false));
    int versionLines = 0;
    for (const std::string& name : FilesInFolder()) {
        // Rotation happens before a line that would not fit, so no file passes the limit even with
        // several threads writing.
        EXPECT_LE(std::filesystem::file_size(Folder() / name), 4096u) << name;
        for (const std::string& line : LogFileLines(Folder() / name)) {
            std::smatch match;
            if (line.find("[process.start]") != std::string::npos) {
                ++versionLines;
                continue;
            }
            // The whole line must match, so two lines mixed together or one split across files
            // stops the test.
            ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
            seen[std::stoi(match[1])][std::stoi(match[2])] = true;
        }
    }
    // The version line belongs to opening, not to rotation: the files begun in between do not
    // repeat it.
    EXPECT_EQ(versionLines, 1);
    for (int thread = 0; thread < Threads; ++thread)
        EXPECT_EQ(std::count(seen[thread].begin(), seen[thread].end(), true), LinesEach) << thread;
}

} // namespace
} // namespace Scrivlet
