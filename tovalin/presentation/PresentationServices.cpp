/*
 * Runs one window's presentation by joining styles, animation, layout, rendering, popups, overlays
 * and input around a shared frame pass. Element changes go to the style queue or the invalidation
 * router, which lead to a frame request at the scheduler. PrepareRenderFrame then settles styles
 * and layout and submits a transaction, RenderFrame draws it, and the transaction host completes
 * or discards it. Small host classes give the collaborators a narrow way back into these services.
 * The domain with its focus, input and popup managers is either created and owned here or shared
 * with another window's services, and that ownership decides what Dispose may tear down.
 */
#include "tovalin/presentation/PresentationServices.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/input/KeyboardInputContext.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/FrameDrawing.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/IOverlayHost.h"
#include "tovalin/presentation/IPresentationWindow.h"
#include "tovalin/presentation/LayoutRounds.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/presentation/OverlayLayer.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PrepareSurface.h"
#include "tovalin/presentation/PresentationDomain.h"
#include "tovalin/presentation/PresentationFrameScheduler.h"
#include "tovalin/presentation/TopLevel.h"
#include "tovalin/presentation/AdornerLayer.h"
#include "tovalin/presentation/PresentationInputRouterHost.h"
#include "tovalin/presentation/RawInputBridge.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/rendering/IRenderTarget.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/PlatformServices.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/styling/PresentationChangeRouter.h"
#include "tovalin/styling/StyleApplicationQueue.h"
#include "tovalin/styling/StyleEngine.h"
#include "tovalin/text/ITextPopupWindow.h"
#include "tovalin/text/TextPopupController.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

namespace Tovalin {
namespace {

// Consecutive unsettled frames that still ask for a follow-up frame.
constexpr std::int32_t MaxUnstableFollowUpFrames = 10;

// Maps the router's urgency number to a frame kind: 0 gives Measure, 1 gives Arrange. Every other
// value, including a negative one, gives Render instead of failing.
FrameInvalidationKind FrameKindOfUrgency(int urgency) noexcept
{
    switch (urgency) {
    case 0:
        return FrameInvalidationKind::Measure;
    case 1:
        return FrameInvalidationKind::Arrange;
    default:
        return FrameInvalidationKind::Render;
    }
}

} // namespace

// How the frame scheduler reaches the window.
class PresentationServices::FrameInvalidationHost final : public Tovalin::FrameInvalidationHost {
public:
    explicit FrameInvalidationHost(PresentationServices& services) noexcept : m_services(&services) {}

    Dispatcher& GetDispatcher() const override { return m_services->m_window->GetWindowDispatcher(); }
    bool HasNativeWindow() const override { return m_services->m_window->HasNativeWindow(); }
    void RequestBackendFrame() override
    {
        // Requests can arrive before the native window exists, so without one the request is
        // dropped here.
        if (m_services->m_window->HasNativeWindow())
            m_services->m_window->RequestBackendFrame();
    }
    int RequestFrameTick() override { return m_services->m_window->RequestFrameTick(); }
    void StopFrameClock() override { m_services->m_window->StopFrameClock(); }

private:
    // A plain back pointer, as in the other hosts here: the services own the host, so the host
    // must not outlive them.
    PresentationServices* m_services;
};

// What the text popups see of the window: its root, its client area and its
// frames.
class PresentationServices::TextPopupWindow final : public ITextPopupWindow {
public:
    explicit TextPopupWindow(PresentationServices& services) noexcept : m_services(&services) {}

    Visual& GetPopupVisual() override { return m_services->m_window->GetPresentationRoot(); }
    Rect GetClientContentRect() const override { return m_services->m_window->GetPresentationRoot().GetLocalBounds(); }
    // The urgency is ignored; a text popup's request becomes an ordinary render frame.
    void RequestFrame(std::int32_t /*urgency*/) override { m_services->RequestRenderFrame(); }

private:
    PresentationServices* m_services;
};

// How the window's input bridge reaches the window's text popups, popups,
// cursor and platform capture. The popup manager takes no pointer presses,
// so those answer "nothing to do".
class PresentationServices::InputRouterHost final : public Internal::PresentationInputRouterHost {
public:
    explicit InputRouterHost(PresentationServices& services) noexcept : m_services(&services) {}

