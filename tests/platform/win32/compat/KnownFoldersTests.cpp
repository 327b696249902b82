/*
 * Checks how the text of user-dirs.dirs is parsed into folder names and paths, and how
 * SHGetKnownFolderPath builds on that to turn folder ids into paths. The parser test feeds a table
 * of texts straight to ParseXdgUserDirs. The fixture tests point the simulated roots at a
 * temporary home, write a configuration file and folders there as needed, and compare the variant
 * that Lookup returns. The simulated state is global, so the fixture resets it both before and
 * after a test.
 */
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/Objbase.h"
#include "tovalin/platform/win32/compat/ShellDialogsTesting.h"
#include "tovalin/platform/win32/compat/ShlObj.h"
#include "tovalin/platform/win32/compat/XdgUserDirs.h"

#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

namespace Simulated = Win32Compat::Testing;

// Widens byte by byte, one UTF-16 unit per byte, without decoding UTF-8. That is right for ASCII
// alone, so folder names compared through it must stay ASCII, as Bilder and Klang do.
std::u16string WidePath(const std::filesystem::path& path)
{
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

TEST(XdgUserDirsParser, TakesOnlyLinesInTheFilesOwnForm)
{
    using Folders = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::string text;
        Folders expected;
    };
    // A refused line is dropped by itself, so a text with nothing but refused lines gives an empty
    // map, not an error. In an accepted line the key is the part between XDG_ and _DIR, $HOME
    // becomes the second argument and trailing slashes go: "/srv/music//" is stored as MUSIC with
    // /srv/music. "$HOMEVideos" fails because $HOME must be the whole value or be followed by a
    // slash. The NUL is appended as a char because inside the literal it would end the string
    // early.
    const Case cases[] = {
        {"as the tools write it",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
            {{"DESKTOP", "/home/u/Desktop"}, {"DOWNLOAD", "/home/u/Téléchargements"}}},
        {"absolute, home itself, trailing separators, blanks and a comment after the value",
            "  XDG_MUSIC_DIR=\"/srv/music//\"\t# shared\nXDG_PUBLICSHARE_DIR=\"$HOME\"\nXDG_VIDEOS_DIR=\"$HOME/\"",
            {{"MUSIC", "/srv/music"}, {"PUBLICSHARE", "/home/u"}, {"VIDEOS", "/home/u"}}},
        {"escapes", "XDG_DOCUMENTS_DIR=\"$HOME/a \\\"b\\\" \\\\ \\$c \\`d\\`\"\n",
            {{"DOCUMENTS", "/home/u/a \"b\" \\ $c `d`"}}},
        {"an escaped dollar is no home", "XDG_DOCUMENTS_DIR=\"\\$HOME/x\"\n", {}},
        {"a later line wins", "XDG_MUSIC_DIR=\"/a\"\nXDG_MUSIC_DIR=\"/b\"\n", {{"MUSIC", "/b"}}},
        {"relative paths", "XDG_MUSIC_DIR=\"Music\"\nXDG_VIDEOS_DIR=\"$HOMEVideos\"\n", {}},
        {"other shell syntax",
            "XDG_MUSIC_DIR=$HOME/Music\nXDG_VIDEOS_DIR='$HOME/Videos'\nXDG_A_DIR=\"$HOME/$USER\"\n"
            "XDG_B_DIR=\"/x/`id`\"\nXDG_C_DIR=\"/x/$(id)\"\nexport XDG_D_DIR=\"/x\"\nXDG_E_DIR = \"/x\"\n",
            {}},
        {"unterminated or trailing text", "XDG_A_DIR=\"/x\nXDG_B_DIR=\"/x\" rm -rf\nXDG_C_DIR=\"/x\";\n", {}},
        {"unknown escapes and control characters",
            std::string("XDG_A_DIR=\"/x\\n\"\nXDG_B_DIR=\"/x\ty\"\nXDG_C_DIR=\"/x\ry\"\nXDG_D_DIR=\"/x") + '\0'
                + "\"\n",
            {}},
        {"names outside the form", "XDG__DIR=\"/x\"\nXDG_music_DIR=\"/x\"\nXDG_MUSIC=\"/x\"\nHOME_DIR=\"/x\"\n", {}},
        {"invalid UTF-8", "XDG_A_DIR=\"/x\xC3\"\nXDG_B_DIR=\"/\xED\xA0\x80\"\n", {}},
        {"a line ending in CR LF, which the shell would read into the path", "XDG_A_DIR=\"/x\"\r\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Win32Compat::Internal::ParseXdgUserDirs(c.text, "/home/u"), c.expected) << c.name;
    // Without a usable home, only absolute entries count.
    EXPECT_EQ(Win32Compat::Internal::ParseXdgUserDirs("XDG_A_DIR=\"$HOME/a\"\nXDG_B_DIR=\"/b\"\n", ""),
        (Folders {{"B", "/b"}}));
}

class KnownFoldersTest : public ::testing::Test {
protected:
    // The reset comes before the new roots so that nothing an earlier test set carries over.
    // Creating Config also creates Home above it, which lets a verified lookup of the profile
    // succeed.
    KnownFoldersTest()
    {
        Simulated::ResetState();
        std::filesystem::create_directories(Config());
        Simulated::SetKnownFolderRoots(WidePath(Home()), WidePath(Config()));
    }

    ~KnownFoldersTest() override { Simulated::ResetState(); }

    std::filesystem::path Home() const { return m_root.Path() / "home"; }
    std::filesystem::path Config() const { return m_root.Path() / "home" / ".config"; }

    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before the next lookup opens it.
    void WriteUserDirs(const std::string& text) const { std::ofstream(Config() / "user-dirs.dirs") << text; }

    // Returns either the failure code or the path, so that one comparison covers both the outcome
    // and its value.
    static std::variant<HRESULT, std::u16string> Lookup(REFKNOWNFOLDERID id, DWORD flags = 0)
    {
        // Starts as a non-null address that is no result, so the null check on failure shows that
        // the call cleared the pointer itself.
        LPWSTR path = reinterpret_cast<LPWSTR>(&flags);
        const HRESULT result = SHGetKnownFolderPath(id, flags, nullptr, &path);
        if (FAILED(result)) {
            EXPECT_EQ(path, nullptr);
            CoTaskMemFree(path);
            return result;
        }
        // Copied before the free, because the caller owns the returned buffer and has to release
        // it with CoTaskMemFree.
        std::u16string text(path);
        CoTaskMemFree(path);
        return text;
    }

private:
    Tovalin::Testing::TemporaryDirectory m_root;
};

TEST_F(KnownFoldersTest, FoldersComeFromUserDirsElseFromTheUsualNames)
{
    const std::filesystem::path elsewhere = Home() / "Bilder";
    WriteUserDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_MUSIC_DIR=\"relative/is/ignored\"\n");
    // Pictures is not created: if the redirect to Bilder were missed, the lookup would verify a
    // folder that does not exist and fail. Music is created because its relative entry is dropped
    // and the usual name takes over.
    for (const char* name : {"Desktop", "Documents", "Downloads", "Music", "Videos", "Bilder", "Bilder/Screenshots"})
        std::filesystem::create_directories(Home() / name);
    struct Case {
        const KNOWNFOLDERID* id;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {&FOLDERID_Desktop, Home() / "Desktop"},
        {&FOLDERID_Documents, Home() / "Documents"},
        {&FOLDERID_Downloads, Home() / "Downloads"},
        {&FOLDERID_Music, Home() / "Music"},
        {&FOLDERID_Pictures, elsewhere},
        {&FOLDERID_Videos, Home() / "Videos"},
        {&FOLDERID_Profile, Home()},
        {&FOLDERID_Screenshots, elsewhere / "Screenshots"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(*c.id), (std::variant<HRESULT, std::u16string>(WidePath(c.expected))))
            << c.expected.string();
}

TEST_F(KnownFoldersTest, AMissingFolderFailsUnlessNotVerifiedOrCreated)
{
    // Cast from unsigned because the top bit is set; as an HRESULT the value is negative, which is
    // what FAILED tests.
    constexpr HRESULT NotFound = static_cast<HRESULT>(0x80070002u);
    const std::u16string documents = WidePath(Home() / "Documents");
    EXPECT_EQ(Lookup(FOLDERID_Documents), (std::variant<HRESULT, std::u16string>(NotFound)));
    EXPECT_EQ(Lookup(FOLDERID_Documents, KF_FLAG_DONT_VERIFY), (std::variant<HRESULT, std::u16string>(documents)));
    EXPECT_FALSE(std::filesystem::exists(Home() / "Documents"));
    EXPECT_EQ(Lookup(FOLDERID_Screenshots), (std::variant<HRESULT, std::u16string>(NotFound)));
    // Neither Pictures nor Screenshots exists yet, so the call has to create the parent as well.
    EXPECT_EQ(Lookup(FOLDERID_Screenshots, KF_FLAG_CREATE),
        (std::variant<HRESULT, std::u16string>(WidePath(Home() / "Pictures" / "Screenshots"))));
    EXPECT_TRUE(std::filesystem::is_directory(Home() / "Pictures" / "Screenshots"));
    // A file where the folder should be is not a folder.
    std::ofstream(Home() / "Music") << "x";
    EXPECT_EQ(Lookup(FOLDERID_Music), (std::variant<HRESULT, std::u16string>(NotFound)));
}

TEST_F(KnownFoldersTest, RefusesUnknownIdsOtherUsersAndNullResults)
{
    const KNOWNFOLDERID unknown = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Verification is off, so the refusal comes from the id and not from a missing folder.
    EXPECT_EQ(Lookup(unknown, KF_FLAG_DONT_VERIFY), (std::variant<HRESULT, std::u16string>(E_INVALIDARG)));
    LPWSTR path = nullptr;
    EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Profile, 0, reinterpret_cast<HANDLE>(-1), &path), E_INVALIDARG);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, nullptr), E_POINTER);
}

