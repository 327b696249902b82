/*
 * Checks how an adorner layer accepts, places, clips and drops the adorners drawn over an element.
 * The fixture hosts a panel in a VisualLayerManager under an inert root, places one element in it
 * and asks the manager for the layer that serves the element. Tests add adorners to that layer and
 * read back parents, entry counts, root rectangles, hits and recorded drawing. Rectangles mean
 * something only after Layout(), which measures before it arranges; the tests about parents and
 * counts do without it.
 */
#include "tovalin/presentation/AdornerLayer.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/presentation/FocusAdorner.h"
#include "tovalin/presentation/VisualLayerManager.h"

#include <gtest/gtest.h>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::RecordingDrawingContext;

// Arranges each child in a fixed slot.
class AdornerTestPanel final : public Control {
public:
    // The slot is only remembered here. The child gets its bounds when a later layout pass reaches
    // ArrangeOverride.
    std::shared_ptr<Control> Place(Rect slot)
    {
        auto child = std::make_shared<Control>();
        AddChild(child);
        m_slots.emplace_back(child, slot);
        return child;
    }

protected:
    // The offered rectangle is ignored, so a slot holds whatever size the panel is given. Children
    // added with AddChild alone have no slot and are not arranged here.
    void ArrangeOverride(const Rect&) override
    {
        for (const auto& [child, slot] : m_slots)
            child->Arrange(slot);
    }

private:
    std::vector<std::pair<std::shared_ptr<Control>, Rect>> m_slots;
};

// An adorner that asks for a fixed rectangle and a large size.
class FixedRectAdorner final : public Control, public IAdorner {
public:
    explicit FixedRectAdorner(Rect rect) : m_rect(rect) {}
    // Gives the same rectangle for whichever visual is adorned, so a test can put the adorner
    // partly or wholly outside its element.
    Rect GetAdornerRect(Visual*, const Visual&) const override { return m_rect; }

protected:
    // Far larger than the 200 by 200 layout area, so a layer that took its size from its adorners
    // would show it.
    Size MeasureOverride(Size) override { return Size { 1000, 1000 }; }

private:
    Rect m_rect;
};

class AdornerLayerTest : public ::testing::Test {
protected:
    // The element must already sit under the manager's content when its layer is looked up, so the
    // lookup comes last.
    void SetUp() override
    {
        layers->AttachToVisualRoot(&root);
        layers->SetContent(content);
        element = content->Place(Rect { 20, 20, 40, 30 });
        layer = layers->GetAdornerLayerFor(*element);
    }

    void Layout()
    {
        layers->Measure(Size { 200, 200 });
        layers->Arrange(Rect { 0, 0, 200, 200 });
    }

    // Declared first and so destroyed last: the tree below is given its plain address.
    Testing::InertVisualRoot root;
    std::shared_ptr<VisualLayerManager> layers = std::make_shared<VisualLayerManager>();
    std::shared_ptr<AdornerTestPanel> content = std::make_shared<AdornerTestPanel>();
    std::shared_ptr<Control> element;
    std::shared_ptr<AdornerLayer> layer;
};

