/*
 * Checks a decorator's single child: how it is adopted, refused, replaced, measured and arranged.
 * The tests go through SetChild and then look at the property, the logical parent and the visual
 * parent together, because these three have to agree after a success and after a failure. Refusals
 * are told apart by their exception message. Layout cases use template elements whose desired size
 * is chosen by the test.
 */
#include "ControlTestSupport.h"
#include "TemplatedTestSupport.h"

#include "tovalin/controls/Decorator.h"

#include "tests/support/RecordingDrawingContext.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tovalin::Testing {
namespace {

std::shared_ptr<TemplateElement> MakeChild(Size desired = {})
{
    auto child = std::make_shared<TemplateElement>();
    child->desired = desired;
    return child;
}

TEST(Decorator, WithoutChildMeasuresToZeroAndWithOneToTheChildsSize)
{
    auto decorator = std::make_shared<Decorator>();
    // Measured with no child first, so the size found later must come from the child.
    decorator->Measure(Size { 40, 40 });
    EXPECT_EQ(decorator->GetDesiredSize(), Size {});

    auto child = MakeChild(Size { 10, 6 });
    decorator->SetChild(child);
    decorator->Measure(Size { 40, 40 });
    // The child's wish is passed up as it is: 10 by 6, not the 40 by 40 on offer.
    EXPECT_EQ(decorator->GetDesiredSize(), (Size { 10, 6 }));
    decorator->Arrange(Rect { 0, 0, 30, 20 });
    // Arranging hands the full slot down, although the child asked for less.
    EXPECT_EQ(child->GetLastArrangeSlot(), (Rect { 0, 0, 30, 20 }));
}

TEST(Decorator, AdoptsTheChildAndSettingNullDetachesIt)
{
    auto decorator = std::make_shared<Decorator>();
    auto child = MakeChild();
    decorator->SetChild(child);
    EXPECT_EQ(child->GetLogicalParent(), decorator.get());
    EXPECT_EQ(child->GetVisualParent(), decorator.get());

    // Counting starts after the first SetChild, so a count of zero speaks for the repeated call
    // alone.
    ChangeCounter changes(*decorator, Decorator::ChildProperty());
    decorator->SetChild(child);
    EXPECT_EQ(changes.Count(), 0) << "the same child again is no change";

    decorator->SetChild(nullptr);
    EXPECT_EQ(child->GetLogicalParent(), nullptr);
    EXPECT_EQ(child->GetVisualParent(), nullptr);
    EXPECT_TRUE(decorator->GetLogicalChildren().empty());
}

TEST(Decorator, RefusesChildrenThatBelongElsewhereWithTheFirstRuleThatApplies)
{
    // Builds one child for each reason of refusal. The decorator sits inside top, which makes top
    // its ancestor in both trees, while inner is linked to its ancestor through the logical tree
    // alone. The child of the other decorator has both kinds of parent, and the expected message
    // shows that the visual one is reported first.
    auto decorator = std::make_shared<Decorator>();
    auto top = std::make_shared<Decorator>();
    top->SetChild(decorator);
    auto logicalOnlyAncestor = MakeChild();
    auto inner = std::make_shared<Decorator>();
    logicalOnlyAncestor->AddLogicalChild(inner);
    auto otherDecorator = std::make_shared<Decorator>();
    auto visualChild = MakeChild();
    otherDecorator->SetChild(visualChild);
    auto logicalChild = MakeChild();
    auto logicalParent = MakeChild();
    logicalParent->AddLogicalChild(logicalChild);
    ScaledVisualRoot root;
    auto presented = MakeChild();
    presented->AttachToVisualRoot(&root);

    struct Case {
        const char* name;
        std::shared_ptr<Decorator> target;
        std::shared_ptr<Visual> child;
        std::string message;
    };
    const Case cases[] = {
        { "itself", decorator, decorator, "Decorator child would create a parent cycle." },
        { "child of another decorator", decorator, visualChild, "Decorator child already has a visual parent." },
        { "logical child elsewhere", decorator, logicalChild, "Decorator child already has a logical parent." },
        { "root of a presented tree", decorator, presented, "Decorator child must be detached from every tree root before adoption." },
        { "visual ancestor", decorator, top, "Decorator child would create a visual parent cycle." },
        { "logical ancestor", inner, logicalOnlyAncestor, "Decorator child would create a logical parent cycle." },
    };
    for (const Case& c : cases) {
        // Neither target has a child, so a refused write must leave the property null and add no
        // visual child.
        const std::shared_ptr<Visual> before = c.target->GetChild();
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { c.target->SetChild(c.child); }), c.message) << c.name;
        EXPECT_EQ(c.target->GetChild(), before) << c.name;
        EXPECT_TRUE(c.target->GetVisualChildren().empty()) << c.name;
    }
    // Undoes the attachment made by hand while the root is still alive.
    presented->DetachFromVisualRoot(&root);
}

