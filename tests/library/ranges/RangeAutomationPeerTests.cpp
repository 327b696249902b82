/*
 * Tests the automation peer that a range control hands out: what it reports, which writes it
 * accepts and how it refuses the rest, how the owner's changes reach subscribers, and what happens
 * once the owner is destroyed. LockableRange is the owner; its useLock flag picks between the peer
 * RangeBase makes and one that asks a predicate whether it is read-only. The flag is read when the
 * peer is created, so a test sets it before calling RangePeerOf.
 */
#include "tests/support/ExceptionMessage.h"
#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/IRangeValueProvider.h"
#include "tovalin/automation/RangeAutomationPeer.h"
#include "tovalin/library/ranges/RangeBase.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// A range whose read-only state is a property of its own, as a spin box
// has: its peer is made by the second factory form.
class LockableRange : public RangeBase {
public:
    // The function-local static registers the property on the first call and yields the same
    // object afterwards, so the address handed to the peer factory stays valid.
    static const StyledProperty<bool>& IsLockedProperty()
    {
        static const auto& property
            = *StyledProperty<bool>::Register<LockableRange>("IsLocked", StyledPropertyMetadata<bool>(false));
        return property;
    }

    bool useLock = false;

protected:
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override
    {
        if (!useLock)
            return RangeBase::OnCreateAutomationPeer();
        // The predicate captures this and reads the lock each time it runs, so it may run only
        // while the control lives. The property's address goes along with it, and a later test
        // expects a change of that property to arrive as RangeValueIsReadOnly.
        return CreateRangeAutomationPeer(
            *this, AutomationControlType::Custom, "LockableRange",
            [this] { return GetValue<bool>(IsLockedProperty()); }, &IsLockedProperty());
    }
};

// Gives null when the peer is of another type. The result shares ownership of the peer, not of the
// range, so a caller can hold it past the range's end.
std::shared_ptr<RangeAutomationPeer> RangePeerOf(RangeBase& range)
{
    return std::dynamic_pointer_cast<RangeAutomationPeer>(range.GetAutomationPeer());
}

TEST(RangeAutomationPeer, ReportsACustomControlNamedRangeBaseReadingTheOwnersRange)
{
    LockableRange range;
    range.SetMaximum(40);
    range.SetValue(12);
    range.SetSmallChange(2);
    range.SetLargeChange(8);
    const auto peer = RangePeerOf(range);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Custom);
    EXPECT_NE(dynamic_cast<IRangeValueProvider*>(range.GetAutomationPeer().get()), nullptr);
    // useLock is off, so the base class made this peer and it gives the base name, not the derived
    // one.
    EXPECT_EQ(peer->GetClassName(), "RangeBase");
    EXPECT_FALSE(peer->IsReadOnly());
    EXPECT_EQ(peer->GetMinimum(), 0);
    EXPECT_EQ(peer->GetMaximum(), 40);
    EXPECT_EQ(peer->GetValue(), 12);
    EXPECT_EQ(peer->GetSmallChange(), 2);
    EXPECT_EQ(peer->GetLargeChange(), 8);
}

