/*
 * Registers the styled, read-only and direct properties of Control and implements the typed
 * getters and setters on top of them. The descriptor functions create their property in a
 * function-local static on first call, so a descriptor can be requested in any order, even during
 * static initialization elsewhere, and its address identifies the property afterwards. Getters and
 * setters pass that descriptor to GetValue and SetValue, and the metadata given at registration
 * decides defaults, validation, inheritance and which layout or render work a change asks for.
 * Focus state is written through property keys instead, and effective enablement is computed on
 * read.
 */
#include "tovalin/controls/Control.h"

#include "tovalin/controls/IContextFlyout.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cmath>
#include <limits>
#include <utility>

namespace Tovalin {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Default of Width and Height, meaning no explicit size. NaN never compares equal, even to itself,
// so callers must test for it with std::isnan rather than ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr PropertyFlags kNoFlags {};
// Used for the alignments: a change places the control again and repaints it, but the flags ask
// for no new measure pass.
constexpr PropertyFlags kArrangeFlags { .AffectsArrange = true, .AffectsRender = true };
constexpr PropertyFlags kInheritedFlags { .Inherits = true };
constexpr PropertyFlags kInheritedRenderFlags { .Inherits = true, .AffectsRender = true };
// Used for the content alignments, whose inherited value can change measuring, arranging and
// painting in descendants as well.
constexpr PropertyFlags kInheritedLayoutFlags {
    .Inherits = true, .AffectsMeasure = true, .AffectsArrange = true, .AffectsRender = true
};

// Rejects negative numbers and also NaN, because every ordered comparison with NaN is false. Zero
// and positive infinity pass.
bool IsValidMinimumSize(const double& value)
{
    return value >= 0.0;
}

// NaN needs its own test since value >= 0.0 would reject it. Both NaN and the infinity it is
// normalized to are accepted, so the check holds for a value before or after NormalizeMaximumSize.
bool IsValidMaximumSize(const double& value)
{
    return std::isnan(value) || value >= 0.0;
}

// An unset maximum reads as "no limit".
double NormalizeMaximumSize(double value)
{
    return std::isnan(value) ? kInfinity : value;
}

// T is deduced from the default value, so the argument must have exactly the property's value
// type: passing 0 instead of 0.0 would register an int property that no longer matches a double
// descriptor. This is why empty defaults are spelled out as typed optionals or shared pointers by
// the callers.
template <class T>
const StyledProperty<T>& RegisterControlProperty(const char* name, T defaultValue, PropertyFlags flags)
{
    return *StyledProperty<T>::template Register<Control>(name, StyledPropertyMetadata<T>(std::move(defaultValue), flags));
}

const StyledProperty<double>& RegisterMinimumSize(const char* name)
{
    return *StyledProperty<double>::Register<Control>(name,
        StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator(&IsValidMinimumSize));
}

// Unlike the minimum, a maximum has both a validator and a normalizer: -1 fails the check, 200 is
// kept, and NaN becomes infinity.
const StyledProperty<double>& RegisterMaximumSize(const char* name)
{
    return *StyledProperty<double>::Register<Control>(name,
        StyledPropertyMetadata<double>(kInfinity, MeasureAndRenderFlags)
            .SetValidator(&IsValidMaximumSize)
            .SetNormalizer(&NormalizeMaximumSize));
}

// Puts one value in all three colour channels with full alpha, so 0 gives black and 255 gives
// white. The return type is the Brush base so that RegisterControlProperty deduces the type the
// brush descriptors declare.
std::shared_ptr<Brush> MakeOpaqueBrush(std::uint8_t channel)
{
    return SolidColorBrush::Create(Color::FromArgb(255, channel, channel, channel));
}

} // namespace

// Descriptors

const StyledProperty<double>& Control::WidthProperty()
{
    // The static is a reference to the registered object, not a copy. Its initialization runs
    // once, even with concurrent first callers, and every later call returns the same descriptor.
    static const auto& property = RegisterControlProperty("Width", kNaN, MeasureAndRenderFlags);
    return property;
}

const StyledProperty<double>& Control::HeightProperty()
{
    static const auto& property = RegisterControlProperty("Height", kNaN, MeasureAndRenderFlags);
    return property;
}

const StyledProperty<double>& Control::MinWidthProperty()
{
    static const auto& property = RegisterMinimumSize("MinWidth");
    return property;
}

const StyledProperty<double>& Control::MinHeightProperty()
{
    static const auto& property = RegisterMinimumSize("MinHeight");
    return property;
}

const StyledProperty<double>& Control::MaxWidthProperty()
{
    static const auto& property = RegisterMaximumSize("MaxWidth");
    return property;
}

