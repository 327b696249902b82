/*
 * Checks how a VisualLayerManager builds, orders, sizes, searches and clears the layers around one
 * content control. The fixture attaches the manager to an inert root before each test, while the
 * shared content panel stays outside the tree until a test calls SetContent. Most tests compare
 * Children(), which runs from the bottom child to the top one, after asking for layers in a
 * deliberately different order. Hit tests need Layout() first, because the panel gives its
 * children their slots only when it is arranged.
 */
#include "tovalin/presentation/VisualLayerManager.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"
#include "tovalin/presentation/AdornerLayer.h"
#include "tovalin/presentation/LightDismissOverlayLayer.h"
#include "tovalin/presentation/OverlayLayer.h"
#include "tovalin/presentation/PopupLayer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// Places each child in a fixed slot, so hit tests have known geometry.
class LayersTestPanel final : public Control {
public:
    // The slot is only stored here and takes effect at the next arrange pass, so call this before
    // Layout() when a test depends on geometry.
    std::shared_ptr<Control> Place(Rect slot)
    {
        auto child = std::make_shared<Control>();
        AddChild(child);
        m_slots.emplace_back(child, slot);
        return child;
    }

protected:
    // Ignores the available size and does not measure the placed children, so the answer depends
    // on m_desired alone, which is zero until a test sets it.
    Size MeasureOverride(Size) override { return m_desired; }
    // The panel's own final rectangle is ignored: each child gets its stored slot unchanged, so a
    // slot reads directly as test coordinates only while the panel itself sits at the origin.
    void ArrangeOverride(const Rect&) override
    {
        for (const auto& [child, slot] : m_slots)
            child->Arrange(slot);
    }

public:
    Size m_desired {};

private:
    // Holds its own reference to each child, next to the one given to AddChild, so a placed child
    // lives at least as long as the panel.
    std::vector<std::pair<std::shared_ptr<Control>, Rect>> m_slots;
};

class VisualLayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override { layers->AttachToVisualRoot(&root); }

    // Flattens the children to raw pointers so that one expected vector can mix content and layers
    // of different types. The pointers own nothing; use them only while the manager or the test
    // holds the objects.
    std::vector<Visual*> Children() const
    {
        std::vector<Visual*> children;
        for (const std::shared_ptr<Visual>& child : layers->GetVisualChildren())
            children.push_back(child.get());
        return children;
    }

    void Layout()
    {
        layers->Measure(Size { 200, 200 });
        layers->Arrange(Rect { 0, 0, 200, 200 });
    }

    // Declared before the manager because members are destroyed in reverse order: the manager,
    // which is attached to this root, goes first.
    Testing::InertVisualRoot root;
    std::shared_ptr<VisualLayerManager> layers = std::make_shared<VisualLayerManager>();
    std::shared_ptr<LayersTestPanel> content = std::make_shared<LayersTestPanel>();
};

TEST_F(VisualLayerManagerTest, LayersAppearOnDemandInPositionOrderAroundTheContent)
{
    EXPECT_TRUE(Children().empty());
    EXPECT_FALSE(layers->HasLayerContent());
    const std::shared_ptr<PopupLayer> popups = layers->GetPopupLayer();
    // The popup layer exists before there is any content. The next step shows that content set
    // later goes in below it instead of being appended on top.
    EXPECT_EQ(Children(), (std::vector<Visual*> { popups.get() }));
    layers->SetContent(content);
    EXPECT_EQ(Children(), (std::vector<Visual*> { content.get(), popups.get() }));
    const std::shared_ptr<OverlayLayer> overlays = layers->GetOverlayLayer();
    EXPECT_EQ(Children(), (std::vector<Visual*> { content.get(), overlays.get(), popups.get() }));
    // Naming the popup layer itself creates the adorner layer above it. The barrier is requested
    // after that, yet it must land between the overlay and popup layers, so the order follows
    // position and not creation.
    const std::shared_ptr<AdornerLayer> top = layers->GetAdornerLayerFor(*popups);
    const std::shared_ptr<LightDismissOverlayLayer> barrier = layers->GetLightDismissOverlayLayer();
    EXPECT_EQ(Children(),
        (std::vector<Visual*> { content.get(), overlays.get(), barrier.get(), popups.get(), top.get() }));
    // Asking again returns the same layers; removing the content keeps their order.
    EXPECT_EQ(layers->GetPopupLayer(), popups);
    layers->SetContent(nullptr);
    EXPECT_EQ(layers->GetContent(), nullptr);
    EXPECT_EQ(content->GetVisualParent(), nullptr);
    EXPECT_EQ(Children(), (std::vector<Visual*> { overlays.get(), barrier.get(), popups.get(), top.get() }));
}

