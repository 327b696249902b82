#include "tests/support/ExceptionMessage.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IInvokeProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/controls/Control.h"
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

    std::vector<const PropertyBase*> changed;

protected:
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
    const auto heard = [&](const PropertyBase& property) {
        return std::count(peer->changed.begin(), peer->changed.end(), &property);
    };
    EXPECT_EQ(heard(Control::WidthProperty()), 1) << "a write of the same value changes nothing";
    EXPECT_EQ(heard(Control::IsEnabledProperty()), 1);
    EXPECT_EQ(&peer->RequireOwner(), owner.get());
    EXPECT_EQ(peer->GetClassName(), "Control");

    owner.reset();
    EXPECT_FALSE(peer->IsConnected());
    EXPECT_EQ(peer->GetClassName(), "Control") << "the peer answers what needs no owner";
    EXPECT_EQ(Testing::ExceptionMessageOf<AutomationElementNotAvailableException>([&] { peer->RequireOwner(); }),
        "The automation element is no longer available.");
    EXPECT_THROW(peer->ThrowIfNotEnabled(), AutomationElementNotAvailableException);
}

TEST(ControlAutomationPeer, ThrowsIfNotEnabledOnlyForADisabledOwner)
{
    auto owner = std::make_shared<RecordedControl>();
    const std::shared_ptr<AutomationPeer> peer = owner->GetAutomationPeer();
    EXPECT_TRUE(peer->IsEnabled());
    EXPECT_NO_THROW(peer->ThrowIfNotEnabled());
    owner->SetIsEnabled(false);
    EXPECT_FALSE(peer->IsEnabled());
    EXPECT_THROW(peer->ThrowIfNotEnabled(), AutomationElementNotEnabledException);
}

struct PropertyChangeCase {
    const char* name;
    ValueBox oldValue;
    ValueBox newValue;
    bool raised;
};

TEST(AutomationPeer, RaisesAPropertyChangeOnlyForDifferentValues)
{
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
        auto owner = std::make_shared<RecordedControl>();
        const std::shared_ptr<AutomationPeer> peer = owner->GetAutomationPeer();
        std::vector<AutomationPropertyChangedEventArgs> raised;
        Subscription listening = peer->SubscribePropertyChanged(
            [&](const AutomationPropertyChangedEventArgs& args) { raised.push_back(args); });

        peer->RaisePropertyChangedEvent(AutomationPropertyId::ValueValue, c.oldValue, c.newValue);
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
    explicit TwoPatternPeer(Control& owner) : ControlAutomationPeer(owner) {}
    void Invoke() override {}
    ToggleState GetToggleState() const override { return ToggleState::Off; }
    void Toggle() override {}
};

TEST(AutomationPeer, FindsOnlyThePatternsItImplements)
{
    Control owner;
    TwoPatternPeer peer(owner);
    IAutomationProvider* invoke = peer.GetPattern(AutomationPattern::Invoke);
    IAutomationProvider* toggle = peer.GetPattern(AutomationPattern::Toggle);
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke, toggle) << "one provider base for every pattern";
    EXPECT_EQ(dynamic_cast<IToggleProvider*>(toggle), static_cast<IToggleProvider*>(&peer));
    EXPECT_EQ(peer.GetPattern(AutomationPattern::Value), nullptr);
    EXPECT_EQ(peer.GetPattern(static_cast<AutomationPattern>(14)), nullptr);
    EXPECT_EQ(peer.GetAutomationControlType(), AutomationControlType::Custom);
    EXPECT_EQ(owner.GetAutomationPeer()->GetAutomationControlType(), AutomationControlType::None)
        << "a control without a peer of its own reports no role";
}

} // namespace
} // namespace Tovalin
