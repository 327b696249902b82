#pragma once

#include "tovalin/controls/OverlayHostedElement.h"
#include "tovalin/tree/RoutedEvent.h"

#include <cstdint>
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
class Overlay : public OverlayHostedElement<Overlay> {
public:
    // Content placements: fill the overlay, or centre the content at its desired size.
    static constexpr std::uint32_t ContentPlacementFill = 0;
    static constexpr std::uint32_t ContentPlacementCenter = 1;

    Overlay();
    ~Overlay() override;

    static RoutedEvent<Overlay, RoutedEventArgs>* OpenedEvent();
    static RoutedEvent<Overlay, RoutedEventArgs>* ClosedEvent();

    // When set, the overlay answers every hit test, so nothing under it gets input.
    bool GetVisualOption() const noexcept { return m_hitTestBarrier; }
    void SetVisualOption(bool hitTestBarrier);
    std::uint32_t GetContentPlacement() const noexcept { return m_contentPlacement; }
    void SetContentPlacement(std::uint32_t placement);
    const std::shared_ptr<Brush>& GetBackdrop() const noexcept { return m_backdrop; }
    void SetBackdrop(std::shared_ptr<Brush> backdrop);

    IFocusScope& GetFocusScope() noexcept { return *this; }

    void Render(DrawingContext& context) override;
    bool HitTestCore(Point point) override;
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;
    bool AcceptsCustomTemplate() const override { return false; }

protected:
    ControlThemeKey GetStyleKey() const override;

private:
    friend class OverlayHostedElement<Overlay>;
    static constexpr RoutingStrategies EscapeKeyRouting = RoutingStrategies::Bubble;
    static constexpr const char* FocusPolicyLockedMessage
        = "Overlay focus policy cannot change while the overlay is open.";
    static void DismissThroughHost(IOverlayHost& host, Overlay& overlay);

    std::uint32_t m_contentPlacement = ContentPlacementFill;
    std::shared_ptr<Brush> m_backdrop;
    bool m_hitTestBarrier = true;
    std::shared_ptr<ContentPresenter> m_ownPresenter;
};

} // namespace Tovalin
