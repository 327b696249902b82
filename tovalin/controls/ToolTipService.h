#pragma once

namespace Tovalin {

class IOverlayHost;

// The tooltips of one window's presentation domain: at most one shows at a
// time, in a popup of the window's overlay host. This form holds the host;
// the tooltip work completes it with its timers and popup.
class ToolTipService {
public:
    explicit ToolTipService(IOverlayHost& host) noexcept : m_host(&host) {}
    virtual ~ToolTipService() = default;

    ToolTipService(const ToolTipService&) = delete;
    ToolTipService& operator=(const ToolTipService&) = delete;

    IOverlayHost& GetHost() const noexcept { return *m_host; }
    // Closes the tooltip this service shows; nothing when none is shown.
    virtual void HideToolTip() {}
    // Closes an open tooltip and cancels its timers.
    virtual void Detach() {}

private:
    IOverlayHost* m_host;
};

} // namespace Tovalin
