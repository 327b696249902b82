#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/AnimationManager.h"
#include "tovalin/presentation/FrameInvalidationHost.h"
#include "tovalin/presentation/FrameInvalidationKind.h"
#include "tovalin/tree/IAnimationHost.h"
#include "tovalin/presentation/InvalidationQueueState.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/presentation/LayoutManager.h"
#include "tovalin/presentation/OverlayManager.h"
#include "tovalin/presentation/PresentationStyleHost.h"
#include "tovalin/tree/PresentationVisualUpdateHost.h"
#include "tovalin/presentation/RenderManager.h"
#include "tovalin/tree/PresentationFrames.h"
#include "tovalin/runtime/RendererOptions.h"
#include "tovalin/runtime/SteadyClock.h"
#include "tovalin/runtime/ThemeVariant.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace Tovalin {

class DrawingContext;
class IFocusScope;
class IInputRoot;
class IPresentationWindow;
class PopupManager;
class PresentationChangeRouter;
class PresentationDomain;
class PresentationFrameScheduler;
class RawInputBridge;
class StyleApplicationQueue;
class TextPopupController;
class VisualLayerManager;
class AdornerLayer;
struct RenderTargetFrameInfo;

// The presentation pipeline of one window: it owns the window's style
// queue, layout, render and animation managers, overlays, frame scheduler and
// change router, shares a presentation domain with the window's popups, and
// runs the frame pass that the window backend drives. Everything runs on the
// window's dispatcher thread, except RequestFrame, which any thread may call.
class PresentationServices final : public IAnimationHost, private IFrameRequestTarget {
public:
    // The renderer limits before an application's options are known.
    static RendererOptions DefaultRendererOptions() noexcept;

    // A popup root passes its owner's domain; a window passes none and owns a new one.
    PresentationServices(IPresentationWindow& window, std::shared_ptr<PresentationDomain> domain = {},
        const SteadyClock& clock = SteadyClock::System());
    // Disposes first when that has not happened.
    ~PresentationServices() override;

    PresentationServices(const PresentationServices&) = delete;
    PresentationServices& operator=(const PresentationServices&) = delete;

    // Attaches the window to itself as visual and logical root; called once
    // the window is held by a shared pointer.
    void Attach();
    // Idempotent; keeps going past failing steps and rethrows the first failure.
    void Dispose();
    bool IsDisposed() const noexcept override { return m_disposed; }

    // Any thread. Kinds other than Measure and Arrange count as Render.
    void RequestFrame(FrameInvalidationKind kind);
    void RequestRenderFrame() { RequestFrame(FrameInvalidationKind::Render); }
    void SetPresentationActive(bool active);

    // The frame pass: lays out, styles, animates and plans the frame, then
    // draws it. A pass is refused while another is being prepared or while
    // its presentation transaction is pending.
    PreparedPresentationFrame PrepareRenderFrame(const RenderTargetFrameInfo& info);
    PresentationTransaction RenderFrame(DrawingContext& context, PreparedPresentationFrame& prepared);
    // The layout a window that fits its content runs outside a frame.
    void LayoutToContent();
    // A window that asks for no theme variant of its own takes the platform's,
    // and keeps taking it when the platform's changes.
    void ApplyPlatformThemeVariant(ThemeVariant variant);
    // After a theme replacement every content presenter of the window builds its content again.
    void RefreshContentPresenters();

    // Geometry, owner thread.
    DpiScale GetRenderScale() const;
    Size GetClientSize() const;
    Size GetClientContentSize() const;
    Rect GetClientContentRect() const;

    // The window's element notifications (its IVisualRoot forwards them here).
    void InvalidateElement(Visual& element, FrameInvalidationKind kind);
    void OnElementDetached(Visual& element);
    void QueueStyleUpdate(LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason,
        StyleStateChange change);
    void BeginStyleUpdateBatch();
    void EndStyleUpdateBatch();
    void NotifyPropertyChanged(LogicalObject& element, const PropertyChangedEventArgs& args);

    // The renderer options as stored (normalised); the render manager's
    // limits follow them.
    void SetRendererOptions(const RendererOptions& options);
    const RendererOptions& GetRendererOptions() const noexcept { return m_rendererOptions; }

    // IAnimationHost
    bool StartKeyframeAnimation(PropertyObject& target, const AnimationRequest& request) override;
    bool HasAnimation(PropertyObject& target, const PropertyBase& property) override;
    void CancelAnimation(PropertyObject& target, const PropertyBase& property) override;
    Subscription AddFrameCallback(PropertyObject& target, std::function<void(std::int64_t)> callback) override;
    bool IsEnabled() const override;
    void RefreshVisibility() override;

    // The window's raw input. Pointer frames reach the input manager also
    // when the window shows nothing; once disposed every entry is ignored
    // (a key reports unhandled, a drag takes no effect).
    void ProcessPointerFrame(const PointerInputFrame& frame);
    InputDispatchResult ProcessKeyboardInput(const KeyboardInputEvent& input);
    void ProcessScrollInput(const ScrollInputEvent& input);
    void ProcessNativeGesture(const NativeGestureInputEvent& input);
    void ProcessTextInput(const PlatformTextInputEvent& input);
    void ProcessTextComposition(const PlatformTextCompositionEvent& input);
    void ProcessTextInputTransaction(const PlatformTextInputTransaction& input);
    void ProcessTextCandidates(const TextCandidateEvent& input);
    void ProcessDragInput(DragInputEvent& input);
    // Null for a window that is no content control, and once disposed.
    RawInputBridge* GetInputBridge() const noexcept { return m_disposed ? nullptr : m_inputBridge.get(); }
    // The window's candidate list and text context menu, made on first use;
    // null once disposed.
    TextPopupController* GetTextPopups();

