#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/presentation/IFocusScope.h"
#include "tovalin/properties/DirectProperty.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin {

class Brush;
class ContentPresenter;
class IOverlayHost;
class RoutedEventArgs;

// Content a window shows above its own content, in its overlay layer (modal
// dialogs, in-window notices). It is opened and closed only through the
// window's overlay host; the overlay keeps the state the manager reads and
// writes, and asks its host to close it on Escape.
class Overlay : public ContentControl, public IFocusScope {
public:
    // Focus policies: whether the open overlay becomes the active focus scope.
    static constexpr std::int32_t FocusPolicyNone = 0;
    static constexpr std::int32_t FocusPolicyTakesFocus = 1;
    // Content placements: fill the overlay, or centre the content at its desired size.
    static constexpr std::uint32_t ContentPlacementFill = 0;
    static constexpr std::uint32_t ContentPlacementCenter = 1;

    using ClosingCallback = std::function<void(Overlay&, bool& cancel)>;

    Overlay();
    ~Overlay() override;

    static const DirectProperty<Overlay, bool>& IsOpenProperty();
    static RoutedEvent<Overlay, RoutedEventArgs>* OpenedEvent();
    static RoutedEvent<Overlay, RoutedEventArgs>* ClosedEvent();

    IOverlayHost* GetHost() const noexcept { return m_host; }
    bool GetIsOpen() const;
    // The element the overlay was opened for, while it lives.
    Visual* GetOwner() const noexcept;
    const ElementReference& GetOwnerReference() const noexcept { return m_owner; }
    void SetOwnerReference(ElementReference owner) noexcept { m_owner = std::move(owner); }
    std::int32_t GetFocusPolicy() const noexcept { return m_focusPolicy; }
    void SetFocusPolicy(std::int32_t policy);
    // When set, the overlay answers every hit test, so nothing under it gets input.
    bool GetVisualOption() const noexcept { return m_hitTestBarrier; }
    void SetVisualOption(bool hitTestBarrier);
    std::uint32_t GetContentPlacement() const noexcept { return m_contentPlacement; }
    void SetContentPlacement(std::uint32_t placement);
    const std::shared_ptr<Brush>& GetBackdrop() const noexcept { return m_backdrop; }
    void SetBackdrop(std::shared_ptr<Brush> backdrop);
    Subscription SubscribeClosing(ClosingCallback callback);

    // For the overlay manager.
    // Stores the host only while open; answers whether host or open flag changed.
    bool SetOpenState(IOverlayHost* host, bool open) noexcept;
    // Publishes the IsOpen change, then "Overlay.Opened" or "Overlay.Closed".
    void RaiseOpenStateChanged();
    // Answers whether no closing subscriber cancelled.
    bool RaiseClosing();
    bool IsClosing() const noexcept { return m_isClosing; }
    void SetClosing(bool closing) noexcept { m_isClosing = closing; }
    // The owner that took the overlay as a logical child when it opened without a logical parent.
    std::shared_ptr<LogicalObject> GetAdoptedLogicalParent() const noexcept { return m_adoptedParent.lock(); }
    void SetAdoptedLogicalParent(std::weak_ptr<LogicalObject> parent) noexcept { m_adoptedParent = std::move(parent); }

    IFocusScope& GetFocusScope() noexcept { return *this; }
    Visual* GetFocusScopeRoot() const override { return const_cast<Overlay*>(this); }

    void Render(DrawingContext& context) override;
    bool HitTestCore(Point point) override;
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;
    bool AcceptsCustomTemplate() const override { return false; }

protected:
    ControlThemeKey GetStyleKey() const override;

private:
    void OnKeyDown(RoutedEventArgs& args);

    IOverlayHost* m_host = nullptr;
    ElementReference m_owner;
    Signal<Overlay&, bool&> m_closing;
    Subscription m_keySubscription;
    std::uint32_t m_contentPlacement = ContentPlacementFill;
    std::shared_ptr<Brush> m_backdrop;
    std::int32_t m_focusPolicy = FocusPolicyTakesFocus;
    bool m_isOpen = false;
    bool m_isClosing = false;
    bool m_hitTestBarrier = true;
    std::weak_ptr<LogicalObject> m_adoptedParent;
    std::shared_ptr<ContentPresenter> m_ownPresenter;
};

} // namespace Tovalin
