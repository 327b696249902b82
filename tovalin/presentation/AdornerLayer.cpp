#include "tovalin/presentation/AdornerLayer.h"

#include "tovalin/presentation/FocusAdorner.h"
#include "tovalin/presentation/IAdorner.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/runtime/CollectFirstException.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {

namespace {

bool AdornerRectContainsPoint(const Rect& rect, Point point) noexcept
{
    return point.x >= rect.x && point.y >= rect.y && point.x < rect.Right() && point.y < rect.Bottom();
}

bool AdornerRectHasArea(const Rect& rect) noexcept
{
    return rect.width > 0 && rect.height > 0;
}

} // namespace

Visual* AdornerLayer::Entry::GetLiveAdornedElement() const noexcept
{
    return adornedLifetime.expired() ? nullptr : adornedElement;
}

AdornerLayer::AdornerLayer()
{
    SetIsFocusable(false);
    // The layer is arranged with no size and its adorners lie outside it: clipping to its
    // bounds (a default a program may give every visual) would hide them all.
    SetIsClipToBoundsEnabled(false);
}

AdornerLayer::~AdornerLayer()
{
    try {
        Clear();
    } catch (...) {
        // A destructor cannot report; the entries are gone either way.
    }
}

const AttachedProperty<AdornerLayer, Visual, Visual*>& AdornerLayer::AdornedElementProperty()
{
    static const auto* property = AttachedProperty<AdornerLayer, Visual, Visual*>::Register(
        "AdornedElement", StyledPropertyMetadata<Visual*>(nullptr));
    return *property;
}

const AttachedProperty<AdornerLayer, Visual, bool>& AdornerLayer::IsClipEnabledProperty()
{
    static const auto* property
        = AttachedProperty<AdornerLayer, Visual, bool>::Register("IsClipEnabled", StyledPropertyMetadata<bool>(true));
    return *property;
}

void AdornerLayer::VerifyCanAdd(Visual& adornedElement, const std::shared_ptr<Visual>& adorner) const
{
    if (adorner == nullptr)
        throw std::invalid_argument("Adorner cannot be null.");
    if (adorner.get() == &adornedElement)
        throw std::invalid_argument("A visual cannot adorn itself.");
    if (Visual::IsVisualAncestorOrSelf(adorner.get(), &adornedElement))
        throw std::invalid_argument("Adorned element cannot be inside its adorner.");
    if (Visual::IsVisualAncestorOrSelf(adorner.get(), this))
        throw std::invalid_argument("Adorner would create a visual parent cycle.");
    if (Visual* parent = adorner->GetVisualParent(); parent != nullptr && parent != this)
        throw std::invalid_argument("Adorner already has a visual parent.");
    if (LogicalObject* parent = adorner->GetLogicalParent(); parent != nullptr && parent != &adornedElement)
        throw std::invalid_argument("Adorner already has a logical parent.");
    if (IsAttachedToVisualTree() && adornedElement.GetVisualRoot() != GetVisualRoot())
        throw std::invalid_argument("Adorned element must belong to the same visual root as the adorner layer.");
    if (AdornerLayer* assigned = GetAdornerLayerFor(adornedElement); assigned != nullptr && assigned != this)
        throw std::invalid_argument("Adorner must be added to the adorned element's adorner layer.");
}

bool AdornerLayer::Add(Visual& adornedElement, std::shared_ptr<Visual> adorner, bool clipEnabled, std::int32_t kind)
{
    VerifyCanAdd(adornedElement, adorner);
    for (Entry& entry : m_entries) {
        if (entry.adorner == adorner && entry.GetLiveAdornedElement() == &adornedElement) {
            entry.clipEnabled = clipEnabled;
            entry.kind = kind;
            adorner->SetValue(AdornedElementProperty(), &adornedElement);
            adorner->SetValue(IsClipEnabledProperty(), clipEnabled);
            InvalidateMeasure();
            return false;
        }
    }
    AppendEntry(adornedElement, adorner, clipEnabled, kind);
    InvalidateMeasure();
    return true;
}

