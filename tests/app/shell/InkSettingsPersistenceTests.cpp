/*
 * Checks how the settings record travels to its text file and back. Tests either put raw lines
 * into the file and read a record from them, or write a record over the file and inspect the
 * stored text through a second store. Both ways share one file in the fixture's temporary folder,
 * so a read after a write sees what that write left. The two directions apply different rules:
 * writing mainly makes values storable, while reading also enforces ranges, allowed names and
 * shortcut conflicts.
 */
#include "app/session/InkSettings.h"

#include "app/session/HotKeyActions.h"
#include "tests/support/FileContents.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/runtime/ApplicationSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace Scrivlet {
namespace {

using Tovalin::ApplicationSettings;
using Tovalin::Color;
using Tovalin::KeyGesture;

// Lets the tables spell "no shortcut" as an empty string, which becomes an unassigned gesture
// without going through the parser.
KeyGesture PersistenceGesture(const char* text)
{
    return *text ? KeyGesture::Parse(text) : KeyGesture();
}

// A settings file in a private folder, written and read back as text.
class InkSettingsFileTest : public ::testing::Test {
protected:
    std::filesystem::path FilePath() const { return m_folder.Path() / "settings.ini"; }

    // Even with no lines the file exists and holds the comment line, which is how a test tells an
    // empty file from a missing one.
    void WriteLines(const std::string& lines) const
    {
        Tovalin::Testing::WriteAll(FilePath(), "# Tovalin application settings\n" + lines);
    }

    InkSettings ReadFile(bool* loaded = nullptr) const
    {
        // The store is passed on unloaded: Read loads it and reports the outcome through the
        // pointer, which may be null. A new store for each call keeps entries of an earlier read
        // out of the result.
        ApplicationSettings store(FilePath());
        return InkSettings::Read(store, loaded);
    }

    // The file's entries after a write of the record over what the file held.
    ApplicationSettings WriteAndReload(const InkSettings& settings) const
    {
        ApplicationSettings store(FilePath());
        // Loading first brings in the entries already in the file, so the tests can see which ones
        // Write keeps, replaces or removes. The result is ignored because the file may not exist
        // yet.
        store.Load();
        EXPECT_TRUE(InkSettings::Write(settings, store));
        // A second store is loaded from disk, so the checks see what was really saved and not what
        // the first store holds in memory.
        ApplicationSettings written(FilePath());
        EXPECT_TRUE(written.Load());
        return written;
    }

    InkSettings ReadLines(const std::string& lines) const
    {
        WriteLines(lines);
        return ReadFile();
    }

