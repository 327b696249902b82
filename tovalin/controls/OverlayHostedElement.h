#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/IFocusScope.h"
#include "tovalin/properties/DirectProperty.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/tree/ElementReference.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin {

class IOverlayHost;
class Overlay;
class RoutedEventArgs;

// What an overlay keeps for its manager: the open state the manager writes
// and reads, the cancellable closing signal, the element it was opened for,
// and closing through its host on Escape. The derived class names its
// Opened and Closed events, how its key handler is routed, how its host
// dismisses it, and what a focus-policy change while open says.
template <class Derived>
class OverlayHostedElement : public ContentControl, public IFocusScope {
public:
    // Focus policies: whether the open element becomes the active focus scope.
    static constexpr std::int32_t FocusPolicyNone = 0;
    static constexpr std::int32_t FocusPolicyTakesFocus = 1;

    using ClosingCallback = std::function<void(Derived&, bool& cancel)>;

    ~OverlayHostedElement() override;

    static const DirectProperty<Derived, bool>& IsOpenProperty();

    IOverlayHost* GetHost() const noexcept { return m_host; }
    bool GetIsOpen() const;
    // The element it was opened for; null once that died.
    Visual* GetOwner() const noexcept;
    const ElementReference& GetOwnerReference() const noexcept { return m_owner; }
    void SetOwnerReference(ElementReference owner) noexcept { m_owner = std::move(owner); }
    std::int32_t GetFocusPolicy() const noexcept { return m_focusPolicy; }
    // Refused while open.
    void SetFocusPolicy(std::int32_t policy);
    Subscription SubscribeClosing(ClosingCallback callback);

    // For the manager.
    // Stores the host only while open; answers whether host or open flag changed.
    bool SetOpenState(IOverlayHost* host, bool open) noexcept;
    // Publishes the IsOpen change, then the Opened or Closed event.
    void RaiseOpenStateChanged();
    // Answers whether no closing subscriber cancelled.
    bool RaiseClosing();
    bool IsClosing() const noexcept { return m_isClosing; }
    void SetClosing(bool closing) noexcept { m_isClosing = closing; }
    // The owner that took it as a logical child when it opened without a logical parent.
    std::shared_ptr<LogicalObject> GetAdoptedLogicalParent() const noexcept { return m_adoptedParent.lock(); }
    void SetAdoptedLogicalParent(std::weak_ptr<LogicalObject> parent) noexcept { m_adoptedParent = std::move(parent); }

    Visual* GetFocusScopeRoot() const override { return const_cast<OverlayHostedElement*>(this); }

protected:
    OverlayHostedElement();

    bool IsOpenNow() const noexcept { return m_isOpen; }
    // The host when open and hosted, else null.
    IOverlayHost* GetOpenHost() const noexcept { return m_isOpen ? m_host : nullptr; }

private:
    void OnKeyDown(RoutedEventArgs& args);

    IOverlayHost* m_host = nullptr;
    ElementReference m_owner;
    Signal<Derived&, bool&> m_closing;
    Subscription m_keySubscription;
    std::weak_ptr<LogicalObject> m_adoptedParent;
    std::int32_t m_focusPolicy = FocusPolicyTakesFocus;
    bool m_isOpen = false;
    bool m_isClosing = false;
};

extern template class OverlayHostedElement<Overlay>;

} // namespace Tovalin
