#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/library/content/SplitView.h"
#include "tovalin/styling/ControlTemplate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentVariantName;
using SplitViewWindow = Testing::FluentControlWindow<SplitView>;

// A 300 x 120 split view whose overlay pane (100 wide) is open over a grey
// content area; the pane holds a red block wider and taller than the view.
void OpenOverlayPane(SplitView& view)
{
    view.SetWidth(300);
    view.SetHeight(120);
    view.SetOpenPaneLength(100);
    view.SetDisplayMode(SplitViewDisplayMode::Overlay);
    view.SetIsLightDismissEnabled(true);
    view.SetContent(ContentValue(std::static_pointer_cast<Visual>(Testing::FluentTestBlock(0xFF808080, 600, 400))));
    view.SetPane(ContentValue(std::static_pointer_cast<Visual>(Testing::FluentTestBlock(0xFFFF0000, 400, 400))));
    view.SetIsPaneOpen(true);
}

// B, G, R, A bytes of the window's pixel, as 0xAARRGGBB.
std::uint32_t PixelOf(const SplitViewWindow& window, int x, int y)
{
    const std::uint8_t* p = window.frames->PixelAt(x, y);
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// The parts, their order in the one cell, their brushes, focus and
// accessibility, in both variants.
TEST(FluentSplitViewTheme, StacksContentLayerAndPaneWithTheirBrushes)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        SplitViewWindow view(dark, OpenOverlayPane);
        const auto root = std::dynamic_pointer_cast<Grid>(view.control->GetTemplateRoot());
        ASSERT_NE(root, nullptr);
        const auto content = view.Part<ContentPresenter>("PART_ContentPresenter");
        const auto paneRoot = view.Part<Border>("PART_PaneRoot");
        const auto pane = view.Part<ContentPresenter>("PART_PanePresenter");
        const auto layer = view.Part<Border>("PART_LightDismissLayer");
        EXPECT_EQ(view.control->FindTemplateElement("PART_ContentRoot"), content);
        EXPECT_TRUE(root->GetIsClipToBoundsEnabled());
        ASSERT_EQ(root->GetChildren().size(), 3u);
        EXPECT_EQ(root->GetChildren()[0], content);
        EXPECT_EQ(root->GetChildren()[1], layer);
        EXPECT_EQ(root->GetChildren()[2], paneRoot);
        EXPECT_EQ(paneRoot->GetChild(), pane);

        EXPECT_EQ(DescribeBrush(paneRoot->GetBackground()), DescribeColor(dark ? 0xFF272727 : 0xFFF3F3F3));
        EXPECT_EQ(DescribeBrush(layer->GetBackground()), "#40000000");
        // One brush serves both variants.
        EXPECT_EQ(Testing::FluentThemeWindow::ThemeBrush("SplitViewLightDismissBrush", false),
            Testing::FluentThemeWindow::ThemeBrush("SplitViewLightDismissBrush", true));

        EXPECT_TRUE(paneRoot->GetIsClipToBoundsEnabled());
        EXPECT_TRUE(paneRoot->GetIsFocusable());
        EXPECT_FALSE(KeyboardNavigation::GetIsTabStop(*paneRoot));
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*paneRoot), AccessibilityView::Raw);
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*layer), AccessibilityView::Raw);
        EXPECT_TRUE(layer->GetIsVisible());
    }
}

// Where the layer shows, the content under it is dimmed and the pane above
// it is not; the oversized pane content stops at the pane's edge and the
// content at the control's.
TEST(FluentSplitViewTheme, TheLayerDimsTheContentAndThePaneClipsItsContent)
{
    SplitViewWindow view(false, OpenOverlayPane);
    // Grey 0x80 under black at alpha 0x40: 0x80 * 0xBF / 0xFF = 0x60.
    const std::uint32_t dimmed = PixelOf(view, 200, 60);
    EXPECT_NEAR(int(dimmed >> 16 & 0xFF), 0x60, 2);
    EXPECT_EQ(PixelOf(view, 50, 60), 0xFFFF0000u);
    // Past the pane's right edge the content shows dimmed, not the red block.
    EXPECT_NEAR(int(PixelOf(view, 101, 60) >> 16 & 0xFF), 0x60, 2);
    // Below the control, the window's own background, not content.
    EXPECT_NE(PixelOf(view, 200, 125), dimmed);
    EXPECT_NE(PixelOf(view, 50, 125), 0xFFFF0000u);
}

// A variant requested on the control repaints the pane through its resource
// reference; the template stays.
TEST(FluentSplitViewTheme, AVariantSwitchRepaintsThePaneInPlace)
{
    SplitViewWindow view(false, OpenOverlayPane);
    const auto paneRoot = view.Part<Border>("PART_PaneRoot");
    view.control->SetRequestedThemeVariant(ThemeVariant::Dark());
    view.Settle();
    EXPECT_EQ(view.control->FindTemplateElement("PART_PaneRoot"), paneRoot);
    EXPECT_EQ(DescribeBrush(paneRoot->GetBackground()), "#FF272727");
}

TEST(FluentSplitViewTheme, TheTemplateRefusesAnotherOwner)
{
    SplitViewWindow view(false, OpenOverlayPane);
    const std::shared_ptr<IControlTemplate> splitTemplate = view.control->GetTemplate();
    ASSERT_NE(splitTemplate, nullptr);
    EXPECT_EQ(splitTemplate->GetTargetType(), typeid(SplitView));
    ContentControl other;
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { splitTemplate->Instantiate(other); }),
        "ControlTemplate target type is incompatible with the owner.");
}

// The open overlay pane, its content undimmed, over the dimmed content.
TEST(FluentSplitViewTheme, MatchesItsReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        auto view = std::make_shared<SplitView>();
        view->SetWidth(200);
        view->SetHeight(80);
        view->SetOpenPaneLength(80);
        view->SetDisplayMode(SplitViewDisplayMode::Overlay);
        auto content = Testing::FluentTestBlock(0xFF2E7D32, 200, 80);
        view->SetContent(ContentValue(std::static_pointer_cast<Visual>(content)));
        auto paneItem = Testing::FluentTestBlock(0xFF1565C0, 40, 20);
        paneItem->SetHorizontalAlignment(HorizontalAlignment::Left);
        paneItem->SetVerticalAlignment(VerticalAlignment::Top);
        paneItem->SetMargin(Thickness { 8 });
        view->SetPane(ContentValue(std::static_pointer_cast<Visual>(paneItem)));
        view->SetIsPaneOpen(true);
        Testing::ReferenceScene scene(view, { theme, 1.0 });
        Testing::ExpectMatchesReference(scene, "splitview", "overlayopen");
    }
}

} // namespace
} // namespace Tovalin
