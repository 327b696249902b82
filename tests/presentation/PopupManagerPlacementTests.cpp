/*
 * Checks popup placement geometry by calling the static functions of PopupManager and
 * PopupPositioner directly, without ever opening a popup. The fixture arranges a fixed scene; the
 * tests change popup settings, run a computation and compare the result with numbers that follow
 * from that scene. A popup has to be measured before it is placed, because its desired size feeds
 * the result. Placing also writes the chosen mode and rectangle back to the popup, so one call can
 * be checked through both its return value and the popup's getters.
 */
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PopupPositioner.h"

#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>

namespace Tovalin {
namespace {

class PlacementHostWindow final : public Visual, public Testing::InertVisualRoot {
public:
    // The window is its own visual root, and it is attached only once make_shared has returned,
    // when the object is complete and owned by a shared_ptr. A window made without Create stays
    // unattached, which the destructor's check allows for.
    static std::shared_ptr<PlacementHostWindow> Create()
    {
        auto window = std::make_shared<PlacementHostWindow>();
        window->AttachToVisualRoot(window.get());
        return window;
    }
    ~PlacementHostWindow() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }
};

// A 400 x 300 window with a 50 x 20 target at (100, 100) and an 80 x 40
// popup in a layer at the window's origin.
class PopupManagerPlacementTest : public ::testing::Test {
protected:
    PopupManagerPlacementTest()
    {
        window->AddChild(target);
        window->AddChild(layer);
        layer->AddChild(popup);
        Place(*target, { 100, 100, 50, 20 });
        Place(*layer, { 0, 0, 400, 300 });
        popup->SetWidth(80);
        popup->SetHeight(40);
        popup->SetPlacementTarget(target.get());
        popup->SetPlacement(PlacementMode::Bottom);
        // Unlimited space lets the explicit 80 x 40 stand as the desired size. Placement reads
        // that measured size, so a test that changes the width has to measure again.
        popup->Measure(Size { kInfinity, kInfinity });
    }

    static void Place(Visual& element, Rect rect)
    {
        element.Measure(rect.GetSize());
        element.Arrange(rect);
    }

    // The slot is always the whole window here; only clientContent varies, and it limits the area
    // the popup may occupy.
    Rect PlaceInWindow(Rect clientContent = kWindowRect)
    {
        return PopupManager::ComputeOverlayPlacement(*popup, kWindowRect, *window, clientContent);
    }

