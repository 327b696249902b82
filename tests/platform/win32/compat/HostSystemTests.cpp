/*
 * Checks how the compat layer describes the machine it runs on. The live description is compared
 * with what uname and /etc/os-release say, then the parser is fed fixed texts on its own, and last
 * the bounded file reader is tried on links, folders, missing paths and a FIFO. The first test
 * joins the three parts, since it reads the real file with the same reader and parses it with the
 * same function the later tests cover.
 */
#include "tovalin/platform/win32/compat/HostSystem.h"

#include "tests/support/FifoRelease.h"
#include "tests/support/FileContents.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/win32/compat/SmallTextFile.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <sys/utsname.h>

namespace {

using Win32Compat::Internal::DistributionFromOsRelease;

TEST(HostSystem, NamesTheKernelFromUnameAndTheDistributionOfThisMachine)
{
    // An empty optional leaves no substitute description in place, so the values below must come
    // from the real machine.
    Win32Compat::Testing::SetHostSystem(std::nullopt);
    utsname name {};
    ASSERT_EQ(::uname(&name), 0);
    const Win32Compat::HostSystem host = Win32Compat::DescribeHostSystem();
    EXPECT_EQ(host.kernelName, name.sysname);
    EXPECT_EQ(host.kernelRelease, name.release);
    const std::optional<std::string> osRelease = Win32Compat::Internal::ReadSmallTextFile("/etc/os-release", 65536);
    // A machine without a readable os-release file still passes; only the uname half is checked
    // there.
    if (osRelease) {
        EXPECT_EQ(host.distribution, DistributionFromOsRelease(*osRelease));
    }
}

TEST(HostSystem, DistributionIsThePrettyNameElseTheNameAndVersion)
{
    struct Case {
        const char* text;
        const char* distribution;
    };
    // A later valid line replaces an earlier one, but an empty or refused PRETTY_NAME leaves NAME
    // in force. In the escape case a backslash is dropped before a quote, a backslash or a dollar
    // sign, yet kept before n, so the result ends in a literal backslash and n. VERSION alone
    // gives nothing.
    const Case cases[] = {
        { "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION=\"12 (bookworm)\"\n",
            "Debian GNU/Linux 12 (bookworm)" },
        { "NAME=Fedora\nVERSION=\"39 (Workstation Edition)\"\n", "Fedora 39 (Workstation Edition)" },
        { "NAME=Arch\n", "Arch" },
        { "# PRETTY_NAME=\"commented\"\n\n  NAME='Single \"quoted\"'\r\n", "Single \"quoted\"" },
        { "PRETTY_NAME=\"Esc \\\"aped\\\\ \\$x \\n\"\n", "Esc \"aped\\ $x \\n" },
        { "PRETTY_NAME=first\nPRETTY_NAME=second\n", "second" },
        { "PRETTY_NAME=\"\"\nNAME=Fallback\n", "Fallback" },
        { "ID=debian\nVERSION=12\n", "" },
        { "", "" },
        // Lines and values a diagnostics text must not carry are skipped.
        { "PRETTY_NAME=\"never closed\nNAME=Kept\n", "Kept" },
        { "PRETTY_NAME=\"closed\" trailing\nNAME=Kept\n", "Kept" },
        { "PRETTY_NAME=\"bell\x07\"\nNAME=Kept\n", "Kept" },
        { "PRETTY_NAME=\"\xff\xfe\"\nNAME=Kept\n", "Kept" },
        { "pretty_name=lower\nPRETTY NAME=spaced\n=x\nNAME=Kept\n", "Kept" },
        { "NAME=Kept\nPRETTY_NAME=\"\xE2\x82\"\n", "Kept" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DistributionFromOsRelease(c.text), c.distribution);
    }
    // 256 bytes is the longest value accepted; at 257 the line is dropped whole, not cut, and NAME
    // is used.
    EXPECT_EQ(DistributionFromOsRelease("PRETTY_NAME=" + std::string(256, 'a') + "\n"), std::string(256, 'a'));
    EXPECT_EQ(DistributionFromOsRelease("NAME=Kept\nPRETTY_NAME=" + std::string(257, 'a') + "\n"), "Kept");
}

// The reader follows the conventional link but reads only a small regular
// file, and never waits on a FIFO put in its place.
TEST(HostSystem, SmallTextFilesAreReadOnlyWhenRegularAndSmall)
{
    Tovalin::Testing::TemporaryDirectory folder;
    const std::filesystem::path file = folder.Path() / "os-release";
    Tovalin::Testing::WriteAll(file, "NAME=x\n");
    const std::filesystem::path link = folder.Path() / "link";
    std::filesystem::create_symlink(file, link);
    // The text is 7 bytes long, so a limit of 7 still reads it and 6 refuses it instead of
    // returning a truncated text.
    EXPECT_EQ(Win32Compat::Internal::ReadSmallTextFile(link.string(), 7), "NAME=x\n");
    EXPECT_EQ(Win32Compat::Internal::ReadSmallTextFile(file.string(), 6), std::nullopt);
    EXPECT_EQ(Win32Compat::Internal::ReadSmallTextFile(folder.Path().string(), 4096), std::nullopt);
    EXPECT_EQ(Win32Compat::Internal::ReadSmallTextFile((folder.Path() / "missing").string(), 4096), std::nullopt);

    const std::filesystem::path fifo = folder.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Starts with a value so that the final nullopt can only come from the reader having returned
    // inside the lambda.
    std::optional<std::string> read = "";
    EXPECT_TRUE(Tovalin::Testing::ReturnsWithoutWaitingOnFifo(
        fifo, [&] { read = Win32Compat::Internal::ReadSmallTextFile(fifo.string(), 4096); }));
    EXPECT_EQ(read, std::nullopt);
}

} // namespace