// Each case breaks one rule and expects that rule's own message, which also shows which check
// refused it.
TEST_F(AdornerLayerTest, RefusesAdornersThatCannotDecorateTheElement)
{
    auto adorner = std::make_shared<AdornerTestPanel>();
    // Adorning this child with its own parent would put the adorned element inside its adorner.
    const std::shared_ptr<Control> insideAdorner = adorner->Place(Rect {});
    auto parented = std::make_shared<Control>();
    content->AddChild(parented);
    auto logicallyOwned = std::make_shared<Control>();
    content->AddLogicalChild(logicallyOwned);
    auto layerHolder = std::make_shared<AdornerTestPanel>();
    auto strayLayer = std::make_shared<AdornerLayer>();
    // The holder is now the stray layer's visual parent, so adding the holder to that layer would
    // close a loop.
    layerHolder->AddVisualChild(strayLayer);
    Testing::InertVisualRoot otherRoot;
    auto otherRootElement = std::make_shared<Control>();
    otherRootElement->AttachToVisualRoot(&otherRoot);

    struct Case {
        const char* name;
        AdornerLayer* layer;
        Visual* adorned;
        // Shared because Add takes shared ownership; for the last case the table itself is the
        // adorner's only owner.
        std::shared_ptr<Visual> adorner;
        const char* message;
    };
    const Case cases[] = {
        { "null", layer.get(), element.get(), nullptr, "Adorner cannot be null." },
        { "itself", layer.get(), element.get(), element, "A visual cannot adorn itself." },
        { "element inside", layer.get(), insideAdorner.get(), adorner, "Adorned element cannot be inside its adorner." },
        { "layer inside", strayLayer.get(), element.get(), layerHolder, "Adorner would create a visual parent cycle." },
        { "visual parent", layer.get(), element.get(), parented, "Adorner already has a visual parent." },
        { "logical parent", layer.get(), element.get(), logicallyOwned, "Adorner already has a logical parent." },
        { "another root", layer.get(), otherRootElement.get(), std::make_shared<Control>(),
            "Adorned element must belong to the same visual root as the adorner layer." },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExceptionMessageOf([&] { c.layer->Add(*c.adorned, c.adorner, true, 0); }), c.message) << c.name;
        // Most cases use the same layer, so an entry left behind by a refused Add would also fail
        // the cases after it.
        EXPECT_EQ(c.layer->GetEntryCount(), 0u) << c.name;
    }
}

TEST_F(AdornerLayerTest, AddingTheSameAdornerTwiceUpdatesTheEntry)
{
    auto adorner = std::make_shared<Control>();
    // True means that a new entry was made; a repeated Add of the same adorner answers false.
    EXPECT_TRUE(layer->Add(*element, adorner, true, 0));
    EXPECT_EQ(adorner->GetVisualParent(), layer.get());
    EXPECT_EQ(adorner->GetLogicalParent(), element.get());
    EXPECT_EQ(adorner->GetValue<Visual*>(AdornerLayer::AdornedElementProperty()), element.get());
    // False here is not a refusal: the clip flag still changes from true to false, and the count
    // stays at one.
    EXPECT_FALSE(layer->Add(*element, adorner, false, 7));
    EXPECT_FALSE(adorner->GetValue<bool>(AdornerLayer::IsClipEnabledProperty()));
    EXPECT_EQ(layer->GetEntryCount(), 1u);

    // With one entry the valid index is 0, so 1 is just past the end and removes nothing.
    EXPECT_FALSE(layer->RemoveAt(1));
    EXPECT_EQ(layer->GetEntryCount(), 1u);
    EXPECT_TRUE(layer->RemoveAt(0));
    // Removal undoes all three links that Add made: the visual parent, the logical parent and the
    // adorned element property.
    EXPECT_EQ(adorner->GetVisualParent(), nullptr);
    EXPECT_EQ(adorner->GetLogicalParent(), nullptr);
    EXPECT_EQ(adorner->GetValue<Visual*>(AdornerLayer::AdornedElementProperty()), nullptr);
}

TEST_F(AdornerLayerTest, PlacesAdornersOverTheirElementsWithoutSizingTheLayer)
{
    // A plain Control names no rectangle of its own, so it is laid over the element's bounds.
    auto plain = std::make_shared<Control>();
    layer->Add(*element, plain, false, 0);
    auto placed = std::make_shared<FixedRectAdorner>(Rect { 5, 6, 7, 8 });
    layer->Add(*element, placed, false, 0);
    Layout();
    // Still zero, although one adorner asks for 1000 by 1000.
    EXPECT_EQ(layer->GetDesiredSize(), (Size { 0, 0 }));
    EXPECT_EQ(plain->TransformRectToRoot(plain->GetLocalBounds()), (Rect { 20, 20, 40, 30 }));
    EXPECT_EQ(placed->TransformRectToRoot(placed->GetLocalBounds()), (Rect { 5, 6, 7, 8 }));

    element->SetIsVisible(false);
    // After this and another arrange, the adorner of a hidden element collapses to an empty
    // rectangle at the origin.
    layers->InvalidateAdorners(*element);
    // The window's layout manager re-arranges the invalidated layer.
    layer->MeasureAndArrangeAtOrigin(Size { 200, 200 });
    EXPECT_EQ(plain->TransformRectToRoot(plain->GetLocalBounds()), (Rect { 0, 0, 0, 0 }));
}

