#include "tovalin/presentation/Overlay.h"

#include "tovalin/controls/ContentPresenter.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/presentation/IOverlayHost.h"
#include "tovalin/rendering/DrawingContext.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Tovalin {

namespace {

bool IsPositiveFiniteExtent(double extent)
{
    return std::isfinite(extent) && extent > 0.0;
}

} // namespace

Overlay::Overlay()
{
    m_ownPresenter = AdoptOwnPresenter(true);
    KeyboardNavigation::SetTabNavigation(*this, KeyboardNavigationMode::Cycle);
    m_keySubscription = SubscribeHandler(
        Control::KeyDownEvent(), [this](LogicalObject&, RoutedEventArgs& args) { OnKeyDown(args); }, nullptr,
        RoutingStrategies::Bubble, false);
}

Overlay::~Overlay()
{
    ReleaseOwnPresenter(m_ownPresenter);
    m_backdrop.reset();
    m_keySubscription.Reset();
    m_closing.DisconnectAll();
    m_owner.Reset();
}

const DirectProperty<Overlay, bool>& Overlay::IsOpenProperty()
{
    static const DirectProperty<Overlay, bool>& property
        = *DirectProperty<Overlay, bool>::Register("IsOpen", [](const Overlay& overlay) { return overlay.m_isOpen; });
    return property;
}

RoutedEvent<Overlay, RoutedEventArgs>* Overlay::OpenedEvent()
{
    static auto* const event = RoutedEvent<Overlay, RoutedEventArgs>::Register("Overlay.Opened", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Overlay, RoutedEventArgs>* Overlay::ClosedEvent()
{
    static auto* const event = RoutedEvent<Overlay, RoutedEventArgs>::Register("Overlay.Closed", RoutingStrategies::Bubble);
    return event;
}

bool Overlay::GetIsOpen() const
{
    VerifyOwnerThread(*this);
    return m_isOpen;
}

Visual* Overlay::GetOwner() const noexcept
{
    return dynamic_cast<Visual*>(m_owner.ResolveIfAlive());
}

void Overlay::SetFocusPolicy(std::int32_t policy)
{
    if (policy == m_focusPolicy)
        return;
    if (m_isOpen)
        throw std::logic_error("Overlay focus policy cannot change while the overlay is open.");
    m_focusPolicy = policy;
}

void Overlay::SetVisualOption(bool hitTestBarrier)
{
    if (hitTestBarrier == m_hitTestBarrier)
        return;
    m_hitTestBarrier = hitTestBarrier;
    InvalidateVisual();
}

void Overlay::SetContentPlacement(std::uint32_t placement)
{
    if (placement == m_contentPlacement)
        return;
    m_contentPlacement = placement;
    InvalidateArrange();
}

void Overlay::SetBackdrop(std::shared_ptr<Brush> backdrop)
{
    if (backdrop == m_backdrop)
        return;
    m_backdrop = std::move(backdrop);
    InvalidateVisual();
}

Subscription Overlay::SubscribeClosing(ClosingCallback callback)
{
    return m_closing.Connect(std::move(callback));
}

bool Overlay::SetOpenState(IOverlayHost* host, bool open) noexcept
{
    IOverlayHost* const storedHost = open ? host : nullptr;
    if (storedHost == m_host && open == m_isOpen)
        return false;
    m_host = storedHost;
    m_isOpen = open;
    return true;
}

void Overlay::RaiseOpenStateChanged()
{
    const auto& property = IsOpenProperty();
    ValidateDirectPropertyChange(property, typeid(bool));
    RaiseDirectPropertyChanged(property, ValueBox::Box(!m_isOpen), ValueBox::Box(m_isOpen));
    RoutedEventArgs args;
    RaiseEvent(m_isOpen ? OpenedEvent() : ClosedEvent(), args);
}

bool Overlay::RaiseClosing()
{
    bool cancel = false;
    m_closing.Emit(*this, cancel);
    return !cancel;
}

void Overlay::OnKeyDown(RoutedEventArgs& args)
{
    auto* keyArgs = dynamic_cast<KeyboardEventArgs*>(&args);
    if (m_host == nullptr || keyArgs == nullptr || keyArgs->GetKey() != Key::Escape)
        return;
    // The host may close and release the overlay.
    const std::shared_ptr<LogicalObject> keepAlive = shared_from_this();
    m_host->DismissOverlay(*this);
    args.SetHandled();
}

void Overlay::Render(DrawingContext& context)
{
    if (m_backdrop != nullptr) {
        const Rect bounds = GetLocalBounds();
        context.FillRectangle(Rect { 0.0, 0.0, bounds.width, bounds.height }, m_backdrop);
    }
    if (m_ownPresenter != nullptr)
        RenderChild(*m_ownPresenter, context);
}

bool Overlay::HitTestCore(Point)
{
    return m_hitTestBarrier;
}

Size Overlay::MeasureOverride(Size available)
{
    if (m_ownPresenter != nullptr)
        m_ownPresenter->Measure(available);
    if (IsPositiveFiniteExtent(available.width) && IsPositiveFiniteExtent(available.height))
        return available;
    return m_ownPresenter != nullptr ? m_ownPresenter->GetDesiredSize() : Size {};
}

void Overlay::ArrangeOverride(const Rect& finalRect)
{
    if (m_ownPresenter == nullptr)
        return;
    if (m_contentPlacement == ContentPlacementFill) {
        m_ownPresenter->Arrange(finalRect);
        return;
    }
    m_ownPresenter->Measure(Size { finalRect.width, finalRect.height });
    const Size desired = m_ownPresenter->GetDesiredSize();
    const double width
        = IsPositiveFiniteExtent(finalRect.width) ? std::min(finalRect.width, desired.width) : desired.width;
    const double height
        = IsPositiveFiniteExtent(finalRect.height) ? std::min(finalRect.height, desired.height) : desired.height;
    m_ownPresenter->Arrange(Rect { finalRect.x + (finalRect.width - width) * 0.5,
        finalRect.y + (finalRect.height - height) * 0.5, width, height });
}

Control::ControlThemeKey Overlay::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(Overlay));
}

} // namespace Tovalin
