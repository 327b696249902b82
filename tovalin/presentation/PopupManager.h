#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/presentation/NativePopupSession.h"
#include "tovalin/controls/PopupPlacement.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/tree/ElementReference.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tovalin {

class ContentControl;
class FocusManager;
class KeyboardEventArgs;
class IFocusScope;
class LogicalObject;
class Popup;
class PopupLayer;
class PopupRoot;
class PresentationServices;
class Visual;
class Window;

// The popups of one presentation domain: the window whose services created
// the domain and the popup roots made for its popups. It opens popups into a
// native popup window of their own or into the host window's popup layer,
// adopts them under their owner, hands focus to focus-taking popups and back,
// raises the open and close events, and watches the placement target's
// ancestors. UI thread of the manager's window only.
class PopupManager {
public:
    // Without services (tests of other parts) the manager has no window and opens nothing.
    explicit PopupManager(PresentationServices* services = nullptr);
    // Drops the liveness token first; on the window's thread it then closes
    // every popup without asking and lets the recycled popup roots go.
    virtual ~PopupManager();

    PopupManager(const PopupManager&) = delete;
    PopupManager& operator=(const PopupManager&) = delete;

    // True when the popup is open afterwards; false, changing nothing, when it
    // cannot open here for this owner. A null owner is resolved from the
    // popup's own links, falling back to the manager's window.
    bool OpenPopup(std::shared_ptr<Popup>&& popup, LogicalObject* owner);
    // Nothing for a popup that is not open or is already closing. With ask
    // set, a closing handler may keep it open.
    void ClosePopup(Popup* popup, bool ask);
    // Newest first; every close is attempted and the first failure rethrown.
    void CloseAllPopups(bool ask);
    void ClosePopupsHostedBy(Window* window, bool ask);
    virtual bool HasNoOpenPopups() const noexcept { return m_openPopups.empty(); }
    const std::vector<std::shared_ptr<Popup>>& GetOpenPopups() const noexcept { return m_openPopups; }
    // Whether a popup other than a tooltip is open placed against the
    // element or against an element inside it.
    bool HasOpenPopupPlacedAt(const Visual& element) const;

    // A placement input of an open popup changed.
    void InvalidatePopupPlacement(Popup* popup);
    // The placement target of an open popup changed.
    void InvalidatePopupTarget(Popup* popup);
    // A watched visual moved or resized: popups placed against anything in its subtree are placed again.
    void RevalidatePopupsUnder(Visual& element);
    // Popups placed against or owned by something in the subtree close.
    virtual void OnSubtreeDetached(Visual& element);
    // Before a measure or arrange invalidation: the native popup showing the
    // element is updated in the next frame.
    virtual void InvalidateNativeSessionOf(Visual& element);
    // The frame pass: shows, sizes and places the native popup windows.
    virtual void Update();

    // The focus scope of the newest open popup that took focus, or null.
    IFocusScope* GetTopFocusScope() const noexcept;
    // The window recorded for the popup at opening, else the manager's window.
    Window* GetHostWindow(const Popup* popup) const;
    // The window whose presentation services created the domain; null without one.
    Window* GetWindow() const noexcept { return m_window; }

    // Placement. The host window is the window that shows the popup.
    // The popup's own settings; target, point, size and bounds stay empty.
    static PopupPlacementParameters MakePlacementParameters(const Popup& popup);
    // The placement point in the coordinates of the popup's visual parent
    // when that lives in the host window, else in root coordinates.
    static Point GetPlacementPointInHost(const Popup& popup, const Visual& hostWindow);
    // (1, 1) unless the popup inherits the transform of its target (or
    // owner) and that transform is a usable scale.
    static PopupContentScale GetContentScale(const Popup& popup, const Visual& hostWindow);
    static bool IsPlacementTargetRectUsable(const Popup& popup, const Rect& rect);
    // Places an in-window popup inside the slot its host was arranged in and
    // the window's client content; stores and returns the popup's rectangle.
    static Rect ComputeOverlayPlacement(Popup& popup, const Rect& slot, const Visual& hostWindow,
        const Rect& clientContentRect);

private:
    // What a failed open had already done, so that its rollback undoes only that.
    struct OpenProgress {
        bool hostRecorded = false;
        bool ownerStored = false;
        bool adopted = false;
        bool openStateChanged = false;
        bool routeHostSet = false;
        bool nativeSession = false;
        bool addedToLayer = false;
        bool watching = false;
        bool addedToPopups = false;
        bool addedToFocusPopups = false;
        bool openStateRaised = false;
        ElementReference previousOwner;
        IFocusScope* previousFocusScope = nullptr;
    };

