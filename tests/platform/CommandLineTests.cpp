#include "tovalin/platform/win32/compat/CommandLine.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include "tests/support/ChildTestProcess.h"
#include "tests/support/ProgramProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using CommandLineArguments = std::vector<std::u16string>;

// Splits and frees, checking the block's shape on the way.
CommandLineArguments SplitWithLayer(const char16_t* line)
{
    int count = -1;
    LPWSTR* arguments = CommandLineToArgvW(line, &count);
    EXPECT_NE(arguments, nullptr);
    if (arguments == nullptr)
        return {};
    CommandLineArguments result;
    for (int index = 0; index < count; ++index)
        result.emplace_back(arguments[index]);
    EXPECT_EQ(arguments[count], nullptr);
    EXPECT_EQ(LocalFree(arguments), nullptr);
    return result;
}

std::string CommandLineTrace(const CommandLineArguments& arguments)
{
    std::string text;
    for (const std::u16string& argument : arguments)
        text += "[" + Win32Compat::Detail::Utf16ToUtf8Lossy(argument) + "]";
    return text;
}

class CommandLineTest : public ::testing::Test {
protected:
    ~CommandLineTest() override { Win32Compat::Testing::ResetState(); }
};

TEST_F(CommandLineTest, SplitsByWindowsRules)
{
    struct Case {
        const char16_t* line;
        CommandLineArguments expected;
    };
    const Case cases[] = {
        // The documented examples.
        { uR"(prog "abc" d e)", { u"prog", u"abc", u"d", u"e" } },
        { uR"(prog a\\\b d"e f"g h)", { u"prog", uR"(a\\\b)", u"de fg", u"h" } },
        { uR"(prog a\\\"b c d)", { u"prog", uR"(a\"b)", u"c", u"d" } },
        { uR"(prog a\\\\"b c" d e)", { u"prog", uR"(a\\b c)", u"d", u"e" } },
        { uR"(prog a"b"" c d)", { u"prog", uR"(ab")", u"c", u"d" } },
        // The program name knows quotation marks only, never escapes.
        { uR"("C:\Program Files\Scrivlet\" a)", { uR"(C:\Program Files\Scrivlet\)", u"a" } },
        { uR"(C:\x\prog.exe "a\" b)", { uR"(C:\x\prog.exe)", uR"(a" b)" } },
        { u"prog\ta\t\tb", { u"prog", u"a", u"b" } },
        // Leading white space makes the program name empty; trailing white space is dropped.
        { u"  a b", { u"", u"a", u"b" } },
        { u"prog a   ", { u"prog", u"a" } },
        { uR"(prog "" x)", { u"prog", u"", u"x" } },
        { uR"(prog "a b)", { u"prog", u"a b" } },
        { uR"(prog a\\b\ c\\)", { u"prog", uR"(a\\b\)", uR"(c\\)" } },
        { uR"(prog "x\\" y)", { u"prog", uR"(x\)", u"y" } },
        { uR"(prog a"b c"d)", { u"prog", u"ab cd" } },
        { u"\"prog\"", { u"prog" } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(Win32Compat::Detail::Utf16ToUtf8Lossy(row.line));
        const CommandLineArguments split = SplitWithLayer(row.line);
        EXPECT_EQ(split, row.expected) << CommandLineTrace(split);
    }
}

TEST_F(CommandLineTest, AnEmptyLineGivesTheExecutablePathAlone)
{
    Win32Compat::Testing::SetModuleFileName(u"/opt/scrivlet/Scrivlet.exe");
    EXPECT_EQ(SplitWithLayer(u""), CommandLineArguments { u"/opt/scrivlet/Scrivlet.exe" });
}

TEST_F(CommandLineTest, RefusesAMissingCountAndHonoursTheTestOverride)
{
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CommandLineToArgvW(u"prog a", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    Win32Compat::Testing::SetCommandLine(u"scrivlet.exe --shutdown-for-update");
    EXPECT_EQ(std::u16string(GetCommandLineW()), u"scrivlet.exe --shutdown-for-update");
    Win32Compat::Testing::SetCommandLine(std::nullopt);
    EXPECT_NE(std::u16string(GetCommandLineW()), u"scrivlet.exe --shutdown-for-update");
}

// The arguments this process was started with, as Linux handed them over.
CommandLineArguments CommandLineOfThisProcess()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CommandLineArguments arguments;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\0', start);
        arguments.push_back(Win32Compat::Detail::Utf8ToUtf16Lossy(bytes.substr(start, end - start)));
        start = end + 1;
    }
    return arguments;
}

// Runs in a child started with awkward arguments (see below).
TEST(CommandLineChild, SplitsItsOwnCommandLineBackIntoItsArguments)
{
    if (!Tovalin::Testing::ChildTestRole())
        GTEST_SKIP() << "runs only as a child";
    const CommandLineArguments split = SplitWithLayer(GetCommandLineW());
    EXPECT_EQ(split, CommandLineOfThisProcess()) << CommandLineTrace(split);
}

TEST_F(CommandLineTest, TheProcessCommandLineGivesBackEveryArgument)
{
    const std::vector<std::string> awkward = {
        "--gtest_filter=CommandLineChild.*",
        "plain",
        "two words",
        "",
        "tab\there",
        R"(say "hi")",
        R"(C:\Program Files\)",
        R"(trailing\\)",
        R"(\")",
        R"(a\\\"b)",
        "\"",
        "line\nfeed",
        "caf\xc3\xa9 \xe6\x96\x87",
        "bad\xff" "byte",
    };
    Tovalin::Testing::ProgramProcess child("/proc/self/exe", awkward,
        { { Tovalin::Testing::ChildTestRoleVariable, "command-line" } });
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 0);
}

} // namespace
