/*
 * Opens a content dialog in a Fluent-themed window and checks its card, title area, command row
 * and buttons. DialogScene builds the dialog, shows it and settles the window, then offers lookups
 * for its template parts and for their place in the window. The tests reach a state through the
 * pointer or the dialog's properties, settle again and read brushes or boxes. The reference
 * pictures use separate dialogs that are not opened through DialogScene.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/ContentDialog.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;

// A themed window showing a dialog with a title, a body and the given
// buttons, the primary one the default.
class DialogScene {
public:
    // Passing false for secondary or close leaves that button's text unset. The texts and the
    // default button are set before the dialog opens, and the window is settled last, so a test
    // can look up and measure parts at once.
    DialogScene(bool dark, bool secondary = true, bool close = true)
        : view(dark)
    {
        dialog->SetHeader(ContentValue::FromData(std::string("Install the update?")));
        dialog->SetContent(ContentValue::FromData(std::string("The application restarts.")));
        dialog->SetPrimaryButtonText("Install");
        if (secondary)
            dialog->SetSecondaryButtonText("Later");
        if (close)
            dialog->SetCloseButtonText("Cancel");
        dialog->SetDefaultButton(ContentDialogButton::Primary);
        // Throws because a fatal gtest assertion cannot be used in a constructor; gtest reports
        // the exception as a failure of the test.
        if (!dialog->ShowAt(*view.window))
            throw std::logic_error("the dialog did not open");
        view.Settle();
    }

    template <class T>
    std::shared_ptr<T> Part(const char* name) const
    {
        // The cast gives null both for a missing name and for an element of another type, so
        // either case throws and callers can use the result unchecked.
        auto part = std::dynamic_pointer_cast<T>(dialog->FindTemplateElement(name));
        if (part == nullptr)
            throw std::logic_error(std::string(name) + " is missing");
        return part;
    }

    // Where an element lies in the window.
    Rect InWindow(const Visual& element) const
    {
        return element.TransformRectToVisual(*view.window, element.GetLocalBounds());
    }

    // Gives the point in window coordinates, which the pointer calls take: a box at x 100 and 80
    // wide has its centre at x 140.
    Point CentreOf(const Visual& element) const
    {
        const Rect box = InWindow(element);
        return Point { box.x + box.width / 2, box.y + box.height / 2 };
    }

    Testing::FluentThemeWindow view;
    std::shared_ptr<ContentDialog> dialog = std::make_shared<ContentDialog>();
};

// Searches the button's own template, not the dialog's. The state colours are read from this
// border.
std::shared_ptr<Border> RootOf(const Button& button)
{
    auto root = std::dynamic_pointer_cast<Border>(button.FindTemplateElement("PART_Root"));
    if (root == nullptr)
        throw std::logic_error("the button has no root border");
    return root;
}

// Reads the brush that arrives at the presented TextBlock, not the button's own Foreground, so a
// state colour that fails to reach the text is noticed. A presenter without a child makes at(0)
// throw.
std::string TextColourIn(const Button& button)
{
    const auto presenter = std::dynamic_pointer_cast<ContentPresenter>(button.FindTemplateElement("PART_ContentPresenter"));
    auto* text = dynamic_cast<TextBlock*>(presenter->GetVisualChildren().at(0).get());
    return DescribeBrush(text->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty()));
}

TEST(FluentContentDialogTheme, DrawsTheCardTitleAndContentAreaInEachVariant)
{
    struct Look {
        std::uint32_t card;
        std::uint32_t contentArea;
        std::uint32_t separator;
        std::uint32_t text;
    };
    // Light comes first and Dark second, because the bool dark is used directly as the index,
    // false being 0 and true 1.
    const Look looks[] = { { 0xFFF3F3F3, 0xFFFAFAFA, 0x0F000000, 0xFF1B1B1B }, { 0xFF202020, 0xFF262626, 0x12FFFFFF, 0xFFFFFFFF } };
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        DialogScene scene(dark);
        const Look& look = looks[dark];
        const auto card = scene.Part<Border>("PART_Background");
        EXPECT_EQ(DescribeBrush(card->GetBackground()), DescribeColor(look.card));
        EXPECT_EQ(DescribeBrush(card->GetBorderBrush()), "#66757575");
        EXPECT_EQ(card->GetBorderThickness(), (Thickness { 1, 1, 1, 1 }));
        const Rect cardBox = scene.InWindow(*card);
        // These are lower bounds, since the card may grow with its content.
        EXPECT_GE(cardBox.width, 320.0);
        EXPECT_GE(cardBox.height, 184.0);

        const auto title = scene.Part<ContentPresenter>("PART_HeaderPresenter");
        // The content area is reached from the title, two parents up. Another element wrapped
        // around the title in the template would make this walk end at the wrong place.
        auto* host = dynamic_cast<Border*>(title->GetVisualParent()->GetVisualParent());
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(DescribeBrush(host->GetBackground()), DescribeColor(look.contentArea));
        EXPECT_EQ(DescribeBrush(host->GetBorderBrush()), DescribeColor(look.separator));
        // Only the bottom edge is drawn, as the line between the content area and the buttons.
        EXPECT_EQ(host->GetBorderThickness(), (Thickness { 0, 0, 0, 1 }));

        // The title is 20 units and semibold, 12 above the body, both inset 24.
        auto* titleText = dynamic_cast<TextBlock*>(title->GetVisualChildren().at(0).get());
        ASSERT_NE(titleText, nullptr);
        EXPECT_EQ(titleText->GetValue<double>(TextElement::FontSizeProperty()), 20.0);
        EXPECT_EQ(titleText->GetValue<FontWeight>(TextElement::FontWeightProperty()).Value, 600);
        EXPECT_EQ(DescribeBrush(titleText->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())),
            DescribeColor(look.text));
        const auto body = scene.Part<ContentPresenter>("PART_ContentPresenter");
        auto* bodyText = dynamic_cast<TextBlock*>(body->GetVisualChildren().at(0).get());
        ASSERT_NE(bodyText, nullptr);
        EXPECT_EQ(bodyText->GetValue<double>(TextElement::FontSizeProperty()), 14.0);
        const Rect titleBox = scene.InWindow(*title);
        // The 1 is the card's border and the 24 the inset within it, so a card at x 100 puts the
        // title at 125.
        EXPECT_DOUBLE_EQ(titleBox.x, cardBox.x + 1 + 24);
        EXPECT_DOUBLE_EQ(titleBox.y, cardBox.y + 1 + 24);
        EXPECT_DOUBLE_EQ(scene.InWindow(*body).y, titleBox.y + titleBox.height + 12);
    }
}

// The default button takes the accent over the Button family's look in
// every state; its text turns white. The other buttons keep the button look.
TEST(FluentContentDialogTheme, TheDefaultButtonsAccentWinsOverTheButtonLook)
{
    // One row of the state table: a label for failures, the action that brings the state about,
    // and the expected fill in Light and Dark.
    struct Case {
        const char* name;
        std::function<void(DialogScene&, Button&)> reach;
        std::uint32_t fill[2];
    };
    // Pointer over and pressed share one colour per variant and differ only in alpha: 0xE6 is
    // about 90 percent and 0xCC is 80 percent. The disabled row goes through the dialog's
    // property, so it also checks that the dialog passes the setting on to its button.
    const Case cases[] = {
        { "at rest", [](DialogScene&, Button&) {}, { 0xFF0078D4, 0xFF0078D4 } },
        { "under the pointer", [](DialogScene& s, Button& b) { s.view.Move(s.CentreOf(b)); }, { 0xE6005A9E, 0xE676B9ED } },
        { "pressed",
            [](DialogScene& s, Button& b) {
                s.view.Move(s.CentreOf(b));
                s.view.Press(s.CentreOf(b));
            },
            { 0xCC005A9E, 0xCC76B9ED } },
        { "disabled", [](DialogScene& s, Button&) { s.dialog->SetIsPrimaryButtonEnabled(false); }, { 0x37000000, 0x28FFFFFF } },
    };
    for (const bool dark : { false, true }) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            // A new dialog for every row, so a held press or a disabled button does not carry over
            // into the next state.
            DialogScene scene(dark);
            const auto primary = scene.Part<Button>("PART_PrimaryButton");
            row.reach(scene, *primary);
            scene.view.Settle();
            const auto root = RootOf(*primary);
            EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor(row.fill[dark]));
            // The border takes the same colour as the fill, so no outline of the ordinary button
            // look may remain in any state.
            EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), DescribeColor(row.fill[dark]));
            EXPECT_EQ(TextColourIn(*primary), "#FFFFFFFF");

            const auto secondary = scene.Part<Button>("PART_SecondaryButton");
            // Compared with the theme's own brush instead of a fixed colour, so this keeps holding
            // when the Button family changes its background.
            EXPECT_EQ(DescribeBrush(RootOf(*secondary)->GetBackground()),
                DescribeBrush(Testing::FluentThemeWindow::ThemeBrush("ButtonBackground", dark)));
            EXPECT_EQ(TextColourIn(*secondary), dark ? "#FFFFFFFF" : "#FF1B1B1B");
        }
    }
}

// Moving the default to another button moves the accent with it.
TEST(FluentContentDialogTheme, TheAccentFollowsTheDefaultButton)
{
    DialogScene scene(false);
    // Both buttons are fetched before the default moves, so the same two elements have to exchange
    // their looks.
    const auto primary = scene.Part<Button>("PART_PrimaryButton");
    const auto close = scene.Part<Button>("PART_CloseButton");
    scene.dialog->SetDefaultButton(ContentDialogButton::Close);
    scene.view.Settle();
    EXPECT_EQ(DescribeBrush(RootOf(*close)->GetBackground()), "#FF0078D4");
    EXPECT_EQ(TextColourIn(*close), "#FFFFFFFF");
    EXPECT_EQ(DescribeBrush(RootOf(*primary)->GetBackground()),
        DescribeBrush(Testing::FluentThemeWindow::ThemeBrush("ButtonBackground", false)));
    EXPECT_EQ(TextColourIn(*primary), "#FF1B1B1B");
}

// Three buttons share the row in equal widths 8 apart; a lone button fills
// the right-hand half less 4. Layout rounds to whole pixels.
TEST(FluentContentDialogTheme, ButtonsShareTheCommandRow)
{
    {
        DialogScene scene(false);
        const Rect primary = scene.InWindow(*scene.Part<Button>("PART_PrimaryButton"));
        const Rect secondary = scene.InWindow(*scene.Part<Button>("PART_SecondaryButton"));
        const Rect close = scene.InWindow(*scene.Part<Button>("PART_CloseButton"));
        // Whole-pixel rounding calls for the tolerance of 1: a row 372 wide leaves (372 - 16) / 3
        // = 118.67 for each button, which cannot come out equal three times.
        EXPECT_NEAR(primary.width, secondary.width, 1.0);
        EXPECT_NEAR(secondary.width, close.width, 1.0);
        EXPECT_NEAR(secondary.x - (primary.x + primary.width), 8.0, 1.0);
        EXPECT_NEAR(close.x - (secondary.x + secondary.width), 8.0, 1.0);
    }
    {
        DialogScene scene(false, false, false);
        const auto grid = scene.Part<Grid>("PART_CommandSpace");
        const Rect row = scene.InWindow(*grid);
        const Rect primary = scene.InWindow(*scene.Part<Button>("PART_PrimaryButton"));
        // The lone button is as wide as one of two sharing the row with a gap of 8: in a row 372
        // wide, 372 / 2 - 4 = 182. Its right edge meets the row's.
        EXPECT_NEAR(primary.width, row.width / 2 - 4, 1.0);
        EXPECT_NEAR(primary.x + primary.width, row.x + row.width, 1.0);
    }
}

// The card drawn where it lies, without the overlay's backdrop.
Testing::ReferenceFamily ContentDialogReferenceFamily()
{
    // The outer call fixes the number of buttons and returns a builder that makes a new dialog
    // each time it runs. The flag is captured by value because the builder outlives that call.
    const auto make = [](bool threeButtons) {
        return [threeButtons] {
            auto dialog = std::make_shared<ContentDialog>();
            dialog->SetHeader(ContentValue::FromData(std::string("Install the update?")));
            dialog->SetContent(ContentValue::FromData(std::string("Scrivlet restarts to finish.")));
            dialog->SetPrimaryButtonText("Install");
            if (threeButtons)
                dialog->SetSecondaryButtonText("Later");
            dialog->SetCloseButtonText("Cancel");
            dialog->SetDefaultButton(ContentDialogButton::Primary);
            return std::static_pointer_cast<Control>(dialog);
        };
    };
    return { "contentdialog",
        {
            { "two-buttons", make(false), {} },
            { "three-buttons", make(true), {} },
        } };
}

// Registration happens during static initialisation; the test below checks its result before it
// compares any picture.
const bool kContentDialogReferencesRegistered = Testing::RegisterReferenceFamily(ContentDialogReferenceFamily);

TEST(FluentContentDialogTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kContentDialogReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(ContentDialogReferenceFamily());
}

} // namespace
} // namespace Tovalin