// Without overrides the folders follow the environment: the profile is
// USERPROFILE, else HOME, and user-dirs.dirs is read from $XDG_CONFIG_HOME
// (APPDATA's folder).
TEST_F(KnownFoldersTest, WithoutOverridesTheEnvironmentNamesHomeAndConfiguration)
{
    Simulated::SetKnownFolderRoots(std::nullopt, std::nullopt);
    const Tovalin::Testing::ScopedEnvironmentVariable noProfile("USERPROFILE", std::nullopt);
    const Tovalin::Testing::ScopedEnvironmentVariable home("HOME", Home().string());
    const Tovalin::Testing::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", Config().string());
    WriteUserDirs("XDG_MUSIC_DIR=\"$HOME/Klang\"\n");
    using Found = std::variant<HRESULT, std::u16string>;
    EXPECT_EQ(Lookup(FOLDERID_Profile, KF_FLAG_DONT_VERIFY), Found(WidePath(Home())));
    EXPECT_EQ(Lookup(FOLDERID_Music, KF_FLAG_DONT_VERIFY), Found(WidePath(Home() / "Klang")));

    // Nests inside noProfile, which covers the same variable: locals are destroyed in reverse
    // order, so this one goes first.
    const Tovalin::Testing::ScopedEnvironmentVariable profile("USERPROFILE", (Home() / "profile").string());
    EXPECT_EQ(Lookup(FOLDERID_Profile, KF_FLAG_DONT_VERIFY), Found(WidePath(Home() / "profile")));
    // The file is still read from Home/.config, but $HOME inside it now expands to the profile
    // instead of the HOME variable. The folder does not exist, hence KF_FLAG_DONT_VERIFY.
    EXPECT_EQ(Lookup(FOLDERID_Music, KF_FLAG_DONT_VERIFY), Found(WidePath(Home() / "profile" / "Klang")));
}

// The configuration file is outside input: a FIFO in its place must not
// block the lookup, and an oversized one is not read.
TEST_F(KnownFoldersTest, AUserDirsFileThatIsNoPlainFileIsIgnored)
{
    std::filesystem::create_directories(Home() / "Desktop");
    // A plain blocking open of a FIFO for reading waits for a writer, and there is none here, so
    // such a lookup would hang.
    ASSERT_EQ(::mkfifo((Config() / "user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(Lookup(FOLDERID_Desktop), (std::variant<HRESULT, std::u16string>(WidePath(Home() / "Desktop"))));

    // The FIFO has to go first, or the stream in WriteUserDirs would block on opening it with no
    // reader.
    std::filesystem::remove(Config() / "user-dirs.dirs");
    std::filesystem::create_directories(Home() / "Big");
    // Big exists and its valid line comes first, so reading even the start of this file would
    // return Big and fail the comparison.
    WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/Big\"\n" + std::string(70000, '#'));
    EXPECT_EQ(Lookup(FOLDERID_Desktop), (std::variant<HRESULT, std::u16string>(WidePath(Home() / "Desktop"))));
}

} // namespace
