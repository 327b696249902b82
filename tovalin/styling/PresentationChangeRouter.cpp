/*
 * Turns property changes, detachments and invalidations of one window's visuals into calls on that
 * window's managers. Property changes and invalidations are first filtered by BelongsHere;
 * detachment is not. A property change updates focus visuals and adorners before it is considered
 * for a transition. A frame is requested when a transition starts or an element is invalidated.
 */
#include "tovalin/styling/PresentationChangeRouter.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/presentation/AnimationManager.h"
#include "tovalin/presentation/DeclaredTransition.h"
#include "tovalin/controls/DiagnosticsTrace.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/LayoutManager.h"
#include "tovalin/presentation/OverlayManager.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/RenderManager.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/properties/MemoizedCast.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/styling/StyleApplicationQueue.h"
#include "tovalin/controls/AccessKeyManager.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/Visual.h"

#include <chrono>
#include <exception>
#include <string>

namespace Tovalin {

namespace {

// Properties are told apart by address, so a null property simply matches nothing. IsVisible is in
// this list and in MovesAdorners, so one change of it can lead to both a refresh and an
// invalidation.
bool ChangesFocusVisual(const PropertyBase* property)
{
    return property == &Control::IsFocusVisibleProperty() || property == &Control::IsSystemFocusVisualEnabledProperty()
        || property == &Control::FocusVisualPrimaryBrushProperty()
        || property == &Control::FocusVisualSecondaryBrushProperty()
        || property == &Control::FocusVisualPrimaryThicknessProperty()
        || property == &Control::FocusVisualSecondaryThicknessProperty()
        || property == &Control::FocusVisualMarginProperty() || property == &Control::FocusVisualCornerRadiusProperty()
        || property == &Visual::IsVisibleProperty();
}

bool MovesAdorners(const PropertyBase* property)
{
    return property == &Visual::LocalBoundsProperty() || property == &Visual::LayoutBoundsInParentProperty()
        || property == &Visual::RenderTransformProperty() || property == &Visual::RenderTransformOriginProperty()
        || property == &Visual::IsClipToBoundsEnabledProperty() || property == &Visual::IsVisibleProperty();
}

// The steady clock never runs backwards, so a change of the system time does not disturb a
// transition's start time.
std::int64_t SteadyClockNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An empty box or one of another type gives an empty value, which the
// animation manager refuses.
std::any BoxedTransitionEndpoint(const PropertyBase& property, const ValueBox& value)
{
    if (value.IsEmpty() || *value.Type() != property.ValueType())
        return {};
    // Reached only when the box holds exactly the property's value type, so old and new endpoints
    // are both given in that type.
    return property.CheckStoredType(value);
}

} // namespace

bool PresentationChangeRouter::BelongsHere(const LogicalObject& element) const
{
    // The order of the tests matters: the cast gives null for an element that is not a Visual, and
    // the root is compared only once the element is attached.
    const auto* visual = Detail::MemoizedCast<const Visual>(&element);
    return visual != nullptr && visual->IsAttachedToVisualTree() && visual->GetVisualRoot() == &m_targets.root;
}

void PresentationChangeRouter::OnPropertyChanged(LogicalObject& element, const PropertyChangedEventArgs& args)
{
    if (!BelongsHere(element))
        return;
    // The cast cannot give null here, since BelongsHere has accepted the element as a Visual.
    UpdateFocusVisualsAndAdorners(*Detail::MemoizedCast<Visual>(&element), args);
    StartTransitionCandidate(element, args);
}

void PresentationChangeRouter::UpdateFocusVisualsAndAdorners(Visual& subject, const PropertyChangedEventArgs& args)
{
    if (ChangesFocusVisual(args.property)) {
        const auto* control = Detail::MemoizedCast<const Control>(&subject);
        const bool showsFocusVisual = control != nullptr && control->GetIsFocusVisible();
        // Brushes, margins and the like matter only while the focus visual shows. A change of
        // IsFocusVisible itself must also get through when it turns off, because the control then
        // no longer reports it and the adorner would otherwise stay as it was.
        if (showsFocusVisual || args.property == &Control::IsFocusVisibleProperty())
            m_targets.layerManager.RefreshFocusAdorner(subject);
    }
    if (MovesAdorners(args.property))
        m_targets.layerManager.InvalidateAdorners(subject);
}

// An animation's own writes, withdrawn style values and a property's first
// styled value never animate.
void PresentationChangeRouter::StartTransitionCandidate(LogicalObject& element, const PropertyChangedEventArgs& args)
{
    // Without this test a running animation's writes would count as changes and could start new
    // transitions from its own output.
    if (args.source == ValueSource::Animation || args.newKind == ValueKind::Animation)
        return;
    // The old value's kind decides, so a change can be applied at once even where the control
    // declares a transition for the property.
    if (m_targets.styleQueue.SuppressesTransitions(args.oldKind))
        return;
    // Transitions are looked up on controls only, and the property is dereferenced from here on,
    // so both are checked first.
    auto* control = Detail::MemoizedCast<Control>(&element);
    if (control == nullptr || args.property == nullptr)
        return;
    const PropertyTransition* transition = control->FindTransition(*args.property);
    if (transition == nullptr)
        return;
    // The description is built only when tracing is on, which spares ordinary changes the string
    // work.
    if (DiagnosticsTrace::IsEnabled()) {
        DiagnosticsTrace::Write("transition.candidate",
            "target=" + DiagnosticsTrace::DescribeObject(element) + " property="
                + DiagnosticsTrace::DescribeProperty(*args.property)
                + " layer=" + DiagnosticsTrace::DescribeValueSource(args.source)
                + " oldOrigin=" + DiagnosticsTrace::DescribeValueOrigin(args.oldKind)
                + " newOrigin=" + DiagnosticsTrace::DescribeValueOrigin(args.newKind)
                + " old=" + DiagnosticsTrace::DescribeValue(args.oldValue)
                + " new=" + DiagnosticsTrace::DescribeValue(args.newValue));
    }
    // A bare entry declares no duration, so the manager refuses it.
    const auto* declared = dynamic_cast<const DeclaredTransition*>(transition);
    const TransitionDefinition definition =
        declared != nullptr ? declared->GetDefinition() : TransitionDefinition { args.property, 0, 0, nullptr };
    // The manager has the last word: when it refuses the endpoints or the definition, no frame is
    // requested and the new value simply stands.
    if (m_targets.animationManager.TryStartTransition(*control, *args.property,
            BoxedTransitionEndpoint(*args.property, args.oldValue), BoxedTransitionEndpoint(*args.property, args.newValue),
            definition, SteadyClockNanoseconds()))
        m_targets.updateHost.RequestFrame(static_cast<int>(VisualInvalidationKind::Render));
}

void PresentationChangeRouter::OnVisualDetached(Visual& element)
{
    // Done before the managers are called, so they all run with the element's new generation.
    ElementReference::AdvanceGeneration(element);
    // If both the layout and the focus step throw, the later steps still run and the layout
    // exception is the one rethrown at the end. Each step therefore needs its own wrapper; two
    // calls in one wrapper would let the first failure skip the second.
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { m_targets.layoutManager.RemoveSubtree(element); });
    Internal::CollectFirstException(failure, [&] { m_targets.renderManager.RemoveVisual(element); });
    Internal::CollectFirstException(failure, [&] { m_targets.animationManager.CancelTarget(element); });
    Internal::CollectFirstException(failure, [&] { m_targets.focusManager.ValidateFocus(element); });
    Internal::CollectFirstException(failure, [&] { m_targets.inputManager.OnElementDetached(element); });
    Internal::CollectFirstException(failure, [&] { m_targets.accessKeyManager.OnElementDetached(element); });
    Internal::CollectFirstException(failure, [&] { m_targets.popupManager.OnSubtreeDetached(element); });
    Internal::CollectFirstException(failure, [&] { m_targets.overlayManager.CloseOverlaysUnder(element); });
    Internal::CollectFirstException(failure, [&] { m_targets.layerManager.RemoveAdornersUnder(element); });
    // The style queue takes controls only, so other visuals skip this step.
    if (auto* control = Detail::MemoizedCast<Control>(&element))
        Internal::CollectFirstException(failure, [&] { m_targets.styleQueue.OnControlDetached(*control); });
    Internal::RethrowIfFailed(failure);
}

void PresentationChangeRouter::Invalidate(Visual& element, VisualInvalidationKind kind)
{
    if (!BelongsHere(element))
        return;
    // Dropped for all three kinds, Render included, so that pointer hit tests after the change do
    // not use a result from before it.
    m_targets.inputManager.InvalidatePointerHitTestCache();
    switch (kind) {
    case VisualInvalidationKind::Render:
        m_targets.renderManager.AddDirtyVisual(element);
        break;
    case VisualInvalidationKind::Measure:
        m_targets.layoutManager.InvalidateMeasure(element);
        break;
    case VisualInvalidationKind::Arrange:
        m_targets.layoutManager.InvalidateArrange(element);
        break;
    }
    // The request follows the marking, so the work is already recorded when the host hears of it.
    // The kind is passed on as its number, which tells the host what sort of frame is needed.
    m_targets.updateHost.RequestFrame(static_cast<int>(kind));
}

} // namespace Tovalin