// A write from a change handler is committed after the handler; its refusal
// still belongs to that write, not to the outer one.
TEST(Decorator, ChildRefusedInsideAChangeHandlerFailsThatCallOnly)
{
    auto decorator = std::make_shared<Decorator>();
    auto child = MakeChild();
    std::string inner;
    const Subscription subscription = decorator->SubscribePropertyChanged(Decorator::ChildProperty(),
        [&](const PropertyChangedEventArgs&) {
            // The nested write is tried for the first notification; once its message is stored,
            // further notifications do nothing. The decorator is offered to itself, which is
            // refused whatever the outer child is.
            if (inner.empty())
                inner = ExceptionMessageOf<std::invalid_argument>([&] { decorator->SetChild(decorator); });
        });

    EXPECT_NO_THROW(decorator->SetChild(child));

    EXPECT_EQ(inner, "Decorator child would create a parent cycle.");
    EXPECT_EQ(decorator->GetChild(), child);
    EXPECT_EQ(child->GetLogicalParent(), decorator.get());
}

// SetChild does not take a child away from another decorator. The caller clears the old one first,
// and then the same child is accepted.
TEST(Decorator, MovingAChildRequiresClearingTheOldDecoratorFirst)
{
    auto first = std::make_shared<Decorator>();
    auto second = std::make_shared<Decorator>();
    auto child = MakeChild();
    first->SetChild(child);
    EXPECT_THROW(second->SetChild(child), std::invalid_argument);
    first->SetChild(nullptr);
    second->SetChild(child);
    EXPECT_EQ(child->GetVisualParent(), second.get());
}

// A replacement that fails after validation rolls the property back: the old
// child stays the value and the child of both trees.
TEST(Decorator, FailedReplacementKeepsTheOldChild)
{
    auto decorator = std::make_shared<Decorator>();
    auto oldChild = MakeChild();
    decorator->SetChild(oldChild);
    // A stray child makes the trees disagree with the property.
    decorator->AddVisualChild(MakeChild());
    auto newChild = MakeChild();

    EXPECT_THROW(decorator->SetChild(newChild), std::logic_error);

    EXPECT_EQ(decorator->GetChild(), oldChild);
    EXPECT_EQ(oldChild->GetLogicalParent(), decorator.get());
    EXPECT_EQ(oldChild->GetVisualParent(), decorator.get());
    EXPECT_EQ(newChild->GetLogicalParent(), nullptr);
    EXPECT_EQ(newChild->GetVisualParent(), nullptr);
}

// If the child is swapped while it is being measured, its answer no longer describes the current
// child, so the decorator reports zero. Both elements want 9 by 9, so a zero cannot have come from
// either of them.
TEST(Decorator, ChildReplacedWhileMeasuringGivesZero)
{
    auto decorator = std::make_shared<Decorator>();
    auto child = MakeChild(Size { 9, 9 });
    decorator->SetChild(child);
    struct Replacing : TemplateElement {
        std::function<void()> duringMeasure;
        Size MeasureOverride(Size) override
        {
            // Empty until the test fills it in, so measuring before that point has no side effect.
            if (duringMeasure)
                duringMeasure();
            return Size { 9, 9 };
        }
    };
    auto replacing = std::make_shared<Replacing>();
    // Releases the first child, which leaves it free to be put back from inside the measurement.
    decorator->SetChild(replacing);
    replacing->duringMeasure = [&] { decorator->SetChild(child); };
    EXPECT_EQ(decorator->MeasureCore(Size { 20, 20 }), Size {});
}

// With no child set, drawing must record nothing at all: a decorator adds no output of its own.
TEST(Decorator, RendersOnlyItsChild)
{
    auto decorator = std::make_shared<Decorator>();
    RecordingDrawingContext empty;
    decorator->Render(empty);
    EXPECT_TRUE(empty.operations.empty());
}

} // namespace
} // namespace Tovalin::Testing
