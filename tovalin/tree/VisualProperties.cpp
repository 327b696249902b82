/*
 * Registers the styled, attached and direct properties of Visual with their defaults, flags and
 * normalizers, and reacts when one of them changes. A descriptor function registers its property
 * on the first call and returns the same object from then on, so a property can be recognised by
 * its address. The typed accessors pass these descriptors to GetValue and SetValue.
 * OnPropertyChanged first drops remembered values, then runs the base class, then passes the
 * effect on to animations, popups, cached bounds, z order, layout and drawing. Direct properties
 * leave that path early, so only the steps before that exit apply to them.
 */
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/LayoutRounding.h"
#include "tovalin/tree/IAnimationHost.h"
#include "tovalin/tree/TreeVersion.h"
#include "tovalin/tree/Visual.h"
#include "tovalin/tree/VisualHitTester.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace Tovalin {

namespace {


// Brings a value into 0 to 1: 1.7 becomes 1.0 and -0.3 becomes 0.0. NaN has to be tested first,
// because it fails both comparisons below and would come out as 0.0, which hides the visual.
double NormalizeOpacity(double value)
{
    if (std::isnan(value))
        return 1.0;
    if (value >= 1.0)
        return 1.0;
    // Also turns -0.0 into 0.0.
    return value > 0.0 ? value : 0.0;
}

// One NaN or infinite entry replaces the whole matrix by the identity. Finite matrices can still
// overflow when multiplied along the ancestors, so RenderChild and TryGetTransformToRoot test
// their products again.
Matrix NormalizeRenderTransform(Matrix value)
{
    return value.IsFinite() ? value : Matrix::Identity();
}

// The origin is a fraction of the arranged extent. If either coordinate is not finite, both fall
// back to the centre, so (NaN, 0) becomes (0.5, 0.5). Finite values outside 0 to 1 are kept and
// put the pivot outside the visual.
Point NormalizeRenderTransformOrigin(Point value)
{
    if (!std::isfinite(value.x) || !std::isfinite(value.y))
        return Point { 0.5, 0.5 };
    return value;
}

// Masks with the union of Translate, Scale and Rotate: 0x0D becomes 0x05, which is Translate and
// Rotate.
ManipulationComponents NormalizeManipulationComponents(ManipulationComponents value)
{
    return static_cast<ManipulationComponents>(static_cast<std::uint8_t>(value) & 0x07);
}

template <class T>
const StyledProperty<T>* RegisterVisualProperty(const char* name, StyledPropertyMetadata<T> metadata)
{
    // The template keyword is required because StyledProperty<T> depends on T; without it the
    // following < would be read as a comparison.
    return StyledProperty<T>::template Register<Visual>(name, std::move(metadata));
}

// Compares addresses, which is enough because each descriptor function hands out one object.
// Building the candidate list calls those functions, so it also registers any property not
// registered yet.
bool IsOneOf(const PropertyBase* property, std::initializer_list<const PropertyBase*> candidates)
{
    for (const PropertyBase* candidate : candidates) {
        if (property == candidate)
            return true;
    }
    return false;
}

} // namespace

// Descriptors. A function-local static whose initialiser throws is tried
// again by the next call, which is the retry the registration wants.

const StyledProperty<EdgeMode>& Visual::EdgeModeProperty()
{
    // The value is inherited, and DrawWithState reads the effective mode of each child it draws
    // instead of relying on what the parent set on the context.
    static const auto* property = RegisterVisualProperty<EdgeMode>("EdgeMode",
        StyledPropertyMetadata<EdgeMode>(EdgeMode::Antialias, PropertyFlags { .Inherits = true, .AffectsRender = true }));
    return *property;
}

const StyledProperty<ManipulationComponents>& Visual::EnabledManipulationComponentsProperty()
{
    // No flags are given, so a change causes neither layout nor redrawing in OnPropertyChanged.
    static const auto* property = RegisterVisualProperty<ManipulationComponents>("EnabledManipulationComponents",
        StyledPropertyMetadata<ManipulationComponents>(ManipulationComponents::None)
            .SetNormalizer(&NormalizeManipulationComponents));
    return *property;
}

const StyledProperty<FlowDirection>& Visual::FlowDirectionProperty()
{
    // Arrange without measure: a change moves mirrored children but does not ask for new sizes.
    static const auto* property = RegisterVisualProperty<FlowDirection>("FlowDirection",
        StyledPropertyMetadata<FlowDirection>(FlowDirection::LeftToRight,
            PropertyFlags { .Inherits = true, .AffectsArrange = true, .AffectsRender = true }));
    return *property;
}