// Rolls back every step already taken when a later one fails.
void AdornerLayer::AppendEntry(
    Visual& adornedElement, const std::shared_ptr<Visual>& adorner, bool clipEnabled, std::int32_t kind)
{
    Visual* const oldAdorned = adorner->GetValue<Visual*>(AdornedElementProperty());
    const bool oldClip = adorner->GetValue<bool>(IsClipEnabledProperty());
    try {
        adorner->SetValue(AdornedElementProperty(), &adornedElement);
        adorner->SetValue(IsClipEnabledProperty(), clipEnabled);
        if (adorner->GetLogicalParent() != &adornedElement)
            adornedElement.AddLogicalChild(adorner);
        if (adorner->GetVisualParent() != this)
            AddVisualChild(adorner);
        m_entries.push_back(Entry { &adornedElement, adornedElement.GetWeakLifetime(), adorner, clipEnabled, kind });
    } catch (...) {
        std::exception_ptr ignored;
        if (adorner->GetVisualParent() == this)
            Internal::CollectFirstException(ignored, [&] { RemoveVisualChild(adorner); });
        if (adorner->GetLogicalParent() == &adornedElement)
            Internal::CollectFirstException(ignored, [&] { adornedElement.RemoveLogicalChild(adorner.get()); });
        Internal::CollectFirstException(ignored, [&] { adorner->SetValue(AdornedElementProperty(), oldAdorned); });
        Internal::CollectFirstException(ignored, [&] { adorner->SetValue(IsClipEnabledProperty(), oldClip); });
        throw;
    }
}

bool AdornerLayer::RemoveAt(std::size_t index)
{
    if (index >= m_entries.size())
        return false;
    const Entry entry = std::move(m_entries[index]);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    std::exception_ptr failure;
    if (entry.adorner != nullptr) {
        Internal::CollectFirstException(
            failure, [&] { entry.adorner->SetValue(AdornedElementProperty(), static_cast<Visual*>(nullptr)); });
        if (entry.adorner->GetVisualParent() == this)
            Internal::CollectFirstException(failure, [&] { RemoveVisualChild(entry.adorner); });
        Visual* adorned = entry.GetLiveAdornedElement();
        if (adorned != nullptr && entry.adorner->GetLogicalParent() == adorned)
            Internal::CollectFirstException(failure, [&] { adorned->RemoveLogicalChild(entry.adorner.get()); });
    }
    Internal::CollectFirstException(failure, [&] { InvalidateMeasure(); });
    Internal::RethrowIfFailed(failure);
    return true;
}

void AdornerLayer::Clear()
{
    std::exception_ptr failure;
    while (!m_entries.empty())
        Internal::CollectFirstException(failure, [&] { RemoveAt(m_entries.size() - 1); });
    Internal::RethrowIfFailed(failure);
}

void AdornerLayer::RemoveAdornersUnder(Visual& element)
{
    std::exception_ptr failure;
    for (std::size_t index = m_entries.size(); index-- > 0;) {
        if (index >= m_entries.size())
            continue;
        Visual* adorned = m_entries[index].GetLiveAdornedElement();
        if (adorned == nullptr || Visual::IsVisualAncestorOrSelf(&element, adorned))
            Internal::CollectFirstException(failure, [&] { RemoveAt(index); });
    }
    Internal::RethrowIfFailed(failure);
}

void AdornerLayer::RemoveFocusAdornerOf(Visual& element)
{
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        if (m_entries[index].kind == FocusAdornerKind && m_entries[index].GetLiveAdornedElement() == &element) {
            RemoveAt(index);
            return;
        }
    }
}

void AdornerLayer::UpdateFocusAdorner(Visual& element)
{
    Entry* focusEntry = nullptr;
    for (Entry& entry : m_entries) {
        if (entry.kind == FocusAdornerKind && entry.GetLiveAdornedElement() == &element) {
            focusEntry = &entry;
            break;
        }
    }
    auto* control = dynamic_cast<Control*>(&element);
    const bool shows = control != nullptr && element.IsAttachedToVisualTree() && element.GetVisualRoot() == GetVisualRoot()
        && element.GetIsVisible() && control->GetIsFocusVisible()
        && control->GetValue<bool>(Control::IsSystemFocusVisualEnabledProperty());
    if (!shows) {
        RemoveFocusAdornerOf(element);
        return;
    }
    if (focusEntry != nullptr) {
        focusEntry->adorner->InvalidateArrange();
        focusEntry->adorner->InvalidateVisual();
        InvalidateArrange();
        return;
    }
    Add(element, std::make_shared<FocusAdorner>(*control), false, FocusAdornerKind);
}

void AdornerLayer::InvalidateAdornersOf(Visual& element)
{
    bool matched = false;
    for (const Entry& entry : m_entries) {
        Visual* adorned = entry.GetLiveAdornedElement();
        if (adorned == nullptr || entry.adorner == nullptr || !Visual::IsVisualAncestorOrSelf(&element, adorned))
            continue;
        entry.adorner->InvalidateArrange();
        entry.adorner->InvalidateVisual();
        matched = true;
    }
    if (matched)
        InvalidateArrange();
}

AdornerLayer::Entry* AdornerLayer::FindEntry(const Entry& snapshot)
{
    for (Entry& entry : m_entries) {
        if (entry.adorner == snapshot.adorner && entry.adornedElement == snapshot.adornedElement)
            return &entry;
    }
    return nullptr;
}

