#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"

#include "tovalin/win32/Win32Launcher.h"
#include "tovalin/platform/win32/compat/ShellExecute.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

std::string X11LauncherReadFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::u16string X11LauncherWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A fake xdg-open first on PATH: each run leaves a folder named after its
// process id with its arguments (NUL-separated), where its standard input
// and output lead, and every descriptor it was given.
class X11LauncherTest : public X11BridgeTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(runs);
        const std::filesystem::path script = bin / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "run=\"" << runs.string() << "/.$$\"\n"
                                 "mkdir \"$run\"\n"
                                 "printf '%s\\0' \"$@\" > \"$run/argv\"\n"
                                 "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1)\n"
                                 "fds=$(for fd in /proc/$$/fd/*; do readlink \"$fd\"; done)\n"
                                 "echo \"$in\" > \"$run/stdin\"; echo \"$out\" > \"$run/stdout\"\n"
                                 "echo \"$fds\" > \"$run/fds\"\n"
                                 "mv \"$run\" \"" << runs.string() << "/$$\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        path.emplace("PATH", bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
        files.emplace_back(home.Path() / "a b;$(touch pwned).txt");
        files.emplace_back(home.Path() / "-rf");
        for (const auto& file : files)
            std::ofstream(file) << "x";
    }

    struct Run {
        pid_t process = 0;
        std::vector<std::string> arguments;
        std::string standardInput;
        std::string standardOutput;
        std::string descriptors;
    };

    // The runs of the fake so far, each taken away once read.
    std::vector<Run> TakeRuns()
    {
        std::vector<Run> taken;
        for (const auto& entry : std::filesystem::directory_iterator(runs)) {
            const std::string name = entry.path().filename().string();
            if (name.front() == '.')
                continue;
            Run run;
            run.process = static_cast<pid_t>(std::stol(name));
            const std::string argv = X11LauncherReadFile(entry.path() / "argv");
            for (std::size_t start = 0; start < argv.size();) {
                const std::size_t end = argv.find('\0', start);
                run.arguments.push_back(argv.substr(start, end - start));
                start = end + 1;
            }
            run.standardInput = X11LauncherReadFile(entry.path() / "stdin");
            run.standardOutput = X11LauncherReadFile(entry.path() / "stdout");
            run.descriptors = X11LauncherReadFile(entry.path() / "fds");
            std::filesystem::remove_all(entry.path());
            taken.push_back(std::move(run));
        }
        return taken;
    }

    std::optional<Run> AwaitRun()
    {
        std::vector<Run> taken;
        PumpUntil([&] {
            taken = TakeRuns();
            return !taken.empty();
        });
        if (taken.size() != 1)
            return std::nullopt;
        return taken.front();
    }

    TemporaryDirectory home;
    std::filesystem::path bin = home.Path() / "bin";
    std::filesystem::path runs = home.Path() / "runs";
    std::vector<std::filesystem::path> files;
    std::optional<ScopedEnvironmentVariable> path;
};

TEST_F(X11LauncherTest, OpensUrisFilesAndRevealedFoldersWithXdgOpenAsOneArgument)
{
    const std::string file = files[0].string();
    const std::string dash = files[1].string();
    std::string escapedFile = "file://" + home.Path().string() + "/a%20b;$(touch%20pwned).txt";
    struct Case {
        const char* name;
        std::u16string file;
        std::optional<std::u16string> parameters;
        std::string argument;
    };
    const Case cases[] = {
        { "https with spaces, quotes and a semicolon", u"https://example.com/a b?q=\"x\";rm -rf ~&y='z'", std::nullopt,
            "https://example.com/a b?q=\"x\";rm -rf ~&y='z'" },
        { "http, scheme in capitals", u"HTTP://example.com/$(id)`id`", std::nullopt, "HTTP://example.com/$(id)`id`" },
        { "mailto", u"mailto:someone@example.com?subject=Hello there", std::nullopt,
            "mailto:someone@example.com?subject=Hello there" },
        { "non-ASCII", u"https://example.com/\u00e9t\u00e9", std::nullopt, "https://example.com/\xc3\xa9t\xc3\xa9" },
        { "an existing file", X11LauncherWide(file), std::nullopt, file },
        { "a file named like an option, by its absolute path", X11LauncherWide(dash), std::nullopt, dash },
        { "a file URI, unescaped", X11LauncherWide(escapedFile), std::nullopt, file },
        { "a folder", X11LauncherWide(home.Path().string()), std::nullopt, home.Path().string() },
        { "a reveal opens the holding folder", u"explorer.exe", u"/select,\"" + X11LauncherWide(file) + u"\"",
            home.Path().string() },
        { "a folder's reveal, trailing slash", u"explorer.exe",
            u"/select,\"" + X11LauncherWide(bin.string()) + u"/\"", home.Path().string() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteW(
            nullptr, u"open", c.file.c_str(), c.parameters ? c.parameters->c_str() : nullptr, nullptr, SW_SHOWNORMAL));
        EXPECT_GT(result, 32);
        const std::optional<Run> run = AwaitRun();
        ASSERT_TRUE(run);
        EXPECT_EQ(run->arguments, (std::vector<std::string> { c.argument }));
        EXPECT_EQ(run->standardInput, "/dev/null\n");
        EXPECT_EQ(run->standardOutput, "/dev/null\n");
        // Reaped: no zombie stays behind.
        EXPECT_TRUE(PumpUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(run->process)); }));
    }
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "pwned"));
}

