/*
 * Checks how a GroupBox places its header over the top edge of its frame, which colours the two
 * share and how it renders. The layout and colour tests show the same fixed-size box made by
 * MakeOptionsBox and read its named template parts. The expected rectangles follow from that 300
 * by 150 size, so changing the setup means working them out again. The picture family builds its
 * own box, which takes its height from the content.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/content/GroupBox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using GroupBoxWindow = Testing::FluentControlWindow<GroupBox>;

// Both dimensions are fixed so that the frame and content rectangles can be stated exactly,
// whatever the font measures.
void MakeOptionsBox(GroupBox& box)
{
    box.SetHeader(ContentValue::FromData(std::string("Options")));
    box.SetContent(ContentValue::FromData(std::string("Body")));
    box.SetWidth(300);
    box.SetHeight(150);
}

// The frame fills the box below a 10-unit margin; the header host sits at
// the top edge 12 from the left, over the frame, sized to the header plus 4
// each side; the content is inset by the border and the 24, 26, 16, 16 padding.
TEST(FluentGroupBoxTheme, LaysTheHeaderOverTheFramesTopEdge)
{
    GroupBoxWindow window(false, MakeOptionsBox);
    const auto frame = window.Part<Border>("PART_Frame");
    const auto host = window.Part<Border>("PART_HeaderHost");
    const auto header = window.Part<ContentPresenter>("PART_HeaderPresenter");
    const auto content = window.Part<ContentPresenter>("PART_ContentPresenter");

    // The 10-unit top margin takes its share of the height: 150 - 10 = 140.
    EXPECT_EQ(window.BoundsInControl(*frame), (Rect { 0, 10, 300, 140 }));
    const Rect hostBox = window.BoundsInControl(*host);
    const Rect headerBox = window.BoundsInControl(*header);
    EXPECT_EQ(hostBox.x, 12.0);
    EXPECT_EQ(hostBox.y, 0.0);
    // Compared with the measured header rather than a fixed number, because the header's width
    // depends on the text.
    EXPECT_DOUBLE_EQ(hostBox.width, headerBox.width + 8);
    EXPECT_GT(hostBox.height, 10.0) << "a header taller than the margin reaches into the frame";
    // Left is 1 + 24 = 25 and top is 10 + 1 + 26 = 37. The width is 300 - 2 - 24 - 16 = 258 and
    // the height 140 - 2 - 26 - 16 = 96.
    EXPECT_EQ(window.BoundsInControl(*content), (Rect { 25, 37, 258, 96 }));
    EXPECT_EQ(frame->GetBorderThickness(), (Thickness { 1, 1, 1, 1 }));
    EXPECT_TRUE(header->GetRecognizesAccessKey());
    // The template has a single root holding just the frame and the header host. Later children
    // are drawn over earlier ones, so the host has to come last.
    ASSERT_EQ(window.control->GetVisualChildren().size(), 1u);
    const auto& children = window.control->GetVisualChildren().front()->GetVisualChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children.back().get(), host.get()) << "the header host is drawn over the frame";

    // Stretched across the frame and placed at the top unless the box says otherwise.
    EXPECT_EQ(content->GetValue<HorizontalContentAlignment>(ContentPresenter::HorizontalContentAlignmentProperty()), HorizontalContentAlignment::Stretch);
    EXPECT_EQ(content->GetValue<VerticalContentAlignment>(ContentPresenter::VerticalContentAlignmentProperty()), VerticalContentAlignment::Top);
    // Set on the box but read from the presenter, which shows that the template passes the box's
    // alignment on and Top is no more than a default.
    window.control->SetVerticalContentAlignment(VerticalContentAlignment::Bottom);
    window.Settle();
    EXPECT_EQ(content->GetValue<VerticalContentAlignment>(ContentPresenter::VerticalContentAlignmentProperty()), VerticalContentAlignment::Bottom);
}

TEST(FluentGroupBoxTheme, FrameAndHeaderShareTheVariantsColours)
{
    struct Look {
        std::uint32_t background;
        std::uint32_t border;
        std::uint32_t text;
    };
    // Light first, then Dark, to match the bool used as the index.
    const Look looks[] = { { 0xFFFFFFFF, 0x0F000000, 0xFF1B1B1B }, { 0xFF2C2C2C, 0x12FFFFFF, 0xFFFFFFFF } };
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        GroupBoxWindow window(dark, MakeOptionsBox);
        const Look& look = looks[dark];
        const auto frame = window.Part<Border>("PART_Frame");
        EXPECT_EQ(DescribeBrush(frame->GetBackground()), DescribeColor(look.background));
        EXPECT_EQ(DescribeBrush(frame->GetBorderBrush()), DescribeColor(look.border));
        // The host has the frame's own opaque fill, so it covers the stretch of outline that runs
        // behind the header text.
        EXPECT_EQ(DescribeBrush(window.Part<Border>("PART_HeaderHost")->GetBackground()), DescribeColor(look.background));
        const auto header = window.Part<ContentPresenter>("PART_HeaderPresenter");
        EXPECT_EQ(DescribeBrush(header->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())),
            DescribeColor(look.text));
    }
}

Testing::ReferenceFamily GroupBoxReferenceFamily()
{
    const auto make = [] {
        auto box = std::make_shared<GroupBox>();
        box->SetHeader(ContentValue::FromData(std::string("Options")));
        box->SetContent(ContentValue::FromData(std::string("Ink fades after a while")));
        // Only the width is set; the height comes from the header and the content.
        box->SetWidth(220);
        return std::static_pointer_cast<Control>(box);
    };
    // One picture, taken at rest with no step to run on the scene.
    return { "groupbox", { { "rest", make, {} } } };
}

const bool kGroupBoxReferencesRegistered = Testing::RegisterReferenceFamily(GroupBoxReferenceFamily);

TEST(FluentGroupBoxTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kGroupBoxReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(GroupBoxReferenceFamily());
}

} // namespace
} // namespace Tovalin
