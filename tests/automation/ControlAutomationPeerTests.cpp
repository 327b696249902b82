#include "tests/support/ExceptionMessage.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/ControlAutomationPeer.h"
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
    EXPECT_EQ(Testing::ExceptionMessageOf<AutomationElementNotEnabledException>([&] { peer->ThrowIfNotEnabled(); }),
        "The automation element is not enabled.");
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
    AutomationValue oldValue;
    AutomationValue newValue;
    bool raised;
};

TEST(AutomationPeer, RaisesAPropertyChangeOnlyForDifferentValues)
{
    const PropertyChangeCase cases[] = {
        { "equal texts", AutomationValue::FromString("a"), AutomationValue::FromString("a"), false },
        { "different texts", AutomationValue::FromString("a"), AutomationValue::FromString("b"), true },
        { "equal states", AutomationValue::FromToggleState(ToggleState::On),
            AutomationValue::FromToggleState(ToggleState::On), false },
        { "different states", AutomationValue::FromToggleState(ToggleState::Off),
            AutomationValue::FromToggleState(ToggleState::Indeterminate), true },
        { "one number of two kinds", AutomationValue::FromInt32(1), AutomationValue::FromDouble(1.0), true },
        { "nothing to a value", AutomationValue {}, AutomationValue::FromBool(false), true },
        { "nothing twice", AutomationValue {}, AutomationValue {}, false },
    };
    for (const PropertyChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = std::make_shared<RecordedControl>();
        const std::shared_ptr<AutomationPeer> peer = owner->GetAutomationPeer();
        std::vector<AutomationPropertyChangedEventArgs> raised;
        Subscription listening = peer->SubscribePropertyChanged(
            [&](const AutomationPropertyChangedEventArgs& args) { raised.push_back(args); });

        peer->RaisePropertyChangedEvent(AutomationPropertyId::Value, c.oldValue, c.newValue);
        ASSERT_EQ(raised.size(), c.raised ? 1u : 0u);
        if (c.raised) {
            EXPECT_EQ(raised[0].propertyId, AutomationPropertyId::Value);
            EXPECT_EQ(raised[0].oldValue, c.oldValue);
            EXPECT_EQ(raised[0].newValue, c.newValue);
        }
    }
}

} // namespace
} // namespace Tovalin
