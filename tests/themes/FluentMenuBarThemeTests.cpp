/*
 * Checks how the Fluent theme lays out and colours a menu bar and its top-level entries. A small
 * window class wraps the given menu items into a themed bar; the tests keep their own pointers to
 * those items, so they can change states afterwards, settle the window and read the template
 * parts. One test puts the bar's style class on a row of a menu flyout to separate what the class
 * brings from what the bar itself adds. The pictures come from a family function that is used both
 * for registration and by the closing test.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/MenuTestScene.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/MenuBar.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FluentControlWindow;
using Testing::FluentTestArgb;
using Testing::MakeMenuItem;
using Testing::MenuElement;
using Testing::SolidColorOf;

// A themed bar of the entries at the top left of a themed window.
class MenuBarWindow : public FluentControlWindow<MenuBar> {
public:
    // The entries are captured by copy in the setup function, which therefore does not depend on
    // the constructor's parameter staying alive. The items themselves are shared with the caller,
    // not cloned.
    MenuBarWindow(bool dark, std::vector<std::shared_ptr<MenuItem>> entries)
        : FluentControlWindow<MenuBar>(dark, [entries](MenuBar& bar) {
            std::vector<ContentValue> items;
            for (const std::shared_ptr<MenuItem>& entry : entries)
                items.push_back(MenuElement(entry));
            bar.SetItems(std::move(items));
        })
    {
    }
};

std::shared_ptr<TextBlock> MenuBarEntryText(MenuItem& entry)
{
    const auto header = std::dynamic_pointer_cast<ContentPresenter>(entry.FindTemplateElement("PART_HeaderPresenter"));
    // The result is null both when the header part is absent or of another type and when the
    // presenter shows something other than a text block.
    return header != nullptr ? std::dynamic_pointer_cast<TextBlock>(header->GetPresentedChild()) : nullptr;
}

TEST(FluentMenuBarTheme, AnEmptyBarIsTransparentAnd40High)
{
    MenuBarWindow window(false, {});
    const auto root = window.Part<Border>("PART_Root");
    EXPECT_TRUE(root->HasClass("fluent-menubar-root"));
    EXPECT_EQ(SolidColorOf(root->GetBackground()), FluentTestArgb(0x00FFFFFF));
    // There is no entry to give the bar any height, so the 40 has to come from the bar's own
    // theme.
    EXPECT_DOUBLE_EQ(window.control->GetLocalBounds().height, 40);
    const auto items = window.Part<ItemsPresenter>("PART_ItemsPresenter");
    // The panel is made by the items presenter rather than named in the template, so it is reached
    // through the presenter and not by a part name.
    const auto stack = std::dynamic_pointer_cast<StackPanel>(items->GetItemsPanel());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetValue<Orientation>(StackPanel::OrientationProperty()), Orientation::Horizontal);
}

// Entries are compact buttons side by side: as wide as their header and
// padding, at least 32 high, 4 apart from everything, plus the bar's spacing.
TEST(FluentMenuBarTheme, EntriesStandSideBySideAsWideAsTheirHeaders)
{
    // Spacing 0 gives the gap that the margins make alone; spacing 6 shows that the bar's own
    // value is added to it and does not replace it.
    for (const double spacing : { 0.0, 6.0 }) {
        SCOPED_TRACE(spacing);
        const std::shared_ptr<MenuItem> file = MakeMenuItem("File");
        const std::shared_ptr<MenuItem> edit = MakeMenuItem("Edit");
        MenuBarWindow window(false, { file, edit });
        window.control->SetSpacing(spacing);
        window.Settle();
        for (const std::shared_ptr<MenuItem>& entry : { file, edit }) {
            EXPECT_TRUE(entry->HasClass("menubar-item"));
            EXPECT_EQ(entry->GetPadding(), (Thickness { 10, 4, 10, 4 }));
            const std::shared_ptr<TextBlock> text = MenuBarEntryText(*entry);
            ASSERT_NE(text, nullptr);
            const Rect bounds = entry->GetLocalBounds();
            // The left and right padding of 10 make up the 20. No border adds to the width, and
            // the entry does not stretch beyond its text.
            EXPECT_DOUBLE_EQ(bounds.width, text->GetLocalBounds().width + 20);
            EXPECT_GE(bounds.height, 32);
            EXPECT_LT(bounds.width, 160) << "no flyout row's minimum";
        }
        const Rect first = window.BoundsInControl(*file);
        const Rect second = window.BoundsInControl(*edit);
        EXPECT_DOUBLE_EQ(first.x, 4);
        EXPECT_DOUBLE_EQ(first.y, 4);
        // The gap is the right margin of the first entry, the bar's spacing and the left margin of
        // the second: 4 + 0 + 4 = 8 without spacing and 4 + 6 + 4 = 14 with it.
        EXPECT_DOUBLE_EQ(second.x, first.x + first.width + 4 + spacing + 4);
        EXPECT_GE(window.control->GetLocalBounds().height, 40);
    }
}

struct MenuBarEntryLook {
    std::uint32_t background;
    std::uint32_t border;
    std::uint32_t foreground;
};

// Under the pointer and selected alike; pressed and open a shade lighter;
// open beats selected, and disabled beats everything. No border shows.
TEST(FluentMenuBarTheme, EntryStatesInBothVariants)
{
    struct Case {
        const char* name;
        std::vector<const char*> states;
        // Enablement is a real property of the item, set through SetIsEnabled, whereas the other
        // states are forced as pseudo-classes.
        bool enabled;
        MenuBarEntryLook light;
        MenuBarEntryLook dark;
    };
    // In the light variant "selected and open" expects the 0x4D background of the pressed row
    // rather than the 0x80 of the selected one, which proves that open wins. The border colours
    // differ by state too, although the zero border thickness keeps them from showing.
    const Case cases[] = {
        { "rest", {}, true, { 0x00FFFFFF, 0x00FFFFFF, 0xFF1B1B1B }, { 0x00FFFFFF, 0x00FFFFFF, 0xFFFFFFFF } },
        { "pointerover", { "pointerover" }, true, { 0x80F9F9F9, 0x29000000, 0xFF1B1B1B },
            { 0x15FFFFFF, 0x12FFFFFF, 0xFFFFFFFF } },
        { "pressed", { "pointerover", "pressed" }, true, { 0x4DF9F9F9, 0x29000000, 0xFF1B1B1B },
            { 0x0DFFFFFF, 0x1AFFFFFF, 0xFFFFFFFF } },
        { "selected", { "selected" }, true, { 0x80F9F9F9, 0x29000000, 0xFF1B1B1B },
            { 0x15FFFFFF, 0x12FFFFFF, 0xFFFFFFFF } },
        { "selected and open", { "selected", "open" }, true, { 0x4DF9F9F9, 0x29000000, 0xFF1B1B1B },
            { 0x0DFFFFFF, 0x1AFFFFFF, 0xFFFFFFFF } },
        { "disabled and selected", { "selected" }, false, { 0x00FFFFFF, 0x00FFFFFF, 0x5C000000 },
            { 0x00FFFFFF, 0x00FFFFFF, 0x5CFFFFFF } },
    };
    for (const bool dark : { false, true }) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(Testing::FluentVariantName(dark)) + " " + row.name);
            const std::shared_ptr<MenuItem> file = MakeMenuItem("File");
            // Every row gets its own item and window, so no pseudo-class has to be cleared between
            // the cases.
            MenuBarWindow window(dark, { file });
            file->SetIsEnabled(row.enabled);
            for (const char* state : row.states)
                file->SetPseudoClass(state, true);
            window.Settle();
            const MenuBarEntryLook& look = dark ? row.dark : row.light;
            const auto root = std::dynamic_pointer_cast<Border>(file->FindTemplateElement("PART_Root"));
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(SolidColorOf(root->GetBackground()), FluentTestArgb(look.background));
            EXPECT_EQ(SolidColorOf(root->GetBorderBrush()), FluentTestArgb(look.border));
            // The border brush is checked above even though this thickness of zero means that it
            // takes no room and paints nothing.
            EXPECT_EQ(root->GetBorderThickness(), Thickness {});
            EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
            const std::shared_ptr<TextBlock> text = MenuBarEntryText(*file);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(SolidColorOf(text->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())),
                FluentTestArgb(look.foreground));
        }
    }
}

// The class alone, on an item of a menu flyout, gives the row the bar's
// colours and corners but keeps the flyout row's layout, once the bar's
// family is built.
TEST(FluentMenuBarTheme, TheClassAloneColoursAFlyoutRow)
{
    const std::shared_ptr<MenuItem> item = MakeMenuItem("File");
    item->AddClass("menubar-item");
    FluentControlWindow<MenuFlyoutPresenter> window(
        false, [item](MenuFlyoutPresenter& menu) { menu.SetItems({ MenuElement(item) }); });
    // The window holds no menu bar, so looking up one of the bar's brushes by name is what gets
    // its family built. This has to happen before the row is put under the pointer and its colour
    // read.
    ASSERT_NE(window.ThemeBrush("MenuBarItemBackgroundPointerOver", false), nullptr);
    item->SetPseudoClass("pointerover", true);
    window.Settle();
    const auto chrome = std::dynamic_pointer_cast<Border>(item->FindTemplateElement("PART_Root"));
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(SolidColorOf(chrome->GetBackground()), FluentTestArgb(0x80F9F9F9));
    // The width of 160 and the padding of 11, 9, 11, 10 are those of a flyout row. An entry in a
    // bar would be narrower and have 10, 4, 10, 4.
    EXPECT_DOUBLE_EQ(item->GetLocalBounds().width, 160);
    EXPECT_EQ(item->GetPadding(), (Thickness { 11, 9, 11, 10 }));
}

Testing::ReferenceFamily MenuBarReferenceFamily()
{
    // A factory is stored rather than a bar, so each picture can start from a new control that no
    // earlier pointer move has touched. The disabled "View" entry puts that look into both
    // pictures.
    const auto make = [] {
        auto bar = std::make_shared<MenuBar>();
        auto view = MakeMenuItem("View");
        view->SetIsEnabled(false);
        bar->SetItems({ ContentValue::FromData(std::string("File")), ContentValue::FromData(std::string("Edit")),
            MenuElement(view) });
        return std::static_pointer_cast<Control>(bar);
    };
    // The first entry starts at x 4 and the bar is at least 40 high, so the point 12, 20 is 8 into
    // the entry and about halfway down.
    const auto pointAtFirst = [](Testing::ReferenceScene& scene) { scene.MovePointer(Point { 12, 20 }); };
    return { "menubar", { { "rest", make, {} }, { "pointerover", make, pointAtFirst } } };
}

// The registration is a side effect of initialising this constant, so it takes place at start-up
// and not inside a test.
const bool kMenuBarReferencesRegistered = Testing::RegisterReferenceFamily(MenuBarReferenceFamily);

// The same family function is used here and for the registration, so the two cannot drift apart in
// names, controls or pointer actions.
TEST(FluentMenuBarTheme, ReferencePictures) { Testing::ExpectFamilyMatchesReferences(MenuBarReferenceFamily()); }

} // namespace
} // namespace Tovalin