const StyledProperty<bool>& Visual::IsClipToBoundsEnabledProperty()
{
    // Besides its flags, a change clears cached bounds upward, because GetSubtreeRenderBounds
    // stops at the visual's own rectangle when this is true and includes the children when it is
    // false.
    static const auto* property =
        RegisterVisualProperty<bool>("IsClipToBoundsEnabled", StyledPropertyMetadata<bool>(false, RenderFlags));
    return *property;
}

const StyledProperty<bool>& Visual::IsHitTestVisibleProperty()
{
    // There is no render flag here, so OnPropertyChanged notifies the root itself in its last
    // step.
    static const auto* property = RegisterVisualProperty<bool>("IsHitTestVisible", StyledPropertyMetadata<bool>(true));
    return *property;
}

const StyledProperty<bool>& Visual::IsLayoutRoundingEnabledProperty()
{
    static const auto* property = RegisterVisualProperty<bool>("IsLayoutRoundingEnabled",
        StyledPropertyMetadata<bool>(true, PropertyFlags { .Inherits = true, .AffectsMeasure = true, .AffectsRender = true }));
    return *property;
}

const StyledProperty<bool>& Visual::IsVisibleProperty()
{
    // Not inherited, and it need not be for drawing: RenderChild returns at a hidden visual before
    // its children are reached.
    static const auto* property = RegisterVisualProperty<bool>(
        "IsVisible", StyledPropertyMetadata<bool>(true, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true }));
    return *property;
}

const StyledProperty<double>& Visual::OpacityProperty()
{
    // The normalizer lets the drawing code treat 0.0 as hidden and anything below 1.0 as needing
    // an opacity layer, without further range checks.
    static const auto* property = RegisterVisualProperty<double>(
        "Opacity", StyledPropertyMetadata<double>(1.0, RenderFlags).SetNormalizer(&NormalizeOpacity));
    return *property;
}

const StyledProperty<Matrix>& Visual::RenderTransformProperty()
{
    static const auto* property = RegisterVisualProperty<Matrix>("RenderTransform",
        StyledPropertyMetadata<Matrix>(Matrix::Identity(), RenderFlags).SetNormalizer(&NormalizeRenderTransform));
    return *property;
}

const StyledProperty<Point>& Visual::RenderTransformOriginProperty()
{
    static const auto* property = RegisterVisualProperty<Point>("RenderTransformOrigin",
        StyledPropertyMetadata<Point>(Point { 0.5, 0.5 }, RenderFlags).SetNormalizer(&NormalizeRenderTransformOrigin));
    return *property;
}

const AttachedProperty<Visual, Visual, int>& Visual::ZIndexProperty()
{
    static const auto* property =
        AttachedProperty<Visual, Visual, int>::Register("ZIndex", StyledPropertyMetadata<int>(0, RenderFlags));
    return *property;
}

const DirectProperty<Visual, Rect>& Visual::LocalBoundsProperty()
{
    // The getter derives the rectangle from the current layout on each read, so an arranged extent
    // of 120 by 40 gives (0, 0, 120, 40).
    static const auto* property = DirectProperty<Visual, Rect>::Register(
        "LocalBounds", [](const Visual& visual) {
            const Size extent = visual.m_layout.GetArrangedExtent();
            return Rect::AtOrigin(extent);
        });
    return *property;
}

const DirectProperty<Visual, Rect>& Visual::LayoutSlotInParentProperty()
{
    static const auto* property = DirectProperty<Visual, Rect>::Register(
        "LayoutSlotInParent", [](const Visual& visual) { return visual.ComputeLayoutSlotInParent(); });
    return *property;
}

const DirectProperty<Visual, Rect>& Visual::LayoutBoundsInParentProperty()
{
    static const auto* property = DirectProperty<Visual, Rect>::Register(
        "LayoutBoundsInParent", [](const Visual& visual) { return visual.ComputeLayoutBoundsInParent(); });
    return *property;
}

// Typed accessors

FlowDirection Visual::GetFlowDirection() const
{
    return GetValue<FlowDirection>(FlowDirectionProperty());
}

void Visual::SetFlowDirection(FlowDirection value)
{
    SetValue(FlowDirectionProperty(), value);
}

bool Visual::GetIsClipToBoundsEnabled() const
{
    return GetValue<bool>(IsClipToBoundsEnabledProperty());
}

void Visual::SetIsClipToBoundsEnabled(bool value)
{
    SetValue(IsClipToBoundsEnabledProperty(), value);
}

bool Visual::GetIsHitTestVisible() const
{
    return GetValue<bool>(IsHitTestVisibleProperty());
}

void Visual::SetIsHitTestVisible(bool value)
{
    SetValue(IsHitTestVisibleProperty(), value);
}

bool Visual::GetIsLayoutRoundingEnabled() const
{
    return GetValue<bool>(IsLayoutRoundingEnabledProperty());
}

