/*
 * Turns pointer positions and key presses into an HSV colour, editing two components at a time and
 * leaving the others as they were. A left press inside the template's surface takes focus,
 * captures the pointer to that surface and sets the colour; later moves and the release count only
 * while that capture lasts, so the capture itself is the drag state. Keys work on the colour
 * directly and need no surface. The surface is held weakly and is replaced with each template, so
 * handlers look it up again after calls that may run other code.
 */
#include "tovalin/library/pickers/ColorSpectrum.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/tree/NameScope.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {
namespace {

constexpr RoutingStrategies ColorSpectrumHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;

// White at full value; with no saturation, the hue of 0 does not show.
HsvColor ColorSpectrumDefaultColor()
{
    return HsvColor { 0.0f, 0.0f, 1.0f, 1.0f };
}

// Limits the sum before narrowing it to float. Hue stops at its ends instead of wrapping: 355 plus
// a step of 10 gives 360, not 5.
float ColorSpectrumClamp(double component, double maximum)
{
    return static_cast<float>(std::clamp(component, 0.0, maximum));
}

} // namespace

ColorSpectrum::ColorSpectrum()
{
    RegisterClassHandlers();
    SetIsFocusable(true);
}

ColorSpectrum::~ColorSpectrum()
{
    // Detached here because this class's members and overrides are gone by the time a base
    // destructor runs.
    DetachTemplate();
    m_surface.reset();
}

// ---- Properties ----

const StyledProperty<HsvColor>& ColorSpectrum::HsvColorProperty()
{
    static const auto& property = *StyledProperty<HsvColor>::Register<ColorSpectrum>("HsvColor",
        StyledPropertyMetadata<HsvColor>(ColorSpectrumDefaultColor(), PropertyFlags { .AffectsRender = true, .DefaultBindingMode = 1 })
            .SetValidator([](const HsvColor& color) { return color.IsValid(); }));
    return property;
}

const StyledProperty<ColorSpectrumComponents>& ColorSpectrum::ComponentsProperty()
{
    // Code that reads this property treats everything but HueSaturation as SaturationValue, so a
    // further mode needs its own branch in UpdateFromPoint and OnKeyDown as well as a place in
    // this check.
    static const auto& property = *StyledProperty<ColorSpectrumComponents>::Register<ColorSpectrum>("Components",
        StyledPropertyMetadata<ColorSpectrumComponents>(ColorSpectrumComponents::HueSaturation, RenderFlags)
            .SetValidator([](ColorSpectrumComponents components) {
                return components == ColorSpectrumComponents::HueSaturation
                    || components == ColorSpectrumComponents::SaturationValue;
            }));
    return property;
}

const TemplatePartKey& ColorSpectrum::SurfacePartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Control>("PART_Surface", true);
    return key;
}

HsvColor ColorSpectrum::GetHsvColor() const { return GetValue<HsvColor>(HsvColorProperty()); }

void ColorSpectrum::SetHsvColor(const HsvColor& value) { SetValue(HsvColorProperty(), value); }

ColorSpectrumComponents ColorSpectrum::GetComponents() const
{
    return GetValue<ColorSpectrumComponents>(ComponentsProperty());
}

void ColorSpectrum::SetComponents(ColorSpectrumComponents value) { SetValue(ComponentsProperty(), value); }

// ---- Mapping ----

std::shared_ptr<Control> ColorSpectrum::UsableSurface() const
{
    std::shared_ptr<Control> surface = m_surface.lock();
    if (surface == nullptr || !surface->GetIsVisible() || !ComputeIsEffectivelyEnabled())
        return nullptr;
    return surface;
}

