/*
 * Checks the overlay, popup and light-dismiss layers one at a time, without a manager around them:
 * what they accept, how they release it, what size they ask for and what a hit test finds. Refused
 * or foreign items must leave both the layer and the item's present parent unchanged. Tests that
 * depend on geometry add children of a fixed size and then call Place, which attaches, measures
 * and arranges the layer in that order. The layers are locals of each test body, so they are gone
 * before the fixture's root is destroyed.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"
#include "tovalin/presentation/LightDismissOverlayLayer.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/presentation/OverlayPopupHost.h"
#include "tovalin/presentation/OverlayLayer.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupLayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// A leaf that asks for a fixed size, so arranged geometry is known.
class FixedSizeLayerChild final : public Control {
public:
    explicit FixedSizeLayerChild(Size size) : m_size(size) {}

protected:
    // The available size is ignored, so the child asks for the same size however large or small
    // its layer is.
    Size MeasureOverride(Size) override { return m_size; }

private:
    Size m_size;
};

class VisualLayersTest : public ::testing::Test {
protected:
    // Attaches and lays out `layer` at `slot` in top-level coordinates.
    void Place(Control& layer, Rect slot)
    {
        // Attaching comes first, then the measure with the slot's size, because arranging relies
        // on the desired sizes which that measure works out.
        layer.AttachToVisualRoot(&root);
        layer.Measure(Size { slot.width, slot.height });
        layer.Arrange(slot);
    }

    Testing::InertVisualRoot root;
};

TEST_F(VisualLayersTest, OverlayLayerRejectsNullAndParentedOverlaysUnchanged)
{
    OverlayLayer layer;
    OverlayLayer other;
    auto parented = std::make_shared<Overlay>();
    // Adding it to another layer is what gives this overlay the visual parent that the second case
    // needs.
    other.AddOverlay(parented);

    struct Case {
        std::shared_ptr<Visual> overlay;
        std::string message;
    };
    const Case cases[] = {
        { nullptr, "OverlayLayer overlay cannot be null." },
        { parented, "Overlay already has a visual parent." },
    };
    for (const Case& c : cases) {
        // The template argument names the expected exception type, so the message is checked
        // together with the kind of error.
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { layer.AddOverlay(c.overlay); }), c.message);
        EXPECT_TRUE(layer.GetVisualChildren().empty());
    }
    // A refused add must not take the overlay away from the layer that already holds it.
    EXPECT_EQ(parented->GetVisualParent(), &other);
}

TEST_F(VisualLayersTest, OverlayLayerAddsOnTopAndRemovesOnlyItsOwn)
{
    OverlayLayer layer;
    OverlayLayer other;
    auto first = std::make_shared<Overlay>();
    auto second = std::make_shared<Overlay>();
    auto foreign = std::make_shared<Overlay>();
    layer.AddOverlay(first);
    layer.AddOverlay(second);
    other.AddOverlay(foreign);

    // Children are kept in the order they were added, and a later child lies above an earlier one.
    EXPECT_EQ(layer.GetVisualChildren(), (std::vector<std::shared_ptr<Visual>> { first, second }));
    // Adding an overlay that this same layer already holds is refused too. It does not move the
    // overlay to the top.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { layer.AddOverlay(first); }),
        "Overlay already has a visual parent.");
    // Removing an overlay that belongs to another layer answers false and leaves it there. Callers
    // can therefore try a removal without first checking who owns the overlay.
    EXPECT_FALSE(layer.RemoveOverlay(*foreign));
    EXPECT_EQ(foreign->GetVisualParent(), &other);
    EXPECT_TRUE(layer.RemoveOverlay(*first));
    EXPECT_EQ(first->GetVisualParent(), nullptr);
    // A repeated removal answers false instead of throwing, because the first one already cleared
    // the parent.
    EXPECT_FALSE(layer.RemoveOverlay(*first));
    EXPECT_EQ(layer.GetVisualChildren(), (std::vector<std::shared_ptr<Visual>> { second }));
    // The layer is never the overlays' logical parent.
    EXPECT_NE(second->GetLogicalParent(), &layer);
}

TEST_F(VisualLayersTest, DetachOverlaysEmptiesTheLayer)
{
    OverlayLayer layer;
    auto first = std::make_shared<Overlay>();
    auto second = std::make_shared<Overlay>();
    layer.AddOverlay(first);
    layer.AddOverlay(second);
    layer.DetachOverlays();
    EXPECT_TRUE(layer.GetVisualChildren().empty());
    // The test still holds both overlays, so it can see that each lost its parent and not only
    // that the layer's list is empty.
    EXPECT_EQ(first->GetVisualParent(), nullptr);
    EXPECT_EQ(second->GetVisualParent(), nullptr);
}

TEST_F(VisualLayersTest, OverlayAndPopupLayersAskForTheWholeAvailableSize)
{
    struct Case {
        const char* name;
        // Builds a layer around an optional child and returns it as a Control, so one loop can
        // measure both layer types. A null child means an empty layer.
        std::function<std::shared_ptr<Control>(std::shared_ptr<Visual>)> make;
    };
    const Case cases[] = {
        { "overlay layer",
            [](std::shared_ptr<Visual> child) {
                auto layer = std::make_shared<OverlayLayer>();
                if (child)
                    layer->AddOverlay(std::move(child));
                return std::static_pointer_cast<Control>(layer);
            } },
        { "popup layer",
            [](std::shared_ptr<Visual> child) {
                auto layer = std::make_shared<PopupLayer>(nullptr);
                if (child)
                    layer->AddVisualChild(std::move(child));
                return std::static_pointer_cast<Control>(layer);
            } },
    };
    for (const Case& c : cases) {
        // Running with and without a child shows that the desired size comes from the available
        // size alone.
        for (const bool withChild : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (withChild ? " with a child" : " empty"));
            // The conditional yields a shared pointer in both branches, and in the empty case that
            // pointer is null.
            auto child = withChild ? std::make_shared<FixedSizeLayerChild>(Size { 30, 20 }) : nullptr;
            const std::shared_ptr<Control> layer = c.make(child);
            layer->Measure(Size { 300, 200 });
            EXPECT_EQ(layer->GetDesiredSize(), (Size { 300, 200 }));
            if (child) {
                // The layer answers 300 by 200 for itself but must still measure its child, whose
                // own desired size stays 30 by 20.
                EXPECT_EQ(child->GetDesiredSize(), (Size { 30, 20 }));
            }
        }
    }
}

// The layer places overlays as a canvas does: at the origin unless an
// overlay carries canvas offsets.
TEST_F(VisualLayersTest, OverlayLayerPlacesOverlaysByTheirCanvasOffsets)
{
    OverlayLayer layer;
    auto plain = std::make_shared<FixedSizeLayerChild>(Size { 30, 20 });
    auto offset = std::make_shared<FixedSizeLayerChild>(Size { 30, 20 });
    Canvas::SetRight(*offset, 10);
    Canvas::SetBottom(*offset, 5);
    layer.AddOverlay(plain);
    layer.AddOverlay(offset);
    Place(layer, Rect { 0, 0, 300, 200 });
    // An overlay gets its desired size and is not stretched to the 300 by 200 layer.
    EXPECT_EQ(plain->GetLastArrangeSlot(), (Rect { 0, 0, 30, 20 }));
    // The offsets are measured from the far edges: 300 - 10 - 30 = 260 across and 200 - 5 - 20 =
    // 175 down.
    EXPECT_EQ(offset->GetLastArrangeSlot(), (Rect { 260, 175, 30, 20 }));
    EXPECT_EQ(plain->GetLogicalParent(), nullptr) << "overlays stay visual children only";
}

TEST_F(VisualLayersTest, OverlayLayerHitTestFindsTheTopmostOverlayInLayerCoordinates)
{
    OverlayLayer layer;
    auto lower = std::make_shared<FixedSizeLayerChild>(Size { 100, 100 });
    auto upper = std::make_shared<FixedSizeLayerChild>(Size { 40, 40 });
    layer.AddOverlay(lower);
    layer.AddOverlay(upper);
    // With the layer at (10, 10), the lower overlay covers 10 to 110 and the upper one 10 to 50,
    // both ways. Hit points use the same coordinates as this slot: (5, 5) would hit an overlay if
    // it were counted from the layer's own corner, but it must find nothing.
    Place(layer, Rect { 10, 10, 200, 200 });

    struct Case {
        Point point;
        Visual* expected;
    };
    // The point (80, 80) is past the upper overlay's edge at 50 but within the lower one's edge at
    // 110. The layer never returns itself, so an empty spot inside it gives null.
    const Case cases[] = {
        { Point { 20, 20 }, upper.get() }, // both cover it: the upper one wins
        { Point { 80, 80 }, lower.get() },
        { Point { 5, 5 }, nullptr },       // left of the layer's origin
        { Point { 150, 150 }, nullptr },   // inside the layer, outside every overlay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(layer.HitTest(c.point), c.expected);
    }
    layer.SetIsHitTestVisible(false);
    EXPECT_EQ(layer.HitTest(Point { 20, 20 }), nullptr);
    // Hit testing is switched back on before the layer is hidden, so the last null can only come
    // from visibility.
    layer.SetIsHitTestVisible(true);
    layer.SetIsVisible(false);
    EXPECT_EQ(layer.HitTest(Point { 20, 20 }), nullptr);
}

TEST_F(VisualLayersTest, LightDismissLayerCatchesPressesExceptOverThePassThroughTarget)
{
    LightDismissOverlayLayer layer;
    Place(layer, Rect { 0, 0, 100, 80 });
    auto target = std::make_shared<FixedSizeLayerChild>(Size { 10, 10 });
    auto targetChild = std::make_shared<FixedSizeLayerChild>(Size { 5, 5 });
    target->AddVisualChild(targetChild);
    auto elsewhere = std::make_shared<FixedSizeLayerChild>(Size { 10, 10 });

    // Hidden after construction: nothing is caught anywhere.
    EXPECT_FALSE(layer.GetIsVisible());
    // These points all lie inside the 100 by 80 layer, two of them at its corners, so the null
    // answers come from its hidden state and not from geometry.
    for (const Point point : { Point { 0, 0 }, Point { 50, 40 }, Point { 99, 79 } })
        EXPECT_EQ(layer.HitTest(point, nullptr), nullptr);

    // No layout pass follows, so the cases below rely on the area set by Place while the layer was
    // still hidden.
    layer.SetActive(true);
    struct Case {
        const char* name;
        Visual* passThrough;
        // What the callback reports as lying beneath the layer; null stands for nothing there.
        Visual* below;
        Point point;
        bool caught;
    };
    // The area includes its left and top edges but not its right and bottom ones: x runs from 0 up
    // to, but not including, 100. A press passes through over the target or anything inside it,
    // and is caught over any other element or over nothing.
    const Case cases[] = {
        { "top-left edge is inside", nullptr, nullptr, Point { 0, 0 }, true },
        { "right edge is outside", nullptr, nullptr, Point { 100, 40 }, false },
        { "bottom edge is outside", nullptr, nullptr, Point { 50, 80 }, false },
        { "over the target", target.get(), target.get(), Point { 50, 40 }, false },
        { "over a child of the target", target.get(), targetChild.get(), Point { 50, 40 }, false },
        { "over another element", target.get(), elsewhere.get(), Point { 50, 40 }, true },
        { "over nothing", target.get(), nullptr, Point { 50, 40 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layer.SetPassThroughTarget(c.passThrough);
        // Starts at a point that no case uses, so a callback that never ran cannot pass the check
        // on the point it was asked about.
        Point asked { -1, -1 };
        const auto below = [&](Point point) {
            asked = point;
            return c.below;
        };
        EXPECT_EQ(layer.HitTest(c.point, below), c.caught ? &layer : nullptr);
        // The question about what lies below is only required when there is a target to compare it
        // with, so the other cases leave the callback unchecked.
        if (c.passThrough != nullptr) {
            EXPECT_EQ(asked, c.point);
        }
    }
}

TEST_F(VisualLayersTest, LightDismissLayerAsksForNothingAndIsNeverFocusable)
{
    LightDismissOverlayLayer layer;
    layer.Measure(Size { 300, 200 });
    // Unlike the overlay and popup layers, this one asks for no space even when 300 by 200 is
    // offered.
    EXPECT_EQ(layer.GetDesiredSize(), (Size {}));
    EXPECT_FALSE(layer.GetIsFocusable());
    EXPECT_FALSE(OverlayLayer {}.GetIsFocusable());
    EXPECT_FALSE(PopupLayer { nullptr }.GetIsFocusable());
}

TEST_F(VisualLayersTest, PopupLayerHostsEachPopupAndRejectsNullAndParentedOnes)
{
    PopupLayer layer(nullptr);
    auto popup = std::make_shared<Popup>();
    auto parented = std::make_shared<Popup>();
    OverlayLayer elsewhere;
    // Any visual parent makes a popup unacceptable, not only another popup layer, so an overlay
    // layer serves here.
    elsewhere.AddOverlay(parented);

    struct Case {
        std::shared_ptr<Popup> popup;
        std::string message;
    };
    const Case cases[] = {
        { nullptr, "PopupLayer popup cannot be null." },
        { parented, "Popup already has a visual parent." },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { layer.AddPopup(c.popup); }), c.message);
        EXPECT_TRUE(layer.GetVisualChildren().empty());
    }

    layer.AddPopup(popup);
    ASSERT_EQ(layer.GetVisualChildren().size(), 1u);
    // A popup is not a direct child of the layer. AddPopup wraps it in a host, which gives the
    // chain layer, host, popup; code that walks the children has to go through the host.
    auto* host = dynamic_cast<OverlayPopupHost*>(layer.GetVisualChildren().front().get());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetPopup(), popup.get());
    EXPECT_EQ(popup->GetVisualParent(), host);
    EXPECT_TRUE(layer.ContainsPopup(*popup));
    EXPECT_TRUE(layer.InvalidatePopupPlacement(*popup));
    // The host is now the popup's parent, so adding the popup again fails the same check as one
    // parented elsewhere.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { layer.AddPopup(popup); }),
        "Popup already has a visual parent.");

    // This popup has a parent, but not a host in this layer, so the lookup, the removal and the
    // placement request all answer false.
    EXPECT_FALSE(layer.ContainsPopup(*parented));
    EXPECT_FALSE(layer.RemovePopup(*parented));
    EXPECT_FALSE(layer.InvalidatePopupPlacement(*parented));
    EXPECT_TRUE(layer.RemovePopup(*popup));
    EXPECT_EQ(popup->GetVisualParent(), nullptr);
    // Removal must undo both steps of AddPopup: the popup leaves its host, and the host leaves the
    // layer.
    EXPECT_TRUE(layer.GetVisualChildren().empty());
    EXPECT_FALSE(layer.RemovePopup(*popup));
}

TEST_F(VisualLayersTest, DetachPopupsReleasesEveryPopupFromItsHost)
{
    PopupLayer layer(nullptr);
    auto first = std::make_shared<Popup>();
    auto second = std::make_shared<Popup>();
    layer.AddPopup(first);
    layer.AddPopup(second);
    layer.DetachPopups();
    // The layer must be empty of hosts and, as checked next, each popup must be free of its host.
    // Dropping only the hosts from the layer would leave the popups parented and impossible to add
    // again.
    EXPECT_TRUE(layer.GetVisualChildren().empty());
    EXPECT_EQ(first->GetVisualParent(), nullptr);
    EXPECT_EQ(second->GetVisualParent(), nullptr);
    EXPECT_FALSE(layer.ContainsPopup(*first));
}

TEST_F(VisualLayersTest, PopupLayerHitTestStopsBelowALightDismissPopup)
{
    struct Case {
        const char* name;
        bool upperDismissable;
        Point point;
        bool expectLower; // else null
    };
    // The point (80, 80) lies beyond the 40 by 40 upper popup but within the 100 by 100 lower one.
    // A light-dismiss popup on top ends the search there, even though it does not cover the point
    // itself.
    const Case cases[] = {
        { "lower popup reached beside an ordinary popup", false, Point { 80, 80 }, true },
        { "lower popup hidden beside a light-dismiss popup", true, Point { 80, 80 }, false },
        { "nothing under the point", false, Point { 150, 150 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupLayer layer(nullptr);
        auto lower = std::make_shared<Popup>();
        lower->SetWidth(100);
        lower->SetHeight(100);
        auto upper = std::make_shared<Popup>();
        upper->SetWidth(40);
        upper->SetHeight(40);
        upper->SetIsLightDismissEnabled(c.upperDismissable);
        layer.AddPopup(lower);
        layer.AddPopup(upper);
        Place(layer, Rect { 0, 0, 200, 200 });

        Visual* const atUpper = layer.HitTest(Point { 20, 20 });
        // A hit may be the popup itself or something inside it, so the test asks for ancestry and
        // not equality. The point (20, 20) is covered by both popups and must go to the upper one
        // whether or not it is dismissable.
        EXPECT_TRUE(Visual::IsVisualAncestorOrSelf(upper.get(), atUpper));
        Visual* const hit = layer.HitTest(c.point);
        if (c.expectLower) {
            EXPECT_TRUE(hit != nullptr && Visual::IsVisualAncestorOrSelf(lower.get(), hit));
        } else {
            EXPECT_EQ(hit, nullptr);
        }
        // The root outlives the loop body while the layer is destroyed at the end of each turn, so
        // the layer leaves the root first.
        layer.DetachFromVisualRoot(&root);
    }
}

} // namespace
} // namespace Tovalin
