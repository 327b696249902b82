#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/win32/compat/AutostartEntry.h"
#include "tovalin/platform/win32/compat/ProgramDescription.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Win32Compat::Internal::AutostartEntryText;
using Win32Compat::Internal::ParseAutostartEntry;
using Win32Compat::Internal::ReadAutostartEntry;
using Win32Compat::Internal::RemoveAutostartEntry;
using Win32Compat::Internal::WriteAutostartEntry;
using Arguments = std::vector<std::string>;

constexpr const char* DesktopFileValidate = "/usr/bin/desktop-file-validate";

// What desktop-file-validate says of a file: its exit status and output.
std::pair<int, std::string> Validate(const std::filesystem::path& file)
{
    const std::string command = std::string(DesktopFileValidate) + " '" + file.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return { -1, "cannot run desktop-file-validate" };
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = pclose(pipe);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The autostart folder below a configuration folder of the test's own.
class AutostartEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldConfig = old;
        if (const char* old = std::getenv("APPDATA"))
            m_oldAppData = old;
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_oldData = old;
        if (const char* old = std::getenv("LOCALAPPDATA"))
            m_oldLocalAppData = old;
        unsetenv("APPDATA");
        unsetenv("LOCALAPPDATA");
        setenv("XDG_CONFIG_HOME", (m_folder.Path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_folder.Path() / "data").c_str(), 1);
    }

    void TearDown() override
    {
        Restore("XDG_CONFIG_HOME", m_oldConfig);
        Restore("APPDATA", m_oldAppData);
        Restore("XDG_DATA_HOME", m_oldData);
        Restore("LOCALAPPDATA", m_oldLocalAppData);
        Win32Compat::Testing::ResetProgramDescription();
    }

    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    std::filesystem::path Entry(const char* name) const
    {
        return m_folder.Path() / "config" / "autostart" / (std::string(name) + ".desktop");
    }

    Tovalin::Testing::TemporaryDirectory m_folder;
    std::optional<std::string> m_oldConfig;
    std::optional<std::string> m_oldAppData;
    std::optional<std::string> m_oldData;
    std::optional<std::string> m_oldLocalAppData;
};

TEST_F(AutostartEntryTest, ACommandLineIsWrittenAsAnEntryTheDesktopAcceptsAndReadBack)
{
    const bool canValidate = access(DesktopFileValidate, X_OK) == 0;
    struct Case {
        const char16_t* commandLine;
        const char* exec;
        // Read back as Windows quotes it.
        const char16_t* readBack;
    };
    const Case cases[] = {
        { u"/opt/scrivlet/scrivlet", "/opt/scrivlet/scrivlet", u"/opt/scrivlet/scrivlet" },
        { u"\"/opt/Scrivlet App/scrivlet\"", R"("/opt/Scrivlet App/scrivlet")", u"\"/opt/Scrivlet App/scrivlet\"" },
        { u"/opt/s/scrivlet --tray 100%", "/opt/s/scrivlet --tray 100%%", u"/opt/s/scrivlet --tray 100%" },
        // Quoted for the Exec rules, then the string escape doubles each backslash again.
        { u"/opt/s/scrivlet \"a\\b\" \"$HOME\" \"x`y\" \"say \\\"hi\\\"\"",
            R"(/opt/s/scrivlet "a\\\\b" "\\$HOME" "x\\`y" "say \\"hi\\"")",
            u"/opt/s/scrivlet a\\b $HOME x`y \"say \\\"hi\\\"\"" },
        { u"/opt/s/scrivlet \"\" \"tab\there\"", R"(/opt/s/scrivlet "" "tab\there")",
            u"/opt/s/scrivlet \"\" \"tab\there\"" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.exec));
        ASSERT_EQ(WriteAutostartEntry(u"scrivlet.startup", test.commandLine), ERROR_SUCCESS);
        const std::string text = ReadText(Entry("scrivlet.startup"));
        EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nName=scrivlet.startup\nExec=" + std::string(test.exec)
                + "\nX-GNOME-Autostart-enabled=true\nHidden=false\n");
        if (canValidate) {
            const auto [status, output] = Validate(Entry("scrivlet.startup"));
            EXPECT_EQ(status, 0) << output;
            EXPECT_EQ(output, "");
        }
        std::u16string commandLine;
        ASSERT_EQ(ReadAutostartEntry(u"scrivlet.startup", commandLine), ERROR_SUCCESS);
        EXPECT_EQ(commandLine, test.readBack);
    }
    // The folder holds the entry alone: nothing is left of the writing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Entry("x").parent_path()), {}), 1);

    ASSERT_EQ(RemoveAutostartEntry(u"scrivlet.startup"), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(Entry("scrivlet.startup")));
    EXPECT_EQ(RemoveAutostartEntry(u"scrivlet.startup"), ERROR_FILE_NOT_FOUND);
    std::u16string commandLine;
    EXPECT_EQ(ReadAutostartEntry(u"scrivlet.startup", commandLine), ERROR_FILE_NOT_FOUND);
    if (!canValidate)
        GTEST_SKIP() << "desktop-file-validate is not installed: the entries were not checked by it";
}

