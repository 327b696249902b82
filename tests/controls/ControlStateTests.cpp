/*
 * Tests the state a Control keeps besides its plain properties: style classes, pseudo-classes,
 * effective enablement, focus flags, its automation peer and its owner thread. The recurring
 * pattern is to make a change, then repeat it or make an empty one, and check that just the real
 * change moved the style state version, a hook or a counter. Enablement tests follow one write
 * through its effects: the "disabled" pseudo-class, focus revalidation on the attached root and
 * publication of the effective value. Small subclasses of Control record hook calls, throw from
 * them or override the enablement answer.
 */
#include "tovalin/automation/NoneAutomationPeer.h"
#include "tovalin/controls/Control.h"
#include "tovalin/runtime/StringInterner.h"

#include "ControlStateTestSupport.h"
#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ChangeCounter;
using Testing::LifecycleVisualRoot;
using Testing::ExceptionMessageOf;

// Records the pseudo-class hook calls.
class PseudoProbe : public Control {
public:
    std::vector<std::pair<std::string, bool>> pseudoChanges;

protected:
    void OnPseudoClassChanged(std::string_view name, bool isSet) override
    {
        // Copies the name, because a string_view may not outlive the characters it points to once
        // the hook returns.
        pseudoChanges.emplace_back(std::string(name), isSet);
    }
};

// Enabled only while its own switch is on, like a button whose command
// cannot execute.
class GatedControl : public Control {
public:
    // A plain field, so flipping it notifies nobody; RefreshIsEffectivelyEnabled has to be called
    // before the change is published.
    bool gateOpen = true;
    bool ComputeIsEffectivelyEnabled() const override { return gateOpen && Control::ComputeIsEffectivelyEnabled(); }
};

TEST(ControlClasses, NewControlHasNoClassesAndNoAuxiliaryState)
{
    auto control = std::make_shared<Control>();
    EXPECT_FALSE(control->HasClass("control-state-never-interned"));
    // Zero means the name has no id. Asking HasClass about an unknown name must not intern it, so
    // this string has to stay unused by other code in the same process.
    EXPECT_EQ(StringInterner::TryFind("control-state-never-interned"), 0u);
    EXPECT_TRUE(control->GetClassIds().empty());
    EXPECT_TRUE(control->GetClasses().empty());
    EXPECT_TRUE(control->GetPseudoClasses().empty());
    EXPECT_TRUE(control->GetKeyBindings().empty());
    EXPECT_EQ(control->GetAuxiliaryState(), nullptr);
    // Called between two null checks to show that computing the answer does not create the
    // auxiliary state.
    EXPECT_TRUE(control->ComputeIsEffectivelyEnabled());
    EXPECT_EQ(control->GetAuxiliaryState(), nullptr);
}

TEST(ControlClasses, AddingAClassTwiceKeepsOneEntryAndBumpsTheStyleStateOnce)
{
    auto control = std::make_shared<Control>();
    // An empty name is ignored: it creates no auxiliary state and leaves the version at 0.
    control->AddClass("");
    EXPECT_EQ(control->GetAuxiliaryState(), nullptr);
    EXPECT_EQ(control->GetStyleStateVersion(), 0u);

    // Of these three calls the repeat has no effect, so the version goes 0, 1, 1, 2.
    control->AddClass("fluent-button-root");
    control->AddClass("fluent-button-root");
    control->AddClass("accent");
    EXPECT_EQ(control->GetClasses(), (std::vector<std::string> { "fluent-button-root", "accent" }));
    EXPECT_EQ(control->GetStyleStateVersion(), 2u);
    EXPECT_TRUE(control->HasClass("fluent-button-root"));
    EXPECT_TRUE(control->HasClassId(StringInterner::TryFind("accent")));
}

TEST(ControlClasses, RemovingAClassKeepsTheOrderAndAnAbsentNameChangesNothing)
{
    auto control = std::make_shared<Control>();
    for (const char* name : { "first", "second", "third" })
        control->AddClass(name);
    // Taken after the three additions, so the checks below measure removals alone.
    const std::uint64_t version = control->GetStyleStateVersion();

    control->RemoveClass("control-state-never-added");
    control->RemoveClass("accent-not-on-this-control");
    EXPECT_EQ(control->GetStyleStateVersion(), version);

    // The remaining classes keep their relative order, and one removal raises the version by
    // exactly one.
    control->RemoveClass("second");
    EXPECT_EQ(control->GetClasses(), (std::vector<std::string> { "first", "third" }));
    EXPECT_EQ(control->GetStyleStateVersion(), version + 1);
}