    // Whether a text popup was open.
    bool DismissTextPopups() override
    {
        // Reads the member directly instead of calling GetTextPopups, which would create the
        // controller just to find nothing open.
        TextPopupController* popups = m_services->m_textPopups.get();
        if (popups == nullptr)
            return false;
        // The open state must be read before the two calls below close the popups, otherwise the
        // answer would be false each time.
        const bool open = popups->GetContextMenuModel().IsOpen()
            || (popups->GetCandidateFlyout() != nullptr && popups->GetCandidateFlyout()->GetIsOpen());
        popups->CloseContextMenu();
        popups->HideCandidates();
        return open;
    }
    bool HandleCandidateKey(const KeyInputRecord& key) override
    {
        TextPopupController* popups = m_services->m_textPopups.get();
        // Only key presses are offered. A key release, or a key that arrives before any controller
        // exists, is reported as not consumed and goes on its normal way.
        return key.keyUp == 0 && popups != nullptr && popups->HandleCandidateKey(key.key);
    }
    void ShowCandidates(const TextCandidateEvent& candidates) override
    {
        // This is the path that creates the controller on first use. After disposal GetTextPopups
        // returns null and the candidates are dropped.
        if (TextPopupController* popups = m_services->GetTextPopups())
            popups->ShowCandidates(candidates);
    }
    void SetPlatformPointerCapture(InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type,
        bool capture, std::uint64_t deviceId) override
    {
        // A presentation root that is not an input root has no platform capture to change, so the
        // request ends here.
        if (IInputRoot* root = m_services->GetWindowInputRoot())
            root->SetPlatformPointerCapture(deviceHandle, pointerId, type, capture, deviceId);
    }
    void SetCursor(const Cursor& cursor) override
    {
        if (IInputRoot* root = m_services->GetWindowInputRoot()) {
            const Cursor copy = cursor;
            root->SetCursor(copy);
        }
    }
    PopupPointerRouting RoutePopupPointer(ContentControl& window, PointerButton button, Point point) override
    {
        bool passThrough = false;
        const bool consumed = m_services->m_popupManager->HandlePointerPressIn(
            window, static_cast<std::int32_t>(button), point, passThrough);
        return PopupPointerRouting { consumed, passThrough };
    }

private:
    PresentationServices* m_services;
};

// What the overlay manager needs of the window.
class PresentationServices::OverlayHost final : public OverlayManager::Host {
public:
    explicit OverlayHost(PresentationServices& services) noexcept : m_services(&services) {}

    void VerifyDispatcherThread() const override { m_services->VerifyOwnerThread(); }
    bool IsDispatcherThread() const noexcept override
    {
        // The thread check can throw, and an exception leaving a noexcept function would end the
        // process, so a failed check counts as being on another thread.
        try {
            return Tovalin::IsOwnerThread(m_services->m_window->GetWindowDispatcher());
        } catch (...) {
            return false;
        }
    }
    FocusManager* GetFocusManager() const override { return &m_services->m_domain->GetFocusManager(); }
    IFocusScope* GetPopupTopFocusScope() const override { return m_services->m_popupManager->GetTopFocusScope(); }
    IFocusScope* GetWindowFocusScope() const override { return m_services->GetWindowFocusScope(); }
    Visual& GetWindowElement() const override { return m_services->m_window->GetPresentationRoot(); }
    IVisualRoot* GetWindowVisualRoot() const override { return &m_services->m_window->GetPresentationVisualRoot(); }
    IOverlayHost* GetWindowOverlayHost() const override
    {
        // Null when the presentation root does not implement IOverlayHost.
        return dynamic_cast<IOverlayHost*>(&m_services->m_window->GetPresentationRoot());
    }
    void AddToOverlayLayer(const std::shared_ptr<Overlay>& overlay) override
    {
        m_services->m_layerManager->GetOverlayLayer()->AddOverlay(overlay);
    }
    void RemoveFromOverlayLayer(Overlay& overlay) override
    {
        if (m_services->m_layerManager != nullptr)
            m_services->m_layerManager->GetOverlayLayer()->RemoveOverlay(overlay);
    }
    void LayOutOverlayLayer() override
    {
        // Lays the layer out at once instead of waiting for a frame pass. Pending styles are
        // applied between the invalidation and the measure so that the measured sizes already
        // reflect them. The layer gets the whole client area from the origin, decoration insets
        // included, unlike GetClientContentRect.
        const std::shared_ptr<OverlayLayer> layer = m_services->m_layerManager->GetOverlayLayer();
        layer->InvalidateMeasure();
        m_services->ApplyPendingStyles();
        const Size client = m_services->GetClientSize();
        layer->Measure(client);
        layer->Arrange(Rect { 0, 0, client.width, client.height });
    }
    void RequestFrame(FrameInvalidationKind kind) override { m_services->RequestFrame(kind); }

private:
    PresentationServices* m_services;
};

// Completes or discards the frame's presentation transaction as the render
// target presents or drops it.
class PresentationServices::TransactionHost final : public PresentationTransactionHost {
public:
    explicit TransactionHost(PresentationServices& services) noexcept : m_services(&services) {}

    void Commit() override { m_services->m_scheduler->CompleteTransaction(); }
    void Abort() override { m_services->m_scheduler->DiscardTransaction(); }

private:
    PresentationServices* m_services;
};

// Turns the invalidation router's urgency numbers into frame requests. It goes straight to the
// scheduler and so skips the InvalidateAll that ServeFrameRequest performs; the router's own
// damage decides what is redrawn.
class PresentationServices::VisualUpdateHost final : public Internal::PresentationVisualUpdateHost {
public:
    explicit VisualUpdateHost(PresentationServices& services) noexcept : m_services(&services) {}

