/*
 * Checks a store of key=value settings: the lines it reads and writes, its typed getters and
 * setters, its size limits and its handling of files it cannot read. The tests share a fixture
 * that supplies a temporary directory; they plant bytes at a path there and call Load, or set
 * values and call Save, then compare the raw file or what a second store reads from it. A refused
 * Load leaves the store as it was and a refused Save leaves the file, so many tests plant a marker
 * key and look which side survived.
 */
#include "tovalin/runtime/ApplicationSettings.h"

#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/FifoRelease.h"
#include "tests/support/FileContents.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <sys/stat.h>
#include <sstream>
#include <stdexcept>
#include <functional>

namespace {

namespace fs = std::filesystem;
using Tovalin::Testing::ReadAll;
using Tovalin::Testing::WriteAll;
using Tovalin::ApplicationSettings;

std::vector<std::uint8_t> Repeated(std::size_t count)
{
    // Parentheses choose the constructor that takes a count and a value; braces would ask for a
    // two-element list.
    return std::vector<std::uint8_t>(count, 0x5A);
}

class ApplicationSettingsTest : public testing::Test {
protected:
    fs::path File() const { return m_directory.Path() / "settings.ini"; }

    // Overwrites settings.ini with the given bytes and returns a store that has loaded them. A
    // failed Load is reported but does not stop the test, since the fatal ASSERT macros cannot be
    // used in a function that returns a value.
    ApplicationSettings Loaded(const std::string& contents)
    {
        WriteAll(File(), contents);
        ApplicationSettings settings(File());
        EXPECT_TRUE(settings.Load());
        return settings;
    }

    Tovalin::Testing::TemporaryDirectory m_directory;
};

TEST_F(ApplicationSettingsTest, EmptyStoreSavesOnlyTheHeader)
{
    ApplicationSettings settings(File());
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadAll(File()), "# Tovalin application settings\n");
    // The header is 30 characters and one line feed, so 31 bytes leave no room for a byte-order
    // mark or a carriage return.
    EXPECT_EQ(fs::file_size(File()), 31u);
}

TEST_F(ApplicationSettingsTest, SavesKeysInByteOrder)
{
    ApplicationSettings settings(File());
    // Byte values decide the order: '-' is 0x2D, 'Z' 0x5A and 'a' 0x61. Among the keys that start
    // with 'a', the second byte decides: '.' 0x2E, '_' 0x5F, 'b' 0x62.
    for (const char* key : {"b", "a_b", "ab", "a.b", "Z", "-x"})
        settings.SetString(key, key);
    // Save writes outer spaces as they were set; it is Load that trims them.
    settings.SetString("spaced", "  both ends  ");
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadAll(File()),
        "# Tovalin application settings\n-x=-x\nZ=Z\na.b=a.b\na_b=a_b\nab=ab\nb=b\nspaced=  both ends  \n");
    // A working file that Save left beside the settings would show up in this listing.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_directory.Path()))
        EXPECT_EQ(entry.path().filename(), "settings.ini");

    // Keys that share their first eight bytes, or end within them.
    ApplicationSettings longKeys(File());
    // The eighth byte puts settingX before settings, as 'X' is 0x58 and 's' 0x73. A key that is a
    // prefix of another comes first, then the ninth byte decides: '.' 0x2E, '9' 0x39, 'A' 0x41,
    // 'a' 0x61.
    for (const char* key : {"settingsa", "settings9", "settings", "settingX", "settings.b", "settings.a", "settingsA"})
        longKeys.SetString(key, "1");
    ASSERT_TRUE(longKeys.Save());
    // This store never loaded the file, so the keys saved by the first store are gone: Save writes
    // its own entries and merges nothing.
    EXPECT_EQ(ReadAll(File()), "# Tovalin application settings\nsettingX=1\nsettings=1\nsettings.a=1\nsettings.b=1\n"
                               "settings9=1\nsettingsA=1\nsettingsa=1\n");
}