TEST(ControlPseudoClasses, OnlyRealChangesReachTheHookAndTheStyleState)
{
    auto control = std::make_shared<PseudoProbe>();
    // Clearing something that was never set must cost nothing: no hook call, no interned name and
    // no auxiliary state.
    control->SetPseudoClass("pressed", false);
    control->SetPseudoClass("control-state-never-interned-pseudo", false);
    EXPECT_EQ(StringInterner::TryFind("control-state-never-interned-pseudo"), 0u);
    EXPECT_EQ(control->GetAuxiliaryState(), nullptr);

    // Five calls give three changes. Setting "pressed" counts, its repeat and the empty name do
    // not, "pointerover" counts, and clearing "pressed" counts, which makes the version 3.
    control->SetPseudoClass("pressed", true);
    control->SetPseudoClass("pressed", true);
    control->SetPseudoClass("", true);
    control->SetPseudoClass("pointerover", true);
    control->SetPseudoClass("pressed", false);

    const std::vector<std::pair<std::string, bool>> expected { { "pressed", true }, { "pointerover", true },
        { "pressed", false } };
    EXPECT_EQ(control->pseudoChanges, expected);
    EXPECT_EQ(control->GetStyleStateVersion(), 3u);
    EXPECT_EQ(control->GetPseudoClasses(), (std::vector<std::string> { "pointerover" }));
    EXPECT_FALSE(control->HasPseudoClass("pressed"));
}

TEST(ControlPseudoClasses, ChangeStaysWhenTheHookThrows)
{
    class ThrowingProbe : public Control {
    protected:
        void OnPseudoClassChanged(std::string_view, bool) override { throw std::runtime_error("hook failed"); }
    };
    auto control = std::make_shared<ThrowingProbe>();
    // The hook's exception reaches the caller, but the pseudo-class was already stored and is not
    // rolled back.
    EXPECT_THROW(control->SetPseudoClass("checked", true), std::runtime_error);
    EXPECT_TRUE(control->HasPseudoClass("checked"));
}

TEST(ControlEnablement, DisablingAParentDisablesAChildThatSetsNothing)
{
    auto parent = std::make_shared<Control>();
    auto child = std::make_shared<Control>();
    parent->AddLogicalChild(child);
    // Listens on the child, although the first write below goes to the parent, to show that the
    // child publishes its own change.
    ChangeCounter childPublished(*child, Control::IsEffectivelyEnabledProperty());

    parent->SetIsEnabled(false);
    EXPECT_FALSE(child->ComputeIsEffectivelyEnabled());
    EXPECT_TRUE(child->HasPseudoClass("disabled"));
    EXPECT_TRUE(parent->HasPseudoClass("disabled"));
    EXPECT_EQ(childPublished.Count(), 1);

    // The parent is still disabled here. The child's own value replaces the inherited one, so its
    // effective answer turns true and a second change is published.
    child->SetIsEnabled(true);
    EXPECT_TRUE(child->ComputeIsEffectivelyEnabled());
    EXPECT_FALSE(child->HasPseudoClass("disabled"));
    EXPECT_EQ(childPublished.Count(), 2);
}

TEST(ControlEnablement, WritingTheCurrentValuePublishesNothing)
{
    auto control = std::make_shared<PseudoProbe>();
    ChangeCounter published(*control, Control::IsEffectivelyEnabledProperty());
    // Enabled is already the default, so this write alters nothing, and neither the counter nor
    // the hook may see it.
    control->SetIsEnabled(true);
    EXPECT_EQ(published.Count(), 0);
    EXPECT_TRUE(control->pseudoChanges.empty());
}

TEST(ControlEnablement, OnlyDisablingAnAttachedControlRevalidatesFocus)
{
    // Declared before the control so that it is destroyed after it; the control is given only a
    // raw pointer to the root.
    LifecycleVisualRoot root;
    auto control = std::make_shared<Control>();
    control->AttachToVisualRoot(&root);

    control->SetIsEnabled(false);
    ASSERT_EQ(root.focusRevalidations.size(), 1u);
    EXPECT_EQ(root.focusRevalidations[0], control.get());
    // Enabling must not add an entry, so the count stays at the 1 left by disabling.
    control->SetIsEnabled(true);
    EXPECT_EQ(root.focusRevalidations.size(), 1u);
}