    void VerifyThread() const;
    FocusManager* GetFocusManager() const;
    bool IsListed(const Popup& popup) const noexcept;
    Window* FindHostWindowFor(const Popup& popup, Visual* owner) const;
    bool MayOpen(const Popup& popup, const Visual* owner, const Window& host) const;
    static bool IsOpenForPopups(const Window& window);
    void RunOpenSteps(const std::shared_ptr<Popup>& popup, LogicalObject& owner, Window& host, OpenProgress& progress);
    void HostOpeningPopup(const std::shared_ptr<Popup>& popup, Window& host, OpenProgress& progress);
    void MoveToPopupLayer(const std::shared_ptr<Popup>& popup, Window& host, OpenProgress& progress);
    void LayOutPopupLayer(Window& host);
    void RollBackOpen(Popup& popup, const OpenProgress& progress);
    void FinishOpen(Popup& popup, Window& host);
    void CloseDependentPopups(Popup& popup);
    void RunCloseSteps(Popup& popup, bool focusStaysOutside);
    void RecordHostWindow(const Popup& popup, Window& host);
    void ForgetHostWindow(const Popup& popup) noexcept;
    void CloseEach(const std::vector<std::shared_ptr<Popup>>& popups, bool ask);
    std::shared_ptr<PopupLayer> GetPopupLayerOf(Window& host) const;
    void WatchPlacementTarget(Popup& popup);
    static void ReleaseWatchedAncestors(Popup& popup) noexcept;
    void ReplacePopup(Popup& popup);

    PresentationServices* m_services;
    Window* m_window;
    Subscription m_activation;
    std::vector<std::shared_ptr<Popup>> m_openPopups;
    std::vector<Popup*> m_focusPopups;
    std::unordered_map<const Popup*, Window*> m_hostWindows;
    // Tooltips open and close often; their map node is kept for the next one.
    std::unordered_map<const Popup*, Window*>::node_type m_spareHostWindowNode;
    std::shared_ptr<int> m_liveness;
    Window* m_lightDismissWindow = nullptr;

    // --- native popup sessions (POP-B) ---
public:
    // The root window of the popup's native session, or null.
    PopupRoot* GetNativeWindow(const Popup* popup) const noexcept;
    // Whether popup roots made for the host window may be kept for reuse:
    // the host is no popup root and its backend allows recycling. Never throws.
    static bool CanReusePopupRoot(const Window* host) noexcept;

private:
    // True when the session exists afterwards.
    bool CreateNativeSession(Popup& popup, Window& host);
    // True when shown, or deferred until the popup's target can be placed.
    bool ShowNativeSession(Popup& popup);
    bool DeferNativeShow(Popup& popup, NativePopupSession& session);
    // True when the popup was sized and positioned.
    bool UpdateNativePlacement(Popup& popup, PopupRoot& root);
    // Measures the popup for its window; false when it has no area.
    bool SizeNativePopup(Popup& popup, PopupRoot& root, NativePopupSession& session, PopupContentScale scale);
    bool PlaceNativePopupOnScreen(Popup& popup, PopupRoot& root, const NativePopupSession& session, Window& host,
        const Rect& targetRect);
    void UpdateNativeSession(Popup& popup, NativePopupSession& session);
    // Ends the popup's session, if any; its root waits for its recycling step.
    void ReleaseNativeSession(Popup& popup);
    std::shared_ptr<PopupRoot> TakePopupRootFor(const Popup& popup, Window& host, bool reusable);
    void PostRecycling(const std::shared_ptr<PopupRoot>& root, Window* host, bool toolTipCache, bool generalCache);
    // The posted step: caches the root or disposes it, unless the manager is gone.
    static void RecyclePopupRoot(PopupManager* manager, const std::weak_ptr<int>& liveness,
        const std::shared_ptr<PopupRoot>& root, Window* owner, bool toolTipCache, bool generalCache) noexcept;
    void UnlinkPendingRoot(const PopupRoot& root) noexcept;
    void DisposePendingRoots() noexcept;
    void DisposeCachedToolTipRoot() noexcept;
    void DropCachedPopupRoot() noexcept;
    bool HasNativeSession(const Popup* popup) const noexcept { return m_nativeSessions.contains(popup); }
    bool HasAnyNativeSession() const noexcept { return !m_nativeSessions.empty(); }
    // Coalesced: one update per frame.
    void RequestNativeUpdate();