TEST_F(ApplicationSettingsTest, LoadFollowsTheLineRules)
{
    // A line is split at its first '=', so k=a=b gives the value a=b, and spaces around key and
    // value are dropped. '#' and ';' start a comment only at the beginning of a line, after any
    // indent, so hash=#x keeps its value. A repeated key takes its last value, and a line with a
    // malformed key or no '=' is skipped without failing the Load.
    const ApplicationSettings settings = Loaded(
        "# Tovalin application settings\r\n"
        "twice=first\n"
        "  count  =  7  \r\n"
        "k=a=b\n"
        "empty=\n"
        "=v\n"
        "my key=1\n"
        "no equals sign\n"
        "; comment=1\n"
        "   # indented=1\n"
        "hash=#x\n"
        "twice=second\n"
        "inner=a\rb\n"
        "spaced=  both ends  \n"
        "last=no final line feed");
    struct Case {
        const char* key;
        // Here nullopt means that the key must be absent, which is different from a key with an
        // empty value such as "empty".
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"count", "7"}, {"k", "a=b"}, {"empty", ""}, {"my key", std::nullopt}, {"no equals sign", std::nullopt},
        {"comment", std::nullopt}, {"indented", std::nullopt}, {"hash", "#x"}, {"twice", "second"},
        {"inner", "a\rb"}, {"spaced", "both ends"}, {"last", "no final line feed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Asking for a key that SetString would refuse, such as "my key", gives nullopt and does
        // not throw.
        EXPECT_EQ(settings.TryGetString(c.key), c.value);
    }
}

// Editors add a byte-order mark, and some end lines with CR alone; the next
// save writes the designed format.
TEST_F(ApplicationSettingsTest, ByteOrderMarkAndCarriageReturnLineEndsLoseNoKey)
{
    // The mark is a string of its own because in a single literal the 'f' of "first" would be read
    // as another hex digit of the last escape.
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string text;
    };
    // The rows with CR line ends contain no line feed at all. In a file that has line feeds, a
    // lone CR stays part of its value, as inner=a\rb shows in the tests around this one.
    const Case cases[] = {
        {"mark before the first key", bom + "first=1\nsecond=2\n"},
        {"mark before the header", bom + "# Tovalin application settings\r\nfirst=1\r\nsecond=2\r\n"},
        {"CR line ends", "# Tovalin application settings\rfirst=1\rsecond=2\r"},
        {"mark and CR line ends", bom + "first=1\rsecond=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationSettings settings = Loaded(c.text);
        EXPECT_EQ(settings.TryGetString("first"), "1");
        EXPECT_EQ(settings.TryGetString("second"), "2");
        ASSERT_TRUE(settings.Save());
        // The saved bytes are the same for each row: the mark is gone and lines end in a single
        // line feed.
        EXPECT_EQ(ReadAll(File()), "# Tovalin application settings\nfirst=1\nsecond=2\n");
    }
}

TEST_F(ApplicationSettingsTest, CarriageReturnInsideAValueSurvivesARoundTrip)
{
    // SetString refuses a carriage return, but a value read from a file may hold one, and Save
    // must write it back unchanged.
    ApplicationSettings settings = Loaded("inner=a\rb\n");
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(ReadAll(File()), "# Tovalin application settings\ninner=a\rb\n");
}

TEST_F(ApplicationSettingsTest, LoadReplacesTheStoreOnlyWhenTheWholeFileWasRead)
{
    ApplicationSettings settings(File());
    settings.SetString("unsaved", "1");
    // No file exists yet, so Load reports failure and the unsaved key stays.
    EXPECT_FALSE(settings.Load());
    EXPECT_EQ(settings.TryGetString("unsaved"), "1");

    // The path is the directory itself, which exists but cannot be read as a file.
    ApplicationSettings unreadable(m_directory.Path());
    unreadable.SetString("kept", "1");
    EXPECT_FALSE(unreadable.Load());
    EXPECT_EQ(unreadable.TryGetString("kept"), "1");

    WriteAll(File(), "fromFile=1\n");
    EXPECT_TRUE(settings.Load());
    // A successful Load replaces the store and does not merge, so the key that was never saved
    // disappears.
    EXPECT_EQ(settings.TryGetString("unsaved"), std::nullopt);
    EXPECT_EQ(settings.TryGetString("fromFile"), "1");
}