// A desktop lists the entry by its Name and Icon: the program's own, once it
// stated them, not the value's internal name.
TEST_F(AutostartEntryTest, AnEntryCarriesTheNameAndIconTheProgramStated)
{
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of the image";
    EXPECT_FALSE(Win32Compat::DescribeProgram(u"", png));
    EXPECT_FALSE(Win32Compat::DescribeProgram(u"Scrivlet\nExec=evil", png));
    EXPECT_FALSE(Win32Compat::DescribeProgram(u"Scrivlet", "GIF89a"));
    ASSERT_TRUE(Win32Compat::DescribeProgram(u"Scrivlet", png));

    ASSERT_EQ(WriteAutostartEntry(u"com.example.startup", u"/opt/s/scrivlet"), ERROR_SUCCESS);
    const std::filesystem::path icon = m_folder.Path() / "data" / "icons" / "com.example.startup.png";
    EXPECT_EQ(ReadText(Entry("com.example.startup")),
        "[Desktop Entry]\nType=Application\nName=Scrivlet\nIcon=" + icon.string()
            + "\nExec=/opt/s/scrivlet\nX-GNOME-Autostart-enabled=true\nHidden=false\n");
    EXPECT_EQ(ReadText(icon), png);
    if (access(DesktopFileValidate, X_OK) == 0) {
        const auto [status, output] = Validate(Entry("com.example.startup"));
        EXPECT_EQ(status, 0) << output;
    }
    std::u16string commandLine;
    ASSERT_EQ(ReadAutostartEntry(u"com.example.startup", commandLine), ERROR_SUCCESS);
    EXPECT_EQ(commandLine, u"/opt/s/scrivlet");

    ASSERT_EQ(RemoveAutostartEntry(u"com.example.startup"), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(icon));
}

TEST_F(AutostartEntryTest, WhatCannotBeAnEntryIsRefused)
{
    struct Case {
        const char16_t* name;
        const char16_t* commandLine;
    };
    const Case cases[] = {
        { u"", u"/opt/s/scrivlet" },
        { u"..", u"/opt/s/scrivlet" },
        { u"a/b", u"/opt/s/scrivlet" },
        { u"bad\x01name", u"/opt/s/scrivlet" },
        { u"scrivlet", u"" },
        { u"scrivlet", u"/opt/s/scrivlet \"line\nbreak\"" },
        { u"scrivlet", u"/opt/a=b/scrivlet" },
        { u"scrivlet", u"/opt/s/scrivlet \xD800" },
    };
    for (const Case& test : cases) {
        EXPECT_EQ(WriteAutostartEntry(test.name, test.commandLine), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(std::filesystem::exists(Entry("scrivlet")));
}

TEST_F(AutostartEntryTest, AnEntryInTheFolderIsReadAsOutsideInput)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<Arguments> arguments;
        bool enabled;
    };
    const Case cases[] = {
        { "another program's entry", "# made by hand\n[Desktop Entry]\r\nName=S\r\nType = Application\r\nExec = scrivlet %U --tray\r\n\n[Desktop Action x]\nExec=other\n",
            Arguments { "scrivlet", "--tray" }, true },
        { "turned off in the session settings", "[Desktop Entry]\nType=Application\nExec=scrivlet\nX-GNOME-Autostart-enabled=false\n",
            Arguments { "scrivlet" }, false },
        { "hidden", "[Desktop Entry]\nType=Application\nExec=scrivlet\nHidden=true\n", Arguments { "scrivlet" }, false },
        { "string escapes", "[Desktop Entry]\nType=Application\nExec=\"a\\sb\" \"c\\\\\\\\d\"\n", Arguments { "a b", "c\\d" }, true },
        { "a link", "[Desktop Entry]\nType=Link\nURL=https://example.invalid\n", std::nullopt, true },
        { "no Exec", "[Desktop Entry]\nType=Application\n", std::nullopt, true },
        { "an open quote", "[Desktop Entry]\nType=Application\nExec=a \"b\n", std::nullopt, true },
        { "a bad escape in quotes", "[Desktop Entry]\nType=Application\nExec=\"a\\\\qb\"\n", std::nullopt, true },
        { "a key twice", "[Desktop Entry]\nType=Application\nExec=a\nExec=b\n", std::nullopt, true },
        { "the group twice", "[Desktop Entry]\nType=Application\n[Desktop Entry]\nExec=a\n", std::nullopt, true },
        { "a line without a key", "[Desktop Entry]\nType=Application\nExec=a\njunk\n", std::nullopt, true },
        { "keys outside the group", "Type=Application\nExec=a\n", std::nullopt, true },
        { "only field codes", "[Desktop Entry]\nType=Application\nExec=%f %U\n", std::nullopt, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto entry = ParseAutostartEntry(test.text);
        ASSERT_EQ(entry.has_value(), test.arguments.has_value());
        if (!entry)
            continue;
        EXPECT_EQ(entry->arguments, *test.arguments);
        EXPECT_EQ(entry->enabled, test.enabled);
    }

    // In the folder: an entry turned off, a link to one, an oversized file
    // and a folder all read as no entry.
    std::filesystem::create_directories(Entry("x").parent_path());
    std::ofstream(Entry("off")) << cases[1].text;
    std::ofstream(m_folder.Path() / "elsewhere.desktop") << cases[0].text;
    std::filesystem::create_symlink(m_folder.Path() / "elsewhere.desktop", Entry("linked"));
    std::ofstream(Entry("large")) << cases[0].text << std::string(100 * 1024, '#');
    std::filesystem::create_directory(Entry("folder"));
    for (const char16_t* name : { u"off", u"linked", u"large", u"folder", u"missing" }) {
        std::u16string commandLine;
        EXPECT_EQ(ReadAutostartEntry(name, commandLine), ERROR_FILE_NOT_FOUND);
    }
}

TEST(AutostartEntryText, IsRefusedForWhatAnExecLineCannotHold)
{
    EXPECT_FALSE(AutostartEntryText("s", {}).has_value());
    EXPECT_FALSE(AutostartEntryText("s", { "" }).has_value());
    EXPECT_FALSE(AutostartEntryText("s", { "a=b" }).has_value());
    EXPECT_FALSE(AutostartEntryText("s", { "a", "b\rc" }).has_value());
    EXPECT_TRUE(AutostartEntryText("s", { "a", "b=c" }).has_value());
}

} // namespace
