/*
 * Exercises the property system as seen through Control: default values, descriptor names and
 * flags, validation, inheritance from parent to child, change publication, and the read-only and
 * computed properties. Tests build their own controls, so no state passes from one to the next,
 * and those that need a tree link it with AddChildControl. Properties are reached either by the
 * typed getters and setters or by descriptor through GetValue and SetValue, and several tests mix
 * the two to show that both see the same value. ExceptionMessageOf and ChangeCounter turn throws
 * and notifications into values that can be compared. Two tests run tables of cases in a loop.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/tree/SolidColorBrush.h"

#include "ControlTestSupport.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::ChangeCounter;
using Testing::ExceptionMessageOf;


// Lets tests write the focus state the way the focus-state code does.
class FocusWritableControl : public Control {
public:
    // Writes with the property key because SetValue on the public descriptor throws for this
    // property. The key's call takes the target object as an argument, hence the dereferenced
    // this.
    void WriteIsFocused(bool value) { IsFocusedPropertyKey().SetValue(*this, value); }
};

// Answers false whatever IsEnabled holds, here or on a parent. A false read through the property
// therefore shows that the read reached this virtual override.
class DisabledByCommandControl : public Control {
public:
    bool ComputeIsEffectivelyEnabled() const override { return false; }
};

// Links a new Control under the parent and hands it back so the test can go on using it. The child
// has no values of its own, so anything it reports beyond the defaults has come down from the
// parent.
std::shared_ptr<Control> AddChildControl(Control& parent)
{
    auto child = std::make_shared<Control>();
    parent.AddLogicalChild(child);
    return child;
}

// True for a brush that resolves to one solid colour with alpha 255 and red, green and blue all
// equal to channel: 0 asks for opaque black, 255 for opaque white.
bool IsOpaque(const std::shared_ptr<Brush>& brush, std::uint8_t channel)
{
    Color color;
    // The order of the operands matters: the null test guards the call, and the call fills color
    // before it is compared.
    return brush != nullptr && brush->TryGetSolidColor(color) && color == Color::FromArgb(255, channel, channel, channel);
}

TEST(ControlProperties, FreshControlReportsTheDefaults)
{
    auto control = std::make_shared<Control>();
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this default; isnan is
    // needed.
    EXPECT_TRUE(std::isnan(control->GetWidth()));
    EXPECT_TRUE(std::isnan(control->GetHeight()));
    EXPECT_EQ(control->GetMinWidth(), 0.0);
    EXPECT_EQ(control->GetMinHeight(), 0.0);
    EXPECT_EQ(control->GetMaxWidth(), kInfinity);
    EXPECT_EQ(control->GetMaxHeight(), kInfinity);
    EXPECT_EQ(control->GetMargin(), Thickness {});
    EXPECT_EQ(control->GetHorizontalAlignment(), HorizontalAlignment::Stretch);
    EXPECT_EQ(control->GetVerticalAlignment(), VerticalAlignment::Stretch);
    EXPECT_EQ(control->GetHorizontalContentAlignment(), HorizontalContentAlignment::Stretch);
    EXPECT_EQ(control->GetVerticalContentAlignment(), VerticalContentAlignment::Stretch);
    EXPECT_TRUE(control->GetIsEnabled());
    EXPECT_FALSE(control->GetIsFocusable());
    EXPECT_FALSE(control->GetIsFocused());
    EXPECT_FALSE(control->GetIsFocusVisible());
    EXPECT_FALSE(control->GetCursor().has_value());
    EXPECT_EQ(control->GetContextFlyout(), nullptr);
    EXPECT_EQ(control->GetControlTheme(), nullptr);
    // Reads the stored key, which is invalid on a new control. GetControlThemeKey would not show
    // this, because it answers with a fallback key when none has been set.
    EXPECT_FALSE(control->GetValue<Control::ControlThemeKey>(Control::ControlThemeKeyProperty()).IsValid());
    EXPECT_TRUE(KeyboardNavigation::GetIsTabStop(*control));
    EXPECT_EQ(KeyboardNavigation::GetTabOnceActiveElement(*control), nullptr);

    EXPECT_TRUE(control->GetValue<bool>(Control::IsSystemFocusVisualEnabledProperty()));
    EXPECT_EQ(control->GetValue<Thickness>(Control::FocusVisualMarginProperty()), Thickness(-3.0));
    EXPECT_EQ(control->GetValue<Thickness>(Control::FocusVisualPrimaryThicknessProperty()), Thickness(2.0));
    EXPECT_EQ(control->GetValue<Thickness>(Control::FocusVisualSecondaryThicknessProperty()), Thickness(1.0));
    EXPECT_EQ(control->GetValue<CornerRadius>(Control::FocusVisualCornerRadiusProperty()), CornerRadius(3.0));
    // The two brushes contrast: the primary is opaque black and the secondary opaque white.
    EXPECT_TRUE(IsOpaque(control->GetValue<std::shared_ptr<Brush>>(Control::FocusVisualPrimaryBrushProperty()), 0));
    EXPECT_TRUE(IsOpaque(control->GetValue<std::shared_ptr<Brush>>(Control::FocusVisualSecondaryBrushProperty()), 255));
}

TEST(ControlProperties, DescriptorsCarryTheirQualifiedNamesAndFlags)
{
    // One row of the table. The property is held by reference to the base class, so descriptors
    // with different value types fit in one array without being copied or sliced.
    struct Case {
        const PropertyBase& property;
        const char* name;
        PropertyFlags flags;
    };
    // Flags left out of an initialiser keep their default. Since the whole struct is compared
    // below, a row fails on a surplus flag as well as on a missing one.
    const PropertyFlags measure { .AffectsMeasure = true, .AffectsRender = true };
    const PropertyFlags arrange { .AffectsArrange = true, .AffectsRender = true };
    const PropertyFlags inheritedRender { .Inherits = true, .AffectsRender = true };
    const PropertyFlags render { .AffectsRender = true };
    const PropertyFlags none {};
    // The last row is the odd one: it is reached through Control, yet its qualified name carries
    // KeyboardNavigation as the owner.
    const Case cases[] = {
        { Control::WidthProperty(), "Tovalin::Control.Width", measure },
        { Control::MaxHeightProperty(), "Tovalin::Control.MaxHeight", measure },
        { Control::MarginProperty(), "Tovalin::Control.Margin", measure },
        { Control::HorizontalAlignmentProperty(), "Tovalin::Control.HorizontalAlignment", arrange },
        { Control::VerticalAlignmentProperty(), "Tovalin::Control.VerticalAlignment", arrange },
        { Control::HorizontalContentAlignmentProperty(), "Tovalin::Control.HorizontalContentAlignment",
            { .Inherits = true, .AffectsMeasure = true, .AffectsArrange = true, .AffectsRender = true } },
        { Control::IsEnabledProperty(), "Tovalin::Control.IsEnabled", inheritedRender },
        { Control::IsFocusableProperty(), "Tovalin::Control.IsFocusable", none },
        { Control::IsFocusedProperty(), "Tovalin::Control.IsFocused", render },
        { Control::IsFocusVisibleProperty(), "Tovalin::Control.IsFocusVisible", render },
        { Control::FocusVisualCornerRadiusProperty(), "Tovalin::Control.FocusVisualCornerRadius", inheritedRender },
        { Control::CursorProperty(), "Tovalin::Control.Cursor", { .Inherits = true } },
        { Control::ContextFlyoutProperty(), "Tovalin::Control.ContextFlyout", none },
        { Control::ControlThemeProperty(), "Tovalin::Control.ControlTheme", measure },
        { Control::ControlThemeKeyProperty(), "Tovalin::Control.ControlThemeKey", none },
        { Control::IsEffectivelyEnabledProperty(), "Tovalin::Control.IsEffectivelyEnabled", none },
        { Control::IsTabStopProperty(), "Tovalin::KeyboardNavigation.IsTabStop", none },
    };
    for (const Case& c : cases) {
        // Adds the property name to a failure message, since the line number is the same for all
        // rows.
        SCOPED_TRACE(c.name);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(c.property.QualifiedName(), c.name);
        EXPECT_EQ(c.property.Flags(), c.flags);
    }
    // The read-only and direct traits have their own accessors and are not among the flags
    // compared above.
    EXPECT_TRUE(Control::IsFocusedProperty().IsReadOnly());
    EXPECT_TRUE(Control::IsEffectivelyEnabledProperty().IsDirect());
    // Compares addresses, so a second descriptor with the same name and flags would not pass: both
    // classes must return the same object.
    EXPECT_EQ(&Control::IsTabStopProperty(), &KeyboardNavigation::IsTabStopProperty());
}

TEST(ControlProperties, SizeLimitsAreValidatedAndNormalised)
{
    using Setter = void (Control::*)(double);
    using Getter = double (Control::*)() const;
    // Describes one write through a setter and getter pair. For a refused row, stored is the 40
    // written beforehand, which shows that a failed write leaves the earlier value in place.
    struct Case {
        const char* name;
        Setter set;
        Getter get;
        double written;
        bool refused;
        double stored;
    };
    // The same input is treated differently by property. NaN turns a maximum into infinity but is
    // refused for a minimum; -1 is refused for MaxWidth and MinHeight, while Width keeps -5 as
    // written. Zero is the lowest maximum tried and is accepted, and infinity is accepted even as
    // a minimum.
    const Case cases[] = {
        { "MaxWidth NaN", &Control::SetMaxWidth, &Control::GetMaxWidth, kNaN, false, kInfinity },
        { "MaxHeight NaN", &Control::SetMaxHeight, &Control::GetMaxHeight, kNaN, false, kInfinity },
        { "MaxWidth -1", &Control::SetMaxWidth, &Control::GetMaxWidth, -1.0, true, 40.0 },
        { "MaxWidth 0", &Control::SetMaxWidth, &Control::GetMaxWidth, 0.0, false, 0.0 },
        { "MinWidth NaN", &Control::SetMinWidth, &Control::GetMinWidth, kNaN, true, 40.0 },
        { "MinHeight -1", &Control::SetMinHeight, &Control::GetMinHeight, -1.0, true, 40.0 },
        { "MinWidth infinity", &Control::SetMinWidth, &Control::GetMinWidth, kInfinity, false, kInfinity },
        { "Width -5", &Control::SetWidth, &Control::GetWidth, -5.0, false, -5.0 },
        { "Height infinity", &Control::SetHeight, &Control::GetHeight, kInfinity, false, kInfinity },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new control for every row keeps one row's result from becoming the next row's start.
        // The first write of 40 differs from all the values written later, so a write that was
        // silently ignored would show. Calls go through get() because shared_ptr has no ->*
        // operator.
        auto control = std::make_shared<Control>();
        (control.get()->*c.set)(40.0);
        if (c.refused) {
            EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { (control.get()->*c.set)(c.written); }),
                "Property value failed validation.");
        } else {
            (control.get()->*c.set)(c.written);
        }
        // Runs on both paths. For "MaxWidth NaN" the value goes from 40 to infinity; for "MinWidth
        // NaN" the second write throws and 40 is still there.
        EXPECT_EQ((control.get()->*c.get)(), c.stored);
    }
}

TEST(ControlProperties, InheritedPropertiesReachChildrenWithoutValuesOfTheirOwn)
{
    // Three levels are used so that a value has to pass through the middle control, which sets
    // nothing itself, before it reaches the grandchild.
    auto parent = std::make_shared<Control>();
    auto child = AddChildControl(*parent);
    auto grandchild = AddChildControl(*child);

    parent->SetHorizontalContentAlignment(HorizontalContentAlignment::Center);
    parent->SetIsEnabled(false);
    parent->SetCursor(Cursor::FromStandard(9));
    parent->SetValue<Thickness>(Control::FocusVisualMarginProperty(), Thickness(1.0));
    // This property and IsFocusable do not inherit. They are set on the parent as a counter-check,
    // and the grandchild must still report its defaults, Stretch and false.
    parent->SetHorizontalAlignment(HorizontalAlignment::Left);
    parent->SetIsFocusable(true);

    EXPECT_EQ(grandchild->GetHorizontalContentAlignment(), HorizontalContentAlignment::Center);
    EXPECT_FALSE(grandchild->GetIsEnabled());
    EXPECT_EQ(grandchild->GetCursor(), Cursor::FromStandard(9));
    EXPECT_EQ(grandchild->GetValue<Thickness>(Control::FocusVisualMarginProperty()), Thickness(1.0));
    EXPECT_EQ(grandchild->GetHorizontalAlignment(), HorizontalAlignment::Stretch);
    EXPECT_FALSE(grandchild->GetIsFocusable());

    // The nearest ancestor with a value of its own wins: the child's true now hides the parent's
    // false from the grandchild.
    child->SetIsEnabled(true);
    EXPECT_TRUE(grandchild->GetIsEnabled());
}

TEST(ControlProperties, ClearingTheCursorFallsBackToTheParentsCursor)
{
    auto parent = std::make_shared<Control>();
    auto child = AddChildControl(*parent);
    parent->SetCursor(Cursor::FromStandard(3));
    child->SetCursor(Cursor::FromStandard(1));
    EXPECT_EQ(child->GetCursor(), Cursor::FromStandard(1));

    // Clearing removes the child's own value instead of storing an empty one, which would go on
    // hiding the parent's cursor. The child reads 1, then the parent's 3, and nothing once the
    // parent is cleared as well.
    child->ClearCursor();
    EXPECT_EQ(child->GetCursor(), Cursor::FromStandard(3));
    parent->ClearCursor();
    EXPECT_FALSE(child->GetCursor().has_value());
}

TEST(ControlProperties, EqualValuesPublishNoChangeAndNaNValuesAlwaysDo)
{
    auto control = std::make_shared<Control>();
    // The counters have to exist before the first write, or that change would be missed.
    ChangeCounter margin(*control, Control::MarginProperty());
    ChangeCounter cursor(*control, Control::CursorProperty());

    control->SetMargin(Thickness(1.0, 2.0, 3.0, 4.0));
    control->SetMargin(Thickness(1.0, 2.0, 3.0, 4.0));
    EXPECT_EQ(margin.Count(), 1);
    // Both writes count although they look alike, since a NaN member makes a thickness unequal to
    // an identical one. The count goes from 1 to 2 and then 3.
    control->SetMargin(Thickness(1.0, kNaN, 3.0, 4.0));
    control->SetMargin(Thickness(1.0, kNaN, 3.0, 4.0));
    EXPECT_EQ(margin.Count(), 3);

    // The first write replaces an empty cursor and counts once; the repeat does not. Changing to 4
    // makes the count 2.
    control->SetCursor(Cursor::FromStandard(3));
    control->SetCursor(Cursor::FromStandard(3));
    EXPECT_EQ(cursor.Count(), 1);
    control->SetCursor(Cursor::FromStandard(4));
    EXPECT_EQ(cursor.Count(), 2);
}

TEST(ControlProperties, ControlThemeKeyFallsBackToTheStyleKey)
{
    auto control = std::make_shared<Control>();
    // With no key set, the getter builds its answer from the control's type. A key set explicitly
    // takes precedence, as the second half shows.
    EXPECT_EQ(control->GetControlThemeKey(), Control::ControlThemeKey::ForType(typeid(Control)));

    const Control::ControlThemeKey named("AccentButtonTheme");
    control->SetControlThemeKey(named);
    EXPECT_EQ(control->GetControlThemeKey(), named);
}

TEST(ControlProperties, FocusStateIsWrittenOnlyThroughItsKey)
{
    auto control = std::make_shared<FocusWritableControl>();
    // The refusal comes at run time from the general write path, and the check after it makes sure
    // that the value was not stored before the throw.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { control->SetValue<bool>(Control::IsFocusedProperty(), true); }),
        "Read-only properties cannot be written by the value engine.");
    EXPECT_FALSE(control->GetIsFocused());

    control->WriteIsFocused(true);
    EXPECT_TRUE(control->GetIsFocused());
}

TEST(ControlProperties, EffectiveEnablementIsComputedOnEveryRead)
{
    auto parent = std::make_shared<Control>();
    auto child = AddChildControl(*parent);
    auto narrowed = std::make_shared<DisabledByCommandControl>();
    // The property has no plain typed getter in use here, so it is read as a boxed value by
    // descriptor and unboxed to bool.
    const auto& property = Control::IsEffectivelyEnabledProperty();

    EXPECT_TRUE(child->GetBoxedValue(property).Unbox<bool>());
    // The child itself is not touched between its two reads. An answer remembered from the first
    // read would still be true here and fail the next check.
    parent->SetIsEnabled(false);
    EXPECT_FALSE(child->GetBoxedValue(property).Unbox<bool>());
    // This control has no parent and its IsEnabled was never written, so the false can come only
    // from its override.
    EXPECT_FALSE(narrowed->GetBoxedValue(property).Unbox<bool>());
}

TEST(ControlProperties, TabStopIsTheKeyboardNavigationProperty)
{
    auto control = std::make_shared<Control>();
    // Writes through Control and reads back through KeyboardNavigation and the descriptor, so a
    // separate copy of the value in either class would be noticed.
    control->SetIsTabStop(false);
    EXPECT_FALSE(KeyboardNavigation::GetIsTabStop(*control));
    EXPECT_FALSE(control->GetValue<bool>(Control::IsTabStopProperty()));
}

TEST(ControlProperties, RefuseObjectsThatAreNotControls)
{
    // Visual also offers SetValue, so the compiler accepts this call and the mismatch is caught at
    // run time. The message has to name both the property and the type of the object.
    auto visual = std::make_shared<Visual>();
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { visual->SetValue<double>(Control::WidthProperty(), 3.0); }),
        "Property 'Tovalin::Control.Width' cannot be applied to object type 'Tovalin::Visual'.");
}

} // namespace
} // namespace Tovalin
