/*
 * Checks the attached accessibility properties by writing them on controls and reading them back,
 * through the generic GetValue and SetValue calls and through the typed getters and setters. The
 * tests cover what an unset property reads as, which objects accept it, which values are refused
 * and when a write counts as a change. The label property is tested further because it stores a
 * ControlReference, which watches another control without keeping it alive. No control is shared
 * between tests, so their order does not matter.
 */
#include "tovalin/controls/AutomationProperties.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

// Walks one table of descriptors and applies the same checks to every row, then reads some of the
// same defaults again through the typed getters. A new property needs a row here with its
// unqualified name and its boxed default.
TEST(AutomationProperties, FreshControlReadsTheDefaultsAndOnlyControlsTakeThem)
{
    struct Case {
        const PropertyBase* property;
        const char* name;
        // Boxed, so that strings, enums, integers, optionals and references fit in one table. The
        // boxed type has to be the property's own value type, which is why the rows spell out
        // std::int32_t and the std::optional types.
        ValueBox defaultValue;
    };
    const Case cases[] = {
        { &AutomationProperties::AcceleratorKeyProperty(), "AcceleratorKey", ValueBox::Box(std::string {}) },
        { &AutomationProperties::AccessKeyProperty(), "AccessKey", ValueBox::Box(std::string {}) },
        { &AutomationProperties::AccessibilityViewProperty(), "AccessibilityView",
            ValueBox::Box(AccessibilityView::Default) },
        { &AutomationProperties::AutomationIdProperty(), "AutomationId", ValueBox::Box(std::string {}) },
        { &AutomationProperties::ClassNameOverrideProperty(), "ClassNameOverride", ValueBox::Box(std::string {}) },
        { &AutomationProperties::ControlTypeOverrideProperty(), "ControlTypeOverride",
            ValueBox::Box(std::optional<AutomationControlType> {}) },
        { &AutomationProperties::HeadingLevelProperty(), "HeadingLevel", ValueBox::Box(std::int32_t { 0 }) },
        { &AutomationProperties::HelpTextProperty(), "HelpText", ValueBox::Box(std::string {}) },
        { &AutomationProperties::ItemStatusProperty(), "ItemStatus", ValueBox::Box(std::string {}) },
        { &AutomationProperties::ItemTypeProperty(), "ItemType", ValueBox::Box(std::string {}) },
        { &AutomationProperties::LabeledByProperty(), "LabeledBy", ValueBox::Box(ControlReference {}) },
        { &AutomationProperties::LandmarkTypeProperty(), "LandmarkType",
            ValueBox::Box(std::optional<AutomationLandmarkType> {}) },
        { &AutomationProperties::LiveSettingProperty(), "LiveSetting", ValueBox::Box(AutomationLiveSetting::Off) },
        { &AutomationProperties::NameProperty(), "Name", ValueBox::Box(std::string {}) },
    };
    auto control = std::make_shared<Control>();
    auto subclass = std::make_shared<Border>();
    // A plain Visual serves as the object that must be refused: applicability starts at Control,
    // and Border shows that it extends to derived types.
    auto visual = std::make_shared<Visual>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyBase& property = *c.property;
        EXPECT_EQ(std::string(property.QualifiedName()), std::string("Tovalin::AutomationProperties.") + c.name);
        EXPECT_EQ(property.Flags(), PropertyFlags {});
        // The comparison goes through the property because the value is type-erased here and the
        // descriptor knows how to compare its own type. The source is checked separately, since a
        // local value equal to the default would pass this line as well.
        EXPECT_TRUE(property.AreEqual(control->GetValue(property).value, c.defaultValue));
        EXPECT_EQ(control->GetValue(property).source, ValueSource::Default);
        EXPECT_NO_THROW(subclass->EnsurePropertyApplicable(property));
        EXPECT_THROW(visual->EnsurePropertyApplicable(property), std::invalid_argument);
    }
    EXPECT_EQ(AutomationProperties::GetName(*control), "");
    EXPECT_EQ(AutomationProperties::GetAccessibilityView(*control), AccessibilityView::Default);
    EXPECT_EQ(AutomationProperties::GetLiveSetting(*control), AutomationLiveSetting::Off);
    EXPECT_EQ(AutomationProperties::GetHeadingLevel(*control), 0);
    EXPECT_EQ(AutomationProperties::GetControlTypeOverride(*control), std::nullopt);
    EXPECT_EQ(AutomationProperties::GetLandmarkType(*control), std::nullopt);
    EXPECT_EQ(AutomationProperties::GetLabeledBy(*control), nullptr);
}