bool Visual::GetIsVisible() const
{
    return GetValue<bool>(IsVisibleProperty());
}

void Visual::SetIsVisible(bool value)
{
    SetValue(IsVisibleProperty(), value);
}

// No range check is made here; limiting the value is left to the normalizer registered in
// OpacityProperty.
void Visual::SetOpacity(double value)
{
    SetValue(OpacityProperty(), value);
}

void Visual::SetZIndex(int value)
{
    SetValue(ZIndexProperty(), value);
}

ManipulationComponents Visual::GetEnabledManipulationComponents() const
{
    return GetValue<ManipulationComponents>(EnabledManipulationComponentsProperty());
}

// Change reaction

void Visual::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    // These version and cache resets come before the base class call, so that code reached from
    // there does not work with values remembered from before the change.
    if (args.property == &IsVisibleProperty())
        FocusOrderVersion::Increment();
    if (args.property == &IsLayoutRoundingEnabledProperty())
        RememberedLayoutRounding::ForgetAll();
    else if (args.property == &FlowDirectionProperty()) {
        ForgetRememberedFlowDirection();
        // Mirrored placements move at once; the arrange comes later.
        VisualHitTester::NoteGeometryChanged();
    }
    StyledObject::OnPropertyChanged(args);
    const PropertyBase* property = args.property;

    // A detached visual has no root, and a root may have no animation host; in both cases there is
    // nothing to refresh.
    if (property == &IsVisibleProperty() && m_visualRoot != nullptr) {
        if (IAnimationHost* animations = m_visualRoot->GetAnimationHost())
            animations->RefreshVisibility();
    }

    // The observer count is tested first, so visuals without observers skip the property
    // comparison. This step must stay above the direct property exit, because LocalBounds and
    // LayoutBoundsInParent are direct properties.
    if (m_popupGeometryObservers != 0 && m_visualRoot != nullptr
        && IsOneOf(property, { &LocalBoundsProperty(), &LayoutBoundsInParentProperty(), &RenderTransformProperty(),
            &RenderTransformOriginProperty() }))
        m_visualRoot->NotifyPopupGeometryChanged(*this);

    // A direct property (a layout result, published several times per element
    // per pass) carries no flags and is none of the styled properties below.
    if (property->IsDirect())
        return;

    const PropertyFlags flags = property->GetOwnerFlags(*this);

    // Visibility and opacity decide whether a subtree has render bounds at all, clipping decides
    // whether its children count, and the transform properties move its box within the parent.
    // Ancestors hold unions built from the old box, so the caches are cleared upward.
    if (IsOneOf(property, { &IsVisibleProperty(), &IsHitTestVisibleProperty(), &IsClipToBoundsEnabledProperty(),
            &OpacityProperty(), &RenderTransformProperty(), &RenderTransformOriginProperty() }))
        InvalidateBoundsCachesUpward();

    // The parent's child boxes are indexed by z order and must go together with that order. With
    // children A and B, raising A's index turns the order into B, A while the count stays 2, so
    // the size check in ChildBoxes would not notice that each box now belongs to the other child.
    if (property == &ZIndexProperty()) {
        VisualHitTester::NoteGeometryChanged();
        if (m_visualParent != nullptr && m_visualParent->m_childrenStorage) {
            m_visualParent->m_childrenStorage->zOrdered.reset();
            m_visualParent->m_childrenStorage->zOrderedVersion = ChildrenStorage::NoVersion;
            m_visualParent->m_childrenStorage->childBoxesValid = false;
        }
    }

    if (flags.AffectsMeasure)
        InvalidateMeasure();
    else if (flags.AffectsArrange)
        InvalidateArrange();
    // A layout value attached to a child (a grid cell) and the child's
    // visibility (a hidden child takes no cell or spacing) are read by the
    // parent panel; the child's own size may stay as it was, so the parent
    // must lay out again itself. Inherited attached values reach every
    // descendant and change what those measure instead.
    const bool readByParent = (property->IsAttached() && !flags.Inherits) || property == &IsVisibleProperty();
    // IsVisible carries AffectsMeasure, for example, so hiding a child invalidates the measure of
    // both the child and its parent.
    if (m_visualParent != nullptr && readByParent) {
        if (flags.AffectsMeasure)
            m_visualParent->InvalidateMeasure();
        else if (flags.AffectsArrange)
            m_visualParent->InvalidateArrange();
    }

    // Returning here keeps a property with the render flag from also reaching the direct root
    // notification below.
    if (flags.AffectsRender) {
        InvalidateVisual();
        return;
    }
    if (property == &IsHitTestVisibleProperty() && m_visualRoot != nullptr)
        m_visualRoot->NotifyVisualInvalidated(*this, VisualInvalidationKind::Render);
}

} // namespace Tovalin