// Whatever stands at the file's path, Load returns at once: anything that is
// not a regular file within the limits is unreadable, the store keeps what it
// held, and the next Save keeps an oversized file aside instead of over it.
TEST_F(ApplicationSettingsTest, HostileFilesAreRefusedWithoutWaiting)
{
    using Tovalin::Internal::SettingsFileByteLimit;
    using Tovalin::Internal::SettingsLineByteLimit;
    const std::string header = "# Tovalin application settings\n";
    // Short lines of exactly `size` bytes in all, line feeds included.
    const auto filled = [&](std::size_t size) {
        std::string text = header;
        while (text.size() < size) {
            // The last piece is cut to what is left. With one byte left it is a bare line feed, so
            // length - 1 does not drop below zero. The x lines have no '=' and are skipped by
            // Load.
            const std::size_t length = std::min<std::size_t>(1024, size - text.size());
            text += std::string(length - 1, 'x') + "\n";
        }
        // The final entry adds 10 bytes without a line feed. That is why the caller passes the
        // limit minus 10 to get a file of exactly the limit.
        return text + "fromFile=1";
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        bool loads;
        // True for a regular file that breaks a limit, whether by its total size or by one long
        // line. The next Save then moves it to OversizedFilePath.
        bool keptAside;
    };
    const Case cases[] = {
        {"FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, false, false},
        {"link to a readable file",
            [&](const fs::path& file) {
                // The target is a valid settings file, so a refusal can only be due to the link.
                WriteAll(m_directory.Path() / "elsewhere.ini", "fromFile=1\n");
                fs::create_symlink(m_directory.Path() / "elsewhere.ini", file);
            },
            false, false},
        {"sparse file past the size limit",
            [](const fs::path& file) {
                WriteAll(file, "fromFile=1\n");
                // Growing the file fills it with zero bytes up to one byte past the limit, behind
                // a first line that would otherwise load.
                fs::resize_file(file, SettingsFileByteLimit + 1);
            },
            false, true},
        {"file of exactly the size limit",
            [&](const fs::path& file) { WriteAll(file, filled(SettingsFileByteLimit - 10)); },
            true, false},
        {"line past the line limit",
            [](const fs::path& file) {
                // "long=" takes 5 bytes, so limit - 4 more make a line one byte too long. The last
                // row uses limit - 5 and fits exactly.
                WriteAll(file, "fromFile=1\nlong=" + std::string(SettingsLineByteLimit - 4, 'x') + "\n");
            },
            false, true},
        {"line of exactly the line limit, no final line feed",
            [](const fs::path& file) { WriteAll(file, "fromFile=1\nlong=" + std::string(SettingsLineByteLimit - 5, 'x')); },
            true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row left, such as a link target or a file kept aside, so that
        // the checks below see this row alone.
        fs::remove_all(m_directory.Path());
        fs::create_directories(m_directory.Path());
        row.plant(File());
        // symlink_status does not follow the link, so a planted link is reported as a link and not
        // as its target.
        const fs::file_type planted = fs::symlink_status(File()).type();
        // The size is asked for a regular file only, since the result of file_size for other types
        // is implementation-defined.
        const std::uintmax_t plantedSize = planted == fs::file_type::regular ? fs::file_size(File()) : 0;

        ApplicationSettings settings(File());
        settings.SetString("unsaved", "1");
        bool loaded = true;
        if (!Tovalin::Testing::ReturnsWithoutWaitingOnFifo(File(), [&] { loaded = settings.Load(); })) {
            ADD_FAILURE() << "Load waited on the FIFO";
            continue;
        }
        EXPECT_EQ(loaded, row.loads);
        // The marker survives exactly when Load refused the file, because a successful Load
        // replaces the whole store.
        EXPECT_EQ(settings.TryGetString("unsaved").has_value(), !row.loads);
        EXPECT_EQ(settings.LoadFoundOversizedFile(), row.keptAside);

        // Nothing is written through a link or into a FIFO; only a regular
        // file is replaced.
        settings.SetString("saved", "1");
        bool saved = false;
        if (!Tovalin::Testing::ReturnsWithoutWaitingOnFifo(File(), [&] { saved = settings.Save(); })) {
            ADD_FAILURE() << "Save waited on the FIFO";
            continue;
        }
        // Whether Save succeeds depends on the type of the file in place, not on whether Load
        // accepted it: an oversized regular file is moved away and then replaced.
        EXPECT_EQ(saved, planted == fs::file_type::regular);
        if (planted != fs::file_type::regular) {
            EXPECT_EQ(fs::symlink_status(File()).type(), planted);
            continue;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(File())));
        EXPECT_EQ(fs::exists(settings.OversizedFilePath()), row.keptAside);
        if (row.keptAside) {
            // An equal size shows that the file was kept whole and not cut to the limit.
            EXPECT_EQ(fs::file_size(settings.OversizedFilePath()), plantedSize);
        }
        ApplicationSettings reread(File());
        EXPECT_TRUE(reread.Load());
        EXPECT_EQ(reread.TryGetString("saved"), "1");
    }
}

// A file kept aside earlier is never replaced by the next one.
TEST_F(ApplicationSettingsTest, EveryOversizedFileIsKeptAside)
{
    // This store never calls Load, so Save has to notice the oversized file by itself.
    ApplicationSettings settings(File());
    for (const char first : {'1', '2', '3'}) {
        // The first byte marks which file this is, so the checks below can tell the three apart
        // after they were moved.
        WriteAll(File(), std::string(1, first));
        fs::resize_file(File(), Tovalin::Internal::SettingsFileByteLimit + 1);
        ASSERT_TRUE(settings.Save());
    }
    EXPECT_EQ(ReadAll(settings.OversizedFilePath()).front(), '1');
    // The += operator of a path appends to the file name without a separator. The first file gets
    // the plain name, the second ends in .2 and the third in .3.
    EXPECT_EQ(ReadAll(fs::path(settings.OversizedFilePath()) += ".2").front(), '2');
    EXPECT_EQ(ReadAll(fs::path(settings.OversizedFilePath()) += ".3").front(), '3');
    EXPECT_EQ(ReadAll(File()), "# Tovalin application settings\n");
}

// Save never writes a file that Load would refuse: the file in place stays.
TEST_F(ApplicationSettingsTest, SaveRefusesAStoreItCouldNotReadBack)
{
    using Tovalin::Internal::SettingsFileByteLimit;
    using Tovalin::Internal::SettingsLineByteLimit;
    struct Case {
        const char* name;
        std::function<void(ApplicationSettings&)> fill;
        bool saves;
    };
    // "k=" takes 2 bytes, so a value of limit - 2 makes a line of exactly the limit and limit - 1
    // makes it one byte too long. The line feed is not counted.
    const Case cases[] = {
        {"a line of exactly the limit",
            [](ApplicationSettings& s) { s.SetString("k", std::string(SettingsLineByteLimit - 2, 'v')); }, true},
        {"a line past the limit",
            [](ApplicationSettings& s) { s.SetString("k", std::string(SettingsLineByteLimit - 1, 'v')); }, false},
        {"entries past the size limit",
            [](ApplicationSettings& s) {
                // Each value is half a line limit long, so it is the total that goes over. If the
                // file limit were four such halves, entries 0 to 4 would be written, and five
                // halves exceed it.
                for (std::size_t entry = 0; entry * (SettingsLineByteLimit / 2) <= SettingsFileByteLimit; ++entry)
                    s.SetString("k" + std::to_string(entry), std::string(SettingsLineByteLimit / 2, 'v'));
            },
            false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The store below does not load this file, so the key "kept" is still there afterwards
        // only if Save refused to replace it.
        WriteAll(File(), "kept=1\n");
        ApplicationSettings settings(File());
        row.fill(settings);
        EXPECT_EQ(settings.Save(), row.saves);
        ApplicationSettings reread(File());
        EXPECT_TRUE(reread.Load());
        EXPECT_EQ(reread.TryGetString("kept").has_value(), !row.saves);
    }
}

TEST_F(ApplicationSettingsTest, TypedGettersAcceptOnlyTheirSpellings)
{
    const ApplicationSettings settings = Loaded(
        "yes=Yes\nTRUE=TRUE\nzero=0\non=on\n"
        "int=42\nneg=-7\nplus=+7\nspace= 5\nbig=2147483648\nmin=-2147483648\nsuffix=12abc\nhex=0x10\nblank=\n"
        "bin=hex:0AFF\nodd=hex:0af\nupper=HEX:0a\nnone=hex:\nbad=hex:0g\n");
    EXPECT_EQ(settings.TryGetBool("yes"), true);
    EXPECT_EQ(settings.TryGetBool("TRUE"), true);
    EXPECT_EQ(settings.TryGetBool("zero"), false);
    // A spelling outside the accepted ones gives the same nullopt as an absent key.
    EXPECT_EQ(settings.TryGetBool("on"), std::nullopt);
    EXPECT_EQ(settings.TryGetBool("absent"), std::nullopt);

    struct IntCase {
        const char* key;
        std::optional<std::int32_t> value;
    };
    // The whole text must be a decimal number within 32 bits. -2147483648 is the lowest that fits,
    // and 2147483648 is one above the highest. A leading plus is accepted, while 12abc is refused
    // and not read as 12.
    const IntCase ints[] = {
        {"int", 42}, {"neg", -7}, {"plus", 7}, {"min", INT32_MIN}, {"big", std::nullopt},
        {"suffix", std::nullopt}, {"hex", std::nullopt}, {"blank", std::nullopt}, {"absent", std::nullopt},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(settings.TryGetInt(c.key), c.value);
    }

    EXPECT_EQ(settings.TryGetBinary("bin"), (std::vector<std::uint8_t> {0x0A, 0xFF}));
    // The bare prefix is a valid empty value, which callers can tell from nullopt.
    EXPECT_EQ(settings.TryGetBinary("none"), std::vector<std::uint8_t> {});
    // These fail for different reasons: an odd number of digits, a prefix in capitals, a character
    // that is not a hex digit, no prefix, and no such key. Capital digits after the prefix are
    // fine, as "bin" shows.
    for (const char* key : {"odd", "upper", "bad", "int", "absent"})
        EXPECT_EQ(settings.TryGetBinary(key), std::nullopt) << key;
}

TEST_F(ApplicationSettingsTest, TypedSettersWriteTheFixedSpellings)
{
    ApplicationSettings settings(File());
    settings.SetBool("flag", false);
    settings.SetInt("min", INT32_MIN);
    const std::uint8_t bytes[] = {0x0A, 0xFF};
    settings.SetBinary("bin", bytes);
    EXPECT_EQ(settings.TryGetString("flag"), "false");
    EXPECT_EQ(settings.TryGetString("min"), "-2147483648");
    EXPECT_EQ(settings.TryGetString("bin"), "hex:0aff");

    settings.SetBinary("large", Repeated(65536));
    // Two digits for each of the 65536 bytes make 131072, and the prefix "hex:" adds 4.
    EXPECT_EQ(settings.TryGetString("large")->size(), 131076u);
    EXPECT_EQ(settings.TryGetBinary("large"), Repeated(65536));
    try {
        settings.SetBinary("large", Repeated(65537));
        FAIL() << "expected a length_error";
    } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(), "Application settings binary value exceeds 64 KiB.");
    }
    // The refused call left the earlier value in place, so the length is checked before anything
    // is stored.
    EXPECT_EQ(settings.TryGetBinary("large"), Repeated(65536));
}