TEST_F(VisualLayerManagerTest, SettingTheSameContentTwiceChangesNothing)
{
    layers->SetContent(content);
    Layout();
    ASSERT_TRUE(layers->IsMeasureValid());
    layers->SetContent(content);
    // Setting the same pointer again must not invalidate layout. The ASSERT before it matters: had
    // the measure been invalid already, this check would say nothing about the second call.
    EXPECT_TRUE(layers->IsMeasureValid());
    EXPECT_EQ(Children(), (std::vector<Visual*> { content.get() }));
}

TEST_F(VisualLayerManagerTest, RefusesContentThatHasAnotherParentAndKeepsTheOldContent)
{
    layers->SetContent(content);
    auto other = std::make_shared<LayersTestPanel>();
    auto owned = std::make_shared<Control>();
    other->AddChild(owned);
    // The new content must be checked before the old content is let go. Otherwise a refused call
    // would leave the manager empty, which the two checks below would catch.
    EXPECT_EQ(ExceptionMessageOf([&] { layers->SetContent(owned); }),
        "VisualLayerManager content already has a visual parent.");
    EXPECT_EQ(layers->GetContent(), content);
    EXPECT_EQ(Children(), (std::vector<Visual*> { content.get() }));
}

TEST_F(VisualLayerManagerTest, PicksTheAdornerLayerJustAboveTheLayerHoldingTheElement)
{
    layers->SetContent(content);
    const std::shared_ptr<Control> inContent = content->Place(Rect { 0, 0, 10, 10 });
    auto inOverlay = std::make_shared<Control>();
    // Each element goes into a different layer before the lookups, because the layer that holds an
    // element decides which adorner layer it gets.
    layers->GetOverlayLayer()->AddVisualChild(inOverlay);
    auto inPopup = std::make_shared<Control>();
    layers->GetPopupLayer()->AddVisualChild(inPopup);

    const std::shared_ptr<AdornerLayer> bottom = layers->GetAdornerLayerFor(*inContent);
    const std::shared_ptr<AdornerLayer> middle = layers->GetAdornerLayerFor(*inOverlay);
    const std::shared_ptr<AdornerLayer> top = layers->GetAdornerLayerFor(*inPopup);
    // All three pairs are compared, since two inequalities alone would still allow the bottom and
    // top layers to be the same.
    EXPECT_NE(bottom, middle);
    EXPECT_NE(middle, top);
    EXPECT_NE(bottom, top);
    // Elements inside an adorner layer keep that layer.
    auto adornerChild = std::make_shared<Control>();
    middle->AddVisualChild(adornerChild);
    EXPECT_EQ(layers->GetAdornerLayerFor(*adornerChild), middle);
    // An adorner layer passed as the element answers with itself, so asking about an adorner never
    // stacks a further adorner layer above it.
    EXPECT_EQ(layers->GetAdornerLayerFor(*bottom), bottom);
    EXPECT_EQ(layers->GetAdornerLayerFor(*top), top);
    EXPECT_EQ(Children(),
        (std::vector<Visual*> { content.get(), bottom.get(), layers->GetOverlayLayer().get(), middle.get(),
            layers->GetPopupLayer().get(), top.get() }));
    EXPECT_TRUE(layers->IsInOverlayLayer(*inOverlay));
    EXPECT_FALSE(layers->IsInOverlayLayer(*inContent));
}

TEST_F(VisualLayerManagerTest, OnlyTheContentGivesTheDesiredSize)
{
    auto large = std::make_shared<LayersTestPanel>();
    large->m_desired = Size { 500, 400 };
    layers->GetPopupLayer()->AddVisualChild(large);
    // An overlay layer asks for all the space it is offered, so it would turn the result into 1000
    // by 1000 if layers counted. The popup layer's 500 by 400 child must not show either.
    layers->GetOverlayLayer();
    layers->Measure(Size { 1000, 1000 });
    EXPECT_EQ(layers->GetDesiredSize(), (Size { 0, 0 }));
    content->m_desired = Size { 30, 20 };
    layers->SetContent(content);
    // The available size is the same as before, so the new result of 30 by 20 depends on
    // SetContent having made the earlier measure out of date.
    layers->Measure(Size { 1000, 1000 });
    EXPECT_EQ(layers->GetDesiredSize(), (Size { 30, 20 }));
}

