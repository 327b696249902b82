/*
 * Switches start-with-system on and off through the startup task manager and compares each answer
 * with the desktop entry file on disk. The fixture points XDG_CONFIG_HOME at a temporary folder,
 * so the entry lands there and not in the user's own settings. Get and Set both go through Await,
 * which turns the manager's callbacks into plain results by pumping the fixture's dispatcher. The
 * one test walks a single entry through its life, so each step starts from the state the step
 * before it left.
 */
#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/runtime/DispatcherPump.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/win32/Win32StartupTaskManager.h"
#include "tovalin/platform/win32/compat/Registry.h"
#include "tovalin/runtime/Dispatcher.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

using Tovalin::PlatformValueResult;
using Tovalin::StartupTaskRequest;
using Tovalin::Platform::Win32::Win32StartupTaskManager;

constexpr const char* AutostartValidator = "/usr/bin/desktop-file-validate";

// The start-with-system switch on an X desktop: the Run value is the user's
// XDG autostart entry.
class X11AutostartTest : public Tovalin::Testing::X11BridgeTest {
protected:
    void SetUp() override
    {
        // Kept as an optional, so that TearDown can tell a variable that was unset from one that
        // was set, and unset it again.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldConfig = old;
        setenv("XDG_CONFIG_HOME", (m_folder.Path() / "config").c_str(), 1);
    }

    void TearDown() override
    {
        if (m_oldConfig)
            setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    template <typename Start>
    PlatformValueResult<bool> Await(Start start)
    {
        // Shared with the callback by value: should the wait time out and the callback come later,
        // it still writes to live memory. A timeout is recorded as a failure and returned as
        // status -1 with no value, which matches none of the results the test expects.
        auto result = std::make_shared<std::optional<PlatformValueResult<bool>>>();
        Tovalin::AsyncOperation operation = start([result](PlatformValueResult<bool> value) { *result = value; });
        EXPECT_TRUE(Tovalin::Testing::PumpUntil(m_dispatcher, [&] { return result->has_value(); }, Tovalin::Testing::X11TestPatience));
        return result->value_or(PlatformValueResult<bool> { -1, std::nullopt });
    }

    PlatformValueResult<bool> Get()
    {
        return Await([&](auto callback) { return m_manager.GetEnabledAsync("Scrivlet.Startup", callback); });
    }

    PlatformValueResult<bool> Set(bool enabled)
    {
        StartupTaskRequest request;
        request.TaskId = "Scrivlet.Startup";
        request.CommandLine = "\"/opt/Scrivlet App/scrivlet\" --tray";
        return Await([&](auto callback) { return m_manager.SetEnabledAsync(request, enabled, callback); });
    }

    std::filesystem::path Entry() const { return m_folder.Path() / "config" / "autostart" / "Scrivlet.Startup.desktop"; }

    Tovalin::Testing::TemporaryDirectory m_folder;
    std::optional<std::string> m_oldConfig;
    // Declared before m_manager, which is built from its handle and is destroyed first.
    Tovalin::Dispatcher m_dispatcher;
    Win32StartupTaskManager m_manager { m_dispatcher.GetHandle() };
};

TEST_F(X11AutostartTest, TheSwitchWritesReadsAndRemovesTheUsersAutostartEntry)
{
    EXPECT_EQ(m_manager.GetAvailability(), 0);
    PlatformValueResult<bool> result = Get();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.value, false);

    result = Set(true);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.value, true);
    ASSERT_TRUE(std::filesystem::is_regular_file(Entry()));
    std::stringstream text;
    text << std::ifstream(Entry()).rdbuf();
    // The line breaks on both sides make this a match of the whole line; the quotes must survive
    // because the program's path has a space in it.
    EXPECT_NE(text.str().find("\nExec=\"/opt/Scrivlet App/scrivlet\" --tray\n"), std::string::npos) << text.str();
    // The hive keeps no copy: the desktop's entry is the one record.
    char16_t buffer[256] = {};
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", u"Scrivlet.Startup",
                  RRF_RT_ANY, nullptr, buffer, &size),
        ERROR_FILE_NOT_FOUND);

    if (access(AutostartValidator, X_OK) == 0) {
        const std::string command = std::string(AutostartValidator) + " '" + Entry().string() + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr)
            output += line;
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
        // Standard error is read as well, so a warning printed along with exit status 0 still
        // fails the test.
        EXPECT_EQ(output, "");
    } else {
        ADD_FAILURE() << "desktop-file-validate is not installed (desktop-file-utils)";
    }

    // The user turns it off in the desktop's session settings.
    std::string edited = text.str();
    // 30 is the length of the text searched for. If the entry lacks that line, find gives npos and
    // replace throws, which fails the test.
    edited.replace(edited.find("X-GNOME-Autostart-enabled=true"), 30, "X-GNOME-Autostart-enabled=false");
    // The temporary stream closes at the end of the statement, so the edit is on disk before Get
    // reads it.
    std::ofstream(Entry()) << edited;
    result = Get();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.value, false);

    // Switching on must also win over an entry that is there but turned off, not only create a
    // missing one.
    result = Set(true);
    EXPECT_EQ(result.value, true);
    result = Set(false);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.value, false);
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    // Turning off what is off succeeds.
    result = Set(false);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.value, false);
}

} // namespace