TEST(ControlEnablement, AFailingPseudoClassHookStillMovesFocusAndPublishes)
{
    class FailsOnDisabled : public Control {
    protected:
        void OnPseudoClassChanged(std::string_view name, bool) override
        {
            // Throws for this one name, so any other pseudo-class change would pass through the
            // hook unharmed.
            if (name == "disabled")
                throw std::runtime_error("hook failed");
        }
    };
    LifecycleVisualRoot root;
    auto control = std::make_shared<FailsOnDisabled>();
    control->AttachToVisualRoot(&root);
    ChangeCounter published(*control, Control::IsEffectivelyEnabledProperty());

    // The exception still reaches the caller, yet the remaining steps must have run by then: one
    // focus revalidation, one publication, and the pseudo-class kept.
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { control->SetIsEnabled(false); }), "hook failed");
    EXPECT_EQ(root.focusRevalidations.size(), 1u);
    EXPECT_EQ(published.Count(), 1);
    EXPECT_TRUE(control->HasPseudoClass("disabled"));
}

TEST(ControlEnablement, RefreshPublishesWhatTheOverrideNowAnswers)
{
    auto control = std::make_shared<GatedControl>();
    ChangeCounter published(*control, Control::IsEffectivelyEnabledProperty());
    // With the gate open the answer is the same as before, so a refresh has nothing to publish.
    control->RefreshIsEffectivelyEnabled();
    EXPECT_EQ(published.Count(), 0);

    control->gateOpen = false;
    control->RefreshIsEffectivelyEnabled();
    EXPECT_EQ(published.Count(), 1);
    EXPECT_TRUE(control->HasPseudoClass("disabled"));
    // "IsEnabled" stays true: only the effective answer changed.
    EXPECT_TRUE(control->GetIsEnabled());
}

TEST(ControlFocusState, LosingFocusAlsoClearsFocusVisible)
{
    auto control = std::make_shared<Control>();
    control->SetIsFocused(true);
    control->SetIsFocusVisible(true);
    // Repeating the current focus value must not reset the focus-visible flag; only the real loss
    // of focus below clears it.
    control->SetIsFocused(true);
    EXPECT_TRUE(control->GetIsFocusVisible());
    EXPECT_TRUE(control->HasPseudoClass("focusvisible"));

    control->SetIsFocused(false);
    EXPECT_FALSE(control->GetIsFocused());
    EXPECT_FALSE(control->GetIsFocusVisible());
    EXPECT_FALSE(control->HasPseudoClass("focus"));
    EXPECT_FALSE(control->HasPseudoClass("focusvisible"));
}

TEST(ControlLifetime, DestroyingTheControlDisconnectsAPeerHeldElsewhere)
{
    auto control = std::make_shared<Control>();
    // The cast gives null if the peer is of another type, and the ASSERT then ends the test before
    // the peer is dereferenced.
    auto peer = std::dynamic_pointer_cast<ControlAutomationPeer>(control->GetAutomationPeer());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->TryGetOwner(), control.get());

    // Drops the last owner. The peer held here does not keep the control alive; TryGetOwner then
    // reports null, while RequireOwner throws.
    control.reset();
    EXPECT_EQ(peer->TryGetOwner(), nullptr);
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { peer->RequireOwner(); }),
        "The automation element is no longer available.");
}

TEST(ControlThreading, OperationsFromAnotherThreadThrowAndChangeNothing)
{
    auto control = std::make_shared<Control>();
    std::vector<std::string> messages;
    // The control was created on the test's thread, so these calls come from a foreign one.
    // Messages are captured inside the lambda because an exception leaving a thread's function
    // would end the process through std::terminate.
    std::thread other([&] {
        messages.push_back(ExceptionMessageOf<std::runtime_error>([&] { control->AddClass("remote"); }));
        messages.push_back(ExceptionMessageOf<std::runtime_error>([&] { control->SetPseudoClass("remote", true); }));
        messages.push_back(ExceptionMessageOf<std::runtime_error>([&] { control->SetIsFocused(true); }));
        messages.push_back(ExceptionMessageOf<std::runtime_error>([&] { control->GetAutomationPeer(); }));
    });
    // Joining first makes it safe to read messages and the control from this thread without a
    // lock.
    other.join();
    for (const std::string& message : messages)
        EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
    // The refusals must come before any work is done: no auxiliary state was created and the
    // version is still 0.
    EXPECT_EQ(control->GetAuxiliaryState(), nullptr);
    EXPECT_EQ(control->GetStyleStateVersion(), 0u);
}

} // namespace
} // namespace Tovalin
