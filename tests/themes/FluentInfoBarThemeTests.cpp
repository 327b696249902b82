/*
 * Checks an info bar under the Fluent theme in four ways: colours by severity, the layout of icon,
 * texts and close button, the close button's tint under pointer and press, and reference pictures.
 * The first three start from the same 400-wide saved bar, and the pointer positions and expected
 * bounds are derived from that width. Parts are found by name in the bar's template, and the close
 * button's face in the button's own template. The picture test uses separate, narrower bars, one
 * for each severity from 0 to 3.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/InfoBar.h"
#include "tovalin/rendering/PathIcon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using BarWindow = Testing::FluentControlWindow<InfoBar>;

void MakeSavedBar(InfoBar& bar)
{
    bar.SetHeader(ContentValue::FromData(std::string("Saved")));
    bar.SetContent(ContentValue::FromData(std::string("Your ink is safe")));
    // CloseCentre and the close button's expected bounds are worked out for this width, so they
    // must change together with it.
    bar.SetWidth(400);
}

// The close button's centre: 38 x 38, 5 in from the top right of the
// 1-unit border of a 400-wide bar.
constexpr Point CloseCentre { 375, 25 };

// Bar and icon disc by severity and variant; a value outside the table, and
// a severity set back to 0, show the Informational colours again.
TEST(FluentInfoBarTheme, ColoursBarAndIconBySeverity)
{
    struct Case {
        std::int32_t severity;
        // Indexed by the bool dark: false picks the light colour at 0, true the dark one at 1.
        std::uint32_t bar[2];
        std::uint32_t icon[2];
    };
    // The rows share one window per variant, so their order counts: 7 comes after the colours of 3
    // and must clear them, and the last 0 must undo the 1 before it.
    const Case cases[] = {
        { 0, { 0x80F6F6F6, 0x08FFFFFF }, { 0xFF0078D4, 0xFF76B9ED } },
        { 1, { 0xFFDFF6DD, 0xFF393D1B }, { 0xFF0F7B0F, 0xFF6CCB5F } },
        { 2, { 0xFFFFF4CE, 0xFF433519 }, { 0xFF9D5D00, 0xFFFCE100 } },
        { 3, { 0xFFFDE7E9, 0xFF442726 }, { 0xFFC42B1C, 0xFFFF99A4 } },
        { 7, { 0x80F6F6F6, 0x08FFFFFF }, { 0xFF0078D4, 0xFF76B9ED } },
        { 1, { 0xFFDFF6DD, 0xFF393D1B }, { 0xFF0F7B0F, 0xFF6CCB5F } },
        { 0, { 0x80F6F6F6, 0x08FFFFFF }, { 0xFF0078D4, 0xFF76B9ED } },
    };
    for (const bool dark : { false, true }) {
        BarWindow window(dark, MakeSavedBar);
        const auto root = window.Part<Border>("PART_Root");
        const auto icon = window.Part<Border>("PART_IconRoot");
        const auto glyph = window.Part<PathIcon>("PART_IconGlyph");
        EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), dark ? "#12FFFFFF" : "#0F000000");
        EXPECT_EQ(DescribeBrush(glyph->GetValue<std::shared_ptr<Brush>>(PathIcon::ForegroundProperty())),
            dark ? "#E4000000" : "#FFFFFFFF");
        for (const Case& row : cases) {
            SCOPED_TRACE(std::to_string(row.severity) + " in " + Testing::FluentVariantName(dark));
            window.control->SetSeverity(static_cast<InfoBarSeverity>(row.severity));
            window.Settle();
            EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor(row.bar[dark]));
            EXPECT_EQ(DescribeBrush(icon->GetBackground()), DescribeColor(row.icon[dark]));
        }
    }
}

// The disc 16 in from the bar's inner top and left, 14 before the text; the
// semibold title over the message 2 apart with 12 above and below; the
// close button at the top right; the bar at least 48 high.
TEST(FluentInfoBarTheme, LaysOutIconTextAndCloseButton)
{
    BarWindow window(false, MakeSavedBar);
    const auto icon = window.Part<Border>("PART_IconRoot");
    const auto title = window.Part<ContentPresenter>("PART_HeaderPresenter");
    const auto message = window.Part<ContentPresenter>("PART_ContentPresenter");
    const auto close = window.Part<Button>("PART_CloseButton");

    EXPECT_GE(window.control->GetLocalBounds().height, 48.0);
    // The border of 1 plus 16 of inset gives 17 on both axes.
    EXPECT_EQ(window.BoundsInControl(*icon), (Rect { 17, 17, 16, 16 }));
    EXPECT_EQ(icon->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 8 });
    const Rect titleBox = window.BoundsInControl(*title);
    const Rect messageBox = window.BoundsInControl(*message);
    // Border 1, inset 16, disc 16 and gap 14 add up to 47; the 13 below is border 1 plus 12 of
    // space above the title.
    EXPECT_EQ(titleBox.x, 47.0);
    EXPECT_EQ(titleBox.y, 13.0);
    EXPECT_DOUBLE_EQ(messageBox.y, titleBox.y + titleBox.height + 2);
    // Measured from the message's bottom edge: 12 of space and the bottom border of 1 close the
    // bar, so the check holds whatever height the fonts give the text.
    EXPECT_DOUBLE_EQ(window.control->GetLocalBounds().height, messageBox.y + messageBox.height + 12 + 1);
    EXPECT_EQ(title->GetValue<FontWeight>(TextElement::FontWeightProperty()).Value, 600);
    EXPECT_EQ(message->GetValue<FontWeight>(TextElement::FontWeightProperty()).Value, 400);
    // 400 - 1 - 5 - 38 = 356 across and 1 + 5 = 6 down. Half of 38 further on lies (375, 25), the
    // CloseCentre that the pointer cases use.
    EXPECT_EQ(window.BoundsInControl(*close), (Rect { 356, 6, 38, 38 }));

    auto* glyph = dynamic_cast<PathIcon*>(close->GetContent().GetElement().get());
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->GetLocalBounds().width, 16.0);
    EXPECT_EQ(glyph->GetLocalBounds().height, 16.0);
    EXPECT_EQ(DescribeBrush(glyph->GetValue<std::shared_ptr<Brush>>(PathIcon::ForegroundProperty())), "#FF1B1B1B");
    EXPECT_EQ(window.Part<PathIcon>("PART_IconGlyph")->GetData(), nullptr) << "the disc shows its colour only";
}

TEST(FluentInfoBarTheme, TheCloseButtonIsFlatAndTintedByPointerAndPress)
{
    struct Case {
        const char* name;
        std::function<void(BarWindow&)> reach;
        std::uint32_t background[2];
    };
    // An alpha of 00 makes the fill invisible at rest; the other fills are thin washes, such as
    // black at 9 / 255, about 3.5 percent, under the pointer in the light variant.
    const Case cases[] = {
        { "at rest", [](BarWindow&) {}, { 0x00FFFFFF, 0x00FFFFFF } },
        { "under the pointer", [](BarWindow& w) { w.Move(CloseCentre); }, { 0x09000000, 0x0FFFFFFF } },
        { "pressed",
            [](BarWindow& w) {
                // The pointer is moved over the button first and the press isn't released, so the
                // pressed look still holds when the brush is read.
                w.Move(CloseCentre);
                w.Press(CloseCentre);
            },
            { 0x06000000, 0x0AFFFFFF } },
    };
    for (const bool dark : { false, true }) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            // A fresh window per case keeps a pointer position or a held press from tinting the
            // next one.
            BarWindow window(dark, MakeSavedBar);
            row.reach(window);
            const auto close = window.Part<Button>("PART_CloseButton");
            // Looked up in the button's own template, since the bar has a part with the same name.
            const auto root = std::dynamic_pointer_cast<Border>(close->FindTemplateElement("PART_Root"));
            ASSERT_NE(root, nullptr);
            EXPECT_TRUE(root->HasClass("fluent-infobar-close-button-root"));
            EXPECT_EQ(DescribeBrush(root->GetBackground()), DescribeColor(row.background[dark]));
            EXPECT_EQ(root->GetBorderThickness(), Thickness {});
        }
    }
}

Testing::ReferenceFamily InfoBarReferenceFamily()
{
    const auto make = [](std::int32_t severity) {
        // Returns a factory rather than a bar, so each call builds a new control that shares no
        // state with an earlier one.
        return [severity] {
            auto bar = std::make_shared<InfoBar>();
            bar->SetSeverity(static_cast<InfoBarSeverity>(severity));
            bar->SetHeader(ContentValue::FromData(std::string("Update ready")));
            bar->SetContent(ContentValue::FromData(std::string("Restart to finish installing.")));
            bar->SetWidth(360);
            return std::static_pointer_cast<Control>(bar);
        };
    };
    return { "infobar",
        {
            { "informational", make(0), {} },
            { "success", make(1), {} },
            { "warning", make(2), {} },
            { "error", make(3), {} },
        } };
}

// Registration happens as a side effect of initialising this constant; the test below asserts the
// result, so a false return shows up as a failure.
const bool kInfoBarReferencesRegistered = Testing::RegisterReferenceFamily(InfoBarReferenceFamily);

TEST(FluentInfoBarTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kInfoBarReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(InfoBarReferenceFamily());
}

} // namespace
} // namespace Tovalin
