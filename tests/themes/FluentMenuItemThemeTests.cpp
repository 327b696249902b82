/*
 * Checks the rows that the Fluent theme makes of menu items: columns and insets, colours by state,
 * and the check, radio and chevron marks that the row's chrome paints itself. MenuRow gathers the
 * template parts of an item, the window class shows items in a themed menu, and small helpers turn
 * an item into one with a gesture, sub-items or a toggle type. Layout is checked through
 * rectangles in the item's coordinates; the marks are checked once through recorded drawing
 * operations and once through pixels of captured frames. Further tests open a text box's context
 * menu and a submenu by key, and a picture family closes the set.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/MenuTestScene.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/items/MenuSeparator.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPopupController.h"
#include "tovalin/themes/fluent/MenuItemChrome.h"
#include "tovalin/themes/fluent/MenuItemGlyphSlot.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FluentControlWindow;
using Testing::FluentTestArgb;
using Testing::MakeMenuItem;
using Testing::MenuElement;
using Testing::RecordingDrawingContext;
using Testing::SolidColorOf;
using Themes::Fluent::MenuItemChrome;
using Themes::Fluent::MenuItemGlyphSlot;

// The elements of one row's template.
struct MenuRow {
    // The chrome is the root of the row and also paints the marks, so both the background checks
    // and the drawing checks go through it.
    std::shared_ptr<MenuItemChrome> chrome;
    std::shared_ptr<ContentPresenter> icon;
    std::shared_ptr<ContentPresenter> header;
    std::shared_ptr<TextBlock> gesture;
    // The slot only reserves room for the chevron; the chevron's lines are drawn by the chrome, as
    // the tests further down show.
    std::shared_ptr<MenuItemGlyphSlot> slot;

    // The parts are looked up once, so a MenuRow describes the template the item has at this
    // moment. It has to be built after the item is shown, and it would go stale if the item got a
    // new template.
    explicit MenuRow(MenuItem& item)
        : chrome(std::dynamic_pointer_cast<MenuItemChrome>(item.FindTemplateElement("PART_Root")))
        , icon(std::dynamic_pointer_cast<ContentPresenter>(item.FindTemplateElement("PART_IconPresenter")))
        , header(std::dynamic_pointer_cast<ContentPresenter>(item.FindTemplateElement("PART_HeaderPresenter")))
        , gesture(std::dynamic_pointer_cast<TextBlock>(item.FindTemplateElement("PART_InputGestureText")))
        , slot(std::dynamic_pointer_cast<MenuItemGlyphSlot>(item.FindTemplateElement("PART_SubMenuGlyph")))
    {
        // All five parts are required even for a plain item, because what an item lacks is hidden
        // and not left out. Throwing makes the test fail here with a message, where a null part
        // would crash at its first use.
        if (chrome == nullptr || icon == nullptr || header == nullptr || gesture == nullptr || slot == nullptr)
            throw std::logic_error("a part of the menu row is missing or of another type");
    }

    // The header's text, as the presenter shows a string header.
    std::shared_ptr<TextBlock> HeaderText() const
    {
        // This is null when the presenter shows something other than a text block, so callers
        // assert on it first.
        return std::dynamic_pointer_cast<TextBlock>(header->GetPresentedChild());
    }
};

// Where an element of an item's row lies in the item.
Rect MenuRowBoundsIn(const MenuItem& item, const Visual& element)
{
    // Mapping the element's own bounds makes the results independent of where the menu or the row
    // stands in the window.
    return element.TransformRectToVisual(item, element.GetLocalBounds());
}

double MenuRowRightEdge(const Rect& rect) { return rect.x + rect.width; }

Color MenuRowForegroundOf(const Control& element)
{
    // The foreground is an attached text property, so this works for the item, its chrome and text
    // blocks alike.
    return SolidColorOf(element.GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty()));
}

// A blue 16 x 16 square to stand as an icon.
ContentValue MenuSquareIcon()
{
    // At 16 wide the square is smaller than the 20-wide icon column, so the column's width cannot
    // have come from the icon.
    auto icon = std::make_shared<Border>();
    icon->SetWidth(16);
    icon->SetHeight(16);
    icon->SetBackground(FluentTestArgb(0xFF0063B1));
    return MenuElement(icon);
}

// A themed menu holding the items, at the top left of a themed window.
class MenuRowsWindow : public FluentControlWindow<MenuFlyoutPresenter> {
public:
    // The rows are copied into the setup function but still point to the caller's items, which the
    // tests change once the window is up.
    MenuRowsWindow(bool dark, std::vector<std::shared_ptr<MenuItem>> rows)
        : FluentControlWindow<MenuFlyoutPresenter>(dark, [rows](MenuFlyoutPresenter& menu) {
            std::vector<ContentValue> items;
            for (const std::shared_ptr<MenuItem>& row : rows)
                items.push_back(MenuElement(row));
            menu.SetItems(std::move(items));
        })
    {
    }
};

std::shared_ptr<MenuItem> MenuWithSubItem(std::shared_ptr<MenuItem> item)
{
    // One child is enough to give the row its chevron. The item that was passed in is changed and
    // returned, so these helpers can be nested around MakeMenuItem.
    item->AddItem(MenuElement(MakeMenuItem("Sub")));
    return item;
}

std::shared_ptr<MenuItem> MenuWithGesture(std::shared_ptr<MenuItem> item)
{
    // The item holds a gesture and not a string; the row's text is later compared with that
    // gesture's own ToString result.
    item->SetInputGesture(KeyGesture(Key::O, KeyModifier::Control));
    return item;
}

std::shared_ptr<MenuItem> MenuToggled(std::shared_ptr<MenuItem> item, MenuItemToggleType toggle, bool checked)
{
    // The toggle type and the checked flag are set independently, so a case can also have a
    // checked item without any toggle type.
    item->SetToggleType(toggle);
    item->SetIsChecked(checked);
    return item;
}

// Whatever an entry holds, it is at least 32 by 160, and its header starts
// after the padding of 11 and the two 20-wide mark and icon columns.
TEST(FluentMenuItemTheme, EveryRowIsAtLeast32By160WithItsHeaderAfterTheMarkAndIconColumns)
{
    struct Case {
        const char* name;
        // The item is made by a function, so each one comes into being just before its window and
        // is never shown in two menus.
        std::function<std::shared_ptr<MenuItem>()> make;
        // Gesture text and chevron may widen a row past the least width.
        bool leastWidth = true;
    };
    const Case cases[] = {
        { "plain", [] { return MakeMenuItem("Open"); } },
        { "icon", [] {
             auto item = MakeMenuItem("Open");
             item->SetIcon(MenuSquareIcon());
             return item;
         } },
        { "check", [] { return MenuToggled(MakeMenuItem("Grid"), MenuItemToggleType::Check, true); } },
        { "radio icon", [] {
             auto item = MenuToggled(MakeMenuItem("Large"), MenuItemToggleType::Radio, false);
             item->SetIcon(MenuSquareIcon());
             return item;
         } },
        { "gesture", [] { return MenuWithGesture(MakeMenuItem("Open")); }, false },
        { "sub-items", [] { return MenuWithSubItem(MakeMenuItem("Recent")); }, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::shared_ptr<MenuItem> item = row.make();
        MenuRowsWindow window(false, { item });
        const MenuRow parts(*item);
        const Rect bounds = item->GetLocalBounds();
        EXPECT_GE(bounds.height, 32);
        // Rows without gesture text or chevron must be exactly 160 wide, not merely at least that,
        // which would miss a row grown by an icon or a mark.
        if (row.leastWidth)
            EXPECT_DOUBLE_EQ(bounds.width, 160);
        else
            EXPECT_GE(bounds.width, 160);
        EXPECT_EQ(item->GetPadding(), (Thickness { 11, 9, 11, 10 }));
        // The header starts at 11 + 20 + 20 = 51 in every case, with or without an icon or mark,
        // so headers line up down the menu.
        EXPECT_DOUBLE_EQ(MenuRowBoundsIn(*item, *parts.header).x, 51);
        // The chrome covers the whole item, which lets later tests use positions in the chrome and
        // in the item interchangeably.
        EXPECT_EQ(MenuRowBoundsIn(*item, *parts.chrome), (Rect { 0, 0, bounds.width, bounds.height }));
        // Border 1 and padding 1 around the rows.
        EXPECT_DOUBLE_EQ(window.control->GetLocalBounds().width, bounds.width + 4);
    }
}

// A plain item's icon is centred in the first column; once the item is a
// check or radio item, checked or not, the icon moves to the second. The
// move needs no new template.
TEST(FluentMenuItemTheme, TheIconMovesToTheSecondColumnWhileTheItemIsACheckOrRadioItem)
{
    const std::shared_ptr<MenuItem> item = MakeMenuItem("Open");
    item->SetIcon(MenuSquareIcon());
    MenuRowsWindow window(false, { item });
    // The parts are taken before the first step and used in all of them; comparing the root with
    // this one proves that no step rebuilt the template.
    const MenuRow parts(*item);
    struct Step {
        MenuItemToggleType toggle;
        bool checked;
        double iconX;
    };
    // The first column starts at the padding, 11, and the second at 11 + 20 = 31. Being checked
    // does not count: None with a checked flag stays at 11. The value 7 is not one of the toggle
    // types used here and is treated like None.
    const Step steps[] = {
        { MenuItemToggleType::None, false, 11 },
        { MenuItemToggleType::Radio, false, 31 },
        { MenuItemToggleType::Check, true, 31 },
        { MenuItemToggleType::None, true, 11 },
        { static_cast<MenuItemToggleType>(7), false, 11 },
        { MenuItemToggleType::Check, false, 31 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.toggle));
        item->SetToggleType(step.toggle);
        item->SetIsChecked(step.checked);
        window.Settle();
        EXPECT_EQ(item->FindTemplateElement("PART_Root"), parts.chrome) << "no new template";
        EXPECT_TRUE(parts.icon->GetIsVisible());
        const Rect icon = MenuRowBoundsIn(*item, *parts.icon);
        EXPECT_DOUBLE_EQ(icon.x, step.iconX);
        // The presenter fills its 20 by 20 cell although the square inside it is 16, so its x is
        // the edge of the column and not of the picture.
        EXPECT_DOUBLE_EQ(icon.width, 20);
        EXPECT_DOUBLE_EQ(icon.height, 20);
        // Centred, to the whole pixel layout rounds to.
        EXPECT_NEAR(icon.y + icon.height / 2, item->GetLocalBounds().height / 2, 0.5);
    }
    // Without an icon the presenter is hidden but stays in the template, so the pointer taken
    // earlier is still the right one to ask.
    item->SetIcon(ContentValue {});
    window.Settle();
    EXPECT_FALSE(parts.icon->GetIsVisible());
}

// The gesture text and the chevron's room stand 24 after what is left of
// them, the last one ending at the right padding; what an item lacks takes
// no room at all.
TEST(FluentMenuItemTheme, GestureTextAndChevronStand24ApartAtTheRightOnlyWhenTheItemHasThem)
{
    struct Case {
        const char* name;
        bool gesture;
        bool subItems;
    };
    const Case cases[] = {
        { "neither", false, false },
        { "gesture", true, false },
        { "sub-items", false, true },
        { "both", true, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The helpers return the same item they were given, so the two features can be added one
        // after the other, and "both" needs no case of its own.
        std::shared_ptr<MenuItem> item = MakeMenuItem("Open");
        if (row.gesture)
            item = MenuWithGesture(item);
        if (row.subItems)
            item = MenuWithSubItem(item);
        MenuRowsWindow window(false, { item });
        const MenuRow parts(*item);
        const double width = item->GetLocalBounds().width;
        const double height = item->GetLocalBounds().height;
        // Visibility decides whether a part takes any room; a hidden part gives up its margin of
        // 24 along with its width.
        EXPECT_EQ(parts.gesture->GetIsVisible(), row.gesture);
        EXPECT_EQ(parts.slot->GetIsVisible(), row.subItems);
        // The variable end moves from left to right and holds the right edge of the last part
        // seen. For "both" it goes from the header to the gesture text and on to the chevron's
        // slot, each starting 24 after it.
        double end = MenuRowRightEdge(MenuRowBoundsIn(*item, *parts.header));
        if (row.gesture) {
            const Rect gesture = MenuRowBoundsIn(*item, *parts.gesture);
            EXPECT_EQ(parts.gesture->GetText(), KeyGesture(Key::O, KeyModifier::Control).ToString());
            EXPECT_DOUBLE_EQ(gesture.x, end + 24);
            end = MenuRowRightEdge(gesture);
        }
        if (row.subItems) {
            const Rect slot = MenuRowBoundsIn(*item, *parts.slot);
            EXPECT_DOUBLE_EQ(slot.x, end + 24);
            EXPECT_DOUBLE_EQ(slot.width, 12);
            EXPECT_DOUBLE_EQ(slot.height, 12);
            // Half of the slot's height of 12 is 6, so this compares centres. The tolerance of 0.5
            // allows for layout rounding to whole pixels.
            EXPECT_NEAR(slot.y + 6, height / 2, 0.5);
            end = MenuRowRightEdge(slot);
        }
        // Whichever part comes last has to end at the right padding. For "neither" that is the
        // header itself: in a row 160 wide it stretches from 51 to 149.
        EXPECT_DOUBLE_EQ(end, width - 11);
    }
}

struct MenuRowColours {
    std::uint32_t background;
    std::uint32_t foreground;
    std::uint32_t gesture;
};

// The highlight follows the selection, not the pointer; a disabled row
// never shows it, and greys its header and its gesture text.
TEST(FluentMenuItemTheme, RowColoursFollowSelectionAndEnablementInBothVariants)
{
    struct Case {
        const char* name;
        bool dark;
        bool selected;
        bool enabled;
        MenuRowColours colours;
    };
    // The gesture text has a lighter colour of its own while the row is enabled, 0xFF5B5B5B
    // against 0xFF1B1B1B in the light variant. Disabling brings both to the same 0x5C000000 and
    // removes the highlight even from a selected row.
    const Case cases[] = {
        { "light rest", false, false, true, { 0x00FFFFFF, 0xFF1B1B1B, 0xFF5B5B5B } },
        { "light selected", false, true, true, { 0x09000000, 0xFF1B1B1B, 0xFF5B5B5B } },
        { "light disabled", false, false, false, { 0x00FFFFFF, 0x5C000000, 0x5C000000 } },
        { "light selected and disabled", false, true, false, { 0x00FFFFFF, 0x5C000000, 0x5C000000 } },
        { "dark rest", true, false, true, { 0x00FFFFFF, 0xFFFFFFFF, 0xFFC6C6C6 } },
        { "dark selected", true, true, true, { 0x0FFFFFFF, 0xFFFFFFFF, 0xFFC6C6C6 } },
        { "dark selected and disabled", true, true, false, { 0x00FFFFFF, 0x5CFFFFFF, 0x5CFFFFFF } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::shared_ptr<MenuItem> item = MenuWithGesture(MakeMenuItem("Open"));
        MenuRowsWindow window(row.dark, { item });
        // Selection is set on the item directly and the pointer is never moved, so the highlight
        // seen here can come from the selection alone.
        item->SetIsSelected(row.selected);
        item->SetIsEnabled(row.enabled);
        window.Settle();
        const MenuRow parts(*item);
        EXPECT_EQ(SolidColorOf(parts.chrome->GetBackground()), FluentTestArgb(row.colours.background));
        EXPECT_EQ(parts.chrome->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
        EXPECT_EQ(parts.chrome->GetBorderThickness(), Thickness {});
        // The colour is followed down the tree from the item to its chrome and on to the header's
        // text block, so a failure shows at which level the inheritance stops.
        EXPECT_EQ(MenuRowForegroundOf(*item), FluentTestArgb(row.colours.foreground));
        EXPECT_EQ(MenuRowForegroundOf(*parts.chrome), FluentTestArgb(row.colours.foreground));
        ASSERT_NE(parts.HeaderText(), nullptr);
        EXPECT_EQ(MenuRowForegroundOf(*parts.HeaderText()), FluentTestArgb(row.colours.foreground));
        EXPECT_EQ(MenuRowForegroundOf(*parts.gesture), FluentTestArgb(row.colours.gesture));
    }
}

// The header's text follows the item's foreground, which only inherits,
// over the theme-wide text brush; so does an icon.
TEST(FluentMenuItemTheme, HeaderTextAndIconTakeTheItemsOwnForeground)
{
    auto icon = std::make_shared<PathIcon>();
    const std::shared_ptr<MenuItem> item = MakeMenuItem("Open");
    item->SetIcon(MenuElement(icon));
    MenuRowsWindow window(false, { item });
    // The brush is set on the item as a local value after the theme has been applied, as an
    // application would do it, and not on the text or the icon.
    TextElement::SetForeground(*item, SolidColorBrush::Create(FluentTestArgb(0xFF0063B1)));
    window.Settle();
    const MenuRow parts(*item);
    ASSERT_NE(parts.HeaderText(), nullptr);
    EXPECT_EQ(MenuRowForegroundOf(*parts.HeaderText()), FluentTestArgb(0xFF0063B1));
    // An icon has a foreground property of its own, separate from the text one, so the colour has
    // to be handed over to it as well.
    EXPECT_EQ(SolidColorOf(icon->GetValue<std::shared_ptr<Brush>>(IconElement::ForegroundProperty())),
        FluentTestArgb(0xFF0063B1));
}

// What the chrome draws over its row, relative to the row's size.
struct MenuMark {
    const char* name; // "DrawLine" or "FillEllipse"
    // Lines use start, end and thickness, while the ellipse uses just the area. What a kind of
    // mark does not use is left at its default and is not compared.
    Point start;
    Point end;
    Rect area;
    double thickness;
};

std::vector<MenuMark> MenuCheckMarkLines(double cy)
{
    // The two strokes span x 17 to 25 and cy - 3 to cy + 3, centred on x 21, the middle of the
    // mark column that runs from 11 to 31. With cy 16 they go from 17, 16 to 20, 19 and on to 25,
    // 13.
    return { { "DrawLine", { 17, cy }, { 20, cy + 3 }, {}, 1.6 }, { "DrawLine", { 20, cy + 3 }, { 25, cy - 3 }, {}, 1.6 } };
}

std::vector<MenuMark> MenuChevronLines(double width, double cy)
{
    // The slot is 12 wide and ends 11 before the right edge, so its centre lies at width - 17. In
    // a row 160 wide the chevron runs from x 141 to its tip at 145 and back.
    return { { "DrawLine", { width - 19, cy - 4 }, { width - 15, cy }, {}, 1.4 },
        { "DrawLine", { width - 15, cy }, { width - 19, cy + 4 }, {}, 1.4 } };
}

// The marks a rendering of the chrome drew after its border, with the
// colour of their paint.
std::vector<RecordingDrawingContext::Operation> MenuChromeRenderedMarks(MenuItemChrome& chrome)
{
    RecordingDrawingContext recording;
    chrome.Render(recording);
    std::vector<RecordingDrawingContext::Operation> marks;
    // Marks are picked out by the kind of operation, and their order is kept. Whatever else the
    // chrome draws, such as its background, is left out of the comparison.
    for (const RecordingDrawingContext::Operation& operation : recording.operations) {
        if (operation.Name == "DrawLine" || operation.Name == "FillEllipse")
            marks.push_back(operation);
    }
    return marks;
}

void ExpectMenuMarks(MenuItemChrome& chrome, const std::vector<MenuMark>& expected, Color colour)
{
    const std::vector<RecordingDrawingContext::Operation> marks = MenuChromeRenderedMarks(chrome);
    // The sizes are asserted before the loop, since the loop indexes both lists by the same
    // number. A failure leaves this helper only, and the calling test goes on.
    ASSERT_EQ(marks.size(), expected.size());
    for (std::size_t index = 0; index < marks.size(); ++index) {
        SCOPED_TRACE(index);
        const RecordingDrawingContext::Operation& mark = marks[index];
        EXPECT_EQ(mark.Name, expected[index].name);
        ASSERT_NE(mark.Paint, nullptr);
        // The cast is to a reference, so a paint that is not a solid colour throws and fails the
        // test instead of being compared.
        EXPECT_EQ(dynamic_cast<const SolidColorBrush&>(*mark.Paint).GetColor(), colour);
        if (mark.Name == "FillEllipse") {
            EXPECT_EQ(mark.Bounds, expected[index].area);
            // An ellipse is described by its bounds alone, so the line checks below are skipped
            // for it.
            continue;
        }
        // The line ends are computed from half the row's height, so a tiny tolerance absorbs
        // rounding in the arithmetic without hiding a real shift.
        EXPECT_NEAR(mark.Start.x, expected[index].start.x, 1e-9);
        EXPECT_NEAR(mark.Start.y, expected[index].start.y, 1e-9);
        EXPECT_NEAR(mark.End.x, expected[index].end.x, 1e-9);
        EXPECT_NEAR(mark.End.y, expected[index].end.y, 1e-9);
        EXPECT_DOUBLE_EQ(mark.StrokeThickness, expected[index].thickness);
        EXPECT_EQ(mark.StartLineCap, PenLineCap::Round);
        EXPECT_EQ(mark.EndLineCap, PenLineCap::Round);
    }
}

// Only a checked check or radio item shows its mark; the chevron shows with
// sub-items whatever the mark; all take the row's foreground.
TEST(FluentMenuItemTheme, TheChromeDrawsTheMarksOfItsItemInTheRowsForeground)
{
    enum class Marks { None, Check, Radio, MenuChevronLines, CheckAndChevron };
    struct Case {
        const char* name;
        MenuItemToggleType toggle;
        bool checked;
        bool subItems;
        bool enabled;
        // The expected marks are named and not listed, because their coordinates depend on the
        // row's size, which is known only once the window has laid it out.
        Marks marks;
    };
    // A mark needs both a toggle type and the checked flag: checked without a type and unchecked
    // with one both draw nothing. Disabling changes the colour of a mark but does not remove it.
    const Case cases[] = {
        { "plain", MenuItemToggleType::None, false, false, true, Marks::None },
        { "checked without a toggle type", MenuItemToggleType::None, true, false, true, Marks::None },
        { "unchecked check", MenuItemToggleType::Check, false, false, true, Marks::None },
        { "checked check", MenuItemToggleType::Check, true, false, true, Marks::Check },
        { "unchecked radio", MenuItemToggleType::Radio, false, false, true, Marks::None },
        { "checked radio", MenuItemToggleType::Radio, true, false, true, Marks::Radio },
        { "sub-items", MenuItemToggleType::None, false, true, true, Marks::MenuChevronLines },
        { "checked check with sub-items", MenuItemToggleType::Check, true, true, true, Marks::CheckAndChevron },
        { "disabled checked check", MenuItemToggleType::Check, true, false, false, Marks::Check },
    };
    for (const bool dark : { false, true }) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(Testing::FluentVariantName(dark)) + " " + row.name);
            std::shared_ptr<MenuItem> item = MenuToggled(MakeMenuItem("Grid"), row.toggle, row.checked);
            if (row.subItems)
                item = MenuWithSubItem(item);
            item->SetIsEnabled(row.enabled);
            MenuRowsWindow window(dark, { item });
            const MenuRow parts(*item);
            const double width = parts.chrome->GetLocalBounds().width;
            const double cy = parts.chrome->GetLocalBounds().height / 2;
            std::vector<MenuMark> expected;
            // The check mark's lines are put in before the chevron's, because ExpectMenuMarks
            // compares by position and so fixes the drawing order too.
            if (row.marks == Marks::Check || row.marks == Marks::CheckAndChevron)
                expected = MenuCheckMarkLines(cy);
            // The dot is 6 wide and starts at 18, which centres it on x 21, the same centre as the
            // check mark's.
            if (row.marks == Marks::Radio)
                expected.push_back({ "FillEllipse", {}, {}, Rect { 18, cy - 3, 6, 6 }, 0 });
            if (row.marks == Marks::MenuChevronLines || row.marks == Marks::CheckAndChevron) {
                for (const MenuMark& line : MenuChevronLines(width, cy))
                    expected.push_back(line);
            }
            // These are the same header colours as in the row colour test: the full foreground
            // when enabled, and the 0x5C shade of black or white when disabled.
            const std::uint32_t colour = row.enabled ? (dark ? 0xFFFFFFFF : 0xFF1B1B1B) : (dark ? 0x5CFFFFFF : 0x5C000000);
            ExpectMenuMarks(*parts.chrome, expected, FluentTestArgb(colour));
            // With no marks there is nothing whose colour could be matched against the header.
            if (!expected.empty()) {
                ASSERT_NE(parts.HeaderText(), nullptr);
                EXPECT_EQ(MenuRowForegroundOf(*parts.HeaderText()), FluentTestArgb(colour)) << "marks and header alike";
            }
        }
    }
}

// A larger check glyph grows about the same centre, past its column if need
// be, without moving anything.
TEST(FluentMenuItemTheme, ALargerCheckGlyphGrowsAboutTheSameCentre)
{
    const std::shared_ptr<MenuItem> item = MenuToggled(MakeMenuItem("Grid"), MenuItemToggleType::Check, true);
    MenuRowsWindow window(false, { item });
    const MenuRow parts(*item);
    // The header's place is kept from before the change, so the last check can show that the
    // bigger glyph had no effect on layout.
    const Rect header = MenuRowBoundsIn(*item, *parts.header);
    EXPECT_EQ(parts.chrome->GetValue<double>(MenuItemChrome::CheckGlyphSizeProperty()), 12);
    parts.chrome->SetValue<double>(MenuItemChrome::CheckGlyphSizeProperty(), 24);
    window.Settle();
    const double cy = parts.chrome->GetLocalBounds().height / 2;
    // Doubling the size from 12 to 24 doubles each distance from the centre 21, cy: 17 becomes 13,
    // 20 becomes 19, 25 becomes 29, and 3 up or down becomes 6. The stroke thickness stays at 1.6.
    ExpectMenuMarks(*parts.chrome,
        { { "DrawLine", { 13, cy }, { 19, cy + 6 }, {}, 1.6 }, { "DrawLine", { 19, cy + 6 }, { 29, cy - 6 }, {}, 1.6 } },
        FluentTestArgb(0xFF1B1B1B));
    EXPECT_EQ(MenuRowBoundsIn(*item, *parts.header), header);
}

// Outside a menu item's template the chrome is a border and nothing more.
TEST(FluentMenuItemTheme, OutsideAMenuItemTheChromeDrawsAsABorder)
{
    // The function takes a Border, so the chrome and a plain border go through exactly the same
    // settings, size and rendering.
    const auto describe = [](Border& element) {
        element.SetBackground(SolidColorBrush::Create(FluentTestArgb(0xFF336699)));
        element.SetBorderBrush(SolidColorBrush::Create(FluentTestArgb(0xFF000000)));
        element.SetBorderThickness(Thickness { 1 });
        element.SetCornerRadius(CornerRadius { 4 });
        // A foreground is set even though a border does not need it; the chrome thus has a paint
        // at hand, and the absence of marks cannot be due to a missing brush.
        element.SetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty(), SolidColorBrush::Create(FluentTestArgb(0xFF000000)));
        // No window lays these elements out, so they are measured and arranged by hand before they
        // are rendered.
        element.Measure(Size { 100, 30 });
        element.Arrange(Rect { 0, 0, 100, 30 });
        RecordingDrawingContext recording;
        element.Render(recording);
        std::vector<std::string> drawn;
        for (const RecordingDrawingContext::Operation& operation : recording.operations)
            drawn.push_back(operation.Name);
        return drawn;
    };
    auto chrome = std::make_shared<MenuItemChrome>();
    auto border = std::make_shared<Border>();
    const std::vector<std::string> chromeDrawn = describe(*chrome);
    // Two empty lists would be equal too, so this makes sure that something was drawn before the
    // lists are compared.
    EXPECT_FALSE(chromeDrawn.empty());
    EXPECT_EQ(chromeDrawn, describe(*border));
}

// The slot is tested alone, without a menu, to show that the room it takes comes from its width,
// height and margin and not from any content.
TEST(FluentMenuItemTheme, TheGlyphSlotHoldsItsRoomAndDrawsNothing)
{
    auto slot = std::make_shared<MenuItemGlyphSlot>();
    slot->SetWidth(12);
    slot->SetHeight(12);
    slot->SetMargin(Thickness { 24, 0, 0, 0 });
    // Unlimited space lets the slot ask for just what it needs: the margin of 24 plus its width of
    // 12 is 36, and its height is 12.
    slot->Measure(Size { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() });
    EXPECT_EQ(slot->GetDesiredSize(), (Size { 36, 12 }));
    slot->Arrange(Rect { 0, 0, 36, 12 });
    RecordingDrawingContext recording;
    slot->Render(recording);
    EXPECT_TRUE(recording.operations.empty());
}

// How dark the mark column or the chevron's room of a row is in a frame:
// the number of pixels darker than the menu's white.
int MenuInkIn(const Testing::RgbaImage& image, const Rect& area)
{
    int ink = 0;
    // The edges are cut down to whole pixels, and the right and bottom ends are left out, so
    // neighbouring areas do not count a pixel twice.
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.height); ++y) {
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.width); ++x) {
            // One channel is enough because menu and marks are both grey: the white ground is 255
            // and the mark colour 0x1B is 27. The limit of 200 also counts fairly dark edge pixels
            // but not the faintest ones.
            if (image.At(x, y)[0] < 200)
                ++ink;
        }
    }
    return ink;
}

// The marks follow the item's state on the next frame: the row renders
// again when its check state, toggle type or sub-items change.
TEST(FluentMenuItemTheme, ARowDrawsItsMarksAgainWhenTheItemsStateChanges)
{
    auto menu = std::make_shared<MenuFlyoutPresenter>();
    const std::shared_ptr<MenuItem> item = MakeMenuItem("Grid");
    menu->SetItems({ MenuElement(item) });
    Testing::ReferenceScene scene(menu, Testing::ReferenceVariant {});
    // This first capture comes before MenuRow is built, since its constructor throws while the
    // template parts are not there yet.
    scene.Capture();
    const MenuRow parts(*item);
    // The areas are worked out once for all steps. This relies on the row keeping its place and
    // width, also when the sub-item adds the chevron.
    const Rect row = parts.chrome->TransformRectToVisual(scene.GetWindow(), parts.chrome->GetLocalBounds());
    const Rect markColumn { row.x + 11, row.y, 20, row.height };
    // The room starts at the right padding of 11 plus the slot's 12, so 23 before the right edge;
    // in a row 160 wide it covers x 137 to 149.
    const Rect chevronRoom { row.x + row.width - 23, row.y, 12, row.height };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool mark;
        bool chevron;
    };
    // The steps build on one another, so their order matters. The item stays checked while its
    // toggle type is None, which is why the mark vanishes there and is back as soon as the type
    // becomes Radio, without another SetIsChecked.
    const Step steps[] = {
        { "check item", [&] { item->SetToggleType(MenuItemToggleType::Check); }, false, false },
        { "checked", [&] { item->SetIsChecked(true); }, true, false },
        { "sub-item added", [&] { item->AddItem(MenuElement(MakeMenuItem("Sub"))); }, true, true },
        { "no toggle type", [&] { item->SetToggleType(MenuItemToggleType::None); }, false, true },
        { "radio item", [&] { item->SetToggleType(MenuItemToggleType::Radio); }, true, true },
        { "sub-items removed", [&] { item->SetItems({}); }, true, false },
        { "unchecked", [&] { item->SetIsChecked(false); }, false, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Nothing here asks the row to repaint; the new frame shows the change only if the item's
        // state change has made the chrome render again.
        const Testing::RgbaImage frame = scene.Capture();
        EXPECT_EQ(MenuInkIn(frame, markColumn) > 0, step.mark);
        EXPECT_EQ(MenuInkIn(frame, chevronRoom) > 0, step.chevron);
    }
}

// A text box's context menu opens in the theme's menu look: its frame and
// a menu row for each entry, never a blank popup.
TEST(FluentMenuItemTheme, ATextBoxsContextMenuShowsItsEntriesAsMenuRows)
{
    Testing::FluentThemeWindow window(false);
    auto box = std::make_shared<TextBox>();
    box->SetText("Some words");
    window.panel->AddChild(box);
    window.Settle();
    // The menu is opened through the window, as a request for the box's context menu, so the popup
    // and its entries are the library's own and not set up by the test.
    ASSERT_TRUE(window.window->ShowTextContextMenu(*box, Point { 7, 8 }));
    window.Settle();
    TextPopupController* popups = window.window->GetOwnedPresentationServices()->GetTextPopups();
    ASSERT_NE(popups, nullptr);
    MenuFlyoutPresenter& menu = *popups->GetContextMenuFlyout()->GetPresenter();
    const auto frame = std::dynamic_pointer_cast<Border>(menu.FindTemplateElement("PART_Root"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(SolidColorOf(frame->GetBackground()), FluentTestArgb(0xFFFFFFFF));
    // A row is at least 160 wide, and the frame adds border 1 and padding 1 on both sides, which
    // makes 164.
    EXPECT_GE(menu.GetLocalBounds().width, 164);
    // Without this an empty menu would pass, because the loop below would check nothing.
    ASSERT_GT(menu.GetItemCount(), 0u);
    for (std::uint64_t index = 0; index < menu.GetItemCount(); ++index) {
        SCOPED_TRACE(index);
        const auto item = std::dynamic_pointer_cast<MenuItem>(menu.ContainerFromIndex(index));
        ASSERT_NE(item, nullptr);
        // Building the MenuRow is a check in itself, as it throws when an entry did not get the
        // theme's row template.
        const MenuRow row(*item);
        EXPECT_GE(item->GetLocalBounds().height, 32);
        ASSERT_NE(row.HeaderText(), nullptr);
        EXPECT_FALSE(row.HeaderText()->GetText().empty());
    }
}

// A submenu opened from the keyboard under the theme has its rows at once,
// so its first entry is highlighted as it opens.
TEST(FluentMenuItemTheme, ASubmenuOpenedByKeyHighlightsItsFirstEntry)
{
    Testing::FluentThemeWindow window(false);
    auto target = window.Add<Button>("Menu");
    // This item is kept apart from its sibling because the test later asks whether it is the
    // selected one.
    const std::shared_ptr<MenuItem> recent = MakeMenuItem("Recent");
    const std::shared_ptr<MenuItem> file = MakeMenuItem("File", { recent, MakeMenuItem("Last") });
    auto flyout = std::make_shared<MenuFlyout>();
    flyout->SetItems({ MenuElement(MakeMenuItem("Open")), MenuElement(file) });
    ASSERT_TRUE(flyout->ShowAt(*target, Point { 10, 10 }));
    window.Settle();
    MenuFlyoutPresenter& menu = *flyout->GetPresenter();
    // Enter acts on the selected row, so "File", the second item and the one with children, has to
    // be selected first.
    menu.SetSelectedIndex(1);
    EXPECT_TRUE(Testing::MenuTestScene::KeyDown(menu, Key::Enter));
    ASSERT_TRUE(file->IsSubMenuFlyoutOpen());
    // This is asked before the window settles again: the first entry must be selected by the key
    // press itself and not by a later layout pass.
    EXPECT_EQ(file->GetSubMenuFlyout()->GetPresenter()->GetSelectedMenuItem(), recent.get());
    window.Settle();
    // The chrome type shows that the submenu's row has the Fluent template and not just some
    // container.
    EXPECT_NE(std::dynamic_pointer_cast<MenuItemChrome>(recent->FindTemplateElement("PART_Root")), nullptr);
    flyout->Hide(false);
}

// A menu of every kind of row, at rest and with the pointer on a row.
Testing::ReferenceFamily MenuReferenceFamily()
{
    const auto make = [] {
        auto menu = std::make_shared<MenuFlyoutPresenter>();
        // The items cover a gesture with an icon, sub-items, a separator, checked and unchecked
        // toggles and a disabled checked item, so one picture shows the marks, columns and greyed
        // colours together.
        auto open = MenuWithGesture(MakeMenuItem("Open"));
        open->SetIcon(MenuSquareIcon());
        auto recent = MenuWithSubItem(MakeMenuItem("Recent"));
        auto grid = MenuToggled(MakeMenuItem("Grid"), MenuItemToggleType::Check, true);
        auto large = MenuToggled(MakeMenuItem("Large"), MenuItemToggleType::Radio, true);
        auto small = MenuToggled(MakeMenuItem("Small"), MenuItemToggleType::Radio, false);
        auto disabled = MenuToggled(MakeMenuItem("Locked"), MenuItemToggleType::Check, true);
        disabled->SetIsEnabled(false);
        menu->SetItems({ MenuElement(open), MenuElement(recent), MenuElement(std::make_shared<MenuSeparator>()),
            MenuElement(grid), MenuElement(large), MenuElement(small), MenuElement(disabled) });
        return std::static_pointer_cast<Control>(menu);
    };
    const auto pointAtSecondRow = [](Testing::ReferenceScene& scene) {
        auto& menu = dynamic_cast<MenuFlyoutPresenter&>(scene.GetControl());
        // The row is found by its index and its place is read from layout, so the pointer still
        // hits it when row heights change. Index 1 is "Recent", the row with the chevron.
        const Control& recent = *menu.ContainerFromIndex(1);
        const Rect bounds = recent.TransformRectToVisual(menu, recent.GetLocalBounds());
        scene.MovePointer(Point { bounds.x + 30, bounds.y + bounds.height / 2 });
    };
    // Both pictures use the same factory and differ in the pointer action alone; the "rest" entry
    // has an empty one. Moving the pointer onto the row is expected to select it, hence the second
    // name.
    return { "menuflyout", { { "rest", make, {} }, { "selected", make, pointAtSecondRow } } };
}

// Initialising this constant registers the family at start-up, before the test below builds the
// same family for its comparison.
const bool kMenuReferencesRegistered = Testing::RegisterReferenceFamily(MenuReferenceFamily);

TEST(FluentMenuItemTheme, ReferencePictures) { Testing::ExpectFamilyMatchesReferences(MenuReferenceFamily()); }

} // namespace
} // namespace Tovalin