    IPresentationWindow& GetWindow() const noexcept { return *m_window; }
    std::shared_ptr<PresentationDomain> GetDomain() const { return m_domain; }
    bool OwnsDomain() const noexcept { return m_ownsDomain; }
    PopupManager& GetPopupManager() const noexcept { return *m_popupManager; }
    VisualLayerManager& GetLayerManager() const noexcept { return *m_layerManager; }
    // The adorner layer that serves the element, created on first use.
    AdornerLayer* GetAdornerLayerFor(Visual& element);
    OverlayManager& GetOverlayManager() const noexcept { return *m_overlayManager; }
    // The newest focus-taking popup's scope, else the newest modal overlay's, else the window's.
    IFocusScope* GetActiveFocusScope() const;
    // Null when the window is no focus scope.
    IFocusScope* GetWindowFocusScope() const;
    // Runs the style work queued for the window now.
    void ApplyPendingStyles();
    StyleApplicationQueue& GetStyleQueue() const noexcept { return *m_styleQueue; }
    LayoutManager& GetLayoutManager() noexcept { return m_layoutManager; }
    RenderManager& GetRenderManager() noexcept { return m_renderManager; }
    AnimationManager& GetAnimationManager() noexcept { return m_animationManager; }
    // The clock that stamps the window's frames; frame callbacks that measure
    // time from a start of their own take the start from it.
    const SteadyClock& GetClock() const noexcept { return *m_clock; }
    PresentationFrameScheduler& GetScheduler() const noexcept { return *m_scheduler; }
    const InvalidationQueueState& GetInvalidationState() const noexcept { return *m_invalidationState; }
    std::int32_t GetUnstableFrameCount() const noexcept { return m_unstableFrameCount; }

private:
    class FrameInvalidationHost;
    class InputRouterHost;
    class OverlayHost;
    class TextPopupWindow;
    class TransactionHost;
    class VisualUpdateHost;

    // IFrameRequestTarget
    bool IsOwnerThread() const override;
    DispatcherHandle GetDispatcherHandle() const override;
    void ServeFrameRequest(FrameInvalidationKind kind) override;

    void VerifyOwnerThread() const;
    IInputRoot* GetWindowInputRoot() const;
    void CreateDomainServices();
    void CreateHostsAndQueues();
    void ConnectAnimationStateChanged();
    void AdoptApplicationOptions();
    void RunDisposeSteps();
    void DisposeDependents(std::exception_ptr& failure);
    void LeaveDomainDependents() noexcept;
    bool IsOwnTarget(const PropertyObject& target) const;
    std::int64_t Now() const noexcept { return m_clock->NowNanoseconds(); }
    void SettleFrameLayout(bool stable, std::uint32_t measured, Size logicalSize);
    bool IsDamageOutlineOn() const;

    bool m_disposed = false;
    // The services are built on the window's dispatcher thread; any thread
    // may compare against it without asking the window.
    std::uint32_t m_ownerThreadId;
    IPresentationWindow* m_window;
    const SteadyClock* m_clock;
    std::shared_ptr<PresentationDomain> m_domain;
    bool m_ownsDomain = false;
    std::shared_ptr<InvalidationQueueState> m_invalidationState;
    std::unique_ptr<PopupManager> m_ownedPopupManager;
    PopupManager* m_popupManager = nullptr;
    std::shared_ptr<VisualLayerManager> m_layerManager;
    std::unique_ptr<OverlayHost> m_overlayHost;
    std::unique_ptr<OverlayManager> m_overlayManager;
    // Tells the window's templated controls about style application.
    std::unique_ptr<Internal::PresentationStyleHost> m_styleHost;
    std::unique_ptr<StyleApplicationQueue> m_styleQueue;
    std::unique_ptr<InputRouterHost> m_inputRouterHost;
    std::unique_ptr<RawInputBridge> m_inputBridge;
    std::unique_ptr<TextPopupWindow> m_textPopupWindow;
    std::unique_ptr<TextPopupController> m_textPopups;
    LayoutManager m_layoutManager;
    RenderManager m_renderManager;
    AnimationManager m_animationManager;
    RendererOptions m_rendererOptions;
    // The variant the window took from the platform; while the window still
    // requests it, it follows the platform's next one.
    std::optional<ThemeVariant> m_platformThemeVariant;
    std::shared_ptr<std::int32_t> m_aliveToken;
    std::unique_ptr<TransactionHost> m_transactionHost;
    std::unique_ptr<FrameInvalidationHost> m_frameInvalidationHost;
    std::unique_ptr<PresentationFrameScheduler> m_scheduler;
    std::unique_ptr<VisualUpdateHost> m_visualUpdateHost;
    std::unique_ptr<PresentationChangeRouter> m_invalidationRouter;
    bool m_attached = false;
    bool m_frameInProgress = false;
    std::int32_t m_unstableFrameCount = 0;
};

} // namespace Tovalin