    static constexpr double kInfinity = std::numeric_limits<double>::infinity();
    static constexpr Rect kWindowRect { 0, 0, 400, 300 };
    std::shared_ptr<PlacementHostWindow> window = PlacementHostWindow::Create();
    std::shared_ptr<Control> target = std::make_shared<Control>();
    std::shared_ptr<Visual> layer = std::make_shared<Visual>();
    std::shared_ptr<Popup> popup = std::make_shared<Popup>();
};

TEST_F(PopupManagerPlacementTest, PlacesAnInWindowPopupAndStoresTheResult)
{
    // Below the target means y = 100 + 20 = 120, with the left edges lined up at x = 100.
    EXPECT_EQ(PlaceInWindow(), (Rect { 100, 120, 80, 40 }));
    EXPECT_EQ(popup->GetActualPlacement(), PlacementMode::Bottom);
    EXPECT_EQ(popup->GetPlacementRect(), (Rect { 100, 120, 80, 40 }));

    // The client content ends above the window's bottom: no room below.
    EXPECT_EQ(PlaceInWindow({ 0, 0, 400, 150 }), (Rect { 100, 60, 80, 40 }));
    // A popup below would reach 120 + 40 = 160, past the content's end at 150, so it flips above
    // to y = 100 - 40 = 60. The flip shows only in the actual placement: the next call has full
    // room and lands below again.
    EXPECT_EQ(popup->GetActualPlacement(), PlacementMode::Top);

    popup->SetFlowDirection(FlowDirection::RightToLeft);
    // Right-to-left lines up the right edges instead: the target ends at 150, so x = 150 - 80 =
    // 70.
    EXPECT_EQ(PlaceInWindow(), (Rect { 70, 120, 80, 40 }));
}

TEST_F(PopupManagerPlacementTest, AFillPopupTakesItsWholeSlot)
{
    popup->SetPlacement(PlacementMode::Fill);
    const Rect slot { 10, 20, 200, 100 };
    // Fill ignores both the target and the 80 x 40 desired size and returns the slot unchanged.
    EXPECT_EQ(PopupManager::ComputeOverlayPlacement(*popup, slot, *window, kWindowRect), slot);
    EXPECT_EQ(popup->GetActualPlacement(), PlacementMode::Fill);
    EXPECT_EQ(popup->GetPlacementRect(), slot);
}

TEST_F(PopupManagerPlacementTest, SizesThePopupToItsScaledDesiredSizeWithinTheBounds)
{
    struct Case {
        const char* name;
        double width;
        bool inheritsTransform;
        Matrix targetTransform;
        double expectedWidth;
        double expectedHeight;
    };
    // The target's scale counts only when the popup inherits it, and the bounds are applied after
    // scaling: 300 x 2 = 600 is cut to 400, while the height still becomes 40 x 2 = 80. An
    // unusable factor on one axis drops the scale on both, so Scale(0, 2) leaves the height at 40
    // and not 80.
    const Case cases[] = {
        { "as measured", 80, false, Matrix::Scale(2, 2), 80, 40 },
        { "at the target's scale", 80, true, Matrix::Scale(2, 1.5), 160, 60 },
        { "wider than the bounds", 500, false, Matrix::Identity(), 400, 40 },
        { "wider than the bounds once scaled", 300, true, Matrix::Scale(2, 2), 400, 80 },
        { "a collapsed scale counts as none", 80, true, Matrix::Scale(0, 2), 80, 40 },
        { "a huge scale counts as none", 80, true, Matrix::Scale(1e6, 1), 80, 40 },
    };
    for (const Case& test : cases) {
        target->SetValue(Visual::RenderTransformProperty(), test.targetTransform);
        Popup::SetInheritsTransform(*popup, test.inheritsTransform);
        popup->SetWidth(test.width);
        popup->Measure(Size { kInfinity, kInfinity });

        const Rect placed = PlaceInWindow();

        EXPECT_EQ(placed.width, test.expectedWidth) << test.name;
        EXPECT_EQ(placed.height, test.expectedHeight) << test.name;
    }
}

TEST_F(PopupManagerPlacementTest, TheContentScaleFallsBackToTheOwnerAndIgnoresTheHostItself)
{
    Popup::SetInheritsTransform(*popup, true);
    // The scale is looked up on the placement target first and on the owner only when there is no
    // target. Reaching the host window itself, or finding neither, gives 1 x 1.
    EXPECT_EQ(PopupManager::GetContentScale(*popup, *window), (PopupContentScale { 1, 1 }));

    target->SetValue(Visual::RenderTransformProperty(), Matrix::Scale(3, 2));
    EXPECT_EQ(PopupManager::GetContentScale(*popup, *window), (PopupContentScale { 3, 2 }));

    popup->SetPlacementTarget(nullptr);
    EXPECT_EQ(PopupManager::GetContentScale(*popup, *window), (PopupContentScale { 1, 1 }));
    popup->SetOwnerReference(ElementReference(target.get()));
    EXPECT_EQ(PopupManager::GetContentScale(*popup, *window), (PopupContentScale { 3, 2 }));
    popup->SetOwnerReference(ElementReference(window.get()));
    EXPECT_EQ(PopupManager::GetContentScale(*popup, *window), (PopupContentScale { 1, 1 }));
}

TEST_F(PopupManagerPlacementTest, MapsTheTargetAndThePlacementPoint)
{
    Place(*layer, { 30, 40, 300, 200 });
    popup->SetPlacementPoint({ 100, 100 });

    // The layer now starts at (30, 40), so the window point (100, 100) becomes (70, 60) inside it.
    // The target rectangle below stays in window coordinates until placement maps it the same way,
    // giving y = 60 + 20 = 80.
    EXPECT_EQ(PopupManager::GetPlacementPointInHost(*popup, *window), (Point { 70, 60 }));
    EXPECT_EQ(PopupPositioner::GetTargetRect(*popup), (Rect { 100, 100, 50, 20 }));
    // In-window placement works in the layer's coordinates.
    EXPECT_EQ(PlaceInWindow(), (Rect { 70, 80, 80, 40 }));

    popup->SetPlacement(PlacementMode::Pointer);
    // Pointer mode swaps the target's bounds for a rectangle of no size at the placement point,
    // even though a target is still set.
    EXPECT_EQ(PopupPositioner::GetTargetRect(*popup), (Rect { 100, 100, 0, 0 }));
    popup->SetPlacement(PlacementMode::Left);
    popup->SetPlacementTarget(nullptr);
    EXPECT_EQ(PopupPositioner::GetTargetRect(*popup), Rect {});

    const auto elsewhere = PlacementHostWindow::Create();
    // The popup is not in this window's tree, so there is no layer offset to subtract and the
    // point comes back as it was set.
    EXPECT_EQ(PopupManager::GetPlacementPointInHost(*popup, *elsewhere), (Point { 100, 100 }));
}

TEST_F(PopupManagerPlacementTest, ATargetRectangleIsUsableWhenFiniteAndNotEmptyUnlessPlacedAtAPoint)
{
    struct Case {
        PlacementMode mode;
        Rect rect;
        bool usable;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Modes that place against an edge need a positive width and height. Pointer accepts a zero
    // size, since a point has none, but its coordinates must still be finite.
    const Case cases[] = {
        { PlacementMode::Bottom, { 1, 2, 3, 4 }, true },
        { PlacementMode::Bottom, { 1, 2, 0, 4 }, false },
        { PlacementMode::Right, { 1, 2, 3, -1 }, false },
        { PlacementMode::Pointer, { 1, 2, 0, 0 }, true },
        { PlacementMode::Pointer, { nan, 2, 0, 0 }, false },
        { PlacementMode::Top, { 1, 2, kInfinity, 4 }, false },
    };
    for (const Case& test : cases) {
        popup->SetPlacement(test.mode);
        EXPECT_EQ(PopupManager::IsPlacementTargetRectUsable(*popup, test.rect), test.usable)
            << static_cast<int>(test.mode) << " " << test.rect.width;
    }
}

TEST_F(PopupManagerPlacementTest, ParametersComeFromThePopupsOwnSettings)
{
    popup->SetPlacement(PlacementMode::Right);
    popup->SetPlacementAlignment(PopupPlacementAlignment::End);
    popup->SetPlacementOffset({ 3, 4 });
    popup->SetFlowDirection(FlowDirection::RightToLeft);

    const PopupPlacementParameters parameters = PopupManager::MakePlacementParameters(*popup);

    EXPECT_EQ(parameters.mode, PlacementMode::Right);
    EXPECT_EQ(parameters.alignment, PopupPlacementAlignment::End);
    EXPECT_EQ(parameters.flowDirection, 1);
    EXPECT_EQ(parameters.offset, (Point { 3, 4 }));
    EXPECT_EQ(parameters.margin, 4.0);
    // Only the popup's own settings are filled in; the target rectangle and the bounds stay empty
    // for the caller to supply.
    EXPECT_EQ(parameters.targetRect, Rect {});
    EXPECT_EQ(parameters.bounds, Rect {});
    EXPECT_THROW(popup->SetPlacementAlignment(static_cast<PopupPlacementAlignment>(3)), std::invalid_argument);
}

} // namespace
} // namespace Tovalin
