/*
 * Checks a hyperlink button's text and fill colours, its padding, its nesting inside another link,
 * its response to a variant switch and its rendered pictures. ShownLink shows one link and finds
 * its template parts, which must be found again after the variant changes. LinkStates brings a
 * window into each state, in the same order as the expected colours. The nesting test builds its
 * own page with two links and a plain text, and the picture test drives a ReferenceScene with its
 * own set of states.
 */
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/HyperlinkButton.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;

// The link starts at (20, 20), so this point is 20 across and 10 down inside it.
constexpr Point OnLink { 40, 30 };
constexpr Point Away { 380, 280 };

// Takes any Control, so the same check serves the presenter and the text blocks, both of which
// carry the TextElement foreground.
Color ForegroundOf(const Control& element)
{
    return SolidColorOf(element.GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty()));
}

// A link at (20, 20) with text content, sized to it.
struct ShownLink {
    explicit ShownLink(Testing::FluentThemeWindow& window)
    {
        link->SetContent(ContentValue::FromData(std::string("Open the manual")));
        link->SetMargin(Thickness { 20, 20, 0, 0 });
        link->SetHorizontalAlignment(HorizontalAlignment::Left);
        link->SetVerticalAlignment(VerticalAlignment::Top);
        // Showing comes before FindParts, which searches the template the link has in the window.
        window.Show(link);
        FindParts();
    }

    // A new theme package brings a new template, so parts are found again after a switch.
    void FindParts()
    {
        root = std::dynamic_pointer_cast<Border>(link->FindTemplateElement("PART_Root"));
        presenter = std::dynamic_pointer_cast<ContentPresenter>(link->FindTemplateElement("PART_ContentPresenter"));
        if (presenter != nullptr)
            text = std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
    }

    // Created before the constructor body runs, and kept through a variant switch; just the part
    // pointers below are replaced then.
    std::shared_ptr<HyperlinkButton> link = std::make_shared<HyperlinkButton>();
    std::shared_ptr<Border> root;
    std::shared_ptr<ContentPresenter> presenter;
    std::shared_ptr<TextBlock> text;
};

struct LinkState {
    const char* name;
    std::function<void(Testing::FluentThemeWindow&, HyperlinkButton&)> reach;
};

// The order must match the looks in the test below, which are picked by the same index.
const LinkState LinkStates[] = {
    { "rest", [](Testing::FluentThemeWindow& window, HyperlinkButton&) { window.Move(Away); } },
    { "pointerover", [](Testing::FluentThemeWindow& window, HyperlinkButton&) { window.Move(OnLink); } },
    { "pressed",
        [](Testing::FluentThemeWindow& window, HyperlinkButton&) {
            window.Move(OnLink);
            window.Press(OnLink);
        } },
    { "disabled",
        [](Testing::FluentThemeWindow& window, HyperlinkButton& link) {
            // Moving away first keeps the pointer-over look out of the disabled one.
            window.Move(Away);
            link.SetIsEnabled(false);
            window.Settle();
        } },
};