    void RequestFrame(int urgency) override { m_services->m_scheduler->RequestFrame(FrameKindOfUrgency(urgency)); }

private:
    PresentationServices* m_services;
};

// The limits used until an application supplies its own. The byte values are whole mebibytes: 192
// for GPU memory, 24 for the resource cache, 96 for GPU presentation, 8 for an allocation block
// and 4 for the software resource cache. SetRendererOptions normalizes them like any other options
// before use.
RendererOptions PresentationServices::DefaultRendererOptions() noexcept
{
    RendererOptions options;
    options.gpuMemoryBudgetBytes = 201326592;
    options.resourceCacheBytes = 25165824;
    options.gpuPresentationBudgetBytes = 100663296;
    options.gpuAllocationBlockBytes = 8388608;
    options.softwareResourceCacheBytes = 4194304;
    options.gpuFrameCount = 2;
    options.hiddenReleaseDelayMs = 3000;
    options.maxDirtyElements = 128;
    options.maxDamageRects = 32;
    options.fullRedrawAreaRatio = 0.75;
    options.debugDamageForced = false;
    options.debugDamageSwitchAllowed = true;
    options.adapterPolicy = 0;
    return options;
}

PresentationServices::PresentationServices(
    IPresentationWindow& window, std::shared_ptr<PresentationDomain> domain, const SteadyClock& clock)
    : m_ownerThreadId(CurrentThreadId())
    , m_window(&window)
    , m_clock(&clock)
    , m_domain(std::move(domain))
    , m_rendererOptions(DefaultRendererOptions())
    , m_aliveToken(std::make_shared<std::int32_t>(0))
{
    // Created before the other collaborators because RequestFrame dereferences it without a check.
    m_invalidationState = std::make_shared<InvalidationQueueState>(static_cast<IFrameRequestTarget&>(*this));
    CreateDomainServices();
    SetRendererOptions(m_rendererOptions);
    try {
        // From here on the hosts hold pointers to this object, so a failure has to go through
        // Dispose.
        CreateHostsAndQueues();
        AdoptApplicationOptions();
        // A window that owns its domain is the scope its focus starts in and returns to.
        if (m_ownsDomain)
            m_domain->GetFocusManager().SetActiveScope(GetWindowFocusScope(), true);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the teardown has
        // to be started here. Dispose therefore has to cope with members that were not created
        // yet, such as a null scheduler.
        try {
            Dispose();
        } catch (...) {
            // The construction failure is the one worth reporting.
        }
        // The inner handler has finished by now, so this rethrows the construction failure and not
        // one from Dispose.
        throw;
    }
}

// Settles who owns the domain. Without a domain passed in, this object creates one, owns it and
// installs its own popup manager there. With one passed in, it borrows the domain's popup manager
// and registers as a dependent, so that the owner can dispose it first.
void PresentationServices::CreateDomainServices()
{
    if (m_domain == nullptr) {
        m_domain = std::make_shared<PresentationDomain>();
        m_ownsDomain = true;
    }
    if (m_ownsDomain) {
        m_ownedPopupManager = std::make_unique<PopupManager>(this);
        m_domain->SetPopupManager(m_ownedPopupManager.get());
    }
    // Read back from the domain in both cases, which is why the owner must install its manager
    // above. A shared domain without a popup manager is refused, since the layers and the input
    // side depend on it.
    m_popupManager = m_domain->GetPopupManager();
    if (m_popupManager == nullptr)
        throw std::logic_error("Presentation domain has no popup manager.");
    // Registration follows the null check so that the throw above leaves no pointer to a
    // half-built object in the domain.
    if (!m_ownsDomain)
        m_domain->AddDependentServices(*this);
    m_layerManager = std::make_shared<VisualLayerManager>(m_popupManager);
    m_overlayHost = std::make_unique<OverlayHost>(*this);
    m_overlayManager = std::make_unique<OverlayManager>(m_overlayHost.get());
    // Under an application the window starts inactive until the platform
    // activates it; a window without one has no activation to wait for.
    if (m_ownsDomain) {
        if (ApplicationBase* application = ApplicationBase::CurrentOnThisThread()) {
            m_domain->GetInputManager().SetPlatformSettings(application->PlatformServices().GetPlatformSettings());
            m_domain->GetFocusManager().SetIsActive(false);
        }
    }
}

AdornerLayer* PresentationServices::GetAdornerLayerFor(Visual& element)
{
    // The pointer is borrowed: the shared pointer returned by the layer manager ends with this
    // statement, so callers must not store or delete the result.
    return m_layerManager != nullptr ? m_layerManager->GetAdornerLayerFor(element).get() : nullptr;
}

IFocusScope* PresentationServices::GetWindowFocusScope() const
{
    // Null when the presentation root is not a focus scope, so callers need to allow for a window
    // without one.
    return dynamic_cast<IFocusScope*>(&m_window->GetPresentationRoot());
}

// A focus-taking popup outranks a modal overlay, which outranks the window.
IFocusScope* PresentationServices::GetActiveFocusScope() const
{
    // Each level is asked only when the one above has no scope to offer, so the final answer may
    // still be null if the root is not a focus scope.
    if (IFocusScope* popupScope = m_popupManager->GetTopFocusScope())
        return popupScope;
    if (IFocusScope* overlayScope = m_overlayManager->GetTopFocusScope())
        return overlayScope;
    return GetWindowFocusScope();
}

void PresentationServices::ApplyPendingStyles()
{
    // Tolerates being called before the style queue exists, which is the case until
    // CreateHostsAndQueues has run.
    if (m_styleQueue != nullptr)
        m_styleQueue->Flush();
}

// Builds the collaborators in order of dependency, as each one receives pointers or references to
// those made before it. The invalidation router comes last because it refers to the style queue
// and the visual update host. The destructor releases these parts in the reverse order, so both
// places must change together.
void PresentationServices::CreateHostsAndQueues()
{
    m_styleHost = std::make_unique<Internal::PresentationStyleHost>();
    m_styleQueue = std::make_unique<StyleApplicationQueue>(m_window->GetPresentationVisualRoot(), *m_layerManager, *m_styleHost);
    m_inputRouterHost = std::make_unique<InputRouterHost>(*this);
    // Only a window with a content control gets an input bridge. Without it, keyboard, text,
    // scroll, gesture and drag input is left unhandled, while pointer frames still reach the input
    // manager.
    if (ContentControl* window = m_window->GetPresentationContentControl()) {
        m_inputBridge = std::make_unique<RawInputBridge>(window, m_popupManager, m_layerManager.get(),
            &m_domain->GetFocusManager(), &m_domain->GetAccessKeyManager(), &m_domain->GetInputManager(),
            &m_domain->GetTextInputMethodManager(), m_inputRouterHost.get());
    }
    m_transactionHost = std::make_unique<TransactionHost>(*this);
    m_frameInvalidationHost = std::make_unique<FrameInvalidationHost>(*this);
    // The scheduler holds the alive token weakly. Dispose drops the only strong reference kept
    // here, so the scheduler can tell that these services are gone.
    m_scheduler = std::make_unique<PresentationFrameScheduler>(
        &m_animationManager, &m_renderManager, std::weak_ptr<const void>(m_aliveToken), *m_frameInvalidationHost);
    // The scheduler starts inactive and stays so until SetPresentationActive is called with true.
    m_scheduler->SetPresentationActive(false);
    ConnectAnimationStateChanged();
    m_visualUpdateHost = std::make_unique<VisualUpdateHost>(*this);
    m_invalidationRouter = std::make_unique<PresentationChangeRouter>(PresentationChangeTargets {
        m_window->GetPresentationVisualRoot(), *m_popupManager, *m_overlayManager, *m_layerManager,
        m_domain->GetFocusManager(), m_domain->GetAccessKeyManager(), m_domain->GetInputManager(), m_layoutManager,
        m_renderManager, m_animationManager, *m_styleQueue, *m_visualUpdateHost });
}

// Running animations keep frames coming; when the last one ends the ticks stop.
void PresentationServices::ConnectAnimationStateChanged()
{
    // The callback captures a plain this pointer, so Dispose clears it. The disposed check covers
    // a state change that is reported while teardown is already under way.
    m_animationManager.SetStateChangedCallback([this] {
        if (m_disposed)
            return;
        if (m_animationManager.NeedsFrames())
            m_scheduler->RequestFrame(FrameInvalidationKind::Render);
        else
            m_scheduler->StopTicks();
    });
}

// Replaces the defaults set earlier in construction with the application's renderer options and
// theme. With no application on this thread, the defaults and the root's own theme stay in force.
void PresentationServices::AdoptApplicationOptions()
{
    ApplicationBase* application = ApplicationBase::CurrentOnThisThread();
    if (application == nullptr)
        return;
    SetRendererOptions(application->RendererOptions());
    ApplyPlatformThemeVariant(application->ActualThemeVariant());
}

// Passes the platform theme to the root unless the root was given a variant of its own. The root
// follows the platform while it requests the default or still holds the variant that was last
// remembered here. For example, a root on the default takes the first variant pushed, and on the
// next push that value is recognised and replaced; a different variant set in between is left
// alone.
void PresentationServices::ApplyPlatformThemeVariant(ThemeVariant variant)
{
    Visual& root = m_window->GetPresentationRoot();
    const ThemeVariant requested = root.GetRequestedThemeVariant();
    const bool followsPlatform = requested == ThemeVariant::Default()
        || (m_platformThemeVariant.has_value() && requested == *m_platformThemeVariant);
    if (!followsPlatform)
        return;
    // Stored before the early return so that the next push compares against the newest platform
    // variant even when the root needs no change now.
    m_platformThemeVariant = variant;
    if (requested == variant)
        return;
    root.SetRequestedThemeVariant(variant);
    RequestRenderFrame();
}

// Collected first: a rebuild replaces children under the walk. Every
// presenter is rebuilt; the first failure is reported after the last.
void PresentationServices::RefreshContentPresenters()
{
    VerifyOwnerThread();
    // Weak references are kept because rebuilding one presenter can destroy another that is nested
    // in its old content.
    std::vector<std::weak_ptr<LogicalObject>> presenters;
    m_window->GetPresentationRoot().VisitInheritanceSubtree([&presenters](StyledObject& object) {
        if (auto* presenter = dynamic_cast<ContentPresenter*>(&object))
            presenters.push_back(presenter->weak_from_this());
    });
    std::exception_ptr failure;
    for (const std::weak_ptr<LogicalObject>& weak : presenters) {
        // The lock skips presenters that are already gone and keeps this one alive while it
        // replaces its own children.
        const std::shared_ptr<LogicalObject> presenter = weak.lock();
        if (presenter != nullptr)
            Internal::CollectFirstException(failure, [&] { static_cast<ContentPresenter&>(*presenter).RebuildContentNow(); });
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Stores the normalized options, not the caller's, and hands the dirty element, damage rectangle
// and full redraw limits to the render manager. The damage debug flags are read from the stored
// copy at each draw, so they need no forwarding.
void PresentationServices::SetRendererOptions(const RendererOptions& options)
{
    m_rendererOptions = RendererOptions::Normalize(options);
    m_renderManager.SetLimits(static_cast<std::int64_t>(m_rendererOptions.maxDirtyElements),
        static_cast<std::int64_t>(m_rendererOptions.maxDamageRects), m_rendererOptions.fullRedrawAreaRatio);
}

// Connects the root to the visual and logical trees. A second call, or a call after disposal, does
// nothing.
void PresentationServices::Attach()
{
    VerifyOwnerThread();
    if (m_attached || m_disposed)
        return;
    Visual& root = m_window->GetPresentationRoot();
    // The top level receives its services and layers before the tree is attached, so they are
    // already in place when elements learn of their new root.
    if (auto* topLevel = dynamic_cast<TopLevel*>(&root))
        topLevel->AttachPresentationServices(this, m_layerManager);
    root.AttachToVisualRoot(&m_window->GetPresentationVisualRoot());
    // The root may already belong to a logical tree, in which case that attachment is kept.
    if (!root.IsAttachedToLogicalRoot())
        root.AttachToLogicalRoot(&m_window->GetPresentationVisualRoot());
    // RunDisposeSteps detaches the root only when this flag is set.
    m_attached = true;
}

PresentationServices::~PresentationServices()
{
    if (!m_disposed) {
        try {
            Dispose();
        } catch (...) {
            // A destructor reports nothing; the services are torn down regardless.
        }
    }
    // Dispose has normally done this already. The repeat matters when Dispose failed at its thread
    // check, since the domain would otherwise keep a pointer to a destroyed object.
    LeaveDomainDependents();
    if (m_styleQueue != nullptr)
        m_styleQueue->Shutdown();
    // The domain is shared and can outlive this object, so its pointer to the owned popup manager
    // is cleared. A manager that someone else has installed since is left in place.
    if (m_ownsDomain && m_domain != nullptr && m_domain->GetPopupManager() == m_ownedPopupManager.get())
        m_domain->SetPopupManager(nullptr);
    // Released in the exact reverse of the creation order in CreateHostsAndQueues, so that no part
    // outlives something it points to.
    m_invalidationRouter.reset();
    m_visualUpdateHost.reset();
    m_scheduler.reset();
    m_frameInvalidationHost.reset();
    m_transactionHost.reset();
    m_inputBridge.reset();
    m_inputRouterHost.reset();
}

// Creates the text popup controller on first use and returns a borrowed pointer to it. Callers
// must expect null once disposal has begun.
TextPopupController* PresentationServices::GetTextPopups()
{
    // Without this check a late call during teardown would build a new controller after Dispose
    // had released the old one.
    if (m_disposed)
        return nullptr;
    if (m_textPopups == nullptr) {
        // The popup window is made first because the controller keeps working through a reference
        // to it. Without an input bridge the controller gets a null text input manager.
        m_textPopupWindow = std::make_unique<TextPopupWindow>(*this);
        TextInputMethodManager* textInput = m_inputBridge != nullptr ? m_inputBridge->GetTextInputMethodManager() : nullptr;
        m_textPopups = std::make_unique<TextPopupController>(*m_textPopupWindow, textInput);
    }
    return m_textPopups.get();
}

// Ends the services on the owner thread; later calls return at once. Sources of new work are cut
// off first, namely the animation callback, the invalidation state and the scheduler's ticks, and
// only then are popups, overlays, input and trees taken down.
void PresentationServices::Dispose()
{
    VerifyOwnerThread();
    if (m_disposed)
        return;
    // Set before any teardown so that a nested Dispose returns immediately and methods that check
    // the flag stop accepting work.
    m_disposed = true;
    // The text popups close while the popup manager still runs.
    m_textPopups.reset();
    LeaveDomainDependents();
    m_animationManager.SetStateChangedCallback(nullptr);
    m_invalidationState->Close();
    // The scheduler is null when construction failed before it was created.
    if (m_scheduler != nullptr) {
        m_scheduler->DiscardTransaction();
        m_scheduler->StopTicks();
    }
    // Expires the weak token held by the scheduler.
    m_aliveToken.reset();
    RunDisposeSteps();
}

// Every step runs even when an earlier one failed; the first failure is rethrown.
void PresentationServices::RunDisposeSteps()
{
    // Holds the first failure from any step. Steps that can throw must be wrapped in
    // CollectFirstException, or the ones after them would be skipped.
    std::exception_ptr failure;
    Visual& root = m_window->GetPresentationRoot();
    IVisualRoot& visualRoot = m_window->GetPresentationVisualRoot();
    Internal::CollectFirstException(failure, [&] { m_animationManager.StopAll(); });
    // Popups, dependents and focus belong to the domain's owner. Services that merely share the
    // domain must leave them alone, because the owning window is still using them.
    if (m_ownsDomain) {
        Internal::CollectFirstException(failure, [&] { m_popupManager->CloseAllPopups(false); });
        DisposeDependents(failure);
    }
    if (m_overlayManager != nullptr)
        Internal::CollectFirstException(failure, [&] { m_overlayManager->CloseAllOverlays(false); });
    // Input state that still refers to this root is dropped before the root leaves its trees
    // below.
    Internal::CollectFirstException(failure, [&] {
        if (IInputRoot* inputRoot = GetWindowInputRoot())
            m_domain->GetInputManager().ResetInputRoot(inputRoot, Point { 0, 0 });
    });
    if (m_ownsDomain)
        Internal::CollectFirstException(failure, [&] { m_domain->GetFocusManager().ClearFocus(); });
    if (m_attached) {
        Internal::CollectFirstException(failure, [&] {
            // An earlier step may already have detached the root, so each tree is checked again
            // before detaching.
            if (root.IsAttachedToVisualTree())
                root.DetachFromVisualRoot(&visualRoot);
        });
        Internal::CollectFirstException(failure, [&] {
            if (root.IsAttachedToLogicalRoot())
                root.DetachFromLogicalRoot(&visualRoot);
        });
        if (auto* topLevel = dynamic_cast<TopLevel*>(&root))
            Internal::CollectFirstException(failure, [&] { topLevel->DetachPresentationServices(); });
        m_attached = false;
    }
    Internal::RethrowIfFailed(failure);
}

void PresentationServices::LeaveDomainDependents() noexcept
{
    // Does nothing for the owner, which never registered as a dependent.
    if (!m_ownsDomain && m_domain != nullptr)
        m_domain->RemoveDependentServices(*this);
}

// Popup roots of this domain still alive (one kept by a queued close, or
// waiting to be recycled) read this window's popup manager: their services
// go now, while everything they read is still here.
void PresentationServices::DisposeDependents(std::exception_ptr& failure)
{
    // A copy, because each dependent removes itself from the domain's list while it is disposed
    // and would disturb a loop over the original.
    const std::vector<PresentationServices*> dependents = m_domain->GetDependentServices();
    for (PresentationServices* dependent : dependents) {
        // Disposing one may have released another.
        const std::vector<PresentationServices*>& live = m_domain->GetDependentServices();
        // Only pointer values are compared, so a dependent that has been destroyed is never
        // dereferenced. With three dependents, if disposing the first destroys the second, the
        // live list holds just the third; the second is skipped and the third is disposed.
        if (std::find(live.begin(), live.end(), dependent) == live.end())
            continue;
        Internal::CollectFirstException(failure, [dependent] { dependent->Dispose(); });
    }
}

// Frame requests

void PresentationServices::RequestFrame(FrameInvalidationKind kind)
{
    m_invalidationState->Request(kind);
}

// Any thread: a request from a thread that is not the owner goes through the
// dispatcher handle, which drops it once the dispatcher is gone.
bool PresentationServices::IsOwnerThread() const
{
    return Tovalin::IsOwnerThread(m_ownerThreadId);
}

DispatcherHandle PresentationServices::GetDispatcherHandle() const
{
    return m_window->GetWindowDispatcherHandle();
}

// Invalidates the whole render state before asking the scheduler, so a frame requested this way
// redraws everything. Requests that carry their own damage, such as those from the invalidation
// router, go to the scheduler directly.
void PresentationServices::ServeFrameRequest(FrameInvalidationKind kind)
{
    m_renderManager.InvalidateAll();
    m_scheduler->RequestFrame(kind);
}

void PresentationServices::SetPresentationActive(bool active)
{
    m_scheduler->SetPresentationActive(active);
}

void PresentationServices::VerifyOwnerThread() const
{
    Tovalin::VerifyOwnerThread(m_window->GetWindowDispatcher());
}

IInputRoot* PresentationServices::GetWindowInputRoot() const
{
    return dynamic_cast<IInputRoot*>(&m_window->GetPresentationRoot());
}

// Raw input

void PresentationServices::ProcessPointerFrame(const PointerInputFrame& frame)
{
    if (m_disposed)
        return;
    if (IInputRoot* root = GetWindowInputRoot())
        m_domain->GetInputManager().ProcessPointerFrame(root, frame);
}

// Without an input bridge the result has both flags false, and the other input methods below drop
// their event in the same way.
InputDispatchResult PresentationServices::ProcessKeyboardInput(const KeyboardInputEvent& input)
{
    if (RawInputBridge* bridge = GetInputBridge())
        return bridge->ProcessKeyboardInput(input);
    return InputDispatchResult { false, false };
}

void PresentationServices::ProcessScrollInput(const ScrollInputEvent& input)
{
    if (RawInputBridge* bridge = GetInputBridge())
        bridge->ProcessScrollInput(input);
}

void PresentationServices::ProcessNativeGesture(const NativeGestureInputEvent& input)
{
    if (RawInputBridge* bridge = GetInputBridge())
        bridge->ProcessNativeGesture(input);
}

void PresentationServices::ProcessTextInput(const PlatformTextInputEvent& input)
{
    if (RawInputBridge* bridge = GetInputBridge())
        bridge->ProcessTextInput(input);
}

void PresentationServices::ProcessTextComposition(const PlatformTextCompositionEvent& input)
{
    if (RawInputBridge* bridge = GetInputBridge())
        bridge->ProcessTextComposition(input);
}

void PresentationServices::ProcessTextInputTransaction(const PlatformTextInputTransaction& input)
{
    if (RawInputBridge* bridge = GetInputBridge())
        bridge->ProcessTextInputTransaction(input);
}

void PresentationServices::ProcessTextCandidates(const TextCandidateEvent& input)
{
    if (RawInputBridge* bridge = GetInputBridge())
        bridge->ProcessTextCandidates(input);
}

// The event is also the answer: with no bridge to handle it, the effects are set to 0 so that a
// value the caller filled in beforehand is not read back as an accepted drop.
void PresentationServices::ProcessDragInput(DragInputEvent& input)
{
    if (RawInputBridge* bridge = GetInputBridge())
        bridge->ProcessDragInput(input);
    else
        input.effects = 0;
}


// Geometry

DpiScale PresentationServices::GetRenderScale() const
{
    const std::optional<DpiScale> scale = m_window->GetBackendDpiScale();
    // A scale reported by the backend is sanitized because GetClientSize divides by it. With no
    // reported scale the default DpiScale is used.
    return scale ? scale->Sanitized() : DpiScale {};
}

// Converts the backend's pixel size to logical units: 1920 by 1200 pixels at a scale of 1.5 give
// 1280 by 800. Until the backend reports a size, the requested size stands in; it is returned
// without any scaling.
Size PresentationServices::GetClientSize() const
{
    const std::optional<PixelSize> pixels = m_window->GetBackendClientPixelSize();
    if (!pixels)
        return m_window->GetRequestedClientSize();
    const DpiScale scale = GetRenderScale();
    return Size { pixels->width / scale.x, pixels->height / scale.y };
}

// The client size less the decoration insets. For 1280 by 800 with insets of 8 left, 8 right, 32
// top and 8 bottom the result is 1264 by 760. Each side stops at zero when the insets exceed the
// window.
Size PresentationServices::GetClientContentSize() const
{
    // The requested size is returned whole, with no insets taken off.
    if (!m_window->GetBackendClientPixelSize())
        return m_window->GetRequestedClientSize();
    const Size client = GetClientSize();
    const Thickness insets = m_window->GetDecorationInsets();
    return Size { std::max(client.width - insets.left - insets.right, 0.0),
        std::max(client.height - insets.top - insets.bottom, 0.0) };
}

// Places the content size behind the left and top insets; the figures above give a rectangle at 8,
// 32 that is 1264 by 760. Before the backend reports a size, the rectangle starts at the origin
// and has the requested size. Negative insets do not move it outside the client area.
Rect PresentationServices::GetClientContentRect() const
{
    if (!m_window->GetBackendClientPixelSize()) {
        const Size requested = m_window->GetRequestedClientSize();
        return Rect { 0, 0, requested.width, requested.height };
    }
    const Thickness insets = m_window->GetDecorationInsets();
    const Size content = GetClientContentSize();
    return Rect { std::max(insets.left, 0.0), std::max(insets.top, 0.0), content.width, content.height };
}

// Element notifications

void PresentationServices::InvalidateElement(Visual& element, FrameInvalidationKind kind)
{
    // A change that only affects drawing leaves the popup session alone; measure and arrange
    // changes can alter what the popup manager placed.
    if (kind != FrameInvalidationKind::Render)
        m_popupManager->InvalidateNativeSessionOf(element);
    // The cast relies on both enums giving the same numeric value to the same kind, so a change to
    // one must be made in the other.
    m_invalidationRouter->Invalidate(element, static_cast<VisualInvalidationKind>(kind));
}

void PresentationServices::OnElementDetached(Visual& element)
{
    m_invalidationRouter->OnVisualDetached(element);
}

void PresentationServices::QueueStyleUpdate(
    LogicalObject& element, StyleUpdateScope scope, StyleUpdateReason reason, StyleStateChange change)
{
    m_styleQueue->Request(element, scope, reason, change);
    // A render request is enough even for a style that changes sizes, because PrepareRenderFrame
    // flushes the style queue before it runs layout.
    m_scheduler->RequestFrame(FrameInvalidationKind::Render);
}

void PresentationServices::BeginStyleUpdateBatch()
{
    m_styleQueue->GetEngine().BeginBatch();
}

void PresentationServices::EndStyleUpdateBatch()
{
    m_styleQueue->EndUpdateBatch();
}

void PresentationServices::NotifyPropertyChanged(LogicalObject& element, const PropertyChangedEventArgs& args)
{
    m_invalidationRouter->OnPropertyChanged(element, args);
}

// Animations

bool PresentationServices::IsOwnTarget(const PropertyObject& target) const
{
    const auto* visual = dynamic_cast<const Visual*>(&target);
    return visual != nullptr && visual->GetVisualRoot() == &m_window->GetPresentationVisualRoot();
}

bool PresentationServices::StartKeyframeAnimation(PropertyObject& target, const AnimationRequest& request)
{
    // A foreign target returns false without reaching the animation manager. Accepted animations
    // are timed from the same clock that drives Tick in the frame pass.
    return IsOwnTarget(target) && m_animationManager.StartKeyframeAnimation(target, request, Now());
}

bool PresentationServices::HasAnimation(PropertyObject& target, const PropertyBase& property)
{
    return IsOwnTarget(target) && m_animationManager.HasAnimation(target, property);
}

void PresentationServices::CancelAnimation(PropertyObject& target, const PropertyBase& property)
{
    if (IsOwnTarget(target))
        m_animationManager.CancelProperty(target, property);
}

Subscription PresentationServices::AddFrameCallback(PropertyObject& target, std::function<void(std::int64_t)> callback)
{
    if (!IsOwnTarget(target))
        return {};
    return m_animationManager.AddFrameRegistration(target, std::move(callback));
}

bool PresentationServices::IsEnabled() const
{
    return m_animationManager.IsEnabled();
}

void PresentationServices::RefreshVisibility()
{
    m_animationManager.RefreshVisibility();
}

// The frame pass

PreparedPresentationFrame PresentationServices::PrepareRenderFrame(const RenderTargetFrameInfo& info)
{
    VerifyOwnerThread();
    // Styles, animations and layout can run code that asks for a frame. Nesting a second pass
    // inside the first is an error, not something to be queued.
    if (m_frameInProgress)
        throw std::logic_error("PresentationServices::PrepareRenderFrame cannot be reentered.");
    if (m_scheduler->HasPendingTransaction())
        throw std::logic_error("A presentation transaction is already pending.");
    // Restores the flag on every way out, including the exceptions below.
    const Internal::SetAndRestore<bool> inFrame(m_frameInProgress, true);
    if (m_layerManager == nullptr)
        return {};

    const double scaleX = DpiScale::SanitizeComponent(info.scaleX);
    const double scaleY = DpiScale::SanitizeComponent(info.scaleY);
    // Layout works in logical units: a 2880 by 1800 pixel target at scale 2 is laid out as 1440 by
    // 900.
    const Size logicalSize { info.size.width / scaleX, info.size.height / scaleY };
    // Each flag is set just before its phase starts, so a throw from inside the phase still counts
    // as begun and AbortFramePass knows how far the frame had come.
    bool layoutBegun = false;
    bool renderBegun = false;
    try {
        m_styleQueue->Flush();
        m_animationManager.Tick(Now());
        layoutBegun = true;
        const FrameLayoutResult layout = RunFrameLayout(m_scheduler->GetDirtyState(), m_layoutManager,
            m_window->GetPresentationRoot(), logicalSize, m_styleQueue.get());
        // Popups are updated after layout, when the elements they belong to have their new
        // positions.
        m_popupManager->Update();
        SettleFrameLayout(layout.stable, layout.measured, logicalSize);
        // A still pointer meets what replaced its element only once that is placed.
        if (layout.stable) {
            if (IInputRoot* root = GetWindowInputRoot())
                m_domain->GetInputManager().RefreshPointerOverAfterLayout(root);
        }

        renderBegun = true;
        RenderFramePlan plan = m_renderManager.BeginFrame(!layout.stable, Rect { 0, 0, logicalSize.width, logicalSize.height });
        PreparedSurface surface = PrepareSurface(std::move(plan), info, scaleX, scaleY, logicalSize);
        // Asked after the tick, so an animation that has just finished no longer calls for another
        // frame.
        const bool moreFrames = m_animationManager.NeedsFrames();
        m_scheduler->SubmitTransaction(logicalSize, moreFrames);
        return PreparedPresentationFrame(surface.pixelDamage, surface.surface, *m_transactionHost);
    } catch (...) {
        // Lets the scheduler undo the phases that had started, then passes the failure on to the
        // caller.
        m_scheduler->AbortFramePass(renderBegun, layoutBegun);
        throw;
    }
}

// A layout that did not settle asks for another frame, but only for so many
// frames in a row: a layout that never settles must not keep the window busy.
void PresentationServices::SettleFrameLayout(bool stable, std::uint32_t measured, Size logicalSize)
{
    // One settled frame restores the full allowance of follow-up frames. The window is fitted to
    // its content only when something was measured, as otherwise its desired size cannot have
    // changed.
    if (stable) {
        m_unstableFrameCount = 0;
        if (measured > 0)
            m_window->ApplyFitToContent(logicalSize);
        return;
    }
    ++m_unstableFrameCount;
    // Unsettled frames 1 to 10 in a row each request another. From the 11th on the dirty state is
    // cleared instead, which ends the chain until some other change asks for a frame.
    if (m_unstableFrameCount <= MaxUnstableFollowUpFrames)
        RequestFrame(FrameInvalidationKind::Measure);
    else
        m_scheduler->GetDirtyState().ClearIfInFrame();
}

PresentationTransaction PresentationServices::RenderFrame(DrawingContext& context, PreparedPresentationFrame& prepared)
{
    VerifyOwnerThread();
    // The prepared frame may have been presented or dropped since it was made; in that case
    // nothing is drawn and an empty transaction is returned.
    if (!prepared.IsLive() || !m_scheduler->HasPendingTransaction())
        return {};
    return DrawPresentationFrame(context, prepared, m_window->GetPresentationRoot(), IsDamageOutlineOn());
}

bool PresentationServices::IsDamageOutlineOn() const
{
    return IsDamageDebugOn(m_rendererOptions.debugDamageForced ? 1 : 0, m_rendererOptions.debugDamageSwitchAllowed ? 1 : 0);
}

// Runs layout outside the frame pass, with no animation tick, drawing or transaction, so that the
// window can be sized to its content. It does nothing after disposal or before the style queue
// exists.
void PresentationServices::LayoutToContent()
{
    if (m_disposed || m_styleQueue == nullptr)
        return;
    Size size = GetClientSize();
    // Each dimension falls back separately, so a client size of 0 by 500 is laid out as 960 by
    // 500. The finite check also catches NaN, which the comparison with zero would let through.
    if (!std::isfinite(size.width) || size.width <= 0.0)
        size.width = 960.0;
    if (!std::isfinite(size.height) || size.height <= 0.0)
        size.height = 640.0;
    m_styleQueue->Flush();
    LayoutOptions options;
    options.measure = true;
    // Without a native window only measuring is done; positions are assigned once there is a
    // window to place things in.
    options.arrange = m_window->HasNativeWindow();
    const LayoutRoundsResult result =
        RunLayoutRounds(m_layoutManager, m_window->GetPresentationRoot(), size, m_styleQueue.get(), options);
    // An unsettled result is not used to size the window, as its measurements may still change.
    if (result.stable)
        m_window->ApplyFitToContent(size);
    m_popupManager->Update();
}

} // namespace Tovalin