Rect AdornerLayer::MapBoundsIntoLayer(const Visual& visual) const
{
    Matrix transform;
    if (!visual.TryGetTransformToVisual(*this, transform))
        return Rect {};
    return transform.TransformBounds(visual.GetLocalBounds());
}

Rect AdornerLayer::ComputePlacementRect(const Entry& entry) const
{
    Visual* adorned = entry.GetLiveAdornedElement();
    if (adorned == nullptr || entry.adorner == nullptr || !adorned->GetIsVisible())
        return Rect {};
    if (const auto* placed = dynamic_cast<const IAdorner*>(entry.adorner.get()); placed != nullptr)
        return placed->GetAdornerRect(adorned, *this);
    return MapBoundsIntoLayer(*adorned);
}

Rect AdornerLayer::ComputeClipRect(const Entry& entry) const
{
    const Rect adornerRect = MapBoundsIntoLayer(*entry.adorner);
    const Rect adornedRect = MapBoundsIntoLayer(*entry.GetLiveAdornedElement());
    const double left = std::max(adornerRect.x, adornedRect.x);
    const double top = std::max(adornerRect.y, adornedRect.y);
    const double width = std::max(0.0, std::min(adornerRect.Right(), adornedRect.Right()) - left);
    const double height = std::max(0.0, std::min(adornerRect.Bottom(), adornedRect.Bottom()) - top);
    return Rect { left, top, width, height };
}

Size AdornerLayer::MeasureOverride(Size constraint)
{
    const std::vector<Entry> entries = m_entries;
    for (const Entry& snapshot : entries) {
        if (snapshot.adorner == nullptr)
            continue;
        const Rect placement = ComputePlacementRect(snapshot);
        if (FindEntry(snapshot) == nullptr)
            continue;
        snapshot.adorner->Measure(AdornerRectHasArea(placement) ? Size { placement.width, placement.height } : constraint);
    }
    return Size {};
}

void AdornerLayer::ArrangeOverride(const Rect&)
{
    const std::vector<Entry> entries = m_entries;
    for (const Entry& snapshot : entries) {
        if (snapshot.adorner == nullptr)
            continue;
        const Rect placement = ComputePlacementRect(snapshot);
        if (FindEntry(snapshot) != nullptr)
            snapshot.adorner->Arrange(placement);
    }
}

void AdornerLayer::Render(DrawingContext& context)
{
    const std::vector<Entry> entries = m_entries;
    for (const Entry& snapshot : entries) {
        const Entry* entry = FindEntry(snapshot);
        if (entry == nullptr || entry->adorner == nullptr)
            continue;
        if (!entry->clipEnabled || entry->GetLiveAdornedElement() == nullptr) {
            RenderChild(*entry->adorner, context);
            continue;
        }
        const Rect clip = ComputeClipRect(*entry);
        if (!AdornerRectHasArea(clip))
            continue;
        const std::shared_ptr<Visual> adorner = entry->adorner;
        context.PushClipAxisAlignedRect(clip);
        try {
            RenderChild(*adorner, context);
        } catch (...) {
            context.PopClip();
            throw;
        }
        context.PopClip();
    }
}

Visual* AdornerLayer::HitTest(Point point)
{
    Point local;
    if (!GetIsVisible() || !GetIsHitTestVisible() || !TryTransformPointFromRoot(point, local)
        || GetIsClipToBoundsEnabled())
        return nullptr;
    const std::vector<Entry> entries = m_entries;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const Entry* entry = FindEntry(*it);
        if (entry == nullptr || entry->adorner == nullptr)
            continue;
        if (entry->clipEnabled && entry->GetLiveAdornedElement() != nullptr
            && !AdornerRectContainsPoint(ComputeClipRect(*entry), local))
            continue;
        const std::shared_ptr<Visual> adorner = entry->adorner;
        Visual* hit = adorner->HitTest(point);
        if (hit != nullptr && FindEntry(*it) != nullptr)
            return hit;
    }
    return nullptr;
}

void AdornerLayer::MeasureAndArrangeAtOrigin(Size size)
{
    Measure(size);
    Arrange(Rect {});
}

AdornerLayer* AdornerLayer::GetAdornerLayerFor(Visual& element)
{
    IVisualRoot* root = element.GetVisualRoot();
    PresentationServices* services = root != nullptr ? root->GetPresentationServices() : nullptr;
    return services != nullptr ? services->GetAdornerLayerFor(element) : nullptr;
}

bool AdornerLayer::HitTestCore(Point)
{
    return false;
}

bool AdornerLayer::MirrorsChildrenForFlowDirection() const
{
    return false;
}

} // namespace Tovalin