TEST_F(VisualLayerManagerTest, HitTestsRunFromTheTopLayerDownWithTheLightDismissBarrier)
{
    layers->SetContent(content);
    const std::shared_ptr<Control> target = content->Place(Rect { 0, 0, 50, 50 });
    const std::shared_ptr<Control> other = content->Place(Rect { 100, 100, 50, 50 });
    auto popupElement = std::make_shared<Control>();
    layers->GetPopupLayer()->AddVisualChild(popupElement);
    const std::shared_ptr<LightDismissOverlayLayer> barrier = layers->GetLightDismissOverlayLayer();
    Layout();

    // withBarrier is the expected answer of HitTestWithLightDismiss and skippingBarrier that of
    // HitTestSkippingLightDismiss. They differ only where the barrier catches the press.
    struct Case {
        const char* name;
        bool barrierActive;
        Visual* passThrough;
        Point point;
        Visual* withBarrier;
        Visual* skippingBarrier;
        bool overPopupLayers;
    };
    // For example, (110, 110) lies in the second slot, which spans 100 to 150 both ways: the
    // active barrier catches it, while the skipping search finds the control below. The point
    // (160, 10) lies in the popup element's slot, above the barrier, so both searches agree.
    const Case cases[] = {
        { "inactive barrier: the content", false, nullptr, Point { 10, 10 }, target.get(), target.get(), false },
        { "active barrier catches a press", true, nullptr, Point { 110, 110 }, barrier.get(), other.get(), false },
        { "pass-through target lets the press through", true, target.get(), Point { 10, 10 }, target.get(),
            target.get(), false },
        { "elsewhere with a pass-through target", true, target.get(), Point { 110, 110 }, barrier.get(),
            other.get(), false },
        { "the popup layer lies above the barrier", true, nullptr, Point { 160, 10 }, popupElement.get(),
            popupElement.get(), true },
    };
    // One manager serves all cases, so both barrier settings are written each time and nothing
    // carries over from the case before.
    for (const Case& c : cases) {
        barrier->SetActive(c.barrierActive);
        barrier->SetPassThroughTarget(c.passThrough);
        Layout();
        // Popup hosts place their own popups; the bare element is placed here.
        popupElement->Arrange(Rect { 150, 0, 50, 50 });
        EXPECT_EQ(layers->HitTestWithLightDismiss(c.point), c.withBarrier) << c.name;
        EXPECT_EQ(layers->HitTestSkippingLightDismiss(c.point), c.skippingBarrier) << c.name;
        EXPECT_EQ(layers->IsOverPopupLayers(c.point), c.overPopupLayers) << c.name;
    }
}

TEST_F(VisualLayerManagerTest, CloseAllClearsAdornersOverlaysAndTheBarrierButNotPopups)
{
    layers->SetContent(content);
    const std::shared_ptr<Control> element = content->Place(Rect { 0, 0, 10, 10 });
    const std::shared_ptr<AdornerLayer> bottom = layers->GetAdornerLayerFor(*element);
    // Gives the adorner layer one entry, so the zero count after CloseAll proves that it was
    // emptied.
    bottom->Add(*element, std::make_shared<Control>(), false, 0);
    auto overlay = std::make_shared<Control>();
    layers->GetOverlayLayer()->AddVisualChild(overlay);
    auto popup = std::make_shared<Control>();
    layers->GetPopupLayer()->AddVisualChild(popup);
    const std::shared_ptr<LightDismissOverlayLayer> barrier = layers->GetLightDismissOverlayLayer();
    barrier->SetActive(true);
    barrier->SetPassThroughTarget(element.get());

    layers->CloseAll();
    EXPECT_EQ(bottom->GetEntryCount(), 0u);
    EXPECT_EQ(overlay->GetVisualParent(), nullptr);
    EXPECT_FALSE(barrier->GetIsVisible());
    // The target was handed over as a raw pointer, so closing must also drop it and not merely
    // hide the barrier.
    EXPECT_EQ(barrier->GetPassThroughTarget(), nullptr);
    EXPECT_EQ(popup->GetVisualParent(), layers->GetPopupLayer().get());
}

TEST_F(VisualLayerManagerTest, HasLayerContentWithContentPopupsOrAttachedLayers)
{
    auto detached = std::make_shared<VisualLayerManager>();
    EXPECT_FALSE(detached->HasLayerContent());
    detached->GetPopupLayer();
    // While detached, an empty popup layer does not count as content; it takes a popup child,
    // added next, to change the answer.
    EXPECT_FALSE(detached->HasLayerContent());
    detached->GetPopupLayer()->AddVisualChild(std::make_shared<Control>());
    EXPECT_TRUE(detached->HasLayerContent());

    // On an attached manager one empty overlay layer is enough, although the first test shows that
    // an attached manager without layers answers false.
    layers->GetOverlayLayer();
    EXPECT_TRUE(layers->HasLayerContent());
}

} // namespace
} // namespace Tovalin