// Tries both edges of the range and their neighbours (0 and 9 pass, -1 and 10 fail), then the
// extreme integers, which would expose a check that narrows or wraps the number.
TEST(AutomationProperties, HeadingLevelRefusesValuesOutsideZeroToNine)
{
    struct Case {
        std::int32_t level;
        bool accepted;
    };
    const Case cases[] = {
        { 0, true }, { 1, true }, { 9, true }, { 10, false }, { -1, false },
        { std::numeric_limits<std::int32_t>::min(), false }, { std::numeric_limits<std::int32_t>::max(), false },
    };
    auto control = std::make_shared<Control>();
    // Starts from 4 so that the first accepted case, level 0, is a real change and not just the
    // default being read back.
    control->SetValue<std::int32_t>(AutomationProperties::HeadingLevelProperty(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The rows share one control, so the level carries over from case to case. The accepted
        // rows take it from 4 to 0, 1 and 9, and every refused row must then leave it at 9.
        const std::int32_t before = AutomationProperties::GetHeadingLevel(*control);
        if (c.accepted) {
            control->SetValue<std::int32_t>(AutomationProperties::HeadingLevelProperty(), c.level);
            EXPECT_EQ(AutomationProperties::GetHeadingLevel(*control), c.level);
        } else {
            // The exact message is compared as well as the exception type, so an
            // std::invalid_argument thrown for another reason does not pass.
            EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] {
                control->SetValue<std::int32_t>(AutomationProperties::HeadingLevelProperty(), c.level);
            }),
                "Property value failed validation.");
            EXPECT_EQ(AutomationProperties::GetHeadingLevel(*control), before);
        }
    }
}

// Sets four properties on a parent that already has its child, then reads both controls. The
// parent's values differ from the defaults, so a value that leaked down by inheritance would show
// up in the child's checks.
TEST(AutomationProperties, SettersWriteLocalValuesThatDoNotReachChildren)
{
    auto parent = std::make_shared<Border>();
    auto child = std::make_shared<Border>();
    parent->SetChild(child);
    AutomationProperties::SetName(*parent, "Palette");
    AutomationProperties::SetAccessibilityView(*parent, AccessibilityView::Raw);
    AutomationProperties::SetLiveSetting(*parent, AutomationLiveSetting::Assertive);
    // The value type is given explicitly because this property holds an std::optional; the bare
    // enumerator converts to it at the call.
    parent->SetValue<std::optional<AutomationLandmarkType>>(
        AutomationProperties::LandmarkTypeProperty(), AutomationLandmarkType::Search);

    EXPECT_EQ(AutomationProperties::GetName(*parent), "Palette");
    EXPECT_EQ(parent->GetValue(AutomationProperties::NameProperty()).source, ValueSource::Local);
    EXPECT_EQ(AutomationProperties::GetAccessibilityView(*parent), AccessibilityView::Raw);
    EXPECT_EQ(AutomationProperties::GetLiveSetting(*parent), AutomationLiveSetting::Assertive);
    EXPECT_EQ(AutomationProperties::GetLandmarkType(*parent), AutomationLandmarkType::Search);

    EXPECT_EQ(AutomationProperties::GetName(*child), "");
    EXPECT_EQ(AutomationProperties::GetAccessibilityView(*child), AccessibilityView::Default);
    EXPECT_EQ(AutomationProperties::GetLiveSetting(*child), AutomationLiveSetting::Off);
    EXPECT_EQ(AutomationProperties::GetLandmarkType(*child), std::nullopt);
}

// Separates two states that are easy to confuse: an override whose value is None, and no override
// at all, which reads as std::nullopt. Storing a plain enum with None as its default would merge
// them.
TEST(AutomationProperties, ControlTypeOverrideNoneIsAValueAndClearingRestoresNoOverride)
{
    auto control = std::make_shared<Control>();
    const auto& property = AutomationProperties::ControlTypeOverrideProperty();
    int changes = 0;
    // The counter is declared before the subscription, so it is destroyed after it and the
    // captured reference stays valid while the subscription exists.
    auto subscription = control->SubscribePropertyChanged(property, [&](const PropertyChangedEventArgs&) { ++changes; });
    control->SetValue<std::optional<AutomationControlType>>(property, AutomationControlType::None);
    EXPECT_EQ(AutomationProperties::GetControlTypeOverride(*control), AutomationControlType::None);
    EXPECT_EQ(changes, 1);
    // Writing an equal value raises nothing. The count goes from 0 to 1 on the first None, stays
    // at 1 here and reaches 2 when the local value is cleared.
    control->SetValue<std::optional<AutomationControlType>>(property, AutomationControlType::None);
    EXPECT_EQ(changes, 1);
    control->ClearValue(property, ValueSource::Local);
    EXPECT_EQ(AutomationProperties::GetControlTypeOverride(*control), std::nullopt);
    EXPECT_EQ(changes, 2);
}

