/*
 * Checks when a pointer press and release on a ButtonBase count as a click. One test walks a table
 * of cases: it places a fresh button in a small visual root, subscribes a counter, raises both
 * pointer events directly on the button and compares the count. The button must be hosted and
 * arranged before the events are raised, because the release point is judged against its area.
 */
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Tovalin {
namespace {

// Counts the element's clicks of the given event while it lives.
template <class Element>
struct ClickCounter {
    // The handler captures this, so a counter has to stay where it was constructed while the
    // subscription lives.
    ClickCounter(Element& element, const RoutedEventBase* clickEvent)
        : subscription(element.SubscribeHandler(
              clickEvent, [this](LogicalObject&, RoutedEventArgs&) { ++clicks; }, nullptr, RoutingStrategies::Bubble,
              false))
    {
    }

    // Declared before the subscription, so it is zero before the handler can run and still exists
    // while the subscription is being destroyed.
    int clicks = 0;
    Subscription subscription;
};

// Pointer events reach only elements in a visual tree.
class PointerClickRoot final : public Grid, public Testing::InertVisualRoot {
public:
    static std::shared_ptr<PointerClickRoot> Holding(const std::shared_ptr<Control>& element)
    {
        auto root = std::make_shared<PointerClickRoot>();
        root->AttachToVisualRoot(root.get());
        root->AttachToLogicalRoot(root.get());
        root->AddChild(element);
        element->Measure(Size { 100, 20 });
        element->Arrange(Rect { 0, 0, 100, 20 });
        return root;
    }
    // Detaches while the object is still whole, since it serves as its own root. The checks skip a
    // tree it is no longer attached to.
    ~PointerClickRoot() override
    {
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
        if (IsAttachedToLogicalRoot())
            DetachFromLogicalRoot(this);
    }
};

void PressAndRelease(Visual& element, PointerButton button, Point press, Point release)
{
    PointerEventArgs down(press, button, KeyModifier::None, 1);
    element.RaiseEvent(Visual::PointerPressedEvent(), down);
    PointerEventArgs up(release, button, KeyModifier::None, 1);
    element.RaiseEvent(Visual::PointerReleasedEvent(), up);
}

struct PointerClickCase {
    const char* name;
    PointerButton button;
    Point release;
    bool enabled;
    int expectedClicks;
};

// The button covers x from 0 up to 100, and a release at exactly 100 already counts as outside.
const PointerClickCase kPointerClickCases[] = {
    { "left press and release over it", PointerButton::Left, { 5, 5 }, true, 1 },
    { "release beyond its right edge", PointerButton::Left, { 100, 5 }, true, 0 },
    { "right button", PointerButton::Right, { 5, 5 }, true, 0 },
    { "disabled", PointerButton::Left, { 5, 5 }, false, 0 },
};

TEST(ButtonBase, ClicksOnALeftPressAndReleaseOverIt)
{
    for (const PointerClickCase& c : kPointerClickCases) {
        SCOPED_TRACE(c.name);
        auto button = std::make_shared<ButtonBase>();
        button->SetIsEnabled(c.enabled);
        const auto root = PointerClickRoot::Holding(button);
        ClickCounter counter(*button, ButtonBase::ClickEvent());

        PressAndRelease(*button, c.button, { 5, 5 }, c.release);

        EXPECT_EQ(counter.clicks, c.expectedClicks);
        // The pressed state must be gone in every case, including a release outside the button.
        EXPECT_FALSE(button->GetIsPressed());
    }
}

} // namespace
} // namespace Tovalin
