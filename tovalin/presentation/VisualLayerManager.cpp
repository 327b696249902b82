/*
 * Keeps content and the layers above it in a fixed array of slots, lowest first, and keeps the
 * visual children in the same order. GetOrCreateLayer fills a slot on demand, sets the layer's
 * inheritance parent and inserts it at the index its slot implies. Rendering walks the slots
 * upward, while hit testing goes downward and stops at the first element found. Teardown collects
 * failures so that later steps still run, and layers keep their slots afterwards.
 */
#include "tovalin/presentation/VisualLayerManager.h"

#include "tovalin/presentation/AdornerLayer.h"
#include "tovalin/presentation/LightDismissOverlayLayer.h"
#include "tovalin/presentation/OverlayLayer.h"
#include "tovalin/presentation/PopupLayer.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <stdexcept>

namespace Tovalin {

VisualLayerManager::VisualLayerManager(PopupManager* popupManager)
    : m_popupManager(popupManager)
{
    SetIsFocusable(false);
}

VisualLayerManager::~VisualLayerManager()
{
    std::exception_ptr failure;
    ClearAdornerLayer(BottomAdorners, failure);
    CloseOverlayLayer(failure);
    ClearAdornerLayer(MiddleAdorners, failure);
    ClearAdornerLayer(TopAdorners, failure);
    // Popups are detached only on destruction; CloseAll does not touch this slot.
    if (auto* popups = static_cast<PopupLayer*>(m_positions[Popups].get()); popups != nullptr)
        Internal::CollectFirstException(failure, [&] { popups->DetachPopups(); });
    // A destructor cannot report the failure; every step ran.
}

void VisualLayerManager::SetContent(std::shared_ptr<Visual> content)
{
    VerifyOwnerThread(*this);
    if (content == m_positions[ContentPosition])
        return;
    // Checked before any state changes, so a refused visual leaves the current content in place.
    if (content != nullptr && content->GetVisualParent() != nullptr && content->GetVisualParent() != this)
        throw std::invalid_argument("VisualLayerManager content already has a visual parent.");
    // Holds a reference to the manager so that code run by the removal or insertion below cannot
    // destroy it midway.
    const std::shared_ptr<Visual> self = GetSharedSelf();
    std::shared_ptr<Visual> old = std::move(m_positions[ContentPosition]);
    // The slot is empty while the old content detaches, so a nested SetContent call made during
    // the removal can be noticed afterwards.
    m_positions[ContentPosition] = nullptr;
    if (old != nullptr) {
        try {
            RemoveVisualChild(old);
        } catch (...) {
            // The old content returns to its slot only if it is still a child here and nothing
            // else took the slot meanwhile; slot and child list stay in agreement.
            if (old->GetVisualParent() == this && m_positions[ContentPosition] == nullptr)
                m_positions[ContentPosition] = std::move(old);
            throw;
        }
    }
    // A nested call has already installed other content. Going on would overwrite its slot while
    // its visual remained a child.
    if (m_positions[ContentPosition] != nullptr)
        throw std::logic_error("Content changed during detachment notifications.");
    m_positions[ContentPosition] = content;
    if (content != nullptr) {
        try {
            // Index 0 puts the content beneath every layer that already exists.
            InsertVisualChild(0, content);
        } catch (...) {
            // The slot is cleared only when the insertion did not take hold; content that did
            // become a child before the exception stays recorded.
            if (m_positions[ContentPosition] == content && content->GetVisualParent() != this)
                m_positions[ContentPosition] = nullptr;
            throw;
        }
    }
    InvalidateMeasure();
}

void VisualLayerManager::AttachOwner(Visual& owner)
{
    // The owner is a plain pointer that is not kept alive here, so DetachOwner has to run before
    // the owner goes away.
    m_owner = &owner;
    // Starting above the content slot leaves the content's own inheritance alone. Layers created
    // later pick up the owner in GetOrCreateLayer.
    for (std::size_t position = BottomAdorners; position < PositionCount; ++position) {
        if (m_positions[position] != nullptr)
            ApplyInheritanceParent(*m_positions[position]);
    }
}

void VisualLayerManager::DetachOwner()
{
    m_owner = nullptr;
    for (std::size_t position = BottomAdorners; position < PositionCount; ++position) {
        if (m_positions[position] != nullptr)
            m_positions[position]->ClearInheritanceParentOverride();
    }
}

void VisualLayerManager::ApplyInheritanceParent(Visual& layer)
{
    if (m_owner != nullptr)
        layer.SetInheritanceParentOverride(m_owner);
    else
        layer.ClearInheritanceParentOverride();
}

std::size_t VisualLayerManager::ChildIndexOf(Position position) const noexcept
{
    // Counts the filled slots below the position, since empty slots have no child. With content
    // and popups present, a new overlay layer gets index 1 and the popup layer moves to 2.
    std::size_t index = 0;
    for (std::size_t below = 0; below < position; ++below) {
        if (m_positions[below] != nullptr)
            ++index;
    }
    return index;
}

std::shared_ptr<Visual> VisualLayerManager::CreateLayer(Position position)
{
    switch (position) {
    case Overlays:
        return std::make_shared<OverlayLayer>();
    case LightDismiss:
        return std::make_shared<LightDismissOverlayLayer>();
    case Popups:
        return std::make_shared<PopupLayer>(m_popupManager);
    // The three adorner slots share one type. The casts elsewhere in this class rely on this
    // mapping from slot to type.
    default:
        return std::make_shared<AdornerLayer>();
    }
}

std::shared_ptr<Visual> VisualLayerManager::GetOrCreateLayer(Position position)
{
    VerifyOwnerThread(*this);
    if (m_positions[position] != nullptr)
        return m_positions[position];
    const std::shared_ptr<Visual> self = GetSharedSelf();
    std::shared_ptr<Visual> layer = CreateLayer(position);
    // The slot is filled before the insertion, so a request for the same layer made while it
    // attaches finds this one instead of creating a second. The inheritance parent is also set
    // first, so the layer already has it when it joins the tree.
    m_positions[position] = layer;
    ApplyInheritanceParent(*layer);
    InsertLayer(position, layer);
    return layer;
}

void VisualLayerManager::InsertLayer(Position position, const std::shared_ptr<Visual>& layer)
{
    try {
        InsertVisualChild(ChildIndexOf(position), layer);
    } catch (...) {
        const bool adorners = position == BottomAdorners || position == MiddleAdorners || position == TopAdorners;
        // An adorner layer that did not become a child is forgotten, so the next request builds a
        // new one.
        if (adorners && layer->GetVisualParent() != this)
            m_positions[position] = nullptr;
        throw;
    }
}

std::shared_ptr<OverlayLayer> VisualLayerManager::GetOverlayLayer()
{
    return std::static_pointer_cast<OverlayLayer>(GetOrCreateLayer(Overlays));
}

std::shared_ptr<LightDismissOverlayLayer> VisualLayerManager::GetLightDismissOverlayLayer()
{
    return std::static_pointer_cast<LightDismissOverlayLayer>(GetOrCreateLayer(LightDismiss));
}

std::shared_ptr<PopupLayer> VisualLayerManager::GetPopupLayer()
{
    return std::static_pointer_cast<PopupLayer>(GetOrCreateLayer(Popups));
}

bool VisualLayerManager::LayerContains(Position position, const Visual& element) const noexcept
{
    return m_positions[position] != nullptr && Visual::IsVisualAncestorOrSelf(m_positions[position].get(), &element);
}

std::shared_ptr<AdornerLayer> VisualLayerManager::GetAdornerLayerFor(Visual& element)
{
    // Content has no test of its own and gets the bottom adorners by default. An element in a
    // popup gets the top adorners, so its adorners draw above the popup. An element that is itself
    // inside an adorner layer stays with that layer.
    Position position = BottomAdorners;
    if (LayerContains(TopAdorners, element) || LayerContains(Popups, element))
        position = TopAdorners;
    else if (LayerContains(BottomAdorners, element))
        position = BottomAdorners;
    else if (LayerContains(MiddleAdorners, element) || LayerContains(Overlays, element))
        position = MiddleAdorners;
    return std::static_pointer_cast<AdornerLayer>(GetOrCreateLayer(position));
}

AdornerLayer* VisualLayerManager::GetAdornerLayerAt(Position position) const noexcept
{
    return static_cast<AdornerLayer*>(m_positions[position].get());
}

Visual* VisualLayerManager::HitTestAdornerLayer(Position position, Point point) const
{
    AdornerLayer* layer = GetAdornerLayerAt(position);
    return layer != nullptr ? layer->HitTest(point) : nullptr;
}

Visual* VisualLayerManager::HitTestBelowLightDismiss(Point point)
{
    // Layers are asked in reverse drawing order, so what is drawn last wins. Slots without a layer
    // are passed over and none is created for a hit test.
    if (Visual* hit = HitTestAdornerLayer(MiddleAdorners, point); hit != nullptr)
        return hit;
    if (auto* overlays = static_cast<OverlayLayer*>(m_positions[Overlays].get()); overlays != nullptr) {
        if (Visual* hit = overlays->HitTest(point); hit != nullptr)
            return hit;
    }
    if (Visual* hit = HitTestAdornerLayer(BottomAdorners, point); hit != nullptr)
        return hit;
    const std::shared_ptr<Visual> content = m_positions[ContentPosition];
    return content != nullptr ? content->HitTest(point) : nullptr;
}

Visual* VisualLayerManager::HitTestSkippingLightDismiss(Point point)
{
    // Same order as HitTestWithLightDismiss, but the barrier is not asked, so elements it covers
    // can be found.
    if (Visual* hit = HitTestAdornerLayer(TopAdorners, point); hit != nullptr)
        return hit;
    if (auto* popups = static_cast<PopupLayer*>(m_positions[Popups].get()); popups != nullptr) {
        if (Visual* hit = popups->HitTest(point); hit != nullptr)
            return hit;
    }
    return HitTestBelowLightDismiss(point);
}

Visual* VisualLayerManager::HitTestWithLightDismiss(Point point)
{
    if (Visual* hit = HitTestAdornerLayer(TopAdorners, point); hit != nullptr)
        return hit;
    if (auto* popups = static_cast<PopupLayer*>(m_positions[Popups].get()); popups != nullptr) {
        if (Visual* hit = popups->HitTest(point); hit != nullptr)
            return hit;
    }
    if (auto* barrier = static_cast<LightDismissOverlayLayer*>(m_positions[LightDismiss].get()); barrier != nullptr) {
        // The barrier receives the test of everything beneath it as a callback. If it reports no
        // hit, the same test runs directly after it.
        const std::function<Visual*(Point)> below = [this](Point at) { return HitTestBelowLightDismiss(at); };
        if (Visual* hit = barrier->HitTest(point, below); hit != nullptr)
            return hit;
    }
    return HitTestBelowLightDismiss(point);
}

bool VisualLayerManager::IsOverPopupLayers(Point point)
{
    if (HitTestAdornerLayer(TopAdorners, point) != nullptr)
        return true;
    auto* popups = static_cast<PopupLayer*>(m_positions[Popups].get());
    return popups != nullptr && popups->HitTest(point) != nullptr;
}

bool VisualLayerManager::IsInOverlayLayer(const Visual& element) const
{
    return LayerContains(Overlays, element);
}

void VisualLayerManager::InvalidateAdorners(Visual& element)
{
    for (Position position : { BottomAdorners, MiddleAdorners, TopAdorners }) {
        if (AdornerLayer* layer = GetAdornerLayerAt(position); layer != nullptr)
            layer->InvalidateAdornersOf(element);
    }
}

void VisualLayerManager::RemoveAdornersUnder(Visual& element)
{
    // Each layer gets its turn even if an earlier one throws; the first failure is rethrown once
    // all three are done.
    std::exception_ptr failure;
    for (Position position : { BottomAdorners, MiddleAdorners, TopAdorners }) {
        if (AdornerLayer* layer = GetAdornerLayerAt(position); layer != nullptr)
            Internal::CollectFirstException(failure, [&] { layer->RemoveAdornersUnder(element); });
    }
    Internal::RethrowIfFailed(failure);
}

void VisualLayerManager::RemoveFocusAdornerElsewhere(Visual& element, const AdornerLayer* keep)
{
    for (Position position : { BottomAdorners, MiddleAdorners, TopAdorners }) {
        if (AdornerLayer* layer = GetAdornerLayerAt(position); layer != nullptr && layer != keep)
            layer->RemoveFocusAdornerOf(element);
    }
}

void VisualLayerManager::RefreshFocusAdorner(Visual& element)
{
    // This creates the adorner layer if it is missing. Focus visuals in the other layers go before
    // the update, so an element that moved from the content into a popup does not keep one in
    // each.
    const std::shared_ptr<AdornerLayer> layer = GetAdornerLayerFor(element);
    RemoveFocusAdornerElsewhere(element, layer.get());
    layer->UpdateFocusAdorner(element);
}

void VisualLayerManager::ClearAdornerLayer(Position position, std::exception_ptr& failure)
{
    if (AdornerLayer* layer = GetAdornerLayerAt(position); layer != nullptr)
        Internal::CollectFirstException(failure, [&] { layer->Clear(); });
}

void VisualLayerManager::CloseOverlayLayer(std::exception_ptr& failure)
{
    auto* overlays = static_cast<OverlayLayer*>(m_positions[Overlays].get());
    if (overlays == nullptr)
        return;
    // Detaching and removing the remaining children are collected separately, so a failure in the
    // first does not skip the second.
    Internal::CollectFirstException(failure, [&] { overlays->DetachOverlays(); });
    Internal::CollectFirstException(failure, [&] {
        for (const std::shared_ptr<Visual>& child : overlays->GetVisualChildren())
            overlays->RemoveVisualChild(child);
    });
}

void VisualLayerManager::CloseAll()
{
    // Works from the top adorners down. The layers stay in their slots as children, so a later
    // request gets the same objects back.
    std::exception_ptr failure;
    ClearAdornerLayer(TopAdorners, failure);
    ClearAdornerLayer(MiddleAdorners, failure);
    CloseOverlayLayer(failure);
    if (auto* barrier = static_cast<LightDismissOverlayLayer*>(m_positions[LightDismiss].get()); barrier != nullptr) {
        barrier->SetPassThroughTarget(nullptr);
        Internal::CollectFirstException(failure, [&] { barrier->SetActive(false); });
    }
    ClearAdornerLayer(BottomAdorners, failure);
    Internal::RethrowIfFailed(failure);
}

bool VisualLayerManager::HasLayerContent() const
{
    if (m_positions[ContentPosition] != nullptr)
        return true;
    // The popup layer counts only while it has children, because it stays in place once created.
    // The other layers count as soon as they are attached to the visual tree.
    if (m_positions[Popups] != nullptr && !m_positions[Popups]->GetVisualChildren().empty())
        return true;
    for (Position position : { BottomAdorners, Overlays, MiddleAdorners, LightDismiss, TopAdorners }) {
        if (m_positions[position] != nullptr && m_positions[position]->IsAttachedToVisualTree())
            return true;
    }
    return false;
}

Size VisualLayerManager::MeasureOverride(Size constraint)
{
    // Only the content decides the desired size; without it the result is zero even when layers
    // are present. The local reference keeps the content alive if it is replaced while being
    // measured.
    const std::shared_ptr<Visual> content = m_positions[ContentPosition];
    if (content == nullptr)
        return Size {};
    content->Measure(constraint);
    return content->GetDesiredSize();
}

void VisualLayerManager::ArrangeOverride(const Rect& finalRect)
{
    const Size finalSize { finalRect.width, finalRect.height };
    for (std::size_t position = 0; position < PositionCount; ++position) {
        const std::shared_ptr<Visual> layer = m_positions[position];
        if (layer == nullptr)
            continue;
        if (position == ContentPosition) {
            layer->Arrange(finalRect);
        } else if (position == BottomAdorners || position == MiddleAdorners || position == TopAdorners) {
            // Adorner layers receive the size alone and lie at the origin, whatever offset the
            // final rectangle has.
            static_cast<AdornerLayer&>(*layer).MeasureAndArrangeAtOrigin(finalSize);
        } else {
            // Overlays, barrier and popups are measured here because MeasureOverride skips them,
            // and their constraint is the size actually granted.
            layer->Measure(finalSize);
            layer->Arrange(finalRect);
        }
    }
}

void VisualLayerManager::Render(DrawingContext& context)
{
    // The copy holds a reference to each layer and fixes the set for this pass, so a slot changed
    // during rendering neither frees a visual in use nor alters the loop. Slot order draws the
    // content first and the top adorners last.
    const std::array<std::shared_ptr<Visual>, PositionCount> positions = m_positions;
    for (const std::shared_ptr<Visual>& layer : positions) {
        if (layer != nullptr)
            RenderChild(*layer, context);
    }
}

bool VisualLayerManager::HitTestCore(Point point)
{
    const Rect bounds = GetLocalBounds();
    // Left and top edges are inside, right and bottom edges outside: with bounds from 0 to 100, x
    // = 0 hits and x = 100 does not.
    return point.x >= bounds.x && point.y >= bounds.y && point.x < bounds.Right() && point.y < bounds.Bottom();
}

} // namespace Tovalin
