#pragma once

#include "tovalin/platform/WindowChromeHitTest.h"
#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/properties/Point.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Tovalin {

class ClientDecorationSurface;
class Grid;
class IClientDecorationHost;
class TitleBar;
class Visual;

// One per window: keeps the window's decoration request in step with the
// backend, builds or removes the client-drawn frame (surface > grid > title
// bar and content), feeds the title bar, and answers the backend's
// non-client hit tests. Dispatcher thread only.
class ClientDecorationController {
public:
    // Resize bands reach this far into the frame from each edge.
    static constexpr double ResizeBand = 6.0;
    static constexpr int MaxUpdatePasses = 64;

    explicit ClientDecorationController(IClientDecorationHost& window) noexcept : m_window(window) {}
    ClientDecorationController(const ClientDecorationController&) = delete;
    ClientDecorationController& operator=(const ClientDecorationController&) = delete;

    void SetDecorations(WindowDecorations mode);
    void SetExtendsContentIntoTitleBar(bool extends);
    // Null gives the hit tests back to the default title bar, if one exists.
    void SetTitleBar(const std::shared_ptr<Visual>& titleBar);
    void ApplyPlatformDecorationState(const PlatformWindowDecorationState& state);
    // Stores the state without any other effect.
    void LoadPlatformDecorationState(const PlatformWindowDecorationState& state) noexcept;
    void ResetPlatformDecorationState() noexcept;
    void RefreshTitleBar();
    void Update();
    void DetachClientDecoration();
    bool UsesClientDecoration() const;
    WindowChromeHitTest HitTest(Point point);

    const WindowDecorationRequest& GetRequest() const noexcept { return m_request; }
    const PlatformWindowDecorationState& GetPlatformDecorationState() const noexcept { return m_platformState; }
    const std::shared_ptr<ClientDecorationSurface>& GetSurface() const noexcept { return m_surface; }
    const std::shared_ptr<TitleBar>& GetDefaultTitleBar() const noexcept { return m_defaultTitleBar; }

private:
    enum class PassResult { Stable, Restart };

    bool IsClientDrawn() const noexcept;
    bool IsCustomTitleBarAlive() const noexcept;
    void SendRequest();
    void ApplyTitleBarTheme();
    PassResult RunUpdatePass();
    // The generation moved on, or the window lost its presentation services.
    bool PassInterrupted(std::uint64_t generation) const noexcept;
    bool EnsureClientDecoration(std::uint64_t generation);
    bool RemoveClientDecoration(std::uint64_t generation);
    std::optional<WindowChromeHitTest> HitTestResizeBorder(Point point) const;
    bool IsInsideHitTestTitleBar(const Visual* found, Point point) const;

    IClientDecorationHost& m_window;
    WindowDecorationRequest m_request;
    std::weak_ptr<Visual> m_hitTestTitleBar;
    std::weak_ptr<Visual> m_customTitleBar;
    std::shared_ptr<ClientDecorationSurface> m_surface;
    std::shared_ptr<Grid> m_grid;
    std::shared_ptr<TitleBar> m_defaultTitleBar;
    // Its kind is ClientDrawnKind or 0: only whether the frame is client-drawn counts.
    PlatformWindowDecorationState m_platformState;
    std::uint64_t m_generation = 0;
    bool m_updating = false;
};

} // namespace Tovalin
