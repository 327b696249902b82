/*
 * Pins down the values a newly made InkSettings holds, the default shortcuts of the commands, and
 * how colour text is parsed. The defaults are spelled out here as literals, so changing one in the
 * program makes a test fail until the change is repeated here. The shortcut and colour tests are
 * tables run by a loop, with GestureOrEmpty turning the table's text into the gesture to compare
 * with.
 */
#include "app/session/InkSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace Scrivlet {
namespace {

using Tovalin::Color;
using Tovalin::KeyGesture;

// An empty text stands for "no shortcut" and gives a default KeyGesture; Parse is only called when
// there is something to parse.
KeyGesture GestureOrEmpty(const char* text)
{
    return *text ? KeyGesture::Parse(text) : KeyGesture();
}

TEST(InkSettings, ANewRecordHoldsTheDefaults)
{
    const InkSettings settings;
    EXPECT_FALSE(settings.startWithSystem);
    EXPECT_TRUE(settings.locale.empty());
    EXPECT_EQ(settings.theme, InkThemeMode::System);
    // No accent colour is an empty optional, which keeps it apart from any real colour, fully
    // transparent black included.
    EXPECT_FALSE(settings.accentColor.has_value());
    EXPECT_EQ(settings.toolbarOrientation, InkToolbarOrientation::Horizontal);
    EXPECT_TRUE(settings.showToolbarOnStart);
    EXPECT_TRUE(settings.notifyOnLaunch);
    EXPECT_FALSE(settings.confirmClear);
    EXPECT_TRUE(settings.rememberToolbarPosition);
    EXPECT_TRUE(settings.toolStyles == InkToolStyles());
    EXPECT_TRUE(settings.pointer == PointerHighlightSettings());
    EXPECT_TRUE(settings.toolbarDisplayId.empty());
    EXPECT_EQ(settings.toolbarX, 0);
    EXPECT_EQ(settings.toolbarY, 0);
    EXPECT_FALSE(settings.hasToolbarPosition);
    EXPECT_TRUE(settings.autoCheckUpdates);
    EXPECT_EQ(settings.lastUpdateCheck, 0);
    EXPECT_EQ(settings.lastUpdateAttempt, 0);
    // Loops over pointers, so the fields themselves are read without copying them.
    for (const std::string* version : {&settings.highestUpdateVersionSeen, &settings.skippedUpdateVersion,
             &settings.announcedUpdateVersion, &settings.notifiedUpdateVersion, &settings.availableUpdateVersion})
        EXPECT_TRUE(version->empty());
    // Walks the items by number up to InkToolbarItemCount, so a newly added item is checked
    // without touching this test. The number is printed on failure.
    for (std::size_t item = 0; item < InkToolbarItemCount; ++item)
        EXPECT_FALSE(settings.IsToolbarItemHidden(static_cast<InkToolbarItem>(item))) << item;
}

TEST(InkSettings, ANewRecordHasTheDefaultShortcutOfEveryCommand)
{
    // A command can have a global shortcut, an annotation shortcut, both or neither. Toolbar has
    // both: Alt+4 and Tab.
    struct Row {
        InkCommand command;
        const char* global;
        const char* annotation;
    };
    const Row rows[] = {
        {InkCommand::Hide, "Alt+1", ""},
        {InkCommand::Mouse, "Alt+2", ""},
        {InkCommand::ToggleDraw, "Alt+3", ""},
        {InkCommand::Toolbar, "Alt+4", "Tab"},
        {InkCommand::Select, "", "V"},
        {InkCommand::Pen, "", "P"},
        {InkCommand::Highlighter, "", "H"},
        {InkCommand::Line, "", "L"},
        {InkCommand::Arrow, "", "A"},
        {InkCommand::Rectangle, "", "R"},
        {InkCommand::Ellipse, "", "O"},
        {InkCommand::Text, "", "T"},
        {InkCommand::Eraser, "", "E"},
        {InkCommand::Mosaic, "", "M"},
        {InkCommand::Fade, "", ""},
        {InkCommand::Board, "", ""},
        {InkCommand::Undo, "", "PrimaryCommand+Z"},
        {InkCommand::Redo, "", "PrimaryCommand+Shift+Z"},
        {InkCommand::Clear, "", ""},
        {InkCommand::PointerHighlight, "", ""},
        {InkCommand::ClickFeedback, "", ""},
        {InkCommand::CycleSize, "", "S"},
        {InkCommand::DecreaseSize, "", "["},
        {InkCommand::IncreaseSize, "", "]"},
        {InkCommand::CycleColor, "", "C"},
        {InkCommand::Color1, "", "1"},
        {InkCommand::Color2, "", "2"},
        {InkCommand::Color3, "", "3"},
        {InkCommand::Color4, "", "4"},
        {InkCommand::Color5, "", "5"},
        {InkCommand::Color6, "", "6"},
        {InkCommand::PreviousTool, "", "Q"},
    };
    // Stops here when a command was added without a row. Together with the index check in the loop
    // it proves that the table covers each command once.
    ASSERT_EQ(std::size(rows), InkCommandCount);
    const InkSettings settings;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        // Rows must stand in the order of the enum. Swapping Pen and Line, for example, would stop
        // the test at the first of the two.
        ASSERT_EQ(static_cast<std::size_t>(row.command), i);
        EXPECT_EQ(settings.GlobalHotKey(row.command), GestureOrEmpty(row.global));
        EXPECT_EQ(settings.AnnotationHotKey(row.command), GestureOrEmpty(row.annotation));
    }
}

TEST(InkSettings, ParseColorTextReadsExactlyEightHexDigitsAsArgb)
{
    // None of the valid rows expects this colour, so a result equal to it can only mean that the
    // text was refused.
    const Color fallback = Color::FromArgb(1, 2, 3, 4);
    struct Case {
        const char* text;
        Color expected;
    };
    // The first pair of digits is alpha: 80fF0000 is alpha 0x80, red 0xFF, green and blue 0. Six
    // digits are refused rather than taken as opaque. The rows starting with a space, a plus sign
    // or 0x are eight characters long, so they pass on length and must fail on their characters;
    // general number parsers such as strtoul would accept them.
    const Case cases[] = {
        {"FF3366CC", Color::FromArgb(0xFF, 0x33, 0x66, 0xCC)},
        {"ff3366cc", Color::FromArgb(0xFF, 0x33, 0x66, 0xCC)},
        {"80fF0000", Color::FromArgb(0x80, 0xFF, 0x00, 0x00)},
        {"00000000", Color::FromArgb(0, 0, 0, 0)},
        {"3366CC", fallback},
        {"#FF0000", fallback},
        {"FF3366CG", fallback},
        {"FF3366CC0", fallback},
        {" F3366CC", fallback},
        {"+F3366CC", fallback},
        {"0xFF3366", fallback},
        {"", fallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColorText(c.text, fallback), c.expected) << '"' << c.text << '"';
    // A NUL inside the eight bytes is not a digit.
    EXPECT_EQ(ParseColorText(std::string_view("FF33\0CCC", 8), fallback), fallback);
}

} // namespace
} // namespace Scrivlet
