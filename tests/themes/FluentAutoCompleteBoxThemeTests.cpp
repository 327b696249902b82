/*
 * Shows an AutoCompleteBox under the Fluent theme, takes the named parts out of its template and
 * compares their layout, brushes and bindings with expected values. The clear button, the
 * drop-down and the message for no results are switched on directly on the parts, so no typing or
 * filtering is involved. Bounds and colours are read after the view has settled, because the parts
 * start hidden or closed. The last two tests compare rendered pictures with stored references in
 * light and dark.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/Viewbox.h"
#include "tovalin/library/items/AutoCompleteBox.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/IOverlayHost.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentThemeWindow;
using Testing::FluentVariantName;
using AutoCompleteWindow = Testing::FluentControlWindow<AutoCompleteBox>;

// Used both as the set-up function of the test window and directly by the picture tests. The fixed
// width keeps layout and pictures independent of the text.
void SearchBox(AutoCompleteBox& box)
{
    box.SetWidth(240);
    box.SetPlaceholderText("Search pens");
}

// The clear button shown, as the control shows it when there is text.
void SearchBoxWithClearButton(AutoCompleteBox& box)
{
    // Supplies only the text here; a test that needs the button on screen makes it visible itself.
    SearchBox(box);
    box.SetText("Marker");
}

// Settles the view before returning, because callers go on to read the button's bounds.
void ShowClearButton(AutoCompleteWindow& view)
{
    view.Part<Button>("PART_ClearButton")->SetIsVisible(true);
    view.Settle();
}

// Brushes are compared by their descriptions, so equality is by colour and not by object, and a
// failure prints something readable.
std::string ThemeBrushOf(const char* name, bool dark) { return DescribeBrush(FluentThemeWindow::ThemeBrush(name, dark)); }

// A fresh box: the text box alone with its padding, bound to the box's text
// and placeholder; the clear button and the message start hidden.
TEST(FluentAutoCompleteBoxTheme, AFreshBoxShowsOnlyItsTextBox)
{
    AutoCompleteWindow view(false, SearchBoxWithClearButton);
    const auto root = std::dynamic_pointer_cast<Grid>(view.control->GetTemplateRoot());
    ASSERT_NE(root, nullptr);
    const auto textBox = view.Part<TextBox>("PART_TextBox");
    // The grid holds nothing but the text box: the clear button lives inside the text box, and the
    // popup has no visual parent while closed.
    ASSERT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->GetChildren()[0], textBox);
    EXPECT_EQ(textBox->GetPadding(), (Thickness { 8, 5, 8, 6 }));
    EXPECT_EQ(textBox->GetText(), "Marker");
    EXPECT_EQ(textBox->PlaceholderText(), "Search pens");
    // Changes the text after the template is in place, which shows a live binding and not a value
    // copied once at the start.
    view.control->SetText("Pencil");
    EXPECT_EQ(textBox->GetText(), "Pencil");

    const auto clear = view.Part<Button>("PART_ClearButton");
    EXPECT_FALSE(clear->GetIsVisible());
    // The button is the text box's inner right content, so it is placed within the text box and
    // not beside it.
    EXPECT_EQ(textBox->GetValue<ContentValue>(TextBox::InnerRightContentProperty()).GetElement(), clear);
    const auto noResults = view.Part<ContentPresenter>("PART_NoResultsPresenter");
    EXPECT_FALSE(noResults->GetIsVisible());
    // The set-up sets neither this nor the drop-down height, so both values come from the box's
    // defaults or its theme.
    EXPECT_DOUBLE_EQ(view.control->GetMinWidth(), 64);
    EXPECT_DOUBLE_EQ(view.control->GetMaxDropDownHeight(), 504);
}

// Shown, the clear button is 32 wide, inset 4 top and bottom, stretched, and
// holds a 10 x 10 cross; it never takes focus.
TEST(FluentAutoCompleteBoxTheme, TheClearButtonIsANarrowUnfocusableCross)
{
    AutoCompleteWindow view(false, SearchBoxWithClearButton);
    ShowClearButton(view);
    const auto clear = view.Part<Button>("PART_ClearButton");
    // Focusability and the tab stop are separate settings, and both must be off.
    EXPECT_FALSE(clear->GetIsFocusable());
    EXPECT_FALSE(KeyboardNavigation::GetIsTabStop(*clear));
    EXPECT_EQ(clear->GetMargin(), (Thickness { 0, 4, 0, 4 }));
    EXPECT_EQ(clear->GetPadding(), Thickness { 0 });
    EXPECT_EQ(clear->GetVerticalAlignment(), VerticalAlignment::Stretch);
    // Bounds are relative to the whole box, so the top margin shows up directly as y.
    const Rect button = view.BoundsInControl(*clear);
    EXPECT_DOUBLE_EQ(button.width, 32);
    EXPECT_DOUBLE_EQ(button.y, 4);
    // Derived from the actual height and not a fixed number. In a box 32 high, for example, the
    // button would run from 4 to 28.
    EXPECT_DOUBLE_EQ(button.y + button.height, view.control->GetLocalBounds().height - 4);

    const auto root = std::dynamic_pointer_cast<Border>(clear->GetTemplateRoot());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(clear->FindTemplateElement("PART_Root"), root);
    EXPECT_TRUE(root->HasClass("fluent-autocompletebox-clear-button-root"));
    const auto viewbox = std::dynamic_pointer_cast<Viewbox>(root->GetChild());
    ASSERT_NE(viewbox, nullptr);
    const Rect cross = view.BoundsInControl(*viewbox);
    EXPECT_DOUBLE_EQ(cross.width, 10);
    EXPECT_DOUBLE_EQ(cross.height, 10);
    // The cross is 10 wide, so x + 5 is its centre, which must coincide with the centre of the
    // button.
    EXPECT_DOUBLE_EQ(cross.x + 5, button.x + button.width / 2);
    const auto path = std::dynamic_pointer_cast<Path>(viewbox->GetChild());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(DescribeBrush(path->GetFill()), ThemeBrushOf("TextControlButtonForeground", false));
    EXPECT_EQ(root->GetBorderThickness(), Thickness { 1 });
    EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
}

// The suffix completes the resource names, while the two flags say which pointer steps bring the
// button into that state.
struct ClearButtonStateCase {
    const char* name;
    const char* suffix;
    bool over;
    bool pressed;
};

// Rest, pointer over and pressed take their keys; pressed wins while the
// pointer is over the button too.
TEST(FluentAutoCompleteBoxTheme, TheClearButtonFollowsPointerAndPress)
{
    // The pressed row moves the pointer over the button first, as a real press would. The pressed
    // colours must therefore win over the pointer-over ones and not merely over those at rest.
    const ClearButtonStateCase cases[] = {
        { "rest", "", false, false },
        { "pointer over", "PointerOver", true, false },
        { "pressed", "Pressed", true, true },
    };
    for (const ClearButtonStateCase& c : cases) {
        for (const bool dark : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + ", " + FluentVariantName(dark));
            // A new window for each state and variant, so no pointer position or press carries
            // over from the row before.
            AutoCompleteWindow view(dark, SearchBoxWithClearButton);
            ShowClearButton(view);
            const auto clear = view.Part<Button>("PART_ClearButton");
            const Rect bounds = view.BoundsInControl(*clear);
            // Taken after the button is shown and settled; the middle is certain to lie inside it.
            const Point centre { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
            if (c.over)
                view.Move(centre);
            if (c.pressed)
                view.Press(centre);
            const auto root = std::dynamic_pointer_cast<Border>(clear->GetTemplateRoot());
            ASSERT_NE(root, nullptr);
            // The suffix "Pressed" gives TextControlButtonBackgroundPressed, and the empty one
            // gives the plain name used at rest.
            const std::string background = std::string("TextControlButtonBackground") + c.suffix;
            const std::string border = std::string("TextControlButtonBorderBrush") + c.suffix;
            // Confirms that the name finds a brush, since the next comparison looks only at two
            // descriptions.
            EXPECT_NE(FluentThemeWindow::ThemeBrush(background.c_str(), dark), nullptr);
            EXPECT_EQ(DescribeBrush(root->GetBackground()), ThemeBrushOf(background.c_str(), dark));
            EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), ThemeBrushOf(border.c_str(), dark));
        }
    }
}

// The drop-down opens below the box with no offset, in its panel: colours
// per variant, a border of 1, the overlay corners, the list inset 4 top and
// bottom and scrolling vertically only, the message over it.
TEST(FluentAutoCompleteBoxTheme, TheDropDownPanelAndItsList)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        AutoCompleteWindow view(dark, SearchBox);
        const auto popup = view.Part<Popup>("PART_Popup");
        EXPECT_EQ(popup->GetPlacement(), PlacementMode::Bottom);
        // Placed against the template's root and not the control itself.
        EXPECT_EQ(popup->GetPlacementTarget(), view.control->GetTemplateRoot().get());
        EXPECT_EQ(popup->GetPlacementOffset(), (Point { 0, 0 }));
        EXPECT_TRUE(popup->GetOverlayDismissEventPassThrough());
        EXPECT_DOUBLE_EQ(popup->GetValue<double>(Control::MaxHeightProperty()), 504);
        // The popup first shows the default of 504 and then follows the new value, so its height
        // limit is bound to the box's property.
        view.control->SetMaxDropDownHeight(200);
        EXPECT_DOUBLE_EQ(popup->GetValue<double>(Control::MaxHeightProperty()), 200);
        // While closed, the popup is not part of the box's visual tree.
        EXPECT_EQ(popup->GetVisualParent(), nullptr);

        const auto panel = std::dynamic_pointer_cast<Border>(popup->GetContent().GetElement());
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->HasClass("fluent-autocompletebox-dropdown"));
        const auto viewer = view.Part<ScrollViewer>("PART_ScrollViewer");
        EXPECT_EQ(viewer->GetContent().GetElement(), view.Part<ItemsPresenter>("PART_ItemsPresenter"));
        EXPECT_EQ(viewer->GetMargin(), (Thickness { 0, 4, 0, 4 }));
        EXPECT_EQ(viewer->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Disabled);
        EXPECT_EQ(viewer->GetVerticalScrollBarVisibility(), ScrollBarVisibility::Auto);
        const auto grid = std::dynamic_pointer_cast<Grid>(panel->GetChild());
        ASSERT_NE(grid, nullptr);
        const auto noResults = view.Part<ContentPresenter>("PART_NoResultsPresenter");
        ASSERT_EQ(grid->GetChildren().size(), 2u);
        // The order matters: children of the same grid cell are drawn in sequence, so the message,
        // coming second, lies over the list.
        EXPECT_EQ(grid->GetChildren()[0], viewer);
        EXPECT_EQ(grid->GetChildren()[1], noResults);

        // Opened through the overlay host, without going through the box's own search. The test
        // stops if this fails, since the checks below describe the open panel.
        ASSERT_TRUE(VisualTree::GetOverlayHost(view.control.get())->OpenPopup(std::shared_ptr<Popup>(popup), view.control.get()));
        noResults->SetIsVisible(true);
        view.Settle();
        ASSERT_TRUE(popup->GetIsOpen());
        // Written as literal colours and not looked up by name, so a wrong value in the theme
        // itself would be noticed too.
        EXPECT_EQ(DescribeBrush(panel->GetBackground()), DescribeColor(dark ? 0xFF2C2C2C : 0xFFF9F9F9));
        EXPECT_EQ(DescribeBrush(panel->GetBorderBrush()), DescribeColor(dark ? 0x33000000 : 0x0F000000));
        EXPECT_EQ(panel->GetBorderThickness(), Thickness { 1 });
        EXPECT_EQ(panel->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(8));
        // The default message, drawn with its padding in the primary text colour.
        EXPECT_EQ(noResults->GetPadding(), (Thickness { 16, 10, 16, 14 }));
        EXPECT_EQ(DescribeBrush(noResults->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())),
            DescribeColor(dark ? 0xFFFFFFFF : 0xFF1B1B1B));
        // The content is plain text that the presenter turns into a TextBlock. No test set it, so
        // this is the default wording.
        const auto message = std::dynamic_pointer_cast<TextBlock>(noResults->GetPresentedChild());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetText(), "No results found");
    }
}

TEST(FluentAutoCompleteBoxTheme, TheTemplatesRefuseAnotherOwner)
{
    AutoCompleteWindow view(false, SearchBoxWithClearButton);
    // Neither an AutoCompleteBox nor a Button, so it is a wrong owner for both templates tried
    // below.
    ContentControl other;
    const auto clear = view.Part<Button>("PART_ClearButton");
    // The clear button has a template of its own, which must make the same check as the box's.
    for (const std::shared_ptr<IControlTemplate>& applied : { view.control->GetTemplate(), clear->GetTemplate() }) {
        ASSERT_NE(applied, nullptr);
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { applied->Instantiate(other); }),
            "ControlTemplate target type is incompatible with the owner.");
    }
}

// The box with text and its clear button, as the control shows it.
TEST(FluentAutoCompleteBoxTheme, MatchesItsReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        auto box = std::make_shared<AutoCompleteBox>();
        SearchBoxWithClearButton(*box);
        Testing::ReferenceScene scene(box, { theme, 1.0 });
        // The picture is not used. The capture comes first so that the box has its template and
        // the button can be found in it.
        scene.Capture();
        // A missing button is not reported here; the picture would then lack its cross and differ
        // from the reference.
        if (const auto clear = std::dynamic_pointer_cast<Button>(box->FindTemplateElement("PART_ClearButton")))
            clear->SetIsVisible(true);
        // Keeps pointer-over colours out of the picture.
        scene.MovePointerAway();
        Testing::ExpectMatchesReference(scene, "autocompletebox", "withtext");
    }
}

// The open drop-down with nothing matching: the message in its panel.
TEST(FluentAutoCompleteBoxTheme, MatchesItsNoResultsReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        auto box = std::make_shared<AutoCompleteBox>();
        SearchBox(*box);
        // The text alone does not decide what is shown: the message and the popup are switched on
        // by hand below.
        box->SetText("Quill");
        Testing::ReferenceScene scene(box, { theme, 1.0 });
        // As in the test above, this pass is for the template, whose parts are looked up next.
        scene.Capture();
        const auto popup = std::dynamic_pointer_cast<Popup>(box->FindTemplateElement("PART_Popup"));
        const auto noResults = std::dynamic_pointer_cast<ContentPresenter>(box->FindTemplateElement("PART_NoResultsPresenter"));
        ASSERT_NE(popup, nullptr);
        ASSERT_NE(noResults, nullptr);
        // Made visible before the popup opens, so the message is already there when the panel is
        // first laid out.
        noResults->SetIsVisible(true);
        ASSERT_TRUE(VisualTree::GetOverlayHost(box.get())->OpenPopup(std::shared_ptr<Popup>(popup), box.get()));
        // Renders once more, now with the popup open, before its picture is taken.
        scene.Capture();
        // Popups are captured as images of their own. Exactly one is expected, which also guards
        // the index used below.
        const std::vector<Testing::RgbaImage> popups = scene.CapturePopups();
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_TRUE(Testing::MatchesReferenceImage(
            popups[0], Testing::ReferenceImageName("autocompletebox", "noresults", scene.GetVariant().Name())));
    }
}

} // namespace
} // namespace Tovalin
