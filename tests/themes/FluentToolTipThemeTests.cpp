/*
 * Checks the card that the Fluent theme gives an open tooltip. The fixture shows a label, hovers
 * it and advances the window's clock by the label's show delay, since the tests work on a tooltip
 * that is already open. They then pick the card's border and text out of the tooltip's template
 * and compare brushes, insets and sizes, also after a change of variant. The final test runs the
 * same steps in a reference scene and compares the popup's picture.
 */
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Label.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;

// What the card of an open tooltip shows.
struct ToolTipCard {
    std::shared_ptr<Border> root;
    std::shared_ptr<TextBlock> text;
};

// Leaves a field null when its element is absent or of another type. The text is also null when
// the presenter holds something other than a text block.
ToolTipCard CardOf(ToolTip& tip)
{
    ToolTipCard card;
    card.root = std::dynamic_pointer_cast<Border>(tip.FindTemplateElement("PART_Root"));
    const auto presenter = std::dynamic_pointer_cast<ContentPresenter>(tip.FindTemplateElement("PART_ContentPresenter"));
    if (presenter != nullptr)
        card.text = std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
    return card;
}

// Holds plain colours, while the elements hold brushes; the comparison takes the solid colour out
// of each brush first.
struct ToolTipLook {
    Color background;
    Color border;
    Color text;
};

// The border colours are translucent: Light's alpha 0x0F is 15 of 255, about 6 percent of black,
// and Dark's 0x12 is 18 of 255, about 7 percent of white.
constexpr ToolTipLook LightToolTip { FluentTestArgb(0xFFFFFFFF), FluentTestArgb(0x0F000000), FluentTestArgb(0xFF1B1B1B) };
constexpr ToolTipLook DarkToolTip { FluentTestArgb(0xFF2D2D2D), FluentTestArgb(0x12FFFFFF), FluentTestArgb(0xFFFFFFFF) };

// Dereferences both elements, so it needs a card where neither is null.
void ExpectLook(const ToolTipCard& card, const ToolTipLook& look)
{
    EXPECT_EQ(SolidColorOf(card.root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())), look.background);
    EXPECT_EQ(SolidColorOf(card.root->GetValue<std::shared_ptr<Brush>>(Border::BorderBrushProperty())), look.border);
    EXPECT_EQ(SolidColorOf(card.text->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())), look.text);
}

// A label at (20, 20), 120 x 32, carrying a tip, hovered until its tooltip shows.
class FluentToolTipThemeTest : public ::testing::Test {
protected:
    // Inside the label, which covers x from 20 to 140 and y from 20 to 52.
    static constexpr Point OnLabel { 40, 30 };

    void ShowHovered(Testing::FluentThemeWindow& window, const std::string& tip)
    {
        label->SetContent(ContentValue::FromData(std::string("Save")));
        label->SetWidth(120);
        label->SetHeight(32);
        label->SetMargin(Thickness { 20, 20, 0, 0 });
        label->SetHorizontalAlignment(HorizontalAlignment::Left);
        label->SetVerticalAlignment(VerticalAlignment::Top);
        // The tip has to be on the label before the pointer arrives, because the hover below is
        // what starts the tooltip.
        ToolTip::SetTip(*label, ContentValue::FromData(tip));
        window.Show(label);
        window.Move(OnLabel);
        // Time passes only on the window's own clock, so nothing really waits. The delay is read
        // from the label, which keeps this right if the default changes. It must come after the
        // move, as the delay counts from the hover.
        window.clock.AdvanceMilliseconds(ToolTip::GetInitialShowDelay(*label));
        window.Settle();
    }

    // The test framework creates a new fixture for each test, so every test starts with its own
    // label.
    std::shared_ptr<Label> label = std::make_shared<Label>();
};