// Follows one label through its life: set, set again, destroyed, then cleared. Exactly one change
// is reported over the whole sequence.
TEST(AutomationProperties, LabeledByHoldsItsLabelWeakly)
{
    auto control = std::make_shared<Control>();
    auto label = std::make_shared<Control>();
    int changes = 0;
    auto subscription = control->SubscribePropertyChanged(
        AutomationProperties::LabeledByProperty(), [&](const PropertyChangedEventArgs&) { ++changes; });

    AutomationProperties::SetLabeledBy(*control, label.get());
    EXPECT_EQ(AutomationProperties::GetLabeledBy(*control), label);
    EXPECT_EQ(changes, 1);
    // The local variable is still the single owner, so the property took no strong reference. One
    // owning reference between two controls that label each other would be enough to start a leak.
    EXPECT_EQ(label.use_count(), 1);
    // A second reference to the same control is no change.
    AutomationProperties::SetLabeledBy(*control, label.get());
    EXPECT_EQ(changes, 1);

    // Kept as an address for the comparison below; it must not be dereferenced once the label is
    // gone.
    const Control* raw = label.get();
    std::weak_ptr<Control> watch = label;
    // Drops the last owner. The weak pointer then proves that the control was really destroyed, so
    // the null result below comes from an expired label and not from a cleared property.
    label.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(AutomationProperties::GetLabeledBy(*control), nullptr);
    const auto stored = control->GetValue<ControlReference>(AutomationProperties::LabeledByProperty());
    // The stored value still carries the old address, while Get checks that the control is alive
    // and gives null. Code that needs the control has to use Get, since Raw can dangle.
    EXPECT_EQ(stored.Raw(), raw);
    EXPECT_EQ(stored.Get(), nullptr);

    // A gone label equals an empty reference, so clearing it is no change.
    AutomationProperties::SetLabeledBy(*control, nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(AutomationProperties::GetLabeledBy(*control), nullptr);
}

// Equality depends on which live control a reference leads to, not on the stored address. Two
// references to different controls are unequal while both live and become equal once both are
// gone.
TEST(AutomationProperties, ControlReferencesCompareByTheLiveControlTheyDesignate)
{
    auto first = std::make_shared<Control>();
    auto second = std::make_shared<Control>();
    EXPECT_EQ(ControlReference(first.get()), ControlReference(first.get()));
    EXPECT_NE(ControlReference(first.get()), ControlReference(second.get()));
    EXPECT_NE(ControlReference(first.get()), ControlReference {});
    EXPECT_EQ(ControlReference(nullptr), ControlReference {});

    ControlReference toFirst(first.get());
    ControlReference toSecond(second.get());
    first.reset();
    second.reset();
    // The two stored addresses differ, yet both references now lead to nothing, so they equal each
    // other and the empty reference. This rule is what makes clearing an expired label a silent
    // write.
    EXPECT_EQ(toFirst, toSecond);
    EXPECT_EQ(toFirst, ControlReference {});

    // A control not held by a shared pointer cannot be watched, so it is not referenced.
    Control onStack;
    EXPECT_TRUE(ControlReference(&onStack).IsEmpty());
}

// Four landmarks have a text of their own; the others, and no landmark at all, give an empty
// string. The value 99 matches no listed landmark and must fall into the same empty case.
// EXPECT_STREQ tells a null pointer from an empty string, so the function has to return a real
// string for every row.
TEST(AutomationProperties, LandmarkStringsNameOnlyTheCustomLandmarks)
{
    struct Case {
        std::optional<AutomationLandmarkType> landmark;
        const char* text;
    };
    const Case cases[] = {
        { std::nullopt, "" },
        { AutomationLandmarkType::Banner, "banner" },
        { AutomationLandmarkType::Complementary, "complementary" },
        { AutomationLandmarkType::ContentInformation, "content information" },
        { AutomationLandmarkType::Region, "region" },
        { AutomationLandmarkType::Form, "" },
        { AutomationLandmarkType::Main, "" },
        { AutomationLandmarkType::Navigation, "" },
        { AutomationLandmarkType::Search, "" },
        { static_cast<AutomationLandmarkType>(99), "" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(AutomationProperties::LandmarkTypeString(c.landmark), c.text);
}

} // namespace
} // namespace Tovalin
