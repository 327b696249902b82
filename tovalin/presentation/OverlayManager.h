#pragma once

#include "tovalin/presentation/FrameInvalidationKind.h"
#include "tovalin/tree/ElementReference.h"

#include <memory>
#include <vector>

namespace Tovalin {

class FocusManager;
class IFocusScope;
class Overlay;
class Visual;

// The open overlays of one window, in opening order, and how they close: one
// at a time (optionally asking first), all at once, or those whose owner is inside
// an element that leaves the window. Dispatcher thread only.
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
        // Removes the overlay from the window's overlay layer when it is the layer's child.
        virtual void RemoveFromOverlayLayer(Overlay& overlay) = 0;
        virtual void RequestFrame(FrameInvalidationKind kind) = 0;
    };

    // What a failed open had already done, so that its rollback undoes only that.
    struct OpenProgress {
        bool addedToOverlays = false;
        bool addedToFocusOverlays = false;
        bool routeHostSet = false;
        bool openStateRaised = false;
        ElementReference previousOwner;
        IFocusScope* previousFocusScope = nullptr;
    };

    explicit OverlayManager(Host* host = nullptr) noexcept : m_host(host) {}
    // On the dispatcher thread, closes every overlay without asking.
    virtual ~OverlayManager();

    OverlayManager(const OverlayManager&) = delete;
    OverlayManager& operator=(const OverlayManager&) = delete;

    bool IsEmpty() const noexcept { return m_overlays.empty(); }
    // The focus scope of the newest overlay that took focus, or null.
    IFocusScope* GetTopFocusScope() const noexcept;
    const std::vector<std::shared_ptr<Overlay>>& GetOverlays() const noexcept { return m_overlays; }

    // Called by the overlay host once an open succeeded this far.
    void AddOverlay(const std::shared_ptr<Overlay>& overlay, OpenProgress& progress);
    void CloseOverlay(Overlay& overlay, bool ask);
    void CloseAllOverlays(bool ask);
    // The element left the window: its overlays close without asking.
    virtual void CloseOverlaysWithin(Visual& element);
    void RollBackOpen(Overlay& overlay, const OpenProgress& progress);

private:
    void RemoveFromLists(const Overlay& overlay) noexcept;
    IFocusScope* FindActiveScopeAfterRemoval() const;
    static void DetachFromAdoptedParent(Overlay& overlay);

    Host* m_host;
    std::vector<std::shared_ptr<Overlay>> m_overlays;
    std::vector<Overlay*> m_focusOverlays;
};

} // namespace Tovalin
