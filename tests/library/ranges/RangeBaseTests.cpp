/*
 * Checks how a range keeps Minimum, Value and Maximum ordered, which values it refuses, and how a
 * change of Value is announced. RecordingRange notes what the OnValueChanged hook gets, and
 * RangeInPanel puts such a range in a panel and notes the routed events that bubble up. The table
 * tests write properties through PropertyOf and compare the effective values and both records with
 * the expected ones, so a change lost or doubled on either path is caught.
 */
#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/ranges/RangeBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// A derived range that records what its OnValueChanged override sees.
class RecordingRange : public RangeBase {
public:
    std::vector<std::pair<double, double>> hookCalls;

protected:
    // The pair is stored first and the same args then go to the base version, so recording adds to
    // the base behaviour and does not replace it.
    void OnValueChanged(RangeValueChangedEventArgs& args) override
    {
        hookCalls.emplace_back(args.OldValue, args.NewValue);
        RangeBase::OnValueChanged(args);
    }
};

// A range inside a panel, with a handler on the panel that records every
// "RangeBase.ValueChanged" that bubbles up to it.
struct RangeInPanel {
    std::shared_ptr<Panel> parent = std::make_shared<Panel>();
    std::shared_ptr<RecordingRange> range = std::make_shared<RecordingRange>();
    std::vector<std::pair<double, double>> raised;
    Subscription handler;

    RangeInPanel()
    {
        parent->AddChild(range);
        // The handler captures this, so a fixture must stay where it was built and not be copied
        // or moved. handler is the last member and therefore destroyed first, before the vector it
        // writes to. The unchecked cast relies on this event being raised with
        // RangeValueChangedEventArgs.
        handler = parent->SubscribeHandler(RangeBase::ValueChangedEvent(), [this](LogicalObject&, RoutedEventArgs& args) {
            const auto& changed = static_cast<RangeValueChangedEventArgs&>(args);
            raised.emplace_back(changed.OldValue, changed.NewValue);
        });
    }
};

// Lets the case tables name a property as plain data; PropertyOf turns it into the property
// itself.
enum class RangeField { Minimum, Maximum, Value, SmallChange, LargeChange };

// There is no default label, so a compiler can warn about a new enumerator without a case; until
// it gets one, it would end up at LargeChange.
const StyledProperty<double>& PropertyOf(RangeField field)
{
    switch (field) {
    case RangeField::Minimum:
        return RangeBase::MinimumProperty();
    case RangeField::Maximum:
        return RangeBase::MaximumProperty();
    case RangeField::Value:
        return RangeBase::ValueProperty();
    case RangeField::SmallChange:
        return RangeBase::SmallChangeProperty();
    case RangeField::LargeChange:
        break;
    }
    return RangeBase::LargeChangeProperty();
}

using ValueChanges = std::vector<std::pair<double, double>>;

TEST(RangeBase, NewRangeHasTheDesignedDefaults)
{
    RecordingRange range;
    EXPECT_EQ(range.GetMinimum(), 0.0);
    EXPECT_EQ(range.GetMaximum(), 100.0);
    EXPECT_EQ(range.GetValue(), 0.0);
    EXPECT_EQ(range.GetSmallChange(), 1.0);
    EXPECT_EQ(range.GetLargeChange(), 10.0);
    // The property's qualified name carries the namespace, while the event's name does not.
    EXPECT_EQ(std::string(RangeBase::ValueProperty().QualifiedName()), "Tovalin::RangeBase.Value");
    EXPECT_EQ(RangeBase::ValueChangedEvent()->GetName(), "RangeBase.ValueChanged");
}

