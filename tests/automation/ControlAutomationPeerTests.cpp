/*
 * Covers the peer that wraps a control: what it reads from its owner, such as name, role, views,
 * bounds and children, and which changes it passes on to subscribers. The small controls here hand
 * out their own peers through OnCreateAutomationPeer, so most tests set a property on the control
 * and look at the result through GetAutomationPeer. A shared collector gathers the raised changes,
 * which are compared with what the getters return. A peer can outlive its owner; its getters then
 * throw and changes in the old tree raise nothing.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IInvokeProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/automation/NoneAutomationPeer.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Records the owner's property changes it hears of.
class RecordingPeer final : public ControlAutomationPeer {
public:
    explicit RecordingPeer(Control& owner) : ControlAutomationPeer(owner) {}

    // Properties are identified by address, in the order their changes arrive, so the accessors
    // compared with them must return the same object each time.
    std::vector<const PropertyBase*> changed;

protected:
    // The base version is not called, so its own handling of owner changes does not run for this
    // peer.
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override { changed.push_back(args.property); }
};

// A control whose peer records.
class RecordedControl final : public Control {
protected:
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override { return std::make_shared<RecordingPeer>(*this); }
};

TEST(ControlAutomationPeer, HearsOfTheOwnersPropertyChangesWhileTheOwnerLives)
{
    auto owner = std::make_shared<RecordedControl>();
    const auto peer = std::dynamic_pointer_cast<RecordingPeer>(owner->GetAutomationPeer());
    ASSERT_NE(peer, nullptr);

    owner->SetWidth(30);
    owner->SetWidth(30);
    owner->SetIsEnabled(false);
    // Counts a single property, so changes of others in the list do not disturb the result.
    const auto heard = [&](const PropertyBase& property) {
        return std::count(peer->changed.begin(), peer->changed.end(), &property);
    };
    EXPECT_EQ(heard(Control::WidthProperty()), 1) << "a write of the same value changes nothing";
    EXPECT_EQ(heard(Control::IsEnabledProperty()), 1);
    EXPECT_EQ(&peer->RequireOwner(), owner.get());
    EXPECT_EQ(peer->GetClassName(), "Control");

    owner.reset();
    // Asking for the owner has two forms: this one answers null when it is gone, while
    // RequireOwner throws.
    EXPECT_EQ(peer->TryGetOwner(), nullptr);
    EXPECT_THROW(peer->GetClassName(), AutomationElementNotAvailableException);
    EXPECT_EQ(Testing::ExceptionMessageOf<AutomationElementNotAvailableException>([&] { peer->RequireOwner(); }),
        "The automation element is no longer available.");
    // The owner was disabled before it went away, yet the missing owner takes precedence over the
    // disabled state.
    EXPECT_THROW(peer->ThrowIfNotEnabled(), AutomationElementNotAvailableException);
}

TEST(ControlAutomationPeer, ThrowsIfNotEnabledOnlyForADisabledOwner)
{
    auto owner = std::make_shared<RecordedControl>();
    const std::shared_ptr<AutomationPeer> peer = owner->GetAutomationPeer();
    EXPECT_TRUE(peer->IsEnabled());
    EXPECT_NO_THROW(peer->ThrowIfNotEnabled());
    // The peer fetched earlier is asked again, so its answer has to follow the owner's present
    // state.
    owner->SetIsEnabled(false);
    EXPECT_FALSE(peer->IsEnabled());
    EXPECT_THROW(peer->ThrowIfNotEnabled(), AutomationElementNotEnabledException);
}

// An empty box stands for no value, which is different from a boxed empty string.
struct PropertyChangeCase {
    const char* name;
    ValueBox oldValue;
    ValueBox newValue;
    bool raised;
};

TEST(AutomationPeer, RaisesAPropertyChangeOnlyForDifferentValues)
{
    // Boxes are compared by type and content. Two separately boxed "a" are equal, true and 1
    // differ because their types do, and an empty box equals only another empty one.
    const PropertyChangeCase cases[] = {
        { "equal texts", ValueBox::Box(std::string("a")), ValueBox::Box(std::string("a")), false },
        { "different texts", ValueBox::Box(std::string("a")), ValueBox::Box(std::string("b")), true },
        { "equal states", AutomationValue::FromToggleState(ToggleState::On),
            AutomationValue::FromToggleState(ToggleState::On), false },
        { "different states", AutomationValue::FromToggleState(ToggleState::Off),
            AutomationValue::FromToggleState(ToggleState::Indeterminate), true },
        { "a flag and a number with the same bits", ValueBox::Box(true), ValueBox::Box(1), true },
        { "nothing to a value", ValueBox {}, ValueBox::Box(std::string()), true },
        { "nothing twice", ValueBox {}, ValueBox {}, false },
    };
    for (const PropertyChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new peer and a new list, so the count belongs to one call alone.
        auto owner = std::make_shared<RecordedControl>();
        const std::shared_ptr<AutomationPeer> peer = owner->GetAutomationPeer();
        std::vector<AutomationPropertyChangedEventArgs> raised;
        Subscription listening = peer->SubscribePropertyChanged(
            [&](const AutomationPropertyChangedEventArgs& args) { raised.push_back(args); });

        peer->RaisePropertyChangedEvent(AutomationPropertyId::ValueValue, c.oldValue, c.newValue);
        // Fatal because the checks below read the first entry, which must exist.
        ASSERT_EQ(raised.size(), c.raised ? 1u : 0u);
        if (c.raised) {
            EXPECT_EQ(raised[0].property, AutomationPropertyId::ValueValue);
            EXPECT_TRUE(raised[0].oldValue == c.oldValue);
            EXPECT_TRUE(raised[0].newValue == c.newValue);
        }
    }
}

// A peer with two patterns.
class TwoPatternPeer final : public ControlAutomationPeer, public IInvokeProvider, public IToggleProvider {
public:
    // Built directly on a control by its test and not through the control's factory, so the
    // control's own peer remains a separate object.
    explicit TwoPatternPeer(Control& owner) : ControlAutomationPeer(owner) {}
    void Invoke() override {}
    ToggleState GetToggleState() const override { return ToggleState::Off; }
    void Toggle() override {}
};

TEST(AutomationPeer, FindsOnlyThePatternsItImplements)
{
    // Declared before the peer, so the owner is destroyed after the peer that refers to it.
    Control owner;
    TwoPatternPeer peer(owner);
    IAutomationProvider* invoke = peer.GetPattern(AutomationPattern::Invoke);
    IAutomationProvider* toggle = peer.GetPattern(AutomationPattern::Toggle);
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke, toggle) << "one provider base for every pattern";
    // Since both lookups give the same base pointer, only the cast tells the patterns apart, and
    // it must land on this peer's own toggle interface.
    EXPECT_EQ(dynamic_cast<IToggleProvider*>(toggle), static_cast<IToggleProvider*>(&peer));
    EXPECT_EQ(peer.GetPattern(AutomationPattern::Value), nullptr);
    EXPECT_EQ(peer.GetPattern(static_cast<AutomationPattern>(14)), nullptr);
    // A peer class derived without naming a role reports Custom, while the peer a plain control
    // creates by default reports None.
    EXPECT_EQ(peer.GetAutomationControlType(), AutomationControlType::Custom);
    EXPECT_EQ(owner.GetAutomationPeer()->GetAutomationControlType(), AutomationControlType::None)
        << "a control without a peer of its own reports no role";
}

// A peer with a name of its own and a role, as peers by role have.
class NamedPeer final : public ControlAutomationPeer {
public:
    NamedPeer(Control& owner, std::string coreName) : ControlAutomationPeer(owner), m_coreName(std::move(coreName)) {}

protected:
    // The last resort for a name, used when the owner has neither a usable name nor a label to
    // take one from.
    std::string GetNameCore() const override { return m_coreName; }
    // Having a role also puts the control in both views under the default setting, which the
    // template tests below depend on.
    AutomationControlType GetAutomationControlTypeCore() const override { return AutomationControlType::Button; }

private:
    std::string m_coreName;
};

class NamedControl final : public Control {
public:
    explicit NamedControl(std::string coreName = {}) : m_coreName(std::move(coreName)) {}

protected:
    // The peer receives its own copy of the name and does not look at the control's member again.
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override { return std::make_shared<NamedPeer>(*this, m_coreName); }

private:
    std::string m_coreName;
};

// Every automation property change a peer raises.
struct RaisedChanges {
    // The callback holds this object's address, so the collector must stay where it was built; a
    // copy or move would leave the callback writing to the old place.
    explicit RaisedChanges(AutomationPeer& peer)
        : subscription(peer.SubscribePropertyChanged([this](const AutomationPropertyChangedEventArgs& args) { all.push_back(args); }))
    {
    }
    // Returns copies of the matching changes in the order they were raised, so the indexes used by
    // the tests are chronological.
    std::vector<AutomationPropertyChangedEventArgs> Of(AutomationPropertyId id) const
    {
        std::vector<AutomationPropertyChangedEventArgs> found;
        std::copy_if(all.begin(), all.end(), std::back_inserter(found), [&](const auto& args) { return args.property == id; });
        return found;
    }
    // Declared before the subscription, so the list exists before the first change can arrive and
    // is destroyed after listening has ended.
    std::vector<AutomationPropertyChangedEventArgs> all;
    Subscription subscription;
};

template <class T>
T Unboxed(const ValueBox& box)
{
    // Without a T in the box the result is a default T, so a wrong type shows up as a failed
    // comparison and not as a null dereference.
    const T* value = box.TryUnbox<T>();
    return value != nullptr ? *value : T {};
}

TEST(ControlAutomationPeer, NamesFromTheOwnerItsLabelOrItsRole)
{
    auto label = std::make_shared<Control>();
    AutomationProperties::SetName(*label, "Email");
    auto control = std::make_shared<NamedControl>("core");
    const std::shared_ptr<AutomationPeer> peer = control->GetAutomationPeer();

    // Three names compete here: the control's own, then the label's, then the role's. Spaces, tabs
    // and line breaks alone count as no name, so the next source is used.
    AutomationProperties::SetName(*control, "   ");
    EXPECT_EQ(peer->GetName(), "core") << "a blank name falls back to the role's name";
    AutomationProperties::SetLabeledBy(*control, label.get());
    EXPECT_EQ(peer->GetName(), "Email");
    AutomationProperties::SetName(*control, "Address");
    EXPECT_EQ(peer->GetName(), "Address");

    AutomationProperties::SetName(*control, "\t\n");
    // Starts listening only now, so the name changes made during the setup above are not counted.
    RaisedChanges raised(*peer);
    EXPECT_EQ(peer->GetName(), "Email");
    // The write goes to the label, but the change is expected from the labelled control's peer,
    // whose name is derived from it.
    AutomationProperties::SetName(*label, "Mail");
    const auto names = raised.Of(AutomationPropertyId::Name);
    ASSERT_EQ(names.size(), 1u) << "the label's new name reaches the labelled control";
    EXPECT_EQ(Unboxed<std::string>(names[0].oldValue), "Email");
    EXPECT_EQ(Unboxed<std::string>(names[0].newValue), "Mail");
}

TEST(ControlAutomationPeer, ControlsLabellingEachOtherBreakTheCycle)
{
    auto first = std::make_shared<Control>();
    auto second = std::make_shared<Control>();
    // Each name would be taken from the other control without end. The lookup has to notice the
    // loop and finish with an empty name for both.
    AutomationProperties::SetLabeledBy(*first, second.get());
    AutomationProperties::SetLabeledBy(*second, first.get());
    EXPECT_EQ(first->GetAutomationPeer()->GetName(), "");
    EXPECT_EQ(second->GetAutomationPeer()->GetName(), "");
}

TEST(ControlAutomationPeer, OverridesOfClassNameAndControlTypeTakePrecedence)
{
    auto control = std::make_shared<NamedControl>();
    const std::shared_ptr<AutomationPeer> peer = control->GetAutomationPeer();
    RaisedChanges raised(*peer);

    // An empty override counts as none. The name is then "Control" even for this derived class,
    // because NamedPeer supplies no class name of its own.
    control->SetValue<std::string>(AutomationProperties::ClassNameOverrideProperty(), std::string());
    EXPECT_EQ(peer->GetClassName(), "Control");
    control->SetValue<std::string>(AutomationProperties::ClassNameOverrideProperty(), "Fancy");
    EXPECT_EQ(peer->GetClassName(), "Fancy");

    control->SetValue<std::optional<AutomationControlType>>(
        AutomationProperties::ControlTypeOverrideProperty(), AutomationControlType::Slider);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Slider);
    // Removing the local value, rather than writing another role, lets the peer's own Button role
    // show again.
    control->ClearValue(AutomationProperties::ControlTypeOverrideProperty(), ValueSource::Local);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Button);

    // The two changes are Button to Slider and Slider to Button, so the first old value and the
    // last new value are both Button.
    const auto types = raised.Of(AutomationPropertyId::ControlType);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(Unboxed<AutomationControlType>(types[0].oldValue), AutomationControlType::Button);
    EXPECT_EQ(Unboxed<AutomationControlType>(types[1].newValue), AutomationControlType::Button);
    // Two overrides were written, but the empty one left the visible name at "Control", so only
    // "Fancy" is raised.
    const auto classNames = raised.Of(AutomationPropertyId::ClassName);
    ASSERT_EQ(classNames.size(), 1u) << "an empty override changes nothing clients see";
    EXPECT_EQ(Unboxed<std::string>(classNames[0].newValue), "Fancy");
}

TEST(ControlAutomationPeer, AccessibilityViewDecidesTheViews)
{
    // The none columns are for a control without a role, the part columns for one with a role
    // inside a template. Both are left out by default, each for its own reason. An explicit view
    // settles it for both alike: Control joins the control view only, Content joins both, Raw
    // joins neither.
    const struct {
        AccessibilityView view;
        bool noneControl, noneContent, partControl, partContent;
    } cases[] = {
        { AccessibilityView::Default, false, false, false, false },
        { AccessibilityView::Control, true, false, true, false },
        { AccessibilityView::Content, true, true, true, true },
        { AccessibilityView::Raw, false, false, false, false },
    };
    // Passed on as a raw pointer, so it lives outside the loop and outlasts every part that refers
    // to it.
    auto templatedParent = std::make_shared<Control>();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.view));
        auto none = std::make_shared<Control>();
        auto part = std::make_shared<NamedControl>();
        part->SetTemplatedParent(templatedParent.get());
        AutomationProperties::SetAccessibilityView(*none, c.view);
        AutomationProperties::SetAccessibilityView(*part, c.view);
        EXPECT_EQ(none->GetAutomationPeer()->IsControlElement(), c.noneControl);
        EXPECT_EQ(none->GetAutomationPeer()->IsContentElement(), c.noneContent);
        EXPECT_EQ(part->GetAutomationPeer()->IsControlElement(), c.partControl) << "a template part, whatever its class";
        EXPECT_EQ(part->GetAutomationPeer()->IsContentElement(), c.partContent);
        // Undoes the link at the end of the pass, while both controls still exist.
        part->SetTemplatedParent(nullptr);
    }
}

TEST(ControlAutomationPeer, ChangingTheViewRaisesMembershipAndStructure)
{
    // The child has no role and so begins outside both views, while the parent has one.
    auto parent = std::make_shared<NamedControl>();
    auto child = std::make_shared<Control>();
    parent->AddChild(child);
    const std::shared_ptr<AutomationPeer> peer = child->GetAutomationPeer();
    RaisedChanges raised(*peer);
    int childStructure = 0;
    int parentStructure = 0;
    Subscription a = peer->SubscribeStructureChanged([&] { ++childStructure; });
    Subscription b = parent->GetAutomationPeer()->SubscribeStructureChanged([&] { ++parentStructure; });

    // The Control view admits the child to the control view alone, so one membership flag flips
    // and the other stays false.
    AutomationProperties::SetAccessibilityView(*child, AccessibilityView::Control);
    ASSERT_EQ(raised.all.size(), 1u) << "still no content element";
    EXPECT_EQ(raised.all[0].property, AutomationPropertyId::IsControlElement);
    EXPECT_TRUE(Unboxed<bool>(raised.all[0].newValue));
    // The structure signal is expected once on the child itself and once on its parent, whose set
    // of visible children has changed.
    EXPECT_EQ(childStructure, 1);
    EXPECT_EQ(parentStructure, 1);
}

// Joining or leaving a control template changes the views only under the
// Default view; the parent hears of it as a structure change.
TEST(ControlAutomationPeer, JoiningATemplateRaisesMembershipOnlyUnderTheDefaultView)
{
    const struct {
        AccessibilityView view;
        bool raises;
    } cases[] = {
        { AccessibilityView::Default, true },
        { AccessibilityView::Control, false },
        { AccessibilityView::Raw, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.view));
        auto parent = std::make_shared<NamedControl>();
        auto child = std::make_shared<NamedControl>();
        parent->AddChild(child);
        // Set before anything is subscribed, so the membership changes it may cause stay out of
        // the record.
        AutomationProperties::SetAccessibilityView(*child, c.view);
        auto templatedParent = std::make_shared<Control>();
        const std::shared_ptr<AutomationPeer> peer = child->GetAutomationPeer();
        RaisedChanges raised(*peer);
        int parentStructure = 0;
        Subscription listening = parent->GetAutomationPeer()->SubscribeStructureChanged([&] { ++parentStructure; });

        child->SetTemplatedParent(templatedParent.get());
        // An explicit view has already decided the membership, so the template makes no difference
        // and neither peer nor parent signals.
        if (!c.raises) {
            EXPECT_TRUE(raised.all.empty());
            EXPECT_EQ(parentStructure, 0);
            continue;
        }
        // The child's role had placed it in both views and the template takes it out of both,
        // control view first.
        ASSERT_EQ(raised.all.size(), 2u);
        EXPECT_EQ(raised.all[0].property, AutomationPropertyId::IsControlElement);
        EXPECT_EQ(raised.all[1].property, AutomationPropertyId::IsContentElement);
        for (const auto& change : raised.all) {
            EXPECT_TRUE(Unboxed<bool>(change.oldValue));
            EXPECT_FALSE(Unboxed<bool>(change.newValue));
        }
        EXPECT_EQ(parentStructure, 1);
        child->SetTemplatedParent(nullptr);
        // Leaving adds two more changes to the same list, so indexes 2 and 3 belong to the return.
        ASSERT_EQ(raised.all.size(), 4u);
        EXPECT_TRUE(Unboxed<bool>(raised.all[2].newValue)) << "leaving the template restores membership";
    }
}

TEST(ControlAutomationPeer, HelpTextCarriesTheValidationMessage)
{
    // The two texts are joined by a line break only when both are present; a single one stands
    // alone without a stray break.
    const struct {
        const char* helpText;
        const char* message;
        const char* expected;
    } cases[] = {
        { "Your mail address", "Required", "Your mail address\nRequired" },
        { "", "Required", "Required" },
        { "Your mail address", "", "Your mail address" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto control = std::make_shared<Control>();
        const std::shared_ptr<AutomationPeer> peer = control->GetAutomationPeer();
        RaisedChanges raised(*peer);
        control->SetValue<std::string>(AutomationProperties::HelpTextProperty(), c.helpText);
        // An empty message stands for a control without any validation result, so none is set.
        if (*c.message != '\0')
            Validation::SetResult(*control, ValidationResult::Error(c.message));
        EXPECT_EQ(peer->GetHelpText(), c.expected);
        const auto changes = raised.Of(AutomationPropertyId::HelpText);
        // Must stop the test when the list is empty, because taking the last element of an empty
        // vector is undefined.
        ASSERT_FALSE(changes.empty());
        // Only the last change counts: in the first case the help text is set before the message
        // joins it, so an earlier change may carry the shorter text.
        EXPECT_EQ(Unboxed<std::string>(changes.back().newValue), c.expected);
    }
}

TEST(ControlAutomationPeer, BoundsAndOffscreenFollowTheTree)
{
    // Declared first so that it outlives the window, which is given its address.
    Testing::InertVisualRoot root;
    auto window = std::make_shared<Control>();
    auto panel = std::make_shared<Control>();
    auto child = std::make_shared<NamedControl>();
    window->AddChild(panel);
    panel->AddChild(child);
    window->AttachToVisualRoot(&root);
    window->Measure(Size { 100.0, 100.0 });
    window->Arrange(Rect { 0.0, 0.0, 100.0, 100.0 });
    // Placed after the window's own layout, at the origin and 40 by 20, the width the placements
    // below are worked out from.
    child->Arrange(Rect { 0.0, 0.0, 40.0, 20.0 });
    const std::shared_ptr<AutomationPeer> peer = child->GetAutomationPeer();
    EXPECT_FALSE(peer->IsOffscreen());

    // The child covers x to x + 40 of a window from 0 to 100. At 99 and at -39 one unit is still
    // inside; at 100 and at -40 the edges merely touch, which counts as offscreen.
    const struct {
        double x;
        bool offscreen;
    } placements[] = { { 99.0, false }, { 100.0, true }, { -39.0, false }, { -40.0, true } };
    for (const auto& placement : placements) {
        SCOPED_TRACE(placement.x);
        child->SetValue(Visual::RenderTransformProperty(), Matrix::Translation(placement.x, 0.0));
        EXPECT_EQ(peer->IsOffscreen(), placement.offscreen);
    }
    // Clears the last shift, so that the panel's move below is the only offset in the child's
    // bounds.
    child->SetValue(Visual::RenderTransformProperty(), Matrix::Identity());

    RaisedChanges raised(*peer);
    panel->SetValue(Visual::RenderTransformProperty(), Matrix::Translation(5.0, 0.0));
    const auto moved = raised.Of(AutomationPropertyId::BoundingRectangle);
    ASSERT_EQ(moved.size(), 1u) << "an ancestor's move moves the element";
    // The change brings the new rectangle but no old one; its old value is an empty box.
    EXPECT_TRUE(moved[0].oldValue.IsEmpty());
    EXPECT_EQ(Unboxed<Rect>(moved[0].newValue).x, 5.0);

    panel->SetIsVisible(false);
    EXPECT_TRUE(peer->IsOffscreen()) << "an invisible ancestor hides the element";
    panel->SetIsVisible(true);

    window->DetachFromVisualRoot(&root);
    EXPECT_TRUE(peer->IsOffscreen()) << "outside any window";
    // Without a visual root there are no bounds to report, and the getter answers with an empty
    // rectangle instead of throwing.
    EXPECT_EQ(peer->GetBoundingRectangle(), Rect {});

    // The panel and the test each hold a reference, so both must let go before the child is
    // destroyed; its peer remains.
    panel->RemoveChild(child);
    child.reset();
    // Emptied after the child is gone and before the panel moves, so the check sees only what that
    // move raises.
    raised.all.clear();
    panel->SetValue(Visual::RenderTransformProperty(), Matrix::Translation(9.0, 0.0));
    EXPECT_TRUE(raised.all.empty()) << "a gone owner raises nothing";
    EXPECT_THROW(peer->GetName(), AutomationElementNotAvailableException);
}

TEST(ControlAutomationPeer, ChildrenAreTheNearestVisibleControls)
{
    auto owner = std::make_shared<Control>();
    auto plainVisual = std::make_shared<Visual>();
    auto nested = std::make_shared<Control>();
    auto hidden = std::make_shared<Control>();
    auto direct = std::make_shared<Control>();
    auto grandchild = std::make_shared<Control>();
    // The owner has three children: a plain visual that wraps nested, the hidden control, and
    // direct, which holds grandchild.
    owner->AddChild(plainVisual);
    plainVisual->AddChild(nested);
    owner->AddChild(hidden);
    owner->AddChild(direct);
    direct->AddChild(grandchild);
    hidden->SetIsVisible(false);

    // In tree order: nested moves up because its wrapper has no peer, hidden is left out, and
    // grandchild belongs to direct. The vectors compare pointers, so a control must return the
    // same peer on each call.
    const std::vector<std::shared_ptr<AutomationPeer>> expected { nested->GetAutomationPeer(), direct->GetAutomationPeer() };
    EXPECT_EQ(owner->GetAutomationPeer()->GetChildren(), expected);
    EXPECT_EQ(grandchild->GetAutomationPeer()->GetParent(), direct->GetAutomationPeer());
    EXPECT_EQ(nested->GetAutomationPeer()->GetParent(), owner->GetAutomationPeer()) << "past the plain visual";
    // The topmost control has nothing above it, and its peer answers null.
    EXPECT_EQ(owner->GetAutomationPeer()->GetParent(), nullptr);
}

TEST(ControlAutomationPeer, FocusNeedsAWindow)
{
    auto control = std::make_shared<Control>();
    // The control was never attached to a visual root, so there is nowhere to move the focus, and
    // the request fails with an exception instead of being ignored.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { control->GetAutomationPeer()->SetFocus(); }),
        "The automation element cannot receive keyboard focus.");
}

} // namespace
} // namespace Tovalin