    Tovalin::Testing::TemporaryDirectory m_folder;
};

// A record with every field away from its default.
InkSettings ChangedRecord()
{
    InkSettings settings;
    settings.startWithSystem = true;
    settings.locale = "pt-BR";
    settings.theme = InkThemeMode::Dark;
    // The accent has to be opaque here, since the reader refuses any other and the round trip
    // would then fail.
    settings.accentColor = Color::FromArgb(0xFF, 0x12, 0x34, 0x56);
    settings.toolbarOrientation = InkToolbarOrientation::Vertical;
    settings.showToolbarOnStart = false;
    settings.notifyOnLaunch = false;
    settings.confirmClear = true;
    settings.rememberToolbarPosition = true;
    InkToolStyles& styles = settings.toolStyles;
    // The colour channels differ from field to field, so two keys swapped in the reader or writer
    // show up as wrong values.
    styles.penColor = Color::FromArgb(0xFF, 1, 2, 3);
    // Sizes in this record must lie inside the range the reader enforces, or they come back
    // changed. A pen thickness of 7 fits its limit of 8, whereas 9 would be read back as 8.
    styles.penThickness = 7;
    styles.highlighterColor = Color::FromArgb(0x80, 4, 5, 6);
    styles.highlighterThickness = 20;
    styles.lineColor = Color::FromArgb(0xFF, 7, 8, 9);
    styles.lineThickness = 2;
    styles.arrowColor = Color::FromArgb(0xFF, 10, 11, 12);
    styles.arrowThickness = 6;
    styles.arrowHeadStyle = InkArrowHeadStyle::Filled;
    styles.arrowHeadPlacement = InkArrowHeadPlacement::Both;
    styles.rectangleColor = Color::FromArgb(0xFF, 13, 14, 15);
    styles.rectangleThickness = 3;
    styles.rectangleMode = InkShapeMode::Fill;
    styles.ellipseColor = Color::FromArgb(0xFF, 16, 17, 18);
    styles.ellipseThickness = 5;
    styles.ellipseMode = InkShapeMode::Fill;
    styles.textColor = Color::FromArgb(0xFF, 19, 20, 21);
    styles.textFontFamily = "Noto Sans CJK JP";
    styles.textFontSize = 40;
    styles.textBold = true;
    styles.textItalic = true;
    styles.mosaicWidth = 40;
    styles.eraserDiameter = 60;
    // The record keeps the board style as a plain byte, hence the cast; the file has the word
    // "black" for it.
    styles.boardStyle = static_cast<std::uint8_t>(InkBoardMode::Blackboard);
    settings.pointer.highlight = true;
    settings.pointer.clicks = true;
    settings.pointer.diameter = 90;
    settings.pointer.highlightColor = Color::FromArgb(0xFF, 0xAA, 0xBB, 0xCC);
    settings.pointer.primaryColor = Color::FromArgb(0xFF, 0xDD, 0xEE, 0x01);
    settings.pointer.secondaryColor = Color::FromArgb(0xFF, 0x02, 0x03, 0x04);
    settings.toolbarDisplayId = "\\\\.\\DISPLAY2";
    settings.toolbarX = -1200;
    settings.toolbarY = 340;
    // The position reaches the file only together with a non-empty display id and
    // rememberToolbarPosition, so all three are set in this record.
    settings.hasToolbarPosition = true;
    settings.highestUpdateVersionSeen = "1.3.0";
    settings.autoCheckUpdates = false;
    settings.lastUpdateCheck = 4102444800; // 2100-01-01, past 32 bits
    settings.lastUpdateAttempt = std::numeric_limits<std::int64_t>::max();
    settings.skippedUpdateVersion = "1.2.9";
    settings.announcedUpdateVersion = "1.3.0-rc.2";
    settings.notifiedUpdateVersion = "1.2.8";
    settings.availableUpdateVersion = "1.3.0";
    // The file stores the opposite sense: a hidden pen item becomes toolbarShowPen=false.
    settings.hiddenToolbarItems[static_cast<std::size_t>(InkToolbarItem::Pen)] = true;
    settings.hiddenToolbarItems[static_cast<std::size_t>(InkToolbarItem::Clear)] = true;
    // An unassigned gesture is a choice of its own, unlike an absent key, which would bring back
    // the default Alt+1.
    settings.globalHotKeys[static_cast<std::size_t>(InkCommand::Hide)] = KeyGesture();
    settings.globalHotKeys[static_cast<std::size_t>(InkCommand::Pen)] = PersistenceGesture("Ctrl+Alt+P");
    settings.globalHotKeys[static_cast<std::size_t>(InkCommand::Clear)] = PersistenceGesture("F9");
    settings.annotationHotKeys[static_cast<std::size_t>(InkCommand::Pen)] = PersistenceGesture("Shift+P");
    // A key given by its code is accepted for an annotation shortcut but not for a global one. New
    // shortcuts in this record must also not collide with those of other commands, because the
    // reader clears the later of two equal ones.
    settings.annotationHotKeys[static_cast<std::size_t>(InkCommand::Fade)] = PersistenceGesture("Ctrl+Code(KeyF)");
    return settings;
}

// Compares field by field with non-fatal checks, so one run reports every difference under its
// field's name. A field added to the record is not covered until it is added here too, and to
// ChangedRecord and the table of text forms.
void ExpectSameRecord(const InkSettings& actual, const InkSettings& expected)
{
    EXPECT_EQ(actual.startWithSystem, expected.startWithSystem);
    EXPECT_EQ(actual.locale, expected.locale);
    EXPECT_EQ(actual.theme, expected.theme);
    EXPECT_EQ(actual.accentColor, expected.accentColor);
    EXPECT_EQ(actual.toolbarOrientation, expected.toolbarOrientation);
    EXPECT_EQ(actual.showToolbarOnStart, expected.showToolbarOnStart);
    EXPECT_EQ(actual.notifyOnLaunch, expected.notifyOnLaunch);
    EXPECT_EQ(actual.confirmClear, expected.confirmClear);
    EXPECT_EQ(actual.rememberToolbarPosition, expected.rememberToolbarPosition);
    EXPECT_TRUE(actual.toolStyles == expected.toolStyles);
    EXPECT_TRUE(actual.pointer == expected.pointer);
    EXPECT_EQ(actual.toolbarDisplayId, expected.toolbarDisplayId);
    EXPECT_EQ(actual.toolbarX, expected.toolbarX);
    EXPECT_EQ(actual.toolbarY, expected.toolbarY);
    EXPECT_EQ(actual.hasToolbarPosition, expected.hasToolbarPosition);
    EXPECT_EQ(actual.highestUpdateVersionSeen, expected.highestUpdateVersionSeen);
    EXPECT_EQ(actual.autoCheckUpdates, expected.autoCheckUpdates);
    EXPECT_EQ(actual.lastUpdateCheck, expected.lastUpdateCheck);
    EXPECT_EQ(actual.lastUpdateAttempt, expected.lastUpdateAttempt);
    EXPECT_EQ(actual.skippedUpdateVersion, expected.skippedUpdateVersion);
    EXPECT_EQ(actual.announcedUpdateVersion, expected.announcedUpdateVersion);
    EXPECT_EQ(actual.notifiedUpdateVersion, expected.notifiedUpdateVersion);
    EXPECT_EQ(actual.availableUpdateVersion, expected.availableUpdateVersion);
    EXPECT_EQ(actual.hiddenToolbarItems, expected.hiddenToolbarItems);
    // The failure label takes the name at the same index, so HotKeyActions has to be in InkCommand
    // order.
    for (std::size_t command = 0; command < InkCommandCount; ++command) {
        EXPECT_EQ(actual.globalHotKeys[command], expected.globalHotKeys[command]) << HotKeyActions()[command].name;
        EXPECT_EQ(actual.annotationHotKeys[command], expected.annotationHotKeys[command])
            << HotKeyActions()[command].name;
    }
}

TEST_F(InkSettingsFileTest, WithoutAFileTheRecordHoldsTheDefaultsAndIsNotLoaded)
{
    // Starts as true so that the check below proves Read has set it to false.
    bool loaded = true;
    ExpectSameRecord(ReadFile(&loaded), InkSettings());
    EXPECT_FALSE(loaded);

    WriteLines("");
    ReadFile(&loaded);
    EXPECT_TRUE(loaded);
}

TEST_F(InkSettingsFileTest, EveryFieldIsWrittenInItsTextFormAndReadBack)
{
    InkSettings expected = ChangedRecord();
    const ApplicationSettings written = WriteAndReload(expected);

    struct Row {
        const char* key;
        const char* text;
    };
    // Colours are written as eight upper-case hex digits with alpha first, so an ellipse colour of
    // 255, 16, 17, 18 becomes FF101112. Some rows are defaults that ChangedRecord leaves alone,
    // such as mouseHotKey and annotation.undo, and show that unchanged shortcuts are written as
    // well.
    const Row rows[] = {
        { "startWithSystem", "true" },
        { "locale", "pt-BR" },
        { "theme", "dark" },
        { "accentColor", "FF123456" },
        { "toolbarOrientation", "vertical" },
        { "showToolbarOnStart", "false" },
        { "notifyOnLaunch", "false" },
        { "confirmClear", "true" },
        { "rememberToolbarPosition", "true" },
        { "penColor", "FF010203" },
        { "penThickness", "7" },
        { "highlighterColor", "80040506" },
        { "highlighterThickness", "20" },
        { "lineColor", "FF070809" },
        { "lineThickness", "2" },
        { "arrowColor", "FF0A0B0C" },
        { "arrowThickness", "6" },
        { "arrowHeadStyle", "filled" },
        { "arrowHeadPlacement", "both" },
        { "rectangleColor", "FF0D0E0F" },
        { "rectangleThickness", "3" },
        { "rectangleMode", "fill" },
        { "ellipseColor", "FF101112" },
        { "ellipseThickness", "5" },
        { "ellipseMode", "fill" },
        { "textColor", "FF131415" },
        { "textFontFamily", "Noto Sans CJK JP" },
        { "textFontSize", "40" },
        { "textBold", "true" },
        { "textItalic", "true" },
        { "mosaicWidth", "40" },
        { "eraserDiameter", "60" },
        { "boardStyle", "black" },
        { "pointerHighlight", "true" },
        { "pointerClicks", "true" },
        { "pointerDiameter", "90" },
        { "pointerHighlightColor", "FFAABBCC" },
        { "pointerPrimaryColor", "FFDDEE01" },
        { "pointerSecondaryColor", "FF020304" },
        { "hasToolbarPosition", "true" },
        { "toolbarDisplayId", "\\\\.\\DISPLAY2" },
        { "toolbarX", "-1200" },
        { "toolbarY", "340" },
        { "autoCheckUpdates", "false" },
        { "lastUpdateCheck", "4102444800" },
        { "lastUpdateAttempt", "9223372036854775807" },
        { "highestUpdateVersionSeen", "1.3.0" },
        { "skippedUpdateVersion", "1.2.9" },
        { "announcedUpdateVersion", "1.3.0-rc.2" },
        { "notifiedUpdateVersion", "1.2.8" },
        { "availableUpdateVersion", "1.3.0" },
        { "toolbarShowSelect", "true" },
        { "toolbarShowPen", "false" },
        { "toolbarShowClear", "false" },
        { "hideHotKey", "" },
        { "mouseHotKey", "Alt+2" },
        { "penHotKey", "Ctrl+Alt+P" },
        { "clearHotKey", "F9" },
        { "annotation.pen", "Shift+P" },
        { "annotation.fade", "Ctrl+Code(KeyF)" },
        { "annotation.undo", "PrimaryCommand+Z" },
        { "annotation.hide", "" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(written.TryGetString(row.key), std::optional<std::string>(row.text)) << row.key;

    // Every command has both of its keys, assigned or not.
    for (std::size_t command = 0; command < InkCommandCount; ++command) {
        // Both keys are built from the action's name, so renaming an action would orphan the
        // shortcuts in existing files. An unassigned shortcut counts as present with empty text.
        const std::string name(HotKeyActions()[command].name);
        EXPECT_TRUE(written.TryGetString(name + "HotKey").has_value()) << name;
        EXPECT_TRUE(written.TryGetString("annotation." + name).has_value()) << name;
    }
    ExpectSameRecord(ReadFile(), expected);
}

TEST_F(InkSettingsFileTest, ADefaultRecordWritesNoAccentAndNoToolbarPosition)
{
    const ApplicationSettings written = WriteAndReload(InkSettings());
    // An absent key is how the file says that there is no accent or no position. The fields
    // checked below are written even at their defaults.
    for (const char* key : { "accentColor", "hasToolbarPosition", "toolbarDisplayId", "toolbarX", "toolbarY" })
        EXPECT_FALSE(written.TryGetString(key).has_value()) << key;
    EXPECT_EQ(written.TryGetString("theme"), "system");
    EXPECT_EQ(written.TryGetString("penColor"), "FFFF4848");
    EXPECT_EQ(written.TryGetString("boardStyle"), "white");
    EXPECT_EQ(written.TryGetString("lastUpdateCheck"), "0");
    ExpectSameRecord(ReadFile(), InkSettings());
}

// The reader takes only an opaque accent, so a translucent one is stored
// opaque rather than written and dropped on the next start.
TEST_F(InkSettingsFileTest, ATranslucentAccentIsStoredOpaque)
{
    InkSettings settings;
    settings.accentColor = Color::FromArgb(0x40, 0x12, 0x34, 0x56);
    EXPECT_EQ(WriteAndReload(settings).TryGetString("accentColor"), "FF123456");
    EXPECT_EQ(ReadFile().accentColor, Color::FromArgb(0xFF, 0x12, 0x34, 0x56));
}

// Following the system accent again must not leave the old colour in the
// file, where the next start would read it back.
TEST_F(InkSettingsFileTest, ClearingTheAccentRemovesItFromTheFile)
{
    InkSettings settings;
    settings.accentColor = Color::FromArgb(0xFF, 0x12, 0x34, 0x56);
    // The rest of the test means something only if the colour was really in the file first.
    ASSERT_EQ(WriteAndReload(settings).TryGetString("accentColor"), "FF123456");
    settings.accentColor.reset();
    // This write loads the old file first, so the accent is already in the store. Skipping the
    // field would leave it there; Write has to remove the key.
    EXPECT_FALSE(WriteAndReload(settings).TryGetString("accentColor").has_value());
    EXPECT_FALSE(ReadFile().accentColor.has_value());
}

// Words and switches follow different rules. Named choices must match in exact case, so "Dark"
// falls back to the system theme, while a switch accepts "YES", "no" and "0". A switch text that
// is not understood keeps the default: "off" leaves autoCheckUpdates true.
TEST_F(InkSettingsFileTest, ValuesFromTheFileAreTakenOrFallBack)
{
    const InkSettings defaults;
    struct Case {
        const char* line;
        // A std::function and not a plain function pointer, because some rows capture the default
        // record.
        std::function<bool(const InkSettings&)> holds;
    };
    // Whole numbers outside a range are clamped, but text that is no positive 32-bit whole number
    // gives the default: a pen thickness of 500 becomes 8, while 0, 4.5 and 99999999999 all give
    // 4. The eraser is the exception and returns to 24 for 7 or 100 instead of moving to 8 or 96.
    // Alpha also depends on the field: the accent is refused unless opaque, the pen keeps even
    // alpha 0, and a pointer colour is made opaque.
    const Case cases[] = {
        { "accentColor=80FF0000", [](const InkSettings& s) { return !s.accentColor; } },
        { "accentColor=ffff0000", [](const InkSettings& s) { return s.accentColor == Color::FromArgb(0xFF, 0xFF, 0, 0); } },
        { "accentColor=", [](const InkSettings& s) { return !s.accentColor; } },
        { "penColor=#FF0000", [&](const InkSettings& s) { return s.toolStyles.penColor == defaults.toolStyles.penColor; } },
        { "penColor=FF00000G", [&](const InkSettings& s) { return s.toolStyles.penColor == defaults.toolStyles.penColor; } },
        { "penColor=00112233", [](const InkSettings& s) { return s.toolStyles.penColor == Color::FromArgb(0, 0x11, 0x22, 0x33); } },
        { "penThickness=4.5", [](const InkSettings& s) { return s.toolStyles.penThickness == 4; } },
        { "penThickness=0", [](const InkSettings& s) { return s.toolStyles.penThickness == 4; } },
        { "penThickness=-3", [](const InkSettings& s) { return s.toolStyles.penThickness == 4; } },
        // Sizes stay within what the tool's control offers.
        { "penThickness=500", [](const InkSettings& s) { return s.toolStyles.penThickness == 8; } },
        { "penThickness=1", [](const InkSettings& s) { return s.toolStyles.penThickness == 2; } },
        { "highlighterThickness=2147483647", [](const InkSettings& s) { return s.toolStyles.highlighterThickness == 24; } },
        { "rectangleThickness=100", [](const InkSettings& s) { return s.toolStyles.rectangleThickness == 8; } },
        { "textFontSize=2147483647", [](const InkSettings& s) { return s.toolStyles.textFontSize == 72; } },
        { "textFontSize=5", [](const InkSettings& s) { return s.toolStyles.textFontSize == 12; } },
        { "mosaicWidth=2147483647", [](const InkSettings& s) { return s.toolStyles.mosaicWidth == 44; } },
        { "penThickness=99999999999", [](const InkSettings& s) { return s.toolStyles.penThickness == 4; } },
        { "textFontSize=72", [](const InkSettings& s) { return s.toolStyles.textFontSize == 72; } },
        { "eraserDiameter=100", [](const InkSettings& s) { return s.toolStyles.eraserDiameter == 24; } },
        { "eraserDiameter=7", [](const InkSettings& s) { return s.toolStyles.eraserDiameter == 24; } },
        { "eraserDiameter=8", [](const InkSettings& s) { return s.toolStyles.eraserDiameter == 8; } },
        { "eraserDiameter=96", [](const InkSettings& s) { return s.toolStyles.eraserDiameter == 96; } },
        { "pointerDiameter=200", [](const InkSettings& s) { return s.pointer.diameter == 120; } },
        { "pointerDiameter=3", [](const InkSettings& s) { return s.pointer.diameter == 16; } },
        { "pointerPrimaryColor=00FFB414", [](const InkSettings& s) { return s.pointer.primaryColor == Color::FromArgb(0xFF, 0xFF, 0xB4, 0x14); } },
        { "pointerHighlight=maybe", [](const InkSettings& s) { return !s.pointer.highlight; } },
        { "pointerClicks=YES", [](const InkSettings& s) { return s.pointer.clicks; } },
        { "theme=Dark", [](const InkSettings& s) { return s.theme == InkThemeMode::System; } },
        { "theme=light", [](const InkSettings& s) { return s.theme == InkThemeMode::Light; } },
        { "toolbarOrientation=Vertical", [](const InkSettings& s) { return s.toolbarOrientation == InkToolbarOrientation::Horizontal; } },
        { "arrowHeadStyle=FILLED", [](const InkSettings& s) { return s.toolStyles.arrowHeadStyle == InkArrowHeadStyle::Open; } },
        { "arrowHeadPlacement=start", [](const InkSettings& s) { return s.toolStyles.arrowHeadPlacement == InkArrowHeadPlacement::Start; } },
        { "rectangleMode=filled", [](const InkSettings& s) { return s.toolStyles.rectangleMode == InkShapeMode::Outline; } },
        { "boardStyle=grey", [](const InkSettings& s) { return s.toolStyles.boardStyle == 1; } },
        { "boardStyle=black", [](const InkSettings& s) { return s.toolStyles.boardStyle == 2; } },
        { "toolbarShowPen=no", [](const InkSettings& s) { return s.IsToolbarItemHidden(InkToolbarItem::Pen); } },
        { "toolbarShowPen=maybe", [](const InkSettings& s) { return !s.IsToolbarItemHidden(InkToolbarItem::Pen); } },
        { "showToolbarOnStart=0", [](const InkSettings& s) { return !s.showToolbarOnStart; } },
        { "startWithSystem=sometimes", [](const InkSettings& s) { return !s.startWithSystem; } },
        { "hasToolbarPosition=true", [](const InkSettings& s) { return !s.hasToolbarPosition; } },
        { "hasToolbarPosition=true\ntoolbarDisplayId=B\ntoolbarX=-40\ntoolbarY=12x",
            [](const InkSettings& s) { return s.hasToolbarPosition && s.toolbarX == -40 && s.toolbarY == 0; } },
        { "autoCheckUpdates=off", [](const InkSettings& s) { return s.autoCheckUpdates; } },
        { "lastUpdateCheck=-5", [](const InkSettings& s) { return s.lastUpdateCheck == 0; } },
        { "lastUpdateCheck=12x", [](const InkSettings& s) { return s.lastUpdateCheck == 0; } },
        { "lastUpdateCheck=9223372036854775808", [](const InkSettings& s) { return s.lastUpdateCheck == 0; } },
        { "lastUpdateCheck=2147483648", [](const InkSettings& s) { return s.lastUpdateCheck == 2147483648; } },
        { "lastUpdateAttempt=9223372036854775807",
            [](const InkSettings& s) { return s.lastUpdateAttempt == std::numeric_limits<std::int64_t>::max(); } },
    };
    // Each row is read from a file with just that entry, so the other fields are at their defaults
    // and cannot affect the outcome.
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(ReadLines(std::string(c.line) + "\n"))) << c.line;
}

// Commands claim their shortcuts in a fixed order, with Hide before Mouse, Mouse before Select,
// and Select before both Pen and Undo. A claim counts across both scopes, so
// annotation.select=Alt+2 is cleared because Mouse holds Alt+2 as its global default.
TEST_F(InkSettingsFileTest, ShortcutsAreReadValidatedAndCleared)
{
    struct Case {
        const char* line;
        // The command whose two shortcuts are checked, which need not be the one the line sets.
        // Conflict rows often look at the command that loses.
        InkCommand command;
        const char* global;
        const char* annotation;
    };
    // Text that does not parse restores the default, but a gesture that parses and is not allowed
    // leaves the command without one: "Ctrl+Nonsense" gives Alt+1, a bare "X" gives nothing. A
    // function key may be global without a modifier. Delete and Backspace are refused as
    // annotation shortcuts only when they stand alone. PrimaryCommand matches both Ctrl and Win in
    // conflicts, so either of these with Z takes the shortcut from Undo.
    const Case cases[] = {
        { "hideHotKey=", InkCommand::Hide, "", "" },
        { "hideHotKey=X", InkCommand::Hide, "", "" },
        { "hideHotKey=F5", InkCommand::Hide, "F5", "" },
        { "hideHotKey=Ctrl+Shift+H", InkCommand::Hide, "Ctrl+Shift+H", "" },
        { "hideHotKey=PrimaryCommand+X", InkCommand::Hide, "", "" },
        // A role means other keys on other systems: never a system-wide hot key.
        { "hideHotKey=PrimaryCommand+Shift+X", InkCommand::Hide, "", "" },
        { "hideHotKey=PrimaryCommand+F5", InkCommand::Hide, "", "" },
        { "hideHotKey=F1", InkCommand::Hide, "F1", "" },
        { "hideHotKey=F24", InkCommand::Hide, "F24", "" },
        { "hideHotKey=PrintScreen", InkCommand::Hide, "", "" },
        { "hideHotKey=Esc", InkCommand::Hide, "", "" },
        { "hideHotKey=Ctrl+Esc", InkCommand::Hide, "", "" },
        { "hideHotKey=Ctrl+Code(KeyH)", InkCommand::Hide, "", "" },
        { "hideHotKey=Ctrl+Nonsense", InkCommand::Hide, "Alt+1", "" },
        { "annotation.select=Delete", InkCommand::Select, "", "" },
        { "annotation.select=Backspace", InkCommand::Select, "", "" },
        { "annotation.select=Code(Delete)", InkCommand::Select, "", "" },
        { "annotation.select=Ctrl+Delete", InkCommand::Select, "", "Ctrl+Delete" },
        { "annotation.select=PrimaryCommand+Delete", InkCommand::Select, "", "PrimaryCommand+Delete" },
        { "annotation.select=PrimaryCommand+Backspace", InkCommand::Select, "", "PrimaryCommand+Backspace" },
        { "annotation.select=Code(Escape)", InkCommand::Select, "", "" },
        { "annotation.select=", InkCommand::Select, "", "" },
        { "annotation.select=not a key", InkCommand::Select, "", "V" },
        // A later command loses a shortcut that an earlier one holds.
        { "annotation.pen=V", InkCommand::Pen, "", "" },
        { "annotation.select=Ctrl+Z", InkCommand::Undo, "", "" },
        { "annotation.select=Win+Z", InkCommand::Undo, "", "" },
        { "annotation.select=Alt+1", InkCommand::Hide, "Alt+1", "" },
        { "penHotKey=Alt+1", InkCommand::Pen, "", "P" },
        { "annotation.select=Alt+2", InkCommand::Select, "", "" },
        // The earlier command wins even over a default of a later one.
        { "annotation.hide=Alt+2", InkCommand::Mouse, "", "" },
        { "annotation.hide=Alt+2", InkCommand::Hide, "Alt+1", "Alt+2" },
        // Both scopes of one command may hold the same shortcut.
        { "annotation.hide=Alt+1", InkCommand::Hide, "Alt+1", "Alt+1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const InkSettings settings = ReadLines(std::string(c.line) + "\n");
        EXPECT_EQ(settings.GlobalHotKey(c.command), PersistenceGesture(c.global));
        EXPECT_EQ(settings.AnnotationHotKey(c.command), PersistenceGesture(c.annotation));
    }

    // The earlier command of a repeated shortcut keeps it.
    const InkSettings repeated = ReadLines("annotation.pen=V\nannotation.select=Ctrl+Z\n");
    EXPECT_EQ(repeated.AnnotationHotKey(InkCommand::Select), PersistenceGesture("Ctrl+Z"));
    EXPECT_EQ(repeated.AnnotationHotKey(InkCommand::Undo), KeyGesture());
    // Redo keeps its default, because the additional Shift makes it a different shortcut from
    // Ctrl+Z.
    EXPECT_EQ(repeated.AnnotationHotKey(InkCommand::Redo), PersistenceGesture("PrimaryCommand+Shift+Z"));
}

TEST_F(InkSettingsFileTest, AnEmptyShortcutIsWrittenBackEmptyAndAMissingOneIsTheDefault)
{
    const InkSettings cleared = ReadLines("hideHotKey=\n");
    EXPECT_EQ(WriteAndReload(cleared).TryGetString("hideHotKey"), "");
    // If the writer left out the empty entry, this read would find no key and return Alt+1,
    // undoing the user's choice.
    EXPECT_EQ(ReadFile().GlobalHotKey(InkCommand::Hide), KeyGesture());

    EXPECT_EQ(ReadLines("futureOption=1\n").GlobalHotKey(InkCommand::Hide), PersistenceGesture("Alt+1"));
}

TEST_F(InkSettingsFileTest, RetiredKeysGoAndUnknownKeysStay)
{
    WriteLines("rememberLastStyle=true\nlastStrokeColor=FF000000\nlastStrokeThickness=3\nfutureOption=1\n"
               "z.later=some text\n");
    // The argument is read from the file before anything is written. The record has no place for
    // unknown keys, so they survive only through the store that WriteAndReload loads before
    // writing.
    const ApplicationSettings written = WriteAndReload(ReadFile());
    for (const char* key : { "rememberLastStyle", "lastStrokeColor", "lastStrokeThickness" })
        EXPECT_FALSE(written.TryGetString(key).has_value()) << key;
    EXPECT_EQ(written.TryGetString("futureOption"), "1");
    EXPECT_EQ(written.TryGetString("z.later"), "some text");
}

TEST_F(InkSettingsFileTest, AToolbarPositionIsWrittenOnlyWhenRemembered)
{
    struct Case {
        bool remember;
        bool hasPosition;
        const char* displayId;
        bool written;
    };
    // A position is written only if it is remembered, present and tied to a display; each later
    // row breaks one of these conditions.
    const Case cases[] = {
        { true, true, "A", true },
        { false, true, "A", false },
        { true, false, "A", false },
        { true, true, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.remember << c.hasPosition << '"' << c.displayId << '"');
        // An older position is put in the file first, so the rows that write nothing also prove
        // that all four of its keys are removed.
        WriteLines("hasToolbarPosition=true\ntoolbarDisplayId=old\ntoolbarX=1\ntoolbarY=2\n");
        InkSettings settings;
        settings.rememberToolbarPosition = c.remember;
        settings.hasToolbarPosition = c.hasPosition;
        settings.toolbarDisplayId = c.displayId;
        // Fractions are cut off towards zero, not rounded or floored: 25.9 is stored as 25 and
        // -7.9 as -7.
        settings.toolbarX = 25.9;
        settings.toolbarY = -7.9;
        const ApplicationSettings written = WriteAndReload(settings);
        if (c.written) {
            EXPECT_EQ(written.TryGetString("hasToolbarPosition"), "true");
            EXPECT_EQ(written.TryGetString("toolbarDisplayId"), c.displayId);
            EXPECT_EQ(written.TryGetString("toolbarX"), "25");
            EXPECT_EQ(written.TryGetString("toolbarY"), "-7");
        } else {
            for (const char* key : { "hasToolbarPosition", "toolbarDisplayId", "toolbarX", "toolbarY" })
                EXPECT_FALSE(written.TryGetString(key).has_value()) << key;
        }
    }
}

// Text with a line break, as an installed font's family name may carry, must
// never stop the record from saving.
TEST_F(InkSettingsFileTest, FreeTextWithALineBreakNeverStopsTheSave)
{
    struct Field {
        const char* key;
        // Returns a reference, so the same entry can both plant the bad text and look at the field
        // later. The lambdas spell out their return type because they would otherwise return a
        // copy.
        std::function<std::string&(InkSettings&)> field;
    };
    const Field fields[] = {
        { "locale", [](InkSettings& s) -> std::string& { return s.locale; } },
        { "textFontFamily", [](InkSettings& s) -> std::string& { return s.toolStyles.textFontFamily; } },
        { "toolbarDisplayId", [](InkSettings& s) -> std::string& { return s.toolbarDisplayId; } },
        { "highestUpdateVersionSeen", [](InkSettings& s) -> std::string& { return s.highestUpdateVersionSeen; } },
        { "skippedUpdateVersion", [](InkSettings& s) -> std::string& { return s.skippedUpdateVersion; } },
        { "announcedUpdateVersion", [](InkSettings& s) -> std::string& { return s.announcedUpdateVersion; } },
        { "notifiedUpdateVersion", [](InkSettings& s) -> std::string& { return s.notifiedUpdateVersion; } },
        { "availableUpdateVersion", [](InkSettings& s) -> std::string& { return s.availableUpdateVersion; } },
    };
    for (const Field& f : fields) {
        const std::string key = f.key;
        // Covers a break inside the text, one at its end, and text that is nothing but a break.
        for (const char* poison : { "Font\nName", "Font\r", "\n" }) {
            SCOPED_TRACE(key + " " + ::testing::PrintToString(std::string(poison)));
            WriteLines(key + "=before\n");
            InkSettings settings;
            // A complete position is set for every field under test, so losing it can be blamed on
            // the display id alone.
            settings.hasToolbarPosition = true;
            settings.toolbarDisplayId = "B";
            // Serves as a witness that the remaining fields were saved. The value is read straight
            // from the store, so the reader's limit of 8 does not apply.
            settings.toolStyles.penThickness = 9;
            f.field(settings) = poison;

            // WriteAndReload is not used here, because the exception check has to wrap the Write
            // call itself and the same store is written again further down.
            ApplicationSettings store(FilePath());
            ASSERT_TRUE(store.Load());
            bool saved = false;
            ASSERT_NO_THROW(saved = InkSettings::Write(settings, store));
            EXPECT_TRUE(saved);
            ApplicationSettings written(FilePath());
            ASSERT_TRUE(written.Load());
            EXPECT_EQ(written.TryGetString("penThickness"), "9");
            // The key keeps what the file held; a display id that cannot be
            // stored leaves no position to remember.
            const std::optional<std::string> kept = key == "toolbarDisplayId" ? std::nullopt
                                                                              : std::optional<std::string>("before");
            EXPECT_EQ(written.TryGetString(key), kept);

            // Brings the record in memory in line with what can be stored: the bad text becomes
            // empty, and a position without its display id is given up. The record must then still
            // save.
            DropUnstorableSettingText(settings);
            EXPECT_EQ(f.field(settings), "");
            EXPECT_EQ(settings.hasToolbarPosition, key != "toolbarDisplayId");
            EXPECT_TRUE(InkSettings::Write(settings, store));
        }

        // The file's reader keeps a carriage return inside a value; such text reads as missing.
        SCOPED_TRACE(key);
        // The position flag matters for the display id row only, where the id is lost on reading
        // and the flag has nothing to refer to. The record that results has to be writable again.
        WriteLines(key + "=left\rright\nhasToolbarPosition=true\n");
        InkSettings read = ReadFile();
        EXPECT_EQ(f.field(read), "");
        ApplicationSettings store(FilePath());
        ASSERT_TRUE(store.Load());
        EXPECT_TRUE(InkSettings::Write(read, store));
    }
    EXPECT_FALSE(ReadLines("toolbarDisplayId=A\rB\nhasToolbarPosition=true\n").hasToolbarPosition);
}

TEST_F(InkSettingsFileTest, SizesAreStoredAsWholeNumbersWithinThirtyTwoBits)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* pen;
        const char* toolbarX;
    };
    // NaN takes the field's own default, 4 for the pen and 0 for the toolbar. Other values are
    // limited to the signed 32-bit range and lose their fraction, so -0.5 becomes "0" without a
    // sign. The pen's range of 2 to 8 is not applied on writing, which is why "-7" can appear in
    // the file.
    const Case cases[] = {
        { 4.99, "4", "4" },
        { -0.5, "0", "0" },
        { -7.9, "-7", "-7" },
        { nan, "4", "0" },
        { 1e300, "2147483647", "2147483647" },
        { -1e300, "-2147483648", "-2147483648" },
        { infinity, "2147483647", "2147483647" },
        { -infinity, "-2147483648", "-2147483648" },
        { 2147483647.5, "2147483647", "2147483647" },
        { 4294967296.0, "2147483647", "2147483647" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        InkSettings settings;
        settings.toolStyles.penThickness = c.value;
        settings.toolStyles.mosaicWidth = c.value;
        settings.pointer.diameter = c.value;
        settings.toolStyles.eraserDiameter = c.value;
        settings.hasToolbarPosition = true;
        settings.toolbarDisplayId = "A";
        settings.toolbarX = c.value;
        const ApplicationSettings written = WriteAndReload(settings);
        EXPECT_EQ(written.TryGetString("penThickness"), c.pen);
        EXPECT_EQ(written.TryGetString("toolbarX"), c.toolbarX);
        if (std::isnan(c.value)) {
            EXPECT_EQ(written.TryGetString("mosaicWidth"), "28");
        }
        // No value in the table lies within the eraser's range of 8 to 96, so each one is replaced
        // by the default.
        EXPECT_EQ(written.TryGetString("eraserDiameter"), "24");
        // Unlike the pen, the pointer is clamped on writing, and an infinity gives the default 40,
        // not a limit: 4.99 is stored as 16 and 1e300 as 120. The cast to int below depends on
        // this step, since converting NaN or a huge double is undefined.
        const double diameter = std::isfinite(c.value) ? std::clamp(c.value, 16.0, 120.0) : 40;
        EXPECT_EQ(written.TryGetString("pointerDiameter"), std::to_string(static_cast<int>(diameter)));
    }
}

TEST_F(InkSettingsFileTest, TimeStampsKeepAllSixtyFourBits)
{
    struct Case {
        std::int64_t value;
        const char* text;
        std::int64_t readBack;
    };
    // The writer stores the signed number as it stands, and it is the reader that turns a negative
    // time into 0. The first row is one past the signed 32-bit maximum, so a narrower type on the
    // way would change it.
    const Case cases[] = {
        { 2147483648, "2147483648", 2147483648 },
        { 4102444800, "4102444800", 4102444800 },
        { std::numeric_limits<std::int64_t>::max(), "9223372036854775807", std::numeric_limits<std::int64_t>::max() },
        { -5, "-5", 0 },
        { std::numeric_limits<std::int64_t>::min(), "-9223372036854775808", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        InkSettings settings;
        settings.lastUpdateCheck = c.value;
        settings.lastUpdateAttempt = c.value;
        const ApplicationSettings written = WriteAndReload(settings);
        EXPECT_EQ(written.TryGetString("lastUpdateCheck"), c.text);
        EXPECT_EQ(written.TryGetString("lastUpdateAttempt"), c.text);
        const InkSettings read = ReadFile();
        EXPECT_EQ(read.lastUpdateCheck, c.readBack);
        EXPECT_EQ(read.lastUpdateAttempt, c.readBack);
    }
}

TEST_F(InkSettingsFileTest, AFailedSaveReportsFalseAndKeepsTheStore)
{
    // The file's folder is a file, so nothing can be written below it.
    Tovalin::Testing::WriteAll(m_folder.Path() / "blocked", "");
    // The parent of this path is a regular file, so the save fails without relying on permissions,
    // which a privileged user would bypass.
    ApplicationSettings store(m_folder.Path() / "blocked" / "settings.ini");
    store.SetString("futureOption", "1");
    EXPECT_FALSE(InkSettings::Write(ChangedRecord(), store));
    // Write puts the record into the store before saving and does not roll back on failure. The
    // earlier entry and the new theme are both still in memory, although nothing reached the disk.
    EXPECT_EQ(store.TryGetString("futureOption"), "1");
    EXPECT_EQ(store.TryGetString("theme"), "dark");
}

} // namespace
} // namespace Scrivlet