// Refusals come before any write: the owner's Value stays where it was.
TEST(RangeAutomationPeer, SetValueAcceptsOnlyFiniteValuesInsideTheRangeOfAnEnabledWritableOwner)
{
    // NaN compares false with both bounds, so a plain below-or-above check would let it through.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::string outside = "The automation range value is outside the supported range.";
    const std::string readOnly = "The automation range value is read-only.";
    const std::string disabled = "The automation element is not enabled.";
    struct Case {
        const char* label;
        double value;
        bool locked;
        bool enabled;
        std::string error; // empty: accepted
    };
    // The last rows break several rules at once to fix the order of the checks: 50 on a locked
    // owner is also outside 0..10 yet reports read-only, and on an owner that is disabled as well
    // it reports not enabled.
    const Case cases[] = {
        { "the maximum itself", 10, false, true, "" },
        { "the minimum itself", 0, false, true, "" },
        { "above the maximum", 10.5, false, true, outside },
        { "below the minimum", -0.5, false, true, outside },
        { "not a number", nan, false, true, outside },
        { "infinity", inf, false, true, outside },
        { "read-only comes before the range", 50, true, true, readOnly },
        { "read-only in range", 5, true, true, readOnly },
        { "disabled comes first", 50, true, false, disabled },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LockableRange range;
        range.useLock = true;
        range.SetMaximum(10);
        // 3 is none of the requested values, so a refused write that still got through would be
        // seen.
        range.SetValue(3);
        range.SetValue(LockableRange::IsLockedProperty(), c.locked);
        range.SetIsEnabled(c.enabled);
        const auto peer = RangePeerOf(range);
        ASSERT_NE(peer, nullptr);

        const std::string error = ExceptionMessageOf([&] { peer->SetValue(c.value); });
        if (c.error.empty()) {
            EXPECT_EQ(error, "<no exception>");
            EXPECT_EQ(range.GetValue(), c.value);
            EXPECT_TRUE(range.HasLocalValue(RangeBase::ValueProperty()));
            continue;
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(range.GetValue(), 3);
    }
}

TEST(RangeAutomationPeer, ErrorsHaveTheDesignedTypes)
{
    LockableRange range;
    range.useLock = true;
    const auto peer = RangePeerOf(range);
    EXPECT_THROW(peer->SetValue(101), std::out_of_range);
    range.SetValue(LockableRange::IsLockedProperty(), true);
    // 1 lies inside the default 0..100, so this is the read-only refusal. std::out_of_range
    // derives from std::logic_error, so a range error would pass here too.
    EXPECT_THROW(peer->SetValue(1), std::logic_error);
    range.SetIsEnabled(false);
    EXPECT_THROW(peer->SetValue(1), AutomationElementNotEnabledException);
}

TEST(RangeAutomationPeer, OwnerChangesReachClientsAsRangeValueChanges)
{
    LockableRange range;
    range.useLock = true;
    const auto peer = RangePeerOf(range);
    std::vector<AutomationPropertyChangedEventArgs> raised;
    // raised is declared first and so outlives the subscription, whose handler writes to it by
    // reference.
    Subscription subscription = peer->SubscribePropertyChanged(
        [&raised](const AutomationPropertyChangedEventArgs& args) { raised.push_back(args); });

    range.SetValue(30);
    range.SetMaximum(20); // Value follows the maximum down
    range.SetMinimum(5);
    range.SetValue(LockableRange::IsLockedProperty(), true);

    struct Expected {
        AutomationPropertyId property;
        double oldValue;
        double newValue;
    };
    // Four writes give five changes: lowering Maximum to 20 is reported first, then the Value it
    // drags from 30 to 20. Minimum 5 lies below 20 and moves nothing else.
    const Expected expected[] = {
        { AutomationPropertyId::RangeValueValue, 0, 30 },
        { AutomationPropertyId::RangeValueMaximum, 100, 20 },
        { AutomationPropertyId::RangeValueValue, 30, 20 },
        { AutomationPropertyId::RangeValueMinimum, 0, 5 },
    };
    // The extra entry is the read-only change, checked apart because it holds booleans. ASSERT
    // stops the test on a wrong count before the loop can index past the end.
    ASSERT_EQ(raised.size(), std::size(expected) + 1);
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(raised[index].property, expected[index].property);
        EXPECT_EQ(raised[index].oldValue, AutomationValue::FromDouble(expected[index].oldValue));
        EXPECT_EQ(raised[index].newValue, AutomationValue::FromDouble(expected[index].newValue));
    }
    EXPECT_EQ(raised.back().property, AutomationPropertyId::RangeValueIsReadOnly);
    EXPECT_EQ(raised.back().oldValue, AutomationValue::FromBool(false));
    EXPECT_EQ(raised.back().newValue, AutomationValue::FromBool(true));
    EXPECT_TRUE(peer->IsReadOnly());
}

TEST(RangeAutomationPeer, APeerKeptAfterItsOwnerIsGoneRefusesEveryOperation)
{
    std::shared_ptr<RangeAutomationPeer> peer;
    {
        LockableRange range;
        peer = RangePeerOf(range);
    }
    EXPECT_EQ(ExceptionMessageOf<AutomationElementNotAvailableException>([&] { peer->GetValue(); }),
        "The automation element is no longer available.");
    EXPECT_THROW(peer->SetValue(1), AutomationElementNotAvailableException);
}

// IsReadOnly of the predicate form reads the owner: once it is gone the
// peer refuses rather than calling into a destroyed control.
TEST(RangeAutomationPeer, IsReadOnlyRefusesOnceTheOwnerIsGoneWhateverItsForm)
{
    // The form without a predicate must refuse as well, even though it reported a plain false
    // before.
    for (const bool useLock : { false, true }) {
        SCOPED_TRACE(useLock);
        std::shared_ptr<RangeAutomationPeer> peer;
        {
            auto range = std::make_shared<LockableRange>();
            range->useLock = useLock;
            peer = RangePeerOf(*range);
            EXPECT_EQ(peer->IsReadOnly(), false);
        }
        EXPECT_THROW(peer->IsReadOnly(), AutomationElementNotAvailableException);
    }
}

} // namespace
} // namespace Tovalin