// Whatever order the three are written in, the effective values stay ordered,
// coerced from the written values, and every effective change of Value
// reaches both the hook and a handler on an ancestor, once.
TEST(RangeBase, WritesInAnyOrderKeepMinimumValueMaximumOrdered)
{
    struct Write {
        RangeField field;
        double value;
    };
    struct Case {
        const char* label;
        std::vector<Write> writes;
        double minimum;
        double maximum;
        double value;
        ValueChanges changes;
    };
    // The written value is kept and the effective one is worked out from it again. Take Maximum
    // 20, Minimum 30, Minimum 10: the second write lifts Maximum and Value to 30, the third lets
    // Maximum return to 20 and Value, never written and so still 0 underneath, settle at 10. Value
    // 150 followed by 200 yields a single change, as both are held at 100. Minimum 150 moves Value
    // from 50 straight to 150, with no stop at the old maximum.
    const Case cases[] = {
        { "maximum below minimum is raised to it", { { RangeField::Maximum, -5 } }, 0, 0, 0, {} },
        { "value above maximum is lowered to it", { { RangeField::Value, 150 } }, 0, 100, 100, { { 0, 100 } } },
        { "a second value above maximum changes nothing",
            { { RangeField::Value, 150 }, { RangeField::Value, 200 } }, 0, 100, 100, { { 0, 100 } } },
        { "minimum rising past value drags it up", { { RangeField::Value, 50 }, { RangeField::Minimum, 60 } }, 60, 100,
            60, { { 0, 50 }, { 50, 60 } } },
        { "maximum falling below value drags it down", { { RangeField::Value, 50 }, { RangeField::Maximum, 40 } }, 0,
            40, 40, { { 0, 50 }, { 50, 40 } } },
        { "minimum above maximum moves both", { { RangeField::Value, 50 }, { RangeField::Minimum, 150 } }, 150, 150, 150,
            { { 0, 50 }, { 50, 150 } } },
        { "a value written before its maximum comes back when the maximum allows it",
            { { RangeField::Value, 150 }, { RangeField::Maximum, 200 } }, 0, 200, 150, { { 0, 100 }, { 100, 150 } } },
        { "a bound moving back restores the written value",
            { { RangeField::Value, 50 }, { RangeField::Maximum, 40 }, { RangeField::Maximum, 100 } }, 0, 100, 50,
            { { 0, 50 }, { 50, 40 }, { 40, 50 } } },
        { "a maximum raised by the minimum returns to its own value",
            { { RangeField::Maximum, 20 }, { RangeField::Minimum, 30 }, { RangeField::Minimum, 10 } }, 10, 20, 10,
            { { 0, 30 }, { 30, 10 } } },
        { "negative ranges work alike", { { RangeField::Minimum, -50 }, { RangeField::Maximum, -10 } }, -50, -10, -10,
            { { 0, -10 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RangeInPanel fixture;
        for (const Write& write : c.writes)
            fixture.range->SetValue(PropertyOf(write.field), write.value);
        EXPECT_EQ(fixture.range->GetMinimum(), c.minimum);
        EXPECT_EQ(fixture.range->GetMaximum(), c.maximum);
        EXPECT_EQ(fixture.range->GetValue(), c.value);
        EXPECT_EQ(fixture.raised, c.changes);
        EXPECT_EQ(fixture.range->hookCalls, c.changes);
    }
}

TEST(RangeBase, RefusesValuesThatAreNotFiniteOrNegativeSteps)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        RangeField field;
        double value;
    };
    // The steps have a lower limit as well: -1 is refused for them, whereas the bounds and Value
    // may be negative.
    const Case cases[] = {
        { RangeField::Minimum, nan }, { RangeField::Minimum, inf }, { RangeField::Minimum, -inf },
        { RangeField::Maximum, nan }, { RangeField::Maximum, inf }, { RangeField::Maximum, -inf },
        { RangeField::Value, nan }, { RangeField::Value, inf }, { RangeField::Value, -inf },
        { RangeField::SmallChange, nan }, { RangeField::SmallChange, inf }, { RangeField::SmallChange, -1 },
        { RangeField::LargeChange, nan }, { RangeField::LargeChange, -inf }, { RangeField::LargeChange, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PropertyOf(c.field).SimpleName()) + " = " + std::to_string(c.value));
        RangeInPanel fixture;
        // 25 is away from the default 0, so a refusal that reset Value would show. This write is
        // itself recorded, hence the clearing below.
        fixture.range->SetValue(25.0);
        const double before = fixture.range->GetValue<double>(PropertyOf(c.field));
        fixture.raised.clear();
        fixture.range->hookCalls.clear();

        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { fixture.range->SetValue(PropertyOf(c.field), c.value); }),
            "Property value failed validation.");
        // The second way of writing must be validated like the first and fail with the same
        // message.
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                      [&] { fixture.range->SetCurrentValue(PropertyOf(c.field), ValueBox::BoxCopy(c.value)); }),
            "Property value failed validation.");
        EXPECT_EQ(fixture.range->GetValue<double>(PropertyOf(c.field)), before);
        EXPECT_EQ(fixture.range->GetValue(), 25.0);
        EXPECT_TRUE(fixture.raised.empty());
        EXPECT_TRUE(fixture.range->hookCalls.empty());
    }
}

// Zero is the edge next to the negative steps refused above, and both steps may take it.
TEST(RangeBase, ZeroStepsAreAccepted)
{
    RecordingRange range;
    range.SetSmallChange(0.0);
    range.SetLargeChange(0.0);
    EXPECT_EQ(range.GetSmallChange(), 0.0);
    EXPECT_EQ(range.GetLargeChange(), 0.0);
}

// The hook sees every change even when nothing listens, and a current value
// (what the control writes from input) counts like a local one.
TEST(RangeBase, HookRunsWithoutHandlersAndForCurrentValues)
{
    RecordingRange range;
    range.SetValue(10.0);
    range.SetCurrentValue(RangeBase::ValueProperty(), ValueBox::BoxCopy(20.0));
    // The effective value is already 20, so this write adds no hook call.
    range.SetValue(20.0);

    EXPECT_EQ(range.hookCalls, (ValueChanges { { 0, 10 }, { 10, 20 } }));
    EXPECT_TRUE(range.HasLocalValue(RangeBase::ValueProperty()));
}

TEST(RangeBase, HandlerOnTheRangeItselfSeesTheSourceAndCanMarkItHandled)
{
    RangeInPanel fixture;
    LogicalObject* source = nullptr;
    // The range's own handler runs before the event bubbles on to the panel, so SetHandled here
    // can still stop the panel's handler.
    Subscription own = fixture.range->SubscribeHandler(
        RangeBase::ValueChangedEvent(), [&source](LogicalObject&, RoutedEventArgs& args) {
            source = args.GetSource();
            args.SetHandled();
        });

    fixture.range->SetValue(5.0);

    EXPECT_EQ(source, fixture.range.get());
    // Marked handled on the range, so the panel's ordinary handler is skipped.
    EXPECT_TRUE(fixture.raised.empty());
    // Handling the event does not hold back the hook: the change from 0 to 5 is still recorded.
    EXPECT_EQ(fixture.range->hookCalls, (ValueChanges { { 0, 5 } }));
}

} // namespace
} // namespace Tovalin