const StyledProperty<double>& Control::MaxHeightProperty()
{
    static const auto& property = RegisterMaximumSize("MaxHeight");
    return property;
}

const StyledProperty<Thickness>& Control::MarginProperty()
{
    static const auto& property = RegisterControlProperty("Margin", Thickness {}, MeasureAndRenderFlags);
    return property;
}

const StyledProperty<HorizontalAlignment>& Control::HorizontalAlignmentProperty()
{
    // Arrange flags suffice here because alignment positions the control within the space it is
    // given.
    static const auto& property = RegisterControlProperty("HorizontalAlignment", HorizontalAlignment::Stretch, kArrangeFlags);
    return property;
}

const StyledProperty<VerticalAlignment>& Control::VerticalAlignmentProperty()
{
    static const auto& property = RegisterControlProperty("VerticalAlignment", VerticalAlignment::Stretch, kArrangeFlags);
    return property;
}

const StyledProperty<HorizontalContentAlignment>& Control::HorizontalContentAlignmentProperty()
{
    // Inherits, unlike HorizontalAlignment: it concerns the placement of content, and a value set
    // on a container reaches descendants that have none of their own.
    static const auto& property = RegisterControlProperty(
        "HorizontalContentAlignment", HorizontalContentAlignment::Stretch, kInheritedLayoutFlags);
    return property;
}

const StyledProperty<VerticalContentAlignment>& Control::VerticalContentAlignmentProperty()
{
    static const auto& property = RegisterControlProperty(
        "VerticalContentAlignment", VerticalContentAlignment::Stretch, kInheritedLayoutFlags);
    return property;
}

const StyledProperty<bool>& Control::IsEnabledProperty()
{
    // Inheritance carries a disabled ancestor down the tree, and ComputeIsEffectivelyEnabled
    // relies on this instead of walking the parents itself.
    static const auto& property = RegisterControlProperty("IsEnabled", true, kInheritedRenderFlags);
    return property;
}

const StyledProperty<bool>& Control::IsFocusableProperty()
{
    static const auto& property = RegisterControlProperty("IsFocusable", false, kNoFlags);
    return property;
}

// The key is what grants write access to the read-only property. SetIsFocused writes through it
// and updates the matching pseudo-class in the same call, so writing with the key elsewhere would
// let the two drift apart.
const ReadOnlyPropertyKey<bool>& Control::IsFocusedPropertyKey()
{
    static const ReadOnlyPropertyKey<bool> key(
        *StyledProperty<bool>::RegisterReadOnly<Control>("IsFocused", StyledPropertyMetadata<bool>(false, RenderFlags)));
    return key;
}

const ReadOnlyPropertyKey<bool>& Control::IsFocusVisiblePropertyKey()
{
    static const ReadOnlyPropertyKey<bool> key(*StyledProperty<bool>::RegisterReadOnly<Control>(
        "IsFocusVisible", StyledPropertyMetadata<bool>(false, RenderFlags)));
    return key;
}

// Goes through the key so that the property is registered whichever of the two functions is called
// first. The descriptor returned here serves for reading.
const StyledProperty<bool>& Control::IsFocusedProperty()
{
    return IsFocusedPropertyKey().GetProperty();
}

const StyledProperty<bool>& Control::IsFocusVisibleProperty()
{
    return IsFocusVisiblePropertyKey().GetProperty();
}

const StyledProperty<bool>& Control::IsSystemFocusVisualEnabledProperty()
{
    static const auto& property = RegisterControlProperty("IsSystemFocusVisualEnabled", true, kInheritedRenderFlags);
    return property;
}