TEST(FluentHyperlinkButtonTheme, EachStateColoursTheTextAndFillInEachVariant)
{
    struct Look {
        std::uint32_t text;
        std::uint32_t fill;
    };
    struct Case {
        const char* variant;
        bool dark;
        // Light changes both text and fill under the pointer, while Dark keeps the text at
        // 0xFFA6D8FF and changes the fill alone. In both variants the pressed fill is fainter than
        // the pointer-over one, as 0x06 against 0x09 alpha in Light.
        Look looks[4]; // in the order of LinkStates
    };
    const Case cases[] = {
        { "light", false,
            { { 0xFF004275, 0x00FFFFFF }, { 0xFF002642, 0x09000000 }, { 0xFF005A9E, 0x06000000 },
                { 0x5C000000, 0x00FFFFFF } } },
        { "dark", true,
            { { 0xFFA6D8FF, 0x00FFFFFF }, { 0xFFA6D8FF, 0x0FFFFFFF }, { 0xFF76B9ED, 0x0AFFFFFF },
                { 0x5DFFFFFF, 0x00FFFFFF } } },
    };
    for (const Case& row : cases) {
        for (std::size_t index = 0; index < std::size(LinkStates); ++index) {
            SCOPED_TRACE(std::string(row.variant) + " " + LinkStates[index].name);
            // A new window and link for each combination keep one state's input from reaching the
            // next.
            Testing::FluentThemeWindow window(row.dark);
            ShownLink shown(window);
            ASSERT_NE(shown.root, nullptr);
            ASSERT_NE(shown.text, nullptr);
            LinkStates[index].reach(window, *shown.link);

            const Look& look = row.looks[index];
            // The presenter and the text block inside it are both checked, since the link colour
            // has to arrive at the text that is drawn and not stop at the presenter.
            EXPECT_EQ(ForegroundOf(*shown.presenter), FluentTestArgb(look.text));
            EXPECT_EQ(ForegroundOf(*shown.text), FluentTestArgb(look.text));
            EXPECT_EQ(SolidColorOf(shown.root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
                FluentTestArgb(look.fill));
            // The border stays fully transparent in each state, though the frame still takes up
            // its pixel.
            EXPECT_EQ(SolidColorOf(shown.root->GetValue<std::shared_ptr<Brush>>(Border::BorderBrushProperty())),
                FluentTestArgb(0x00FFFFFF));
        }
    }
}

// The frame takes a pixel on each side but never shows; the text sits at
// the left, centred vertically, inside the button padding.
TEST(FluentHyperlinkButtonTheme, ContentSitsLeftAndCentredInsideThePaddingAndAnInvisibleFrame)
{
    Testing::FluentThemeWindow window(false);
    ShownLink shown(window);
    ASSERT_NE(shown.text, nullptr);
    EXPECT_EQ(shown.root->GetValue<Thickness>(Border::BorderThicknessProperty()), Thickness(1));
    EXPECT_EQ(shown.root->GetValue<Thickness>(Border::PaddingProperty()), Thickness(11, 5, 11, 6));
    EXPECT_EQ(shown.root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));

    // Made larger than the text needs, so that left and centred placement can be told apart from
    // simply filling the link.
    shown.link->SetWidth(300);
    shown.link->SetHeight(50);
    window.Settle();
    const Rect text = shown.text->TransformRectToVisual(*shown.link, shown.text->GetLocalBounds());
    // 1 of border plus 11 of padding. The text keeps to the left although the link is 300 wide.
    EXPECT_DOUBLE_EQ(text.x, 12);
    // Layout rounds to whole pixels.
    EXPECT_NEAR(text.y + text.height / 2, (6 + 43) / 2.0, 0.5);
}

