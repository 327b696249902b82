#pragma once

#include "tovalin/presentation/FrameInvalidationKind.h"
#include "tovalin/tree/ElementReference.h"

#include <memory>
#include <vector>

namespace Tovalin {

class FocusManager;
class IFocusScope;
class IOverlayHost;
class IVisualRoot;
class LogicalObject;
class Overlay;
class Visual;

// The open overlays of one window, in opening order: opening them into the
// window's overlay layer with focus handover, and closing them one at a time
// (optionally asking first), all at once, or those whose owner is inside an
// element that leaves the window. Dispatcher thread only.
class OverlayManager {
public:
    // What the manager needs of the window's presentation services.
    class Host {
    public:
        virtual ~Host() = default;
        // Throws when the caller is not on the window's dispatcher thread or the dispatcher is gone.
        virtual void VerifyDispatcherThread() const = 0;
        // False also when the dispatcher can no longer be obtained.
        virtual bool IsDispatcherThread() const noexcept = 0;
        virtual FocusManager* GetFocusManager() const = 0;
        virtual IFocusScope* GetPopupTopFocusScope() const = 0;
        virtual IFocusScope* GetWindowFocusScope() const = 0;
        // The window element, its visual root and its overlay host.
        virtual Visual& GetWindowElement() const = 0;
        virtual IVisualRoot* GetWindowVisualRoot() const = 0;
        virtual IOverlayHost* GetWindowOverlayHost() const = 0;
        // Puts the overlay on top of the window's overlay layer, creating the layer on first use.
        virtual void AddToOverlayLayer(const std::shared_ptr<Overlay>& overlay) = 0;
        // Removes the overlay from the window's overlay layer when it is the layer's child.
        virtual void RemoveFromOverlayLayer(Overlay& overlay) = 0;
        // Invalidates the layer's measure, applies pending styles and lays
        // the layer out over the client area.
        virtual void LayOutOverlayLayer() = 0;
        virtual void RequestFrame(FrameInvalidationKind kind) = 0;
    };

    explicit OverlayManager(Host* host = nullptr) noexcept : m_host(host) {}
    // On the dispatcher thread, closes every overlay without asking.
    virtual ~OverlayManager();

    OverlayManager(const OverlayManager&) = delete;
    OverlayManager& operator=(const OverlayManager&) = delete;

    // True when the overlay is open afterwards; false, changing nothing, when
    // it cannot open here for this owner. A null owner is resolved from the
    // overlay's own links, falling back to the window.
    bool OpenOverlay(std::shared_ptr<Overlay>&& overlay, LogicalObject* owner);
    bool HasNoOpenOverlays() const noexcept { return m_overlays.empty(); }
    // The focus scope of the newest overlay that took focus, or null.
    IFocusScope* GetTopFocusScope() const noexcept;
    const std::vector<std::shared_ptr<Overlay>>& GetOverlays() const noexcept { return m_overlays; }

    void CloseOverlay(Overlay& overlay, bool ask);
    void CloseAllOverlays(bool ask);
    // The element left the window: its overlays close without asking.
    virtual void CloseOverlaysUnder(Visual& element);

private:
    // What a failed open had already done, so that its rollback undoes only that.
    struct OpenProgress {
        bool ownerStored = false;
        bool adopted = false;
        bool openStateChanged = false;
        bool routeHostSet = false;
        bool addedToLayer = false;
        bool addedToOverlays = false;
        bool addedToFocusOverlays = false;
        bool openStateRaised = false;
        ElementReference previousOwner;
        IFocusScope* previousFocusScope = nullptr;
    };

    bool IsListed(const Overlay& overlay) const noexcept;
    bool MayOpen(const Overlay& overlay, const Visual* owner, bool listed) const;
    void RunOpenSteps(const std::shared_ptr<Overlay>& overlay, LogicalObject& owner, OpenProgress& progress);
    void RollBackOpen(Overlay& overlay, const OpenProgress& progress);
    void FocusOpenedContent(Overlay& overlay);
    void RemoveFromLists(const Overlay& overlay) noexcept;
    IFocusScope* FindActiveScopeAfterRemoval() const;

    Host* m_host;
    std::vector<std::shared_ptr<Overlay>> m_overlays;
    std::vector<Overlay*> m_focusOverlays;
};

} // namespace Tovalin