    std::unordered_map<const Popup*, NativePopupSession> m_nativeSessions;
    // Tooltips open and close often; their session node is kept for the next one.
    std::unordered_map<const Popup*, NativePopupSession>::node_type m_spareNativeSessionNode;
    std::vector<Popup*> m_updateList;
    // Released roots waiting for their recycling step, linked through PopupRoot::GetNext.
    std::shared_ptr<PopupRoot> m_pendingReleaseHead;
    std::shared_ptr<PopupRoot> m_cachedToolTipRoot;
    Window* m_cachedToolTipOwner = nullptr;
    std::shared_ptr<PopupRoot> m_cachedReusableRoot;
    bool m_updateRequested = false;
    bool m_updating = false;
    // --- end native popup sessions (POP-B) ---

public:
    // --- light dismissal and keys (POP-C) ---
    // What a press passed through a popup chain reaches.
    struct PassThroughTarget {
        // The element under the press, or null.
        Visual* element = nullptr;
        // Every popup of the chain keeps itself open for such presses
        // (light-dismiss scope Chain); false without an element.
        bool keepsChainOpen = false;
    };

    // The overlay host's placement of an in-window popup, against its host window.
    PopupContentScale GetContentScale(const Popup& popup) const;
    Rect ComputeOverlayPlacement(Popup& popup, const Rect& slot) const;

    // Follows the topmost popup: only its host window's light-dismiss layer
    // is on, and only its native window has an outside-press handler.
    void UpdateLightDismissLayer();
    // An open popup's light-dismiss settings changed.
    void RefreshLightDismiss();
    // A press in the window at a client point. True when it is consumed;
    // false with passThrough set when it closed a popup and also goes on
    // to what lies beneath.
    bool HandlePointerPress(Window* window, std::int32_t button, Point point, bool& passThrough);
    // The same for a press routed through a window's input bridge, which
    // knows the window only as the content control it routes to.
    bool HandlePointerPressIn(ContentControl& window, std::int32_t button, Point point, bool& passThrough);
    PassThroughTarget FindPassThroughTarget(Popup* popup, Window* window, Point point) const;
    // The window's backend reported a press outside the window.
    void OnOutsidePointerPress(Window* window);
    // Closes the popup, asking, once the current platform notification has
    // returned; nothing once the popup or the manager is gone.
    void PostCloseRequest(Popup* popup);
    // Escape and access keys while a popup is open; true when handled.
    bool HandleKeyDown(Window* window, KeyboardEventArgs& args);
    // The newest open popup that is not a tooltip, or null.
    Popup* GetTopmostPopup() const noexcept;
    // The oldest popup of the menu chain the popup belongs to.
    Popup* GetOutermostMenuPopup(Popup* popup) const;
    // The access-key text of a letter or digit key; empty for any other key.
    static std::string AccessTextOfKey(Key key);

private:
    void SwitchOffLightDismissLayer(Window& window);
    void SwitchOnLightDismissLayer(Window& window, Popup& popup);
    void SetOutsidePressHandlers(Popup* topmost, PopupRoot* topmostNativeWindow);
    std::shared_ptr<Popup> FindOpenPopup(const Popup* popup) const noexcept;
    // --- end light dismissal and keys (POP-C) ---
};

} // namespace Tovalin