TEST_F(FluentToolTipThemeTest, HoverShowsTheCardWithItsInsetsColoursAndTextSize)
{
    struct Case {
        const char* name;
        bool dark;
        ToolTipLook look;
    };
    const Case cases[] = {
        { "light", false, LightToolTip },
        { "dark", true, DarkToolTip },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Both rows use the fixture's one label. This window is destroyed at the end of its pass,
        // before the next row shows the label again.
        Testing::FluentThemeWindow window(row.dark);
        ShowHovered(window, "Saves the drawing");
        ASSERT_TRUE(window.ToolTips().IsShown());
        const std::shared_ptr<ToolTip> tip = window.ToolTips().GetToolTip();
        const ToolTipCard card = CardOf(*tip);
        ASSERT_NE(card.root, nullptr);
        ASSERT_NE(card.text, nullptr);
        EXPECT_EQ(card.text->GetText(), "Saves the drawing");

        ExpectLook(card, row.look);
        EXPECT_EQ(card.root->GetValue<Thickness>(Border::BorderThicknessProperty()), Thickness(1));
        EXPECT_EQ(card.root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
        // The text starts 9 + 1 from the left and 6 + 1 from the top, and ends
        // 9 + 1 from the right and 8 + 1 from the bottom.
        const Rect bounds = card.root->GetLocalBounds();
        // Brings the text into the card's coordinates, so that the four insets can be read
        // straight off the two rectangles.
        const Rect text = card.text->TransformRectToVisual(*card.root, card.text->GetLocalBounds());
        EXPECT_DOUBLE_EQ(text.x, 10);
        EXPECT_DOUBLE_EQ(text.y, 7);
        // What is left on the right once the text's start and width are taken off: a card 120 wide
        // with its text at 10 and 100 wide leaves 120 - 10 - 100 = 10.
        EXPECT_DOUBLE_EQ(bounds.width - text.x - text.width, 10);
        EXPECT_DOUBLE_EQ(bounds.height - text.y - text.height, 9);

        // The tooltip's text is smaller than the content size every other
        // templated control's text keeps.
        EXPECT_EQ(card.text->GetValue<double>(TextElement::FontSizeProperty()), 12);
        // The label's own text is the yardstick for the normal content size, 14 against the
        // tooltip's 12.
        const auto labelText = std::dynamic_pointer_cast<TextBlock>(
            std::dynamic_pointer_cast<ContentPresenter>(label->FindTemplateElement("PART_ContentPresenter"))
                ->GetPresentedChild());
        ASSERT_NE(labelText, nullptr);
        EXPECT_EQ(labelText->GetValue<double>(TextElement::FontSizeProperty()), 14);
        // Shows that the smaller size reaches the layout and is not just a property value.
        EXPECT_LT(card.text->GetLocalBounds().height, labelText->GetLocalBounds().height);
    }
}

// A long tip wraps inside the card rather than running past its right edge.
TEST_F(FluentToolTipThemeTest, ALongTipWrapsWithinTheCardsMaximumWidth)
{
    std::string words;
    // Forty times eight characters make 320, far too many for one line of size 12 in a card at
    // most 320 wide. The spaces give the text places to break.
    for (int index = 0; index < 40; ++index)
        words += "drawing ";
    Testing::FluentThemeWindow window(false);
    ShowHovered(window, words);
    ASSERT_TRUE(window.ToolTips().IsShown());
    const std::shared_ptr<ToolTip> tip = window.ToolTips().GetToolTip();
    const ToolTipCard card = CardOf(*tip);
    ASSERT_NE(card.text, nullptr);
    EXPECT_EQ(tip->GetValue<double>(Control::MaxWidthProperty()), 320);
    EXPECT_LE(tip->GetLocalBounds().width, 320);
    // The lower bound shows that the text breaks near the limit and that the card is not simply
    // narrow.
    EXPECT_GT(tip->GetLocalBounds().width, 280);
    // Inside the card's border and padding, on several lines.
    EXPECT_LE(card.text->GetDesiredSize().width, 320 - 20);
    // More than 48, which one or two lines of size-12 text could not reach.
    EXPECT_GT(card.text->GetLocalBounds().height, 4 * 12);
}

// The card's look belongs to its root's class, not to the tooltip's own brushes.
TEST_F(FluentToolTipThemeTest, TheCardFollowsItsClassNotTheToolTipsBackground)
{
    Testing::FluentThemeWindow window(false);
    ShowHovered(window, "Saves the drawing");
    ASSERT_TRUE(window.ToolTips().IsShown());
    const std::shared_ptr<ToolTip> tip = window.ToolTips().GetToolTip();
    // Opaque red occurs in neither look, so any influence of the tooltip's own background on the
    // card would show.
    tip->SetBackground(FluentTestArgb(0xFFFF0000));
    window.Settle();
    EXPECT_EQ(SolidColorOf(CardOf(*tip).root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
        LightToolTip.background);

    // The reverse check: a border with the class but no tooltip around it must get the same
    // background and outline.
    auto lone = std::make_shared<Border>();
    lone->AddClass("fluent-tooltip-root");
    window.Show(lone);
    EXPECT_EQ(SolidColorOf(lone->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())), LightToolTip.background);
    EXPECT_EQ(lone->GetValue<Thickness>(Border::BorderThicknessProperty()), Thickness(1));
}

TEST_F(FluentToolTipThemeTest, AVariantSwitchRepaintsAnOpenToolTip)
{
    Testing::FluentThemeWindow window(false);
    ShowHovered(window, "Saves the drawing");
    ASSERT_TRUE(window.ToolTips().IsShown());
    const std::shared_ptr<ToolTip> tip = window.ToolTips().GetToolTip();
    // Makes sure the Light look was in place, so that the Dark one below is a real change.
    ExpectLook(CardOf(*tip), LightToolTip);

    window.UseVariant(true);
    window.Settle();
    // The tooltip must have stayed open through the switch: the pointer is not moved again, and
    // the card is read from the same tooltip object.
    ASSERT_TRUE(window.ToolTips().IsShown());
    // Looked up again instead of kept from before, so the check also holds if the switch has put
    // new elements into the template.
    const ToolTipCard card = CardOf(*tip);
    ASSERT_NE(card.text, nullptr);
    ExpectLook(card, DarkToolTip);
    EXPECT_EQ(card.text->GetValue<double>(TextElement::FontSizeProperty()), 12);
}

// The open card, as its popup draws it.
TEST(FluentToolTipTheme, MatchesItsReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        auto owner = std::make_shared<Label>();
        owner->SetContent(ContentValue::FromData(std::string("Save")));
        ToolTip::SetTip(*owner, ContentValue::FromData(std::string("Saves the drawing")));
        Testing::ReferenceScene scene(owner, { theme, 1.0 });
        scene.MovePointer();
        // The returned picture is not used. The call gives the scene a frame with the pointer over
        // the label before its tooltip clock is advanced; the second capture does the same for the
        // popup after the delay.
        scene.Capture();
        scene.ToolTipClock().AdvanceMilliseconds(ToolTip::GetInitialShowDelay(*owner));
        scene.Capture();
        const std::vector<Testing::RgbaImage> popups = scene.CapturePopups();
        // Exactly one popup, and checked before the first is taken. As a fatal assertion it ends
        // the whole test, so a failure in Light skips Dark, while a differing picture below does
        // not.
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_TRUE(Testing::MatchesReferenceImage(
            popups[0], Testing::ReferenceImageName("tooltip", "open", scene.GetVariant().Name())));
    }
}

} // namespace
} // namespace Tovalin