// Maps a point in surface coordinates to the two edited components. On a 200 by 100 surface in
// HueSaturation mode, the point (50, 25) gives u = 0.25 and v = 0.25, hence hue 90 and saturation
// 0.75; right-to-left flow makes the hue 270.
void ColorSpectrum::UpdateFromPoint(Point point, bool requireInside)
{
    const std::shared_ptr<Control> surface = UsableSurface();
    if (surface == nullptr)
        return;
    const Rect bounds = surface->GetLocalBounds();
    // Prevents a division by zero below; the negated test also turns away NaN sizes.
    if (!(bounds.width > 0.0 && bounds.height > 0.0))
        return;
    if (requireInside && !(point.x >= 0.0 && point.x <= bounds.width && point.y >= 0.0 && point.y <= bounds.height))
        return;

    // A drag may leave the surface, so its point is held to the nearest edge: x = -20 gives u = 0.
    float u = static_cast<float>(std::clamp(point.x / bounds.width, 0.0, 1.0));
    const float v = static_cast<float>(std::clamp(point.y / bounds.height, 0.0, 1.0));
    if (GetFlowDirection() == FlowDirection::RightToLeft)
        u = 1.0f - u;

    // Starting from the current colour preserves the components this mode does not edit.
    HsvColor color = GetHsvColor();
    if (GetComponents() == ColorSpectrumComponents::HueSaturation) {
        color.hue = u * 360.0f;
        color.saturation = 1.0f - v;
    } else {
        color.saturation = u;
        color.value = 1.0f - v;
    }
    // A current value keeps a binding or style of the colour in place.
    SetCurrentValue(HsvColorProperty(), ValueBox::Box(color));
}

// ---- Input ----

void ColorSpectrum::RegisterClassHandlers()
{
    // Every constructor calls this, but the static initializer registers the class handlers only
    // once.
    static const bool registered = [] {
        Visual::PointerPressedEvent()->RegisterClassHandler<ColorSpectrum>(
            [](ColorSpectrum& spectrum, PointerEventArgs& args) { spectrum.OnPointerPressed(args); },
            ColorSpectrumHandlerPhases);
        // A drag goes on whatever handled the move or release on its way.
        Visual::PointerMovedEvent()->RegisterClassHandler<ColorSpectrum>(
            [](ColorSpectrum& spectrum, PointerEventArgs& args) { spectrum.OnPointerMoved(args); },
            ColorSpectrumHandlerPhases, true);
        Visual::PointerReleasedEvent()->RegisterClassHandler<ColorSpectrum>(
            [](ColorSpectrum& spectrum, PointerEventArgs& args) { spectrum.OnPointerReleased(args); },
            ColorSpectrumHandlerPhases, true);
        Control::KeyDownEvent()->RegisterClassHandler<ColorSpectrum>(
            [](ColorSpectrum& spectrum, KeyboardEventArgs& args) { spectrum.OnKeyDown(args); }, ColorSpectrumHandlerPhases);
        return true;
    }();
    (void)registered;
}

void ColorSpectrum::OnPointerPressed(PointerEventArgs& args)
{
    if (args.IsHandled() || args.GetButton() != PointerButton::Left || !ComputeIsEffectivelyEnabled())
        return;
    const std::shared_ptr<Control> surface = UsableSurface();
    if (surface == nullptr)
        return;
    const Point position = args.GetPosition(*surface);
    const Rect bounds = surface->GetLocalBounds();
    if (!(bounds.width > 0.0 && bounds.height > 0.0))
        return;
    // Tested before focus moves, so a press outside the surface neither takes focus nor marks the
    // event handled.
    if (!(position.x >= 0.0 && position.x <= bounds.width && position.y >= 0.0 && position.y <= bounds.height))
        return;

    // Focus handlers may change the template, enablement or this spectrum's life.
    const std::shared_ptr<Visual> hold = GetSharedSelf();
    if (IInputRoot* inputRoot = VisualTree::GetHostInputRoot(GetVisualRoot())) {
        if (FocusManager* focus = inputRoot->GetFocusManager())
            focus->FocusNearestFocusableAncestor(this, args.GetModifiers());
    }
    // Stops if the focus change replaced the surface or disabled the spectrum, since the position
    // was measured against the old surface.
    if (m_surface.lock() != surface || !ComputeIsEffectivelyEnabled())
        return;

    Pointer* pointer = args.GetPointer();
    // A refused capture leaves the colour unchanged and the event unhandled. Without a pointer
    // object the press still sets the colour, but no drag follows.
    if (pointer != nullptr && !pointer->Capture(surface.get()))
        return;
    // Capturing may also run handlers, so the surface is compared once more. The press counts as
    // handled either way.
    if (m_surface.lock() == surface)
        UpdateFromPoint(position, true);
    args.SetHandled();
}

