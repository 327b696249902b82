/*
 * Gives a control its look through a template: it registers the appearance properties and hands
 * measure, arrange and render to the root of the active template instance. Setting Template only
 * requests a change. It invalidates measure, and the next MeasureOverride calls ApplyTemplate
 * before it reads the root; arranging and rendering then use whatever instance is active. The
 * active instance and the applied template are the shared state, and while the applied template
 * differs from the Template value, a change is still waiting. Subclasses join in by overriding the
 * empty hooks at the end.
 */
#include "tovalin/controls/TemplatedControl.h"

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace Tovalin {

namespace {


// T is deduced from the metadata, so each caller states the value type just once, in the metadata
// it passes.
template <class T>
const StyledProperty<T>& RegisterTemplatedControlProperty(const char* name, StyledPropertyMetadata<T> metadata)
{
    return *StyledProperty<T>::template Register<TemplatedControl>(name, std::move(metadata));
}

// A side that is not above 0 (NaN included) counts as 0.
double ClampSide(double side)
{
    return side > 0.0 ? side : 0.0;
}

// Works on each side separately: left -2, top 3, right NaN, bottom 1 becomes 0, 3, 0, 1.
Thickness CoerceBorderThickness(const PropertyObject&, Thickness value)
{
    return Thickness(ClampSide(value.left), ClampSide(value.top), ClampSide(value.right), ClampSide(value.bottom));
}

} // namespace

TemplatedControl::TemplatedControl() = default;

TemplatedControl::~TemplatedControl()
{
    // Inside this destructor the subclass part is already gone, so virtual calls made from here
    // reach this class's versions and not a subclass's overrides.
    ReleaseTemplateOnDestruction();
}

// Properties

const StyledProperty<std::shared_ptr<Brush>>& TemplatedControl::BackgroundProperty()
{
    // The local static registers the property on the first call and returns the same object ever
    // after. Change handlers compare property addresses, so that identity matters. The other
    // properties registered here follow the same pattern.
    static const auto& property = RegisterTemplatedControlProperty(
        "Background", StyledPropertyMetadata<std::shared_ptr<Brush>>(nullptr, RenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& TemplatedControl::BorderBrushProperty()
{
    static const auto& property = RegisterTemplatedControlProperty(
        "BorderBrush", StyledPropertyMetadata<std::shared_ptr<Brush>>(nullptr, RenderFlags));
    return property;
}

const StyledProperty<Thickness>& TemplatedControl::BorderThicknessProperty()
{
    // Thickness takes part in layout as well as drawing, hence the measure flag that the brushes
    // and the corner radius do without.
    static const auto& property = RegisterTemplatedControlProperty(
        "BorderThickness", StyledPropertyMetadata<Thickness>(Thickness {}, MeasureAndRenderFlags).SetCoercer(&CoerceBorderThickness));
    return property;
}

const StyledProperty<CornerRadius>& TemplatedControl::CornerRadiusProperty()
{
    static const auto& property =
        RegisterTemplatedControlProperty("CornerRadius", StyledPropertyMetadata<CornerRadius>(CornerRadius {}, RenderFlags));
    return property;
}

const StyledProperty<Thickness>& TemplatedControl::PaddingProperty()
{
    // No coercer here, unlike BorderThickness, so negative sides are not clamped by this
    // registration.
    static const auto& property =
        RegisterTemplatedControlProperty("Padding", StyledPropertyMetadata<Thickness>(Thickness {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<IControlTemplate>>& TemplatedControl::TemplateProperty()
{
    // Null by default: until a style, a theme or the application supplies a template, the control
    // has no root and measures as empty.
    static const auto& property = RegisterTemplatedControlProperty(
        "Template", StyledPropertyMetadata<std::shared_ptr<IControlTemplate>>(nullptr, MeasureAndRenderFlags));
    return property;
}

const AttachedProperty<TemplatedControl, Control, bool>& TemplatedControl::IsTemplateFocusTargetProperty()
{
    // Attached, so the flag sits on a Control inside a template rather than on the templated
    // control itself.
    static const auto& property =
        *AttachedProperty<TemplatedControl, Control, bool>::Register("IsTemplateFocusTarget", StyledPropertyMetadata<bool>(false));
    return property;
}

// The text properties are TextElement's own objects, not copies registered for this class. A value
// set through either class is therefore the same value.
const TextElement::Property<FontFamily>& TemplatedControl::FontFamilyProperty() { return TextElement::FontFamilyProperty(); }
const TextElement::Property<std::vector<FontFeature>>& TemplatedControl::FontFeaturesProperty() { return TextElement::FontFeaturesProperty(); }
const TextElement::Property<double>& TemplatedControl::FontSizeProperty() { return TextElement::FontSizeProperty(); }
const TextElement::Property<FontStretch>& TemplatedControl::FontStretchProperty() { return TextElement::FontStretchProperty(); }
const TextElement::Property<FontStyle>& TemplatedControl::FontStyleProperty() { return TextElement::FontStyleProperty(); }
const TextElement::Property<FontWeight>& TemplatedControl::FontWeightProperty() { return TextElement::FontWeightProperty(); }
const TextElement::Property<std::shared_ptr<Brush>>& TemplatedControl::ForegroundProperty() { return TextElement::ForegroundProperty(); }
const TextElement::Property<double>& TemplatedControl::LetterSpacingProperty() { return TextElement::LetterSpacingProperty(); }

RoutedEvent<TemplatedControl, TemplateAppliedEventArgs>* TemplatedControl::TemplateAppliedEvent()
{
    // Direct routing: the event is raised on the control alone and neither tunnels nor bubbles.
    static auto* const event =
        RoutedEvent<TemplatedControl, TemplateAppliedEventArgs>::Register("TemplatedControl.TemplateApplied", RoutingStrategies::Direct);
    return event;
}

std::shared_ptr<Brush> TemplatedControl::GetBackground() const { return GetValue<std::shared_ptr<Brush>>(BackgroundProperty()); }
void TemplatedControl::SetBackground(std::shared_ptr<Brush> value) { SetValue(BackgroundProperty(), std::move(value)); }

void TemplatedControl::SetBackground(Color color)
{
    // Only alpha counts: red with alpha 0 sets a null brush, while alpha 1 still creates a solid
    // one.
    if (color.a == 0) {
        SetBackground(std::shared_ptr<Brush>());
        return;
    }
    SetBackground(std::shared_ptr<Brush>(SolidColorBrush::Create(color)));
}

std::shared_ptr<Brush> TemplatedControl::GetBorderBrush() const { return GetValue<std::shared_ptr<Brush>>(BorderBrushProperty()); }
void TemplatedControl::SetBorderBrush(std::shared_ptr<Brush> value) { SetValue(BorderBrushProperty(), std::move(value)); }
Thickness TemplatedControl::GetBorderThickness() const { return GetValue<Thickness>(BorderThicknessProperty()); }
void TemplatedControl::SetBorderThickness(const Thickness& value) { SetValue(BorderThicknessProperty(), value); }
CornerRadius TemplatedControl::GetCornerRadius() const { return GetValue<CornerRadius>(CornerRadiusProperty()); }
void TemplatedControl::SetCornerRadius(const CornerRadius& value) { SetValue(CornerRadiusProperty(), value); }
Thickness TemplatedControl::GetPadding() const { return GetValue<Thickness>(PaddingProperty()); }
void TemplatedControl::SetPadding(const Thickness& value) { SetValue(PaddingProperty(), value); }

// The requested template, which can differ from the one the active instance was built from until
// the next measure.
std::shared_ptr<IControlTemplate> TemplatedControl::GetTemplate() const
{
    return GetValue<std::shared_ptr<IControlTemplate>>(TemplateProperty());
}

void TemplatedControl::SetTemplate(std::shared_ptr<IControlTemplate> value) { SetValue(TemplateProperty(), std::move(value)); }

bool TemplatedControl::GetIsTemplateFocusTarget(const Control& control)
{
    return control.GetValue<bool>(IsTemplateFocusTargetProperty());
}

void TemplatedControl::SetIsTemplateFocusTarget(Control& control, bool value)
{
    control.SetValue<bool>(IsTemplateFocusTargetProperty(), value);
}

FontFamily TemplatedControl::GetFontFamily() const { return TextElement::GetFontFamily(*this); }
std::vector<FontFeature> TemplatedControl::GetFontFeatures() const { return TextElement::GetFontFeatures(*this); }
double TemplatedControl::GetFontSize() const { return TextElement::GetFontSize(*this); }
FontStretch TemplatedControl::GetFontStretch() const { return TextElement::GetFontStretch(*this); }
FontStyle TemplatedControl::GetFontStyle() const { return TextElement::GetFontStyle(*this); }
FontWeight TemplatedControl::GetFontWeight() const { return TextElement::GetFontWeight(*this); }
std::shared_ptr<Brush> TemplatedControl::GetForeground() const { return TextElement::GetForeground(*this); }
double TemplatedControl::GetLetterSpacing() const { return TextElement::GetLetterSpacing(*this); }
void TemplatedControl::SetFontFamily(FontFamily value) { TextElement::SetFontFamily(*this, std::move(value)); }
void TemplatedControl::SetFontSize(double value) { TextElement::SetFontSize(*this, value); }
void TemplatedControl::SetFontStyle(FontStyle value) { TextElement::SetFontStyle(*this, value); }
void TemplatedControl::SetFontWeight(FontWeight value) { TextElement::SetFontWeight(*this, value); }

// Template queries

std::shared_ptr<NameScope> TemplatedControl::GetTemplateNameScope() const
{
    // Null while no instance is active. Like the other queries here, this does not apply a waiting
    // template, so after Template changes it still answers for the previous instance.
    VerifyOwnerThread(*this);
    return m_activeInstance ? m_activeInstance->GetNameScope() : nullptr;
}

std::shared_ptr<Visual> TemplatedControl::GetTemplateRoot() const
{
    VerifyOwnerThread(*this);
    return m_activeInstance ? m_activeInstance->GetRoot() : nullptr;
}

// False from a Template change until it has been applied. True when both are null, so a true
// answer does not promise that a root exists.
bool TemplatedControl::IsTemplateCurrent() const
{
    VerifyOwnerThread(*this);
    return GetTemplate() == m_appliedTemplate;
}

std::shared_ptr<LogicalObject> TemplatedControl::FindTemplateElement(std::string_view name) const
{
    VerifyOwnerThread(*this);
    if (!m_activeInstance)
        return {};
    // The scope needs no null test, because staging refuses an instance without one.
    return m_activeInstance->GetNameScope()->Find(name);
}

std::shared_ptr<LogicalObject> TemplatedControl::FindTemplatePart(std::string_view name) const
{
    return FindTemplateElement(name);
}

// One message covers both cases, since TemplatePartKey::Find returns empty for a missing part and
// for one of another type alike.
void TemplatedControl::ThrowMissingTemplatePart(const TemplatePartKey& key)
{
    throw std::logic_error(
        "Required template part is missing or has a different type: " + std::string(StringInterner::GetString(key.name)));
}

// Template-update scope

void TemplatedControl::BeginTemplateUpdate()
{
    VerifyOwnerThread(*this);
    // Scopes nest, so each call needs its own EndTemplateUpdate.
    ++m_templateUpdateDepth;
}

void TemplatedControl::EndTemplateUpdate()
{
    VerifyOwnerThread(*this);
    // An unmatched call is ignored, which keeps the depth from going below 0.
    if (m_templateUpdateDepth <= 0)
        return;
    --m_templateUpdateDepth;
    // Only the outermost call acts. After two Begins and a Template change, the first End lowers
    // the depth to 1 and returns; the second reaches 0 and goes on.
    if (m_templateUpdateDepth > 0 || !m_templateChangePending)
        return;
    m_templateChangePending = false;
    // A template set to B and then back to the applied A inside the scope needs no further
    // measure.
    if (GetTemplate() != m_appliedTemplate)
        InvalidateMeasure();
}

// Overrides

bool TemplatedControl::RequiresPreparedChange(const PropertyBase& property) const
{
    return &property == &TemplateProperty() || Control::RequiresPreparedChange(property);
}

// Refuses only a non-null template set as a local value on a control that does not accept custom
// ones. Styles and themes can still supply a template, and a local null passes.
void TemplatedControl::ValidatePropertyChange(const PropertyChangedEventArgs& args)
{
    if (args.property != &TemplateProperty()) {
        Control::ValidatePropertyChange(args);
        return;
    }
    if (args.source != ValueSource::Local || AcceptsCustomTemplate())
        return;
    const auto* requested = args.newValue.TryUnbox<std::shared_ptr<IControlTemplate>>();
    if (requested != nullptr && *requested != nullptr)
        throw std::invalid_argument("This control does not accept a custom template.");
}

void TemplatedControl::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    if (args.property != &TemplateProperty())
        return;
    // Measure is invalidated inside a scope too. The flag makes the outermost EndTemplateUpdate
    // ask once more if the template still differs by then.
    if (m_templateUpdateDepth > 0)
        m_templateChangePending = true;
    // Applied by the next measure, never here.
    InvalidateMeasure();
}

Size TemplatedControl::MeasureOverride(Size constraint)
{
    // Has to come before the root is read, since it can replace the active instance.
    ApplyTemplate();
    VerifyOwnerThread(*this);
    const std::shared_ptr<Visual> root = m_activeInstance ? m_activeInstance->GetRoot() : nullptr;
    // Without a template the control asks for no space.
    if (root == nullptr)
        return Size {};
    root->Measure(constraint);
    return root->GetDesiredSize();
}

// Does not apply a template. The root gets the whole rectangle: border and padding are not
// subtracted here, so a template that wants them must use those properties itself.
void TemplatedControl::ArrangeOverride(const Rect& finalRect)
{
    VerifyOwnerThread(*this);
    if (const std::shared_ptr<Visual> root = m_activeInstance ? m_activeInstance->GetRoot() : nullptr)
        root->Arrange(finalRect);
}

// Draws the template root and nothing else. Background and border show up only if elements of the
// template paint them.
void TemplatedControl::Render(DrawingContext& context)
{
    VerifyOwnerThread(*this);
    if (const std::shared_ptr<Visual> root = m_activeInstance ? m_activeInstance->GetRoot() : nullptr)
        Visual::RenderChild(*root, context);
}

// Declares no parts, so staging has none to check. Keys an override reports are checked against a
// new instance before the old one is touched.
void TemplatedControl::VisitTemplatePartNames(const TemplatePartVisitor&) const { }

bool TemplatedControl::AcceptsCustomTemplate() const
{
    return true;
}

void TemplatedControl::OnTemplateApplying() { }

// An override drops the parts it took in OnApplyTemplate. It can also run after an OnApplyTemplate
// that threw halfway, so it must cope with parts that were never set. Changing Template from here
// makes the application fail.
void TemplatedControl::OnTemplateChanging() { }

// An override picks up its parts here. It can run again for the same instance when a failed change
// is rolled back, so it must stand being repeated. Changing Template from here undoes the
// application.
void TemplatedControl::OnApplyTemplate(TemplateAppliedEventArgs&) { }

} // namespace Tovalin
