/*
 * Tests opening links and files and revealing items in the file manager, with a simulated shell
 * that records each request instead of starting anything. An argument is checked first and refused
 * with status 4 if it is empty, not valid UTF-8 or contains a NUL; only then is it converted to
 * UTF-16 and passed on. Status 7 covers a shell that reports failure and an item to reveal that
 * does not exist. Tests take the recorded requests after each case, so that one case does not
 * count another's.
 */
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/win32/Win32Launcher.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ShellExecuteTesting.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace Simulated = Win32Compat::Testing;
using Tovalin::Platform::Win32::Win32Launcher;

class Win32LauncherTest : public ::testing::Test {
protected:
    Win32LauncherTest() { Simulated::ResetState(); }
    ~Win32LauncherTest() override { Simulated::ResetState(); }

    Win32Launcher m_launcher;
};

TEST_F(Win32LauncherTest, OpensWellFormedArgumentsWithTheShellAndRefusesTheRest)
{
    struct Case {
        const char* name;
        bool file;
        std::string argument;
        std::int32_t status;
        std::u16string shellFile;
    };
    // The refused byte sequences each break UTF-8 in their own way: C0 80 spells NUL in two bytes,
    // ED A0 80 is the surrogate U+D800, E2 82 lacks its third byte, and F4 90 80 80 would be
    // U+110000. The strings with a NUL need an explicit length, 11 + 1 + 4 = 16 for the file,
    // because a plain literal would end at the NUL.
    const Case cases[] = {
        {"web link", false, "https://example.com/a b?q=\xC3\xA9", 0, u"https://example.com/a b?q=\u00E9"},
        {"mail link", false, "mailto:help@example.com", 0, u"mailto:help@example.com"},
        {"any scheme is passed on", false, "ms-settings:startupapps", 0, u"ms-settings:startupapps"},
        {"file", true, "/home/user/notes \xF0\x9F\x93\x9D.txt", 0, u"/home/user/notes \U0001F4DD.txt"},
        {"empty uri", false, "", 4, u""},
        {"empty file", true, "", 4, u""},
        {"overlong form", false, "https://x/\xC0\x80", 4, u""},
        {"surrogate code point", true, "/tmp/\xED\xA0\x80", 4, u""},
        {"cut-off sequence", false, "https://x/\xE2\x82", 4, u""},
        {"above U+10FFFF", true, "/tmp/\xF4\x90\x80\x80", 4, u""},
        // The shell would stop at the NUL and open something else.
        {"embedded NUL in a file", true, std::string("/tmp/run.sh\0.txt", 16), 4, u""},
        {"embedded NUL in a uri", false, std::string("https://a.example\0.b.example", 28), 4, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t status = c.file ? m_launcher.OpenFile(c.argument) : m_launcher.OpenUri(c.argument);
        EXPECT_EQ(status, c.status);
        const std::vector<Simulated::ShellExecuteRecord> requests = Simulated::TakeShellExecuteRequests();
        if (c.status != 0) {
            EXPECT_TRUE(requests.empty()) << "a refused argument never reaches the shell";
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].window, nullptr);
        EXPECT_EQ(requests[0].operation, u"open");
        EXPECT_EQ(requests[0].file, c.shellFile);
        EXPECT_FALSE(requests[0].parameters);
        EXPECT_FALSE(requests[0].directory);
        EXPECT_EQ(requests[0].showCommand, SW_SHOWNORMAL);
    }
}

TEST_F(Win32LauncherTest, OnlyAShellResultAbove32IsSuccess)
{
    struct Case {
        INT_PTR result;
        std::int32_t status;
    };
    // 32 and 33 mark the two sides of the boundary. Whatever the shell's reason for failing, the
    // launcher reports the same status 7.
    const Case cases[] = {
        {33, 0}, {42, 0}, {32, 7}, {SE_ERR_NOASSOC, 7}, {SE_ERR_ACCESSDENIED, 7}, {0, 7},
    };
    // Revealing needs an item that exists; otherwise it would give 7 without asking the shell, and
    // the cases expecting success would fail.
    Tovalin::Testing::TemporaryDirectory folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Simulated::SetShellExecuteResult(c.result);
        EXPECT_EQ(m_launcher.OpenUri("https://example.com"), c.status);
        EXPECT_EQ(m_launcher.OpenFile("/tmp/a.txt"), c.status);
        EXPECT_EQ(m_launcher.RevealInFileManager(folder.Path().string()), c.status);
        // Three requests even in the failing cases: the status came from the shell's answer, not
        // from an earlier refusal.
        EXPECT_EQ(Simulated::TakeShellExecuteRequests().size(), 3u);
    }
    EXPECT_EQ(m_launcher.GetAvailability(), 0);
}

TEST_F(Win32LauncherTest, RevealSelectsAnExistingItemInExplorer)
{
    Tovalin::Testing::TemporaryDirectory folder;
    const std::filesystem::path file = folder.Path() / "a b.txt";
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before it is revealed.
    std::ofstream(file) << "x";
    const std::string fileText = file.string();
    // Widens byte by byte, which is correct only while the temporary path is plain ASCII.
    const std::u16string wideFile(fileText.begin(), fileText.end());

    struct Case {
        const char* name;
        std::string path;
        std::int32_t status;
        std::u16string parameters;
    };
    const std::string folderText = folder.Path().string();
    // The path is quoted after /select, so that a space in it does not split the argument. The
    // last case starts with the path of an existing file, yet gives 4 rather than success: the
    // whole string is checked, not just the part before the NUL.
    const Case cases[] = {
        {"file with a space", fileText, 0, u"/select,\"" + wideFile + u"\""},
        {"folder", folderText, 0, u"/select,\"" + std::u16string(folderText.begin(), folderText.end()) + u"\""},
        {"missing", (folder.Path() / "missing.txt").string(), 7, u""},
        {"empty", "", 4, u""},
        {"ill-formed", folderText + "/\xFF", 4, u""},
        {"embedded NUL", fileText + std::string(1, '\0') + "x", 4, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_launcher.RevealInFileManager(c.path), c.status);
        const std::vector<Simulated::ShellExecuteRecord> requests = Simulated::TakeShellExecuteRequests();
        if (c.status != 0) {
            EXPECT_TRUE(requests.empty()) << "the file manager is not started";
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].operation, u"open");
        EXPECT_EQ(requests[0].file, u"explorer.exe");
        EXPECT_EQ(requests[0].parameters, c.parameters);
        EXPECT_EQ(requests[0].showCommand, SW_SHOWNORMAL);
    }
}

} // namespace