// Text blocks the application puts in the content take the link colours over
// the general text rule, following the nearest enclosing link only.
TEST(FluentHyperlinkButtonTheme, TextInTheContentFollowsTheNearestLink)
{
    // The page is a panel with the outer link and a plain text. The outer link holds its own text
    // and an inner link with another, so each text has a different nearest link, or none.
    Testing::FluentThemeWindow window(false);
    auto outerText = std::make_shared<TextBlock>();
    outerText->SetText("See also");
    auto inner = std::make_shared<HyperlinkButton>();
    auto innerText = std::make_shared<TextBlock>();
    innerText->SetText("the manual");
    inner->SetContent(ContentValue(std::static_pointer_cast<Visual>(innerText)));
    auto panel = std::make_shared<StackPanel>();
    panel->AddChild(outerText);
    panel->AddChild(inner);
    auto outer = std::make_shared<HyperlinkButton>();
    outer->SetContent(ContentValue(std::static_pointer_cast<Visual>(panel)));
    outer->SetMargin(Thickness { 20, 20, 0, 0 });
    outer->SetHorizontalAlignment(HorizontalAlignment::Left);
    outer->SetVerticalAlignment(VerticalAlignment::Top);
    auto plain = std::make_shared<TextBlock>();
    plain->SetText("plain");
    auto page = std::make_shared<StackPanel>();
    page->AddChild(outer);
    page->AddChild(plain);
    // The page goes into the window as content directly, because it holds several controls; the
    // variant still comes from the window.
    window.window->SetContent(ContentValue(std::static_pointer_cast<Visual>(page)));
    window.Settle();

    // At rest both link texts look alike, and the plain text shows the general colour that the
    // link rule overrides.
    EXPECT_EQ(ForegroundOf(*outerText), FluentTestArgb(0xFF004275));
    EXPECT_EQ(ForegroundOf(*innerText), FluentTestArgb(0xFF004275));
    EXPECT_EQ(ForegroundOf(*plain), FluentTestArgb(0xFF1B1B1B));

    // Over the outer link's own text only: the inner link stays at rest.
    const Rect outerTextBounds = outerText->TransformRectToRoot(outerText->GetLocalBounds());
    window.Move(Point { outerTextBounds.x + 5, outerTextBounds.y + outerTextBounds.height / 2 });
    // These confirm the setup before the colours are compared: the pointer must be over the outer
    // link and off the inner one, or the checks below would prove nothing.
    ASSERT_TRUE(outer->HasPseudoClass("pointerover"));
    ASSERT_FALSE(inner->HasPseudoClass("pointerover"));
    EXPECT_EQ(ForegroundOf(*outerText), FluentTestArgb(0xFF002642));
    EXPECT_EQ(ForegroundOf(*innerText), FluentTestArgb(0xFF004275));

    // Disabled text keeps the link's disabled colour over the general disabled rule.
    window.Move(Away);
    // Dark is used because its disabled link colour, 0x5DFFFFFF, differs from the disabled text
    // colour of 0x5CFFFFFF seen elsewhere in this variant by one step of alpha.
    window.UseVariant(true);
    outer->SetIsEnabled(false);
    window.Settle();
    EXPECT_EQ(ForegroundOf(*outerText), FluentTestArgb(0x5DFFFFFF));
    // The plain text lies outside the disabled link, so it shows the normal Dark colour.
    EXPECT_EQ(ForegroundOf(*plain), FluentTestArgb(0xFFFFFFFF));
}

TEST(FluentHyperlinkButtonTheme, AVariantSwitchRecoloursAShownLink)
{
    Testing::FluentThemeWindow window(false);
    ShownLink shown(window);
    ASSERT_NE(shown.text, nullptr);
    EXPECT_EQ(ForegroundOf(*shown.text), FluentTestArgb(0xFF004275));

    window.UseVariant(true);
    window.Settle();
    // The text found before the switch belongs to the old template, so its colour would say
    // nothing about what is now shown.
    shown.FindParts();
    ASSERT_NE(shown.text, nullptr);
    EXPECT_EQ(ForegroundOf(*shown.text), FluentTestArgb(0xFFA6D8FF));
    // The pointer-over fill is checked as well, to show that the new template still responds to
    // input and isn't merely coloured for rest.
    window.Move(OnLink);
    EXPECT_EQ(SolidColorOf(shown.root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
        FluentTestArgb(0x0FFFFFFF));
}

TEST(FluentHyperlinkButtonTheme, MatchesItsReferencePictures)
{
    struct Case {
        const char* state;
        // Takes a ReferenceScene where LinkStates takes a window, which is why the states are
        // written out again here.
        std::function<void(Testing::ReferenceScene&, HyperlinkButton&)> reach;
    };
    const Case cases[] = {
        { "rest", [](Testing::ReferenceScene& scene, HyperlinkButton&) { scene.MovePointerAway(); } },
        { "pointerover", [](Testing::ReferenceScene& scene, HyperlinkButton&) { scene.MovePointer(); } },
        { "pressed",
            [](Testing::ReferenceScene& scene, HyperlinkButton&) {
                scene.MovePointer();
                scene.PressPointer();
            } },
        { "disabled",
            [](Testing::ReferenceScene& scene, HyperlinkButton& link) {
                scene.MovePointerAway();
                link.SetIsEnabled(false);
            } },
    };
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        for (const Case& row : cases) {
            // The link is made anew for each picture, as the disabled case changes the control
            // itself.
            auto link = std::make_shared<HyperlinkButton>();
            link->SetContent(ContentValue::FromData(std::string("Open the manual")));
            Testing::ReferenceScene scene(link, { theme, 1.0 });
            row.reach(scene, *link);
            Testing::ExpectMatchesReference(scene, "hyperlinkbutton", row.state);
        }
    }
}

} // namespace
} // namespace Tovalin