const StyledProperty<Thickness>& Control::FocusVisualMarginProperty()
{
    // The default of -3 is negative, which extends the focus visual beyond the control's edge. Its
    // size equals the default primary thickness of 2 plus the secondary thickness of 1, so
    // consider the three defaults together when changing one.
    static const auto& property = RegisterControlProperty("FocusVisualMargin", Thickness(-3.0), kInheritedRenderFlags);
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& Control::FocusVisualPrimaryBrushProperty()
{
    // The default brush is created once, during registration, and that single instance is the
    // default for all controls.
    static const auto& property = RegisterControlProperty("FocusVisualPrimaryBrush", MakeOpaqueBrush(0), kInheritedRenderFlags);
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& Control::FocusVisualSecondaryBrushProperty()
{
    static const auto& property = RegisterControlProperty("FocusVisualSecondaryBrush", MakeOpaqueBrush(255), kInheritedRenderFlags);
    return property;
}

const StyledProperty<Thickness>& Control::FocusVisualPrimaryThicknessProperty()
{
    static const auto& property = RegisterControlProperty("FocusVisualPrimaryThickness", Thickness(2.0), kInheritedRenderFlags);
    return property;
}

const StyledProperty<Thickness>& Control::FocusVisualSecondaryThicknessProperty()
{
    static const auto& property = RegisterControlProperty("FocusVisualSecondaryThickness", Thickness(1.0), kInheritedRenderFlags);
    return property;
}

const StyledProperty<CornerRadius>& Control::FocusVisualCornerRadiusProperty()
{
    static const auto& property = RegisterControlProperty("FocusVisualCornerRadius", CornerRadius(3.0), kInheritedRenderFlags);
    return property;
}

const StyledProperty<std::optional<Cursor>>& Control::CursorProperty()
{
    // An empty optional means that no cursor is chosen. The value inherits, but the flags request
    // neither layout nor rendering when it changes.
    static const auto& property = RegisterControlProperty("Cursor", std::optional<Cursor> {}, kInheritedFlags);
    return property;
}

const StyledProperty<std::shared_ptr<IContextFlyout>>& Control::ContextFlyoutProperty()
{
    static const auto& property = RegisterControlProperty("ContextFlyout", std::shared_ptr<IContextFlyout> {}, kNoFlags);
    return property;
}

const StyledProperty<std::shared_ptr<ControlTheme>>& Control::ControlThemeProperty()
{
    // Changing the theme can alter size as well as looks, hence the measure flags, while the theme
    // key below carries none.
    static const auto& property = RegisterControlProperty("ControlTheme", std::shared_ptr<ControlTheme> {}, MeasureAndRenderFlags);
    return property;
}

const StyledProperty<Control::ControlThemeKey>& Control::ControlThemeKeyProperty()
{
    static const auto& property = RegisterControlProperty("ControlThemeKey", ControlThemeKey {}, kNoFlags);
    return property;
}

// A direct property has no styled value behind it: reads call ComputeIsEffectivelyEnabled each
// time. The cached m_isEffectivelyEnabled serves only to detect and announce changes, so a read
// can already show the new state before RefreshIsEffectivelyEnabled has published it.
const DirectProperty<Control, bool>& Control::IsEffectivelyEnabledProperty()
{
    static const auto* property = DirectProperty<Control, bool>::Register(
        "IsEffectivelyEnabled", [](const Control& control) { return control.ComputeIsEffectivelyEnabled(); });
    return *property;
}

// The property belongs to KeyboardNavigation and is attached to controls, so this returns that
// descriptor rather than registering a second one.
const AttachedProperty<KeyboardNavigation, Control, bool>& Control::IsTabStopProperty()
{
    return KeyboardNavigation::IsTabStopProperty();
}

// Getters

double Control::GetWidth() const
{
    // Gives NaN while no width is set, so check with std::isnan before doing arithmetic with it.
    return GetValue<double>(WidthProperty());
}

double Control::GetHeight() const
{
    return GetValue<double>(HeightProperty());
}

double Control::GetMinWidth() const
{
    return GetValue<double>(MinWidthProperty());
}

double Control::GetMinHeight() const
{
    return GetValue<double>(MinHeightProperty());
}

double Control::GetMaxWidth() const
{
    // An unset maximum comes back as infinity, never as NaN, so it can be used directly in a
    // clamp: the smaller of 500 and infinity is 500.
    return GetValue<double>(MaxWidthProperty());
}

double Control::GetMaxHeight() const
{
    return GetValue<double>(MaxHeightProperty());
}

Thickness Control::GetMargin() const
{
    return GetValue<Thickness>(MarginProperty());
}

HorizontalAlignment Control::GetHorizontalAlignment() const
{
    return GetValue<HorizontalAlignment>(HorizontalAlignmentProperty());
}

VerticalAlignment Control::GetVerticalAlignment() const
{
    return GetValue<VerticalAlignment>(VerticalAlignmentProperty());
}

HorizontalContentAlignment Control::GetHorizontalContentAlignment() const
{
    return GetValue<HorizontalContentAlignment>(HorizontalContentAlignmentProperty());
}

VerticalContentAlignment Control::GetVerticalContentAlignment() const
{
    return GetValue<VerticalContentAlignment>(VerticalContentAlignmentProperty());
}

bool Control::GetIsEnabled() const
{
    return GetValue<bool>(IsEnabledProperty());
}

bool Control::GetIsFocusable() const
{
    return GetValue<bool>(IsFocusableProperty());
}

bool Control::GetIsFocused() const
{
    return GetValue<bool>(IsFocusedProperty());
}

bool Control::GetIsFocusVisible() const
{
    return GetValue<bool>(IsFocusVisibleProperty());
}

std::optional<Cursor> Control::GetCursor() const
{
    return GetValue<std::optional<Cursor>>(CursorProperty());
}

std::shared_ptr<IContextFlyout> Control::GetContextFlyout() const
{
    return GetValue<std::shared_ptr<IContextFlyout>>(ContextFlyoutProperty());
}

std::shared_ptr<ControlTheme> Control::GetControlTheme() const
{
    return GetValue<std::shared_ptr<ControlTheme>>(ControlThemeProperty());
}

Control::ControlThemeKey Control::GetControlThemeKey() const
{
    // An explicit key wins when it is valid; otherwise the style key of the control is used. The
    // value read from ControlThemeKeyProperty alone therefore may differ from this result.
    ControlThemeKey key = GetValue<ControlThemeKey>(ControlThemeKeyProperty());
    if (key.IsValid())
        return key;
    return GetStyleKey();
}

// Setters

void Control::SetWidth(double value)
{
    SetValue<double>(WidthProperty(), value);
}

void Control::SetHeight(double value)
{
    SetValue<double>(HeightProperty(), value);
}

void Control::SetMinWidth(double value)
{
    // The value must satisfy IsValidMinimumSize: 0 and 40 do, -1 and NaN do not.
    SetValue<double>(MinWidthProperty(), value);
}

void Control::SetMinHeight(double value)
{
    SetValue<double>(MinHeightProperty(), value);
}

void Control::SetMaxWidth(double value)
{
    // NaN is accepted and removes the limit, as does infinity.
    SetValue<double>(MaxWidthProperty(), value);
}

void Control::SetMaxHeight(double value)
{
    SetValue<double>(MaxHeightProperty(), value);
}

void Control::SetMargin(const Thickness& value)
{
    SetValue<Thickness>(MarginProperty(), value);
}

void Control::SetHorizontalAlignment(HorizontalAlignment value)
{
    SetValue<HorizontalAlignment>(HorizontalAlignmentProperty(), value);
}

void Control::SetVerticalAlignment(VerticalAlignment value)
{
    SetValue<VerticalAlignment>(VerticalAlignmentProperty(), value);
}

void Control::SetHorizontalContentAlignment(HorizontalContentAlignment value)
{
    SetValue<HorizontalContentAlignment>(HorizontalContentAlignmentProperty(), value);
}

void Control::SetVerticalContentAlignment(VerticalContentAlignment value)
{
    SetValue<VerticalContentAlignment>(VerticalContentAlignmentProperty(), value);
}

void Control::SetIsEnabled(bool value)
{
    // Writes only the styled value. The disabled pseudo-class, the focus check and the change
    // notice for effective enablement come from RefreshIsEffectivelyEnabled.
    SetValue<bool>(IsEnabledProperty(), value);
}

void Control::SetIsFocusable(bool value)
{
    SetValue<bool>(IsFocusableProperty(), value);
}

void Control::SetIsSystemFocusVisualEnabled(bool value)
{
    SetValue<bool>(IsSystemFocusVisualEnabledProperty(), value);
}

void Control::SetCursor(Cursor value)
{
    // Takes a plain Cursor, so an empty optional cannot be stored this way; use ClearCursor to
    // undo the choice.
    SetValue<std::optional<Cursor>>(CursorProperty(), std::optional<Cursor>(std::move(value)));
}

void Control::ClearCursor()
{
    // Removes just the local value, which lets a cursor from another source, such as an inherited
    // one, apply again. Storing an empty optional would instead set a local value that hides it.
    ClearValue(CursorProperty(), ValueSource::Local);
}

void Control::SetControlTheme(std::shared_ptr<ControlTheme> value)
{
    SetValue<std::shared_ptr<ControlTheme>>(ControlThemeProperty(), std::move(value));
}

void Control::SetControlThemeKey(const ControlThemeKey& value)
{
    SetValue<ControlThemeKey>(ControlThemeKeyProperty(), value);
}

void Control::SetIsTabStop(bool value)
{
    KeyboardNavigation::SetIsTabStop(*this, value);
}

// The single rule for effective enablement, shared by the direct property,
// RefreshIsEffectivelyEnabled and the mirrored disabled pseudo-class. A change to it must keep the
// result free of side effects, because property reads run it.
bool Control::ComputeIsEffectivelyEnabled() const
{
    return GetIsEnabled();
}

Control::ControlThemeKey Control::GetStyleKey() const
{
    VerifyOwnerThread(*this);
    // typeid(Control) names this class and not the dynamic type of the object, so this body gives
    // the same key for an instance of a derived class.
    return ControlThemeKey::ForType(typeid(Control));
}

} // namespace Tovalin