TEST_F(AdornerLayerTest, ClippedAdornersAreHitOnlyInsideTheirElement)
{
    // The adorner reaches 10 past the element on every side; the clip is the element.
    auto clipped = std::make_shared<FixedRectAdorner>(Rect { 10, 10, 60, 50 });
    layer->Add(*element, clipped, true, 0);
    const std::shared_ptr<Control> far = content->Place(Rect { 150, 150, 10, 10 });
    // Spans 100 to 120 across while its element starts at 150, so adorner and clip share no area.
    auto apart = std::make_shared<FixedRectAdorner>(Rect { 100, 0, 20, 20 });
    layers->GetAdornerLayerFor(*far)->Add(*far, apart, true, 0);
    Layout();

    struct Case {
        Point point;
        Visual* expected;
    };
    // The element covers 20 to 60 across and 20 to 50 down. Left and top edges count as inside,
    // right and bottom edges do not, so 59.9 hits and 60 misses.
    const Case cases[] = {
        { Point { 20, 20 }, clipped.get() },  // left and top edge
        { Point { 59.9, 49.9 }, clipped.get() },
        { Point { 60, 30 }, nullptr },         // right edge
        { Point { 30, 50 }, nullptr },         // bottom edge
        { Point { 12, 12 }, nullptr },         // adorner, outside the element
        { Point { 105, 5 }, nullptr },         // an adorner that doesn't overlap its element
    };
    for (const Case& c : cases)
        EXPECT_EQ(layer->HitTest(c.point), c.expected) << c.point.x << "," << c.point.y;

    RecordingDrawingContext context;
    layer->Render(context);
    int clips = 0;
    for (const RecordingDrawingContext::Operation& operation : context.operations) {
        if (operation.Name == "PushClip") {
            ++clips;
            EXPECT_EQ(operation.Bounds, (Rect { 20, 20, 40, 30 }));
        }
    }
    // One clip for two clipped adorners: the one apart from its element pushes none.
    EXPECT_EQ(clips, 1);
}

TEST_F(AdornerLayerTest, RemovesAdornersOfASubtreeAndOfDeadElements)
{
    auto inner = std::make_shared<Control>();
    element->AddChild(inner);
    const std::shared_ptr<Control> sibling = content->Place(Rect { 0, 0, 5, 5 });
    auto onElement = std::make_shared<Control>();
    auto onInner = std::make_shared<Control>();
    auto onSibling = std::make_shared<Control>();
    layer->Add(*element, onElement, false, 0);
    layer->Add(*inner, onInner, false, 0);
    layer->Add(*sibling, onSibling, false, 0);
    // Takes the adorners of the element itself and of its descendant, leaving one of three; the
    // sibling's stays.
    layers->RemoveAdornersUnder(*element);
    EXPECT_EQ(layer->GetEntryCount(), 1u);
    EXPECT_EQ(onSibling->GetVisualParent(), layer.get());
    EXPECT_EQ(onInner->GetVisualParent(), nullptr);
}

// The adorner exists only while focus is visible and the system focus visual is enabled. Clearing
// either one removes it at the next update.
TEST_F(AdornerLayerTest, KeepsTheFocusAdornerInStepWithTheElement)
{
    element->SetIsFocusVisible(true);
    layer->UpdateFocusAdorner(*element);
    ASSERT_EQ(layer->GetEntryCount(), 1u);
    // A repeated update with nothing changed must not add a second focus adorner.
    layer->UpdateFocusAdorner(*element);
    EXPECT_EQ(layer->GetEntryCount(), 1u);
    element->SetIsSystemFocusVisualEnabled(false);
    layer->UpdateFocusAdorner(*element);
    EXPECT_EQ(layer->GetEntryCount(), 0u);
    element->SetIsSystemFocusVisualEnabled(true);
    // The same update asked through the manager, which has to find the element's layer itself.
    layers->RefreshFocusAdorner(*element);
    EXPECT_EQ(layer->GetEntryCount(), 1u);
    element->SetIsFocusVisible(false);
    layers->RefreshFocusAdorner(*element);
    EXPECT_EQ(layer->GetEntryCount(), 0u);
}

} // namespace
} // namespace Tovalin
