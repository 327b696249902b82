/*
 * Checks how a badge looks under the Fluent theme: disc colour by severity, size and text inset,
 * text colour inside and beside it, and reference pictures. The tests open a window on a badge or
 * a panel, set properties, let the window settle where they change something later, and read
 * brushes and bounds back from the visual tree. One function supplies the badges both for
 * registration and for the picture test, so the two can't drift apart.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/content/InfoBadge.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentTestArgb;
using BadgeWindow = Testing::FluentControlWindow<InfoBadge>;

// An accent of the application's own, so that Attention (the build's
// accent) and Informational (a fixed blue) tell apart.
constexpr std::uint32_t OwnAccent = 0xFF8800CC;

void UseOwnAccent(Testing::FluentThemeWindow& window, bool dark)
{
    // Replaces the application's theme with one built for the requested variant and OwnAccent;
    // settling afterwards lets the change reach the window before a caller reads brushes.
    window.app.application->SetTheme(std::make_unique<Themes::Fluent::FluentTheme>(
        Themes::Fluent::FluentThemeOptions { dark ? 2 : 1, FluentTestArgb(OwnAccent), true }));
    window.Settle();
}

// Every severity fills the disc with its colour in both variants; values
// outside the table look like Attention, and going back to 0 undoes a severity.
TEST(FluentInfoBadgeTheme, FillsTheDiscBySeverity)
{
    struct Case {
        std::int32_t severity;
        std::uint32_t background;
    };
    // The rows run in order on one window, so each starts from the look the previous one left: 5
    // follows the red of 4 and must return to the accent, and the last 0 must undo the green of 2.
    const Case cases[] = {
        { 0, OwnAccent }, { 1, 0xFF0078D4 }, { 2, 0xFF0F7B0F }, { 3, 0xFF9D5D00 }, { 4, 0xFFC42B1C }, { 5, OwnAccent },
        { -1, OwnAccent }, { 2, 0xFF0F7B0F }, { 0, OwnAccent },
    };
    for (const bool dark : { false, true }) {
        BadgeWindow window(dark);
        UseOwnAccent(window, dark);
        const auto root = window.Part<Border>("PART_Root");
        for (const Case& row : cases) {
            SCOPED_TRACE(std::to_string(row.severity) + " in " + Testing::FluentVariantName(dark));
            window.control->SetSeverity(static_cast<InfoBadgeSeverity>(row.severity));
            window.Settle();
            EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor(row.background));
        }
    }
}

// Empty, a 16 x 16 disc; text widens it into a pill with the text inset 4
// each side, centred and white in both variants.
TEST(FluentInfoBadgeTheme, IsADiscWhenEmptyAndAPillAroundWhiteText)
{
    {
        BadgeWindow window(false);
        EXPECT_EQ(window.control->GetLocalBounds(), (Rect { 0, 0, 16, 16 }));
        // A radius of 8 is half of the 16-unit side, which rounds the square into a circle.
        EXPECT_EQ(window.Part<Border>("PART_Root")->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 8 });
    }
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        // The string goes in as data, so the presenter has to supply a TextBlock for it; that
        // child is what the lines below measure.
        BadgeWindow window(dark, [](InfoBadge& badge) { badge.SetContent(ContentValue::FromData(std::string("128"))); });
        const auto presenter = window.Part<ContentPresenter>("PART_ContentPresenter");
        ASSERT_EQ(presenter->GetVisualChildren().size(), 1u);
        auto* text = dynamic_cast<TextBlock*>(presenter->GetVisualChildren().front().get());
        ASSERT_NE(text, nullptr);
        const Rect box = window.BoundsInControl(*text);
        const Rect badge = window.control->GetLocalBounds();
        EXPECT_GT(badge.width, 16.0);
        EXPECT_DOUBLE_EQ(box.x, 4.0);
        // With x at 4, text of width w needs a badge of w + 8: text 20 wide would give a badge of
        // 28.
        EXPECT_DOUBLE_EQ(box.x + box.width, badge.width - 4);
        EXPECT_DOUBLE_EQ(box.y + box.height / 2, badge.height / 2);
        EXPECT_EQ(DescribeBrush(text->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())), "#FFFFFFFF");
    }
}

// Text anywhere inside a badge is white; text beside one keeps the theme's.
TEST(FluentInfoBadgeTheme, OnlyTextInsideABadgeTurnsWhite)
{
    auto badge = std::make_shared<InfoBadge>();
    auto inner = std::make_shared<StackPanel>();
    auto nested = std::make_shared<TextBlock>();
    auto outside = std::make_shared<TextBlock>();
    nested->SetText("3");
    outside->SetText("beside");
    inner->AddChild(nested);
    // The panel goes in as an element rather than as data, so the TextBlock held by the test sits
    // two levels down and the white has to reach it through the StackPanel.
    badge->SetContent(ContentValue(std::static_pointer_cast<Visual>(inner)));
    Testing::FluentControlWindow<StackPanel> window(false, [&](StackPanel& panel) {
        panel.AddChild(badge);
        panel.AddChild(outside);
    });
    EXPECT_EQ(DescribeBrush(nested->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())), "#FFFFFFFF");
    EXPECT_EQ(DescribeBrush(outside->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())), "#FF1B1B1B");
}

Testing::ReferenceFamily InfoBadgeReferenceFamily()
{
    const auto make = [](std::int32_t severity, const char* text) {
        // The factory copies both arguments because it runs after make has returned. Keeping the
        // bare pointer works because the entries below pass string literals, which live as long as
        // the program; nullptr leaves the badge empty.
        return [severity, text] {
            auto badge = std::make_shared<InfoBadge>();
            badge->SetSeverity(static_cast<InfoBadgeSeverity>(severity));
            if (text != nullptr)
                badge->SetContent(ContentValue::FromData(std::string(text)));
            return std::static_pointer_cast<Control>(badge);
        };
    };
    return { "infobadge",
        {
            { "dot", make(0, nullptr), {} },
            { "count", make(0, "12"), {} },
            { "critical", make(4, "!"), {} },
        } };
}

// The initialiser registers the family during static initialisation, before the test body reads
// the flag.
const bool kInfoBadgeReferencesRegistered = Testing::RegisterReferenceFamily(InfoBadgeReferenceFamily);

TEST(FluentInfoBadgeTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kInfoBadgeReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(InfoBadgeReferenceFamily());
}

} // namespace
} // namespace Tovalin