void ColorSpectrum::OnPointerMoved(PointerEventArgs& args)
{
    Pointer* pointer = args.GetPointer();
    const std::shared_ptr<Control> surface = m_surface.lock();
    if (pointer == nullptr || surface == nullptr || pointer->GetCaptured() != surface.get())
        return;
    // Passing false lets the drag continue beyond the edges. If the spectrum was disabled or its
    // surface hidden meanwhile, the colour stays put but the move is still handled.
    UpdateFromPoint(args.GetPosition(*surface), false);
    args.SetHandled();
}

void ColorSpectrum::OnPointerReleased(PointerEventArgs& args)
{
    Pointer* pointer = args.GetPointer();
    const std::shared_ptr<Control> surface = m_surface.lock();
    // Releasing another button during a drag does not end it.
    if (args.GetButton() != PointerButton::Left || pointer == nullptr || surface == nullptr
        || pointer->GetCaptured() != surface.get())
        return;
    // The release position is not applied; the colour stays as the last press or move left it.
    pointer->ReleaseCapture();
    args.SetHandled();
}

void ColorSpectrum::OnKeyDown(KeyboardEventArgs& args)
{
    if (args.IsHandled() || !ComputeIsEffectivelyEnabled())
        return;
    HsvColor color = GetHsvColor();
    const bool hueAcross = GetComponents() == ColorSpectrumComponents::HueSaturation;
    // These references point into the local copy, so each key edits whichever component the mode
    // puts on that axis, and the property is written once at the end.
    float& across = hueAcross ? color.hue : color.saturation;
    float& up = hueAcross ? color.saturation : color.value;
    const double acrossMaximum = hueAcross ? 360.0 : 1.0;
    const bool shift = (args.GetModifiers() & KeyModifier::Shift) != 0;
    // Hue moves by 1 degree and saturation by 0.01; Shift makes either step ten times larger.
    const double acrossChange = (hueAcross ? 1.0 : 0.01) * (shift ? 10.0 : 1.0);
    // Only the horizontal axis mirrors.
    const double direction = GetFlowDirection() == FlowDirection::RightToLeft ? -1.0 : 1.0;
    const double upChange = shift ? 0.1 : 0.01;

    switch (args.GetKey()) {
    case Key::Home:
        // Home and End go to the lowest and highest value whatever the flow direction, so in
        // right-to-left flow Home lands on the right edge.
        across = 0.0f;
        break;
    case Key::End:
        across = static_cast<float>(acrossMaximum);
        break;
    case Key::Left:
        // In right-to-left flow the direction is -1, so Left raises the component: hue 10 becomes
        // 11.
        across = ColorSpectrumClamp(across - direction * acrossChange, acrossMaximum);
        break;
    case Key::Right:
        across = ColorSpectrumClamp(across + direction * acrossChange, acrossMaximum);
        break;
    case Key::Up:
        up = ColorSpectrumClamp(up + upChange, 1.0);
        break;
    case Key::Down:
        up = ColorSpectrumClamp(up - upChange, 1.0);
        break;
    default:
        // Other keys leave unhandled, free for other handlers.
        return;
    }
    SetCurrentValue(HsvColorProperty(), ValueBox::Box(color));
    // Also reached when the component already sits at its limit, so the key is consumed without a
    // change of colour.
    args.SetHandled();
}

// ---- Template and automation ----

void ColorSpectrum::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    visitor(SurfacePartName().CheckedByControl());
}

Control::ControlThemeKey ColorSpectrum::GetStyleKey() const { return ControlThemeKey::ForType(typeid(ColorSpectrum)); }

std::shared_ptr<AutomationPeer> ColorSpectrum::OnCreateAutomationPeer()
{
    return CreateColorSpectrumAutomationPeer(*this);
}

void ColorSpectrum::OnTemplateChanging()
{
    // Dropped before the base class proceeds, so pointer input finds no surface until the next
    // template is applied.
    m_surface.reset();
    TemplatedControl::OnTemplateChanging();
}

void ColorSpectrum::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    TemplatedControl::OnApplyTemplate(args);
    m_surface = GetTemplatePart<Control>(args, SurfacePartName());
}

} // namespace Tovalin
