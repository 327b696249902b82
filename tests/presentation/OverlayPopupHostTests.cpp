/*
 * Checks how OverlayPopupHost sizes, arranges and scales the popup it carries inside a window. The
 * plain tests build a host by hand with a null first argument and call Measure and Arrange on it
 * directly. The fixture tests let a Window create the host and reach it as the popup's visual
 * parent. There the window is laid out before opening, so that the placement target has a
 * position, and again afterwards, so that the popup has its final arrangement.
 */
#include "tovalin/presentation/OverlayPopupHost.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/presentation/Window.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

TEST(OverlayPopupHost, RefusesANullPopup)
{
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([] { OverlayPopupHost host(nullptr, nullptr); }),
        "OverlayPopupHost popup cannot be null.");
}

// The host's size follows from the space offered and not from its popup, so the same table must
// hold before and after DetachPopup. The axes are judged separately: infinity by 100 gives 0 by
// 100.
TEST(OverlayPopupHost, CoversWhatItIsGivenWithOrWithoutAPopup)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Size available;
        Size desired;
    };
    // No layout holds an unbounded desired size: the host asks for nothing there.
    const Case cases[] = {
        { { 200, 100 }, { 200, 100 } },
        { { 0, 0 }, { 0, 0 } },
        { { infinity, 100 }, { 0, 100 } },
    };
    auto popup = std::make_shared<Popup>();
    popup->SetWidth(80);
    popup->SetHeight(40);
    auto host = std::make_shared<OverlayPopupHost>(nullptr, popup);
    ASSERT_EQ(popup->GetVisualParent(), host.get());

    for (const Case& c : cases) {
        // Forces a new measure, so that a case cannot pass on the result of the one before.
        host->InvalidateMeasure();
        host->Measure(c.available);
        EXPECT_EQ(host->GetDesiredSize(), c.desired);
        // The popup keeps its 80 by 40 even where the host is offered 0 by 0.
        EXPECT_EQ(popup->GetDesiredSize(), (Size { 80, 40 }));
    }

    EXPECT_EQ(host->DetachPopup(), popup);
    EXPECT_EQ(host->GetPopup(), nullptr);
    EXPECT_EQ(popup->GetVisualParent(), nullptr);
    EXPECT_TRUE(host->GetVisualChildren().empty());
    for (const Case& c : cases) {
        host->InvalidateMeasure();
        host->Measure(c.available);
        EXPECT_EQ(host->GetDesiredSize(), c.desired);
    }
    // An empty host must still accept an arrange, and a second detach finds nothing and returns
    // null.
    host->Arrange(Rect { 0, 0, 200, 100 });
    EXPECT_EQ(host->DetachPopup(), nullptr);
}

// A window without a native window, so its popups open in its popup layer,
// with a placement target at (100, 100, 50, 20).
class OverlayPopupHostTest : public ::testing::Test {
protected:
    OverlayPopupHostTest()
    {
        window->SetPresentedRoot(target);
        window->AddLogicalChild(target);
        target->SetHorizontalAlignment(HorizontalAlignment::Left);
        target->SetVerticalAlignment(VerticalAlignment::Top);
        target->SetMargin(Thickness { 100, 100, 0, 0 });
        target->SetWidth(50);
        target->SetHeight(20);
        popup->SetWidth(80);
        popup->SetHeight(40);
        popup->SetPlacementTarget(target.get());
    }

    void LayOut()
    {
        window->Measure(Size { 960, 640 });
        window->Arrange(Rect { 0, 0, 960, 640 });
    }

    // The returned reference owns nothing, so use it only while the popup stays open in its host.
    // A parent of another type makes the reference cast throw std::bad_cast, which fails the test.
    OverlayPopupHost& Open()
    {
        LayOut();
        EXPECT_TRUE(window->OpenPopup(std::shared_ptr<Popup>(popup), nullptr));
        LayOut();
        return dynamic_cast<OverlayPopupHost&>(*popup->GetVisualParent());
    }

    static Rect RootRectOf(const Visual& visual) { return visual.TransformRectToRoot(visual.GetLocalBounds()); }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Control> target = std::make_shared<Control>();
    std::shared_ptr<Popup> popup = std::make_shared<Popup>();
};

TEST_F(OverlayPopupHostTest, DrawsAScaledPopupUnscaledUnderItsPlacementTransform)
{
    // The target is drawn at 1.5 times its size and the popup follows it.
    target->SetValue(Visual::RenderTransformProperty(), Matrix::Scale(1.5, 1.5));
    Popup::SetInheritsTransform(*popup, true);
    popup->SetPlacement(PlacementMode::Pointer);
    popup->SetPlacementPoint(Point { 100, 40 });

    OverlayPopupHost& host = Open();

    EXPECT_EQ(popup->GetPlacementRect(), (Rect { 100, 40, 120, 60 }));
    EXPECT_EQ(popup->GetLastArrangeSlot(), (Rect { 0, 0, 80, 40 }));
    // Scale and position are applied as a matrix over the unscaled slot: its corner (80, 40) goes
    // to (80 * 1.5 + 100, 40 * 1.5 + 40) = (220, 100), the far corner of the root rectangle
    // expected next.
    EXPECT_EQ(popup->GetLayoutPlacement(), (Matrix { 1.5, 0, 0, 1.5, 100, 40 }));
    EXPECT_EQ(RootRectOf(*popup), (Rect { 100, 40, 120, 60 }));
    EXPECT_EQ(host.GetPopupManager(), &window->GetPresentationServices()->GetPopupManager());
}

TEST_F(OverlayPopupHostTest, ANewPositionOnlyRearrangesAndANewScaleRemeasures)
{
    Popup::SetInheritsTransform(*popup, true);
    popup->SetPlacement(PlacementMode::Bottom);
    OverlayPopupHost& host = Open();
    ASSERT_TRUE(host.IsMeasureValid());

    host.InvalidatePlacement();
    EXPECT_TRUE(host.IsMeasureValid());
    EXPECT_FALSE(host.IsArrangeValid());

    // Makes the arrange valid again, so that the scale change below starts from a finished layout.
    LayOut();
    target->SetValue(Visual::RenderTransformProperty(), Matrix::Scale(2, 2));
    host.InvalidatePlacement();
    EXPECT_FALSE(host.IsMeasureValid());

    // What the popup layer does with an invalid host in the next layout pass.
    host.Measure(Size { 960, 640 });
    host.Arrange(Rect { 0, 0, 960, 640 });
    EXPECT_EQ(popup->GetLayoutPlacement().m11, 2.0);
}

TEST_F(OverlayPopupHostTest, UnderRightToLeftFlowThePopupStaysWhereItWasPlaced)
{
    window->SetFlowDirection(FlowDirection::RightToLeft);
    popup->SetPlacement(PlacementMode::Bottom);

    Open();

    // The target mirrors to x = 960 - 100 - 50 = 810 and ends at 860; a popup 80 wide that ends
    // there starts at 780.
    const Rect placed = popup->GetPlacementRect();
    EXPECT_EQ(RootRectOf(*popup), placed);
    // Below the mirrored target, right edges aligned.
    EXPECT_EQ(placed, (Rect { 960 - 100 - 80, 120, 80, 40 }));
}

} // namespace
} // namespace Tovalin
