/*
 * Checks the attached properties that steer keyboard navigation, from their metadata to how they
 * store values. A table drives the checks of names, defaults, validation and the element types
 * they apply to. Further tests write through the typed setters or the general property write and
 * read back through the getters. The properties that refer to another element hold it weakly, so
 * their getters must cope with an element that has been destroyed.
 */
#include "tovalin/controls/KeyboardNavigation.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// One row of expectations for a property. The refused and accepted values go to its validation and
// are not written to an element, and an empty default skips the value comparison.
struct KeyboardNavigationPropertyCase {
    const PropertyBase* property;
    const char* name;
    ValueBox defaultValue;
    std::vector<ValueBox> refused;
    std::vector<ValueBox> accepted;
};

TEST(KeyboardNavigation, PropertiesCarryTheirNamesDefaultsAndLimits)
{
    // Mode 9 is listed as accepted because validation does not limit the mode to known values. For
    // the tab index the limit lies between -1 and 0, and both ends of the integer range are tried.
    const KeyboardNavigationPropertyCase cases[] = {
        { &KeyboardNavigation::TabNavigationProperty(), "TabNavigation", ValueBox::Box(KeyboardNavigationMode::Continue),
            {}, { ValueBox::Box(KeyboardNavigationMode::Local), ValueBox::Box(static_cast<KeyboardNavigationMode>(9)) } },
        { &KeyboardNavigation::TabIndexProperty(), "TabIndex", ValueBox::Box(std::int32_t { 0 }),
            { ValueBox::Box(std::int32_t { -1 }), ValueBox::Box(std::numeric_limits<std::int32_t>::min()) },
            { ValueBox::Box(std::int32_t { 0 }), ValueBox::Box(std::numeric_limits<std::int32_t>::max()) } },
        { &KeyboardNavigation::IsTabStopProperty(), "IsTabStop", ValueBox::Box(true), {}, { ValueBox::Box(false) } },
        { &KeyboardNavigation::TabOnceActiveElementProperty(), "TabOnceActiveElement", ValueBox {}, {}, {} },
        { &KeyboardNavigation::UpNavigationTargetProperty(), "UpNavigationTarget", ValueBox {}, {}, {} },
        { &KeyboardNavigation::DownNavigationTargetProperty(), "DownNavigationTarget", ValueBox {}, {}, {} },
        { &KeyboardNavigation::LeftNavigationTargetProperty(), "LeftNavigationTarget", ValueBox {}, {}, {} },
        { &KeyboardNavigation::RightNavigationTargetProperty(), "RightNavigationTarget", ValueBox {}, {}, {} },
    };
    // Three targets show where the properties apply: a Control, a class derived from it, and a
    // plain Visual, which is refused.
    auto control = std::make_shared<Control>();
    auto subclass = std::make_shared<Border>();
    auto visual = std::make_shared<Visual>();
    for (const KeyboardNavigationPropertyCase& c : cases) {
        const PropertyBase& property = *c.property;
        EXPECT_EQ(std::string(property.QualifiedName()), std::string("Tovalin::KeyboardNavigation.") + c.name);
        // Not inherited and without layout or render effects.
        EXPECT_EQ(property.Flags(), PropertyFlags {}) << c.name;
        // The element references' empty default is read in the test below.
        if (!c.defaultValue.IsEmpty()) {
            EXPECT_TRUE(property.AreEqual(control->GetValue(property).value, c.defaultValue)) << c.name;
        }
        // The source is checked for every row, including those with an empty default, so a value
        // that looks right but was set locally would fail.
        EXPECT_EQ(control->GetValue(property).source, ValueSource::Default) << c.name;
        EXPECT_NO_THROW(subclass->EnsurePropertyApplicable(property)) << c.name;
        EXPECT_THROW(visual->EnsurePropertyApplicable(property), std::invalid_argument) << c.name;
        for (const ValueBox& value : c.refused)
            EXPECT_FALSE(property.IsValidValue(value)) << c.name;
        for (const ValueBox& value : c.accepted)
            EXPECT_TRUE(property.IsValidValue(value)) << c.name;
    }
    // Comparing addresses shows that both names return one property object, so a value set through
    // either is seen through the other.
    EXPECT_EQ(&Control::IsTabStopProperty(), &KeyboardNavigation::IsTabStopProperty());
}

TEST(KeyboardNavigation, RefusedWritesKeepTheValueAndUnknownModesAreStored)
{
    auto control = std::make_shared<Control>();
    KeyboardNavigation::SetTabIndex(*control, 3);
    // Validation throws before anything is stored, so the tab index is still 3 afterwards.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { KeyboardNavigation::SetTabIndex(*control, -1); }),
        "Property value failed validation.");
    EXPECT_EQ(KeyboardNavigation::GetTabIndex(*control), 3);

    KeyboardNavigation::SetTabNavigation(*control, static_cast<KeyboardNavigationMode>(9));
    // The mode comes back as 9, neither clamped nor replaced by the default, so code that switches
    // on it has to expect values outside the enumeration.
    EXPECT_EQ(static_cast<int>(KeyboardNavigation::GetTabNavigation(*control)), 9);
}

// The element references never keep their element alive, and read as empty
// once it is gone.
TEST(KeyboardNavigation, ElementReferencesReadEmptyOnceTheElementIsGone)
{
    using Getter = std::shared_ptr<Control> (*)(const Control&);
    // Pairs a property with its own getter, because the value is written through the general
    // property system but read through the typed function.
    struct Case {
        const KeyboardNavigation::ControlProperty* property;
        Getter read;
    };
    const Case cases[] = {
        { &KeyboardNavigation::TabOnceActiveElementProperty(), &KeyboardNavigation::GetTabOnceActiveElement },
        { &KeyboardNavigation::UpNavigationTargetProperty(), &KeyboardNavigation::GetUpNavigationTarget },
        { &KeyboardNavigation::DownNavigationTargetProperty(), &KeyboardNavigation::GetDownNavigationTarget },
        { &KeyboardNavigation::LeftNavigationTargetProperty(), &KeyboardNavigation::GetLeftNavigationTarget },
        { &KeyboardNavigation::RightNavigationTargetProperty(), &KeyboardNavigation::GetRightNavigationTarget },
    };
    auto control = std::make_shared<Control>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property->SimpleName());
        // An unset reference reads as null and does not throw.
        EXPECT_EQ(c.read(*control), nullptr);
        auto target = std::make_shared<Control>();
        // The ordinary property write, as a style or markup would make it.
        control->SetValue(*c.property, std::weak_ptr<Control>(target));
        // The getter returns a strong reference, but this temporary ends with the statement and so
        // does not affect the count checked next.
        EXPECT_EQ(c.read(*control), target);
        // A count of 1 means that the local variable is the sole owner. A property that stored a
        // shared pointer would make it 2.
        EXPECT_EQ(target.use_count(), 1);
        target.reset();
        // The property was not cleared, so the null comes from the expired weak reference.
        EXPECT_EQ(c.read(*control), nullptr);
    }
    auto remembered = std::make_shared<Control>();
    // The typed setter takes the shared pointer directly, and the element can be read back because
    // the local variable keeps it alive.
    KeyboardNavigation::SetTabOnceActiveElement(*control, remembered);
    EXPECT_EQ(KeyboardNavigation::GetTabOnceActiveElement(*control), remembered);
}

} // namespace
} // namespace Tovalin