TEST_F(X11LauncherTest, RefusesEverythingElseAndRunsNothing)
{
    const std::u16string missing = X11LauncherWide((home.Path() / "missing.txt").string());
    struct Case {
        const char* name;
        const char16_t* operation;
        std::u16string file;
        std::optional<std::u16string> parameters;
    };
    const Case cases[] = {
        { "a missing file", u"open", missing, std::nullopt },
        { "a missing file's URI", u"open", u"file://" + missing, std::nullopt },
        { "a file URI of shell text", u"open", u"file:///tmp/$(touch /tmp/pwned);`id`", std::nullopt },
        { "a file URI without slashes", u"open", u"file:$(id)", std::nullopt },
        { "a file URI with a bad escape", u"open", u"file:///tmp/%zz", std::nullopt },
        { "a file URI with an escaped newline", u"open", u"file:///tmp%0a", std::nullopt },
        { "javascript", u"open", u"javascript:alert(document.cookie)", std::nullopt },
        { "another scheme", u"open", u"ftp://example.com/", std::nullopt },
        { "http without a host", u"open", u"http:example.com", std::nullopt },
        { "a newline", u"open", u"https://example.com/\n--help", std::nullopt },
        { "a tab", u"open", u"https://example.com/\tx", std::nullopt },
        { "a C1 control", u"open", u"https://example.com/\u0085x", std::nullopt },
        { "an unpaired surrogate", u"open", std::u16string(u"https://example.com/") + char16_t(0xD800), std::nullopt },
        { "empty", u"open", u"", std::nullopt },
        { "a Windows path", u"open", u"C:\\Windows\\notepad.exe", std::nullopt },
        { "parameters for a program", u"open", X11LauncherWide(files[0].string()), u"--flag" },
        { "another verb", u"edit", X11LauncherWide(files[0].string()), std::nullopt },
        { "a reveal of a missing path", u"open", u"explorer.exe", u"/select,\"" + missing + u"\"" },
        { "explorer.exe otherwise", u"open", u"explorer.exe", u"/e,/root" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, c.operation, c.file.c_str(),
            c.parameters ? c.parameters->c_str() : nullptr, nullptr, SW_SHOWNORMAL));
        EXPECT_LE(result, 32);
    }
    // A last, valid request shows that none of the others started anything.
    ASSERT_GT(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, nullptr, u"https://example.com/", nullptr, nullptr, SW_SHOWNORMAL)),
        32);
    const std::optional<Run> run = AwaitRun();
    ASSERT_TRUE(run) << "exactly one run";
    EXPECT_EQ(run->arguments, (std::vector<std::string> { "https://example.com/" }));
    EXPECT_FALSE(std::filesystem::exists("/tmp/pwned"));
}

TEST_F(X11LauncherTest, ShellExecuteExStartsNothingOnTheDesktop)
{
    const std::u16string installer = X11LauncherWide((home.Path() / "ScrivletSetup-1.3.0.exe").string());
    std::ofstream(home.Path() / "ScrivletSetup-1.3.0.exe") << "MZ";
    for (const std::u16string& file : {installer, X11LauncherWide(files[0].string())}) {
        SHELLEXECUTEINFOW info {};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = u"open";
        info.lpFile = file.c_str();
        info.nShow = SW_SHOWNORMAL;
        EXPECT_FALSE(ShellExecuteExW(&info));
        EXPECT_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
        EXPECT_EQ(info.hProcess, nullptr);
    }
    // A last, valid request shows that neither of the others started anything.
    ASSERT_GT(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, nullptr, u"https://example.com/", nullptr, nullptr, SW_SHOWNORMAL)),
        32);
    const std::optional<Run> run = AwaitRun();
    ASSERT_TRUE(run) << "exactly one run";
    EXPECT_EQ(run->arguments, (std::vector<std::string> { "https://example.com/" }));
}

TEST_F(X11LauncherTest, XdgOpenGetsNoDescriptorOfTheProcessAndMissingItAnswersRefused)
{
    // A descriptor opened without close-on-exec, as any library might.
    const std::filesystem::path canary = home.Path() / "canary";
    const int descriptor = ::open(canary.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    Platform::Win32::Win32Launcher launcher;
    EXPECT_EQ(launcher.OpenUri("https://example.com/"), 0);
    const std::optional<Run> run = AwaitRun();
    ::close(descriptor);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->descriptors.find(canary.string()), std::string::npos) << run->descriptors;

    // No handler installed: the shell refuses.
    std::filesystem::remove(bin / "xdg-open");
    path.emplace("PATH", bin.string());
    EXPECT_EQ(launcher.OpenUri("https://example.com/"), 7);
    EXPECT_EQ(launcher.RevealInFileManager(files[0].string()), 7);
}

} // namespace
} // namespace Tovalin::Testing