TEST_F(ApplicationSettingsTest, SettersRefuseBadKeysAndValuesAndChangeNothing)
{
    ApplicationSettings settings(File());
    settings.SetString("key", "before");
    struct Case {
        std::string key;
        std::string value;
        const char* message;
    };
    // The third row has both a bad key and a bad value and expects the message about the key, so
    // the key is checked first. The last key holds a letter outside ASCII, which is refused too.
    const Case cases[] = {
        {"key", "line\nbreak", "Application settings values cannot contain CR or LF."},
        {"key", "carriage\rreturn", "Application settings values cannot contain CR or LF."},
        {"my key", "\n", "Application settings keys may contain letters, digits, '_', '.' and '-'."},
        {"", "x", "Application settings keys may contain letters, digits, '_', '.' and '-'."},
        {"k\xC3\xA9", "x", "Application settings keys may contain letters, digits, '_', '.' and '-'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            settings.SetString(c.key, c.value);
            ADD_FAILURE() << "expected invalid_argument";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(settings.TryGetString("key"), "before");
    // Remove takes a malformed key without throwing, unlike SetString.
    settings.Remove("my key");
    settings.Remove("key");
    EXPECT_EQ(settings.TryGetString("key"), std::nullopt);
}

TEST_F(ApplicationSettingsTest, SaveFailsWhenTheFolderCannotBeCreated)
{
    // A regular file stands where a parent folder would have to be, so the folders below it cannot
    // be created.
    WriteAll(m_directory.Path() / "file", "x");
    ApplicationSettings settings(m_directory.Path() / "file" / "sub" / "settings.ini");
    settings.SetString("key", "value");
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(settings.TryGetString("key"), "value");

    // Save creates the missing parent folders itself, here two levels.
    ApplicationSettings nested(m_directory.Path() / "new" / "folder" / "settings.ini");
    EXPECT_TRUE(nested.Save());
}

// The settings are the user's own: even with a permissive umask, and over a
// file that an earlier version wrote readable by all, nobody else may read them.
TEST_F(ApplicationSettingsTest, SaveKeepsTheFileAndItsFoldersPrivate)
{
    // With a mask of 0 the system removes no permission bits, so the modes checked below are those
    // that Save asked for.
    const mode_t previousMask = ::umask(0);
    const fs::path folder = m_directory.Path() / "Co" / "App";
    ApplicationSettings settings(folder / "settings.ini");
    settings.SetString("key", "secret");
    // The results are kept and asserted only after the mask is restored. A fatal assertion here
    // would return early and leave the process-wide mask at 0 for later tests.
    const bool saved = settings.Save();
    // Opens the file to group and others, so the second Save has to bring it back to owner access
    // and not carry the old mode over.
    fs::permissions(settings.Path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
        | fs::perms::others_read);
    const bool savedAgain = settings.Save();
    ::umask(previousMask);

    ASSERT_TRUE(saved && savedAgain);
    // Both folders that Save created are private, not just the innermost one.
    EXPECT_EQ(fs::status(folder.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(settings.Path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadAll(settings.Path()), "# Tovalin application settings\nkey=secret\n");
}

TEST_F(ApplicationSettingsTest, ConstructorsCheckTheirArguments)
{
    EXPECT_THROW(ApplicationSettings(fs::path()), std::invalid_argument);

    Tovalin::ApplicationPaths paths;
    paths.localDataFolder = m_directory.Path() / "Co" / "App";
    try {
        ApplicationSettings settings(paths, "");
        FAIL() << "expected invalid_argument";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "An application-settings file name cannot be empty.");
    }
    // The name is checked before the folder is created, so a refused constructor leaves nothing on
    // disk.
    EXPECT_FALSE(fs::exists(paths.localDataFolder));

    const ApplicationSettings settings(paths, "settings.ini");
    // With valid arguments this constructor creates the data folder at once, without waiting for a
    // Save.
    EXPECT_TRUE(fs::is_directory(paths.localDataFolder));
    EXPECT_EQ(settings.Path(), paths.localDataFolder / "settings.ini");
}

} // namespace
