/*
 * Implements the open state, closing signal and Escape handling of elements that an overlay host
 * opens, with Derived supplying the events, key routing, message text and dismissal call.
 * SetOpenState only stores the state and reports whether anything changed; RaiseOpenStateChanged
 * announces what is stored, so it has to run second. Escape does not close the element directly
 * but asks the stored host to dismiss it.
 */
#include "tovalin/controls/OverlayHostedElement.h"

#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/IOverlayHost.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <stdexcept>

namespace Tovalin {

template <class Derived>
OverlayHostedElement<Derived>::OverlayHostedElement()
{
    m_keySubscription = SubscribeHandler(
        Control::KeyDownEvent(), [this](LogicalObject&, RoutedEventArgs& args) { OnKeyDown(args); }, nullptr,
        Derived::EscapeKeyRouting, false);
}

template <class Derived>
OverlayHostedElement<Derived>::~OverlayHostedElement()
{
    // The key handler captures this, so its subscription ends before the state it uses is torn
    // down.
    m_keySubscription.Reset();
    m_closing.DisconnectAll();
    m_owner.Reset();
}

template <class Derived>
const DirectProperty<Derived, bool>& OverlayHostedElement<Derived>::IsOpenProperty()
{
    // The static belongs to the template instance, so the property is registered once for each
    // Derived, on first use.
    static const DirectProperty<Derived, bool>& property = *DirectProperty<Derived, bool>::Register(
        "IsOpen", [](const Derived& element) { return element.IsOpenNow(); });
    return property;
}

template <class Derived>
bool OverlayHostedElement<Derived>::GetIsOpen() const
{
    VerifyOwnerThread(*this);
    return m_isOpen;
}

template <class Derived>
Visual* OverlayHostedElement<Derived>::GetOwner() const noexcept
{
    // The cast also gives null for a living owner that is not a Visual.
    return dynamic_cast<Visual*>(m_owner.ResolveIfAlive());
}

template <class Derived>
void OverlayHostedElement<Derived>::SetFocusPolicy(std::int32_t policy)
{
    // Setting the current policy again is accepted even while open; only a real change throws
    // then.
    if (policy == m_focusPolicy)
        return;
    if (m_isOpen)
        throw std::logic_error(Derived::FocusPolicyLockedMessage);
    m_focusPolicy = policy;
}

template <class Derived>
Subscription OverlayHostedElement<Derived>::SubscribeClosing(ClosingCallback callback)
{
    return m_closing.Connect(std::move(callback));
}

template <class Derived>
bool OverlayHostedElement<Derived>::SetOpenState(IOverlayHost* host, bool open) noexcept
{
    // Closing drops the host whatever the caller passes, and OnKeyDown then ignores Escape.
    IOverlayHost* const storedHost = open ? host : nullptr;
    if (storedHost == m_host && open == m_isOpen)
        return false;
    m_host = storedHost;
    m_isOpen = open;
    return true;
}

template <class Derived>
void OverlayHostedElement<Derived>::RaiseOpenStateChanged()
{
    const auto& property = IsOpenProperty();
    ValidateDirectPropertyChange(property, typeid(bool));
    // The old value is taken as the opposite of the stored one, so this must run once after each
    // real flip of m_isOpen.
    RaiseDirectPropertyChanged(property, ValueBox::Box(!m_isOpen), ValueBox::Box(m_isOpen));
    RoutedEventArgs args;
    RaiseEvent(m_isOpen ? Derived::OpenedEvent() : Derived::ClosedEvent(), args);
}

template <class Derived>
bool OverlayHostedElement<Derived>::RaiseClosing()
{
    bool cancel = false;
    m_closing.Emit(static_cast<Derived&>(*this), cancel);
    // True means that no handler left a veto in the flag, and closing may go on.
    return !cancel;
}

template <class Derived>
void OverlayHostedElement<Derived>::OnKeyDown(RoutedEventArgs& args)
{
    auto* keyArgs = dynamic_cast<KeyboardEventArgs*>(&args);
    if (m_host == nullptr || keyArgs == nullptr || keyArgs->GetKey() != Key::Escape)
        return;
    // The host may close and release the element.
    const std::shared_ptr<LogicalObject> keepAlive = shared_from_this();
    Derived::DismissThroughHost(*m_host, static_cast<Derived&>(*this));
    // The key counts as handled even when the host leaves the element open.
    args.SetHandled();
}

// The member definitions live in this source file, so each further Derived type needs an explicit
// instantiation where they are visible.
template class OverlayHostedElement<Overlay>;

} // namespace Tovalin
