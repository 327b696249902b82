/*
 * Checks when a weak reference to an element still leads to it. A reference remembers the element,
 * its lifetime, its generation and, for a visual, its parent; Resolve returns null once one of
 * these no longer matches. LockOwner also needs a shared owner to have existed when the reference
 * was taken. The focus event tests use the same references through FocusEventArgs, which narrows
 * the result to a control.
 */
#include "tovalin/tree/ElementReference.h"

#include "KeysTestSupport.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/FocusEventArgs.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace Tovalin {
namespace {

using KeysTesting::FakeTopLevel;

TEST(ElementReference, EmptyReferenceNeverResolves)
{
    ElementReference empty;
    ElementReference fromNull(nullptr);

    EXPECT_EQ(empty.Resolve(), nullptr);
    EXPECT_EQ(fromNull.Resolve(), nullptr);
    EXPECT_EQ(fromNull.LockOwner(), nullptr);
    // Two empty references are equal, however they became empty.
    EXPECT_TRUE(empty == fromNull);
}

TEST(ElementReference, StopsResolvingWhenTheElementDies)
{
    auto shared = std::make_shared<LogicalObject>();
    ElementReference toShared(shared.get());
    EXPECT_EQ(toShared.Resolve(), shared.get());
    EXPECT_EQ(toShared.LockOwner(), shared);
    // The reference holds no ownership, so this reset destroys the element.
    shared.reset();
    EXPECT_EQ(toShared.Resolve(), nullptr);
    EXPECT_EQ(toShared.LockOwner(), nullptr);

    // Without a shared owner the element's lifetime token decides.
    auto* unowned = new LogicalObject();
    ElementReference toUnowned(unowned);
    EXPECT_EQ(toUnowned.Resolve(), unowned);
    delete unowned;
    EXPECT_EQ(toUnowned.Resolve(), nullptr);
}

TEST(ElementReference, TakenBeforeSharedOwnershipKeepsResolvingAfterwards)
{
    // Created raw on purpose: no shared owner exists when the reference is taken, and the lifetime
    // token has to carry it across the later adoption.
    auto* raw = new Visual();
    ElementReference early(raw);
    std::shared_ptr<Visual> owner(raw);

    EXPECT_EQ(early.Resolve(), raw);
    EXPECT_EQ(early.LockOwner(), nullptr); // not owned at capture
    owner.reset();
    EXPECT_EQ(early.Resolve(), nullptr);
}

TEST(ElementReference, GenerationAdvanceStopsResolvingAndBreaksEquality)
{
    auto element = std::make_shared<LogicalObject>();
    ElementReference before(element.get());
    EXPECT_TRUE(before == ElementReference(element.get()));

    // The element stays alive; only its generation moves on, which is enough to end references
    // taken earlier.
    ElementReference::AdvanceGeneration(*element);

    EXPECT_EQ(before.Resolve(), nullptr);
    ElementReference after(element.get());
    EXPECT_EQ(after.Resolve(), element.get());
    // Both refer to the same live element, but equality includes the generation.
    EXPECT_FALSE(before == after);
}

TEST(ElementReference, NextGenerationWrapsAroundAndSkipsZero)
{
    struct Case {
        std::uint32_t current;
        std::uint32_t next;
    };
    // The step is unsigned, so the largest value wraps; 0 is passed over and the count resumes at
    // 1.
    const Case cases[] = {
        { 1u, 2u },
        { 0x7FFFFFFFu, 0x80000000u }, // signed wrap from the largest to the smallest
        { 0xFFFFFFFFu, 1u }, // -1 as signed: never 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElementReference::NextGeneration(c.current), c.next) << c.current;
}

TEST(ElementReference, VisualThatLeftItsTopLevelNeverResolvesAgain)
{
    auto topLevel = FakeTopLevel::Create();
    auto other = FakeTopLevel::Create();
    auto visual = std::make_shared<Visual>();
    topLevel->AddChild(visual);
    ElementReference reference(visual.get());
    ASSERT_EQ(reference.Resolve(), visual.get());

    // FakeVisualRoot advances the generation of a visual that leaves, so adding it back under the
    // same parent can't revive the old reference.
    topLevel->RemoveChild(visual);
    EXPECT_EQ(reference.Resolve(), nullptr);
    topLevel->AddChild(visual); // the same place again
    EXPECT_EQ(reference.Resolve(), nullptr);

    // Taken after the return, this one is valid until the visual moves to another top level.
    ElementReference second(visual.get());
    topLevel->RemoveChild(visual);
    other->AddChild(visual);
    EXPECT_EQ(second.Resolve(), nullptr);
}

TEST(ElementReference, OnlyVisualsAreBoundToTheirParent)
{
    // Outside any root no detach moves the generation on; the parent alone tells.
    auto firstParent = std::make_shared<Visual>();
    auto secondParent = std::make_shared<Visual>();
    auto visual = std::make_shared<Visual>();
    firstParent->AddChild(visual);
    ElementReference toVisual(visual.get());
    // With no root in the chain nothing advances the generation here; the reference fails because
    // the current parent is not the one it captured.
    firstParent->RemoveChild(visual);
    secondParent->AddChild(visual);
    EXPECT_EQ(toVisual.Resolve(), nullptr);

    auto firstLogical = std::make_shared<LogicalObject>();
    auto secondLogical = std::make_shared<LogicalObject>();
    auto logical = std::make_shared<LogicalObject>();
    firstLogical->AddLogicalChild(logical);
    ElementReference toLogical(logical.get());
    firstLogical->RemoveLogicalChild(logical.get());
    secondLogical->AddLogicalChild(logical);
    // A plain logical object isn't tied to its parent, so the same move leaves its reference
    // valid.
    EXPECT_EQ(toLogical.Resolve(), logical.get());
}

TEST(ElementReference, TopLevelIsNotBoundToAPlace)
{
    auto topLevel = FakeTopLevel::Create();
    ElementReference first(topLevel.get());
    ElementReference second(topLevel.get());

    // The top level is a visual and its own root, yet references to it compare equal and resolve
    // without a parent.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.Resolve(), topLevel.get());
}

TEST(FocusEventArgs, NewFocusedControlFollowsTheLiveControlOnly)
{
    auto oldFocus = std::make_shared<Control>();
    auto newFocus = std::make_shared<Control>();
    auto notAControl = std::make_shared<Visual>();
    FocusEventArgs toControl(oldFocus.get(), newFocus.get(), 1, KeyModifier::Shift);
    FocusEventArgs toVisual(oldFocus.get(), notAControl.get(), 0, 0);
    FocusEventArgs cleared(oldFocus.get(), nullptr, 0, 0);

    EXPECT_EQ(toControl.GetNewFocusedControl(), newFocus.get());
    EXPECT_EQ(toControl.GetOldFocus().Resolve(), oldFocus.get());
    // The reference itself is set, but its target is a Visual and no Control, so the accessor
    // gives null.
    EXPECT_EQ(toVisual.GetNewFocusedControl(), nullptr);
    EXPECT_EQ(cleared.GetNewFocusedControl(), nullptr);
    // Focus going nowhere is stored as an empty reference, which tells it apart from a target that
    // has died.
    EXPECT_TRUE(cleared.GetNewFocus().IsEmpty());

    newFocus.reset();
    EXPECT_EQ(toControl.GetNewFocusedControl(), nullptr);
}

TEST(FocusChangingEventArgs, HandlersCanCancelOrRedirect)
{
    auto oldFocus = std::make_shared<Control>();
    auto requested = std::make_shared<Control>();
    auto redirected = std::make_shared<Control>();
    FocusChangingEventArgs args(oldFocus.get(), requested.get(), 1, 0, true);
    EXPECT_TRUE(args.GetCanCancel());
    EXPECT_FALSE(args.GetCancel());

    // The redirect replaces the requested target and leaves the old focus alone; cancelling
    // afterwards doesn't undo it.
    args.RedirectNewFocus(redirected.get());
    args.SetCancel(true);

    EXPECT_EQ(args.GetNewFocusedControl(), redirected.get());
    EXPECT_EQ(args.GetOldFocus().Resolve(), oldFocus.get());
    EXPECT_TRUE(args.GetCancel());
}

} // namespace
} // namespace Tovalin
