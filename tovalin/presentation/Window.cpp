/*
 * Builds, runs and tears down a top-level window, handing calls between its native backend and the
 * parts that do the work: lifecycle coordinator, backend session, decoration controller and
 * presentation services. Construct creates those parts in a fixed order and the destructor has its
 * own fixed order for taking them down. Backend reports enter through the OnPlatform methods and
 * are forwarded. Settings such as the title and the resize flag are stored in the platform state
 * first, then pushed to a backend if there is one. Thread-bound calls pass through
 * ResolveDispatcher, which also rebinds the window when the application has changed.
 */
#include "tovalin/presentation/Window.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/ToolTipService.h"
#include "tovalin/platform/IClipboard.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/rendering/IWindowBackend.h"
#include "tovalin/platform/IWindowFrameClockBackendFeature.h"
#include "tovalin/presentation/ClientDecorationController.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/OverlayManager.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationDomain.h"
#include "tovalin/input/TextInputMethodManager.h"
#include "tovalin/presentation/PresentationFrameScheduler.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/presentation/WindowBackendSession.h"
#include "tovalin/presentation/WindowLifecycleCoordinator.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/NextNonZeroCount.h"
#include "tovalin/tree/PreparedDirectPropertyChange.h"

#include <exception>
#include <stdexcept>

namespace Tovalin {

namespace {

// The dispatcher that the windows of one thread share while no application
// is active. The slot's liveness flag lets a window tell that its thread's
// slot still exists.
struct WindowStandaloneDispatcherSlot {
    // Weak, so the slot doesn't keep the dispatcher alive: the windows bound to it do, through
    // DispatcherBinding::standalone.
    std::weak_ptr<Dispatcher> dispatcher;
    // The value 0 means nothing; only the lifetime counts. Bindings keep a weak_ptr to it, which
    // expires when the thread ends and its slot is destroyed.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

thread_local WindowStandaloneDispatcherSlot t_windowStandaloneDispatcher;

// The first window on a thread creates the dispatcher and a second one gets the same object from
// lock(). Once the last owner has let go, lock() returns null and the next window starts a new
// one.
std::shared_ptr<Dispatcher> AcquireStandaloneWindowDispatcher()
{
    std::shared_ptr<Dispatcher> dispatcher = t_windowStandaloneDispatcher.dispatcher.lock();
    if (dispatcher == nullptr) {
        dispatcher = std::make_shared<Dispatcher>();
        t_windowStandaloneDispatcher.dispatcher = dispatcher;
    }
    return dispatcher;
}

} // namespace

// Which dispatcher the window works with and how it got it.
class Window::DispatcherBinding {
public:
    // Not an owning pointer. In standalone mode the member below keeps its target alive; in
    // application mode the dispatcher belongs to the application, so ResolveDispatcher checks the
    // token before using it.
    Dispatcher* dispatcher = nullptr;
    std::shared_ptr<Dispatcher> standalone;
    std::weak_ptr<int> standaloneSlotAlive;
    // The application generation at binding time. With 3 stored here and a current generation of
    // 4, the application has been replaced and the pointer above must not be used again.
    std::uint64_t applicationToken = 0;
    bool boundToApplication = false;

    void BindToApplication(ApplicationBase& application)
    {
        dispatcher = &application.Dispatcher();
        applicationToken = ApplicationBase::CurrentGeneration();
        boundToApplication = true;
        // Gives up this window's share of the thread's dispatcher, which is destroyed here if no
        // one else holds it. The pointer above has already moved to the application's.
        standalone.reset();
        standaloneSlotAlive.reset();
    }

    void BindToStandalone()
    {
        standalone = AcquireStandaloneWindowDispatcher();
        dispatcher = standalone.get();
        standaloneSlotAlive = t_windowStandaloneDispatcher.alive;
        applicationToken = 0;
        boundToApplication = false;
    }
};

// Properties

const DirectProperty<Window, DpiScale>& Window::DpiScaleProperty()
{
    // The function-local static registers the property once, on the first call, and later calls
    // return the same reference. The getter goes through GetDpiScale, so reading the property runs
    // the owner-thread check too.
    static const DirectProperty<Window, DpiScale>& property
        = *DirectProperty<Window, DpiScale>::Register("DpiScale", [](const Window& window) { return window.GetDpiScale(); });
    return property;
}

const DirectProperty<Window, bool>& Window::IsPlatformVisibleProperty()
{
    static const DirectProperty<Window, bool>& property = *DirectProperty<Window, bool>::Register(
        "IsPlatformVisible", [](const Window& window) { return window.GetIsPlatformVisible(); });
    return property;
}

const DirectProperty<Window, bool>& Window::IsPlatformExposedProperty()
{
    static const DirectProperty<Window, bool>& property = *DirectProperty<Window, bool>::Register(
        "IsPlatformExposed", [](const Window& window) { return window.GetIsPlatformExposed(); });
    return property;
}

// Construction and destruction

Window::Window()
{
    Construct(nullptr);
}

Window::Window(Window& domainOwner)
{
    Construct(&domainOwner);
}

// Members built so far are destroyed by the compiler in reverse order when a
// step throws; the base classes follow.
void Window::Construct(Window* domainOwner)
{
    // Comes first because the code below and many accessors dereference the platform state without
    // a null test. The three casts pass this same window under the interface each part works with.
    m_platformState = std::make_unique<WindowPlatformState>(
        static_cast<IWindowLifecycleHost&>(*this), static_cast<IClientDecorationHost&>(*this),
        static_cast<IWindowSessionHost&>(*this));

    // The binding must exist before the presentation services, because GetWindowDispatcher leads
    // to ResolveDispatcher, which dereferences it unchecked.
    m_binding = std::make_unique<DispatcherBinding>();
    if (ApplicationBase* application = ApplicationBase::Current()) {
        // An application that is active on another thread is refused outright, instead of falling
        // back to a standalone dispatcher on this one.
        if (ApplicationBase::CurrentOnThisThread() != application)
            throw std::logic_error("Window must be constructed on the Application dispatcher thread.");
        m_binding->BindToApplication(*application);
    } else {
        m_binding->BindToStandalone();
    }
    // Published during construction, so GetPublishedDispatcherHandle has a handle to return before
    // anything has called ResolveDispatcher.
    PublishDispatcherHandle(*m_binding->dispatcher);

    // Without an owner the window gets its own domain and tooltip service, and registers that
    // service with the domain. With an owner it borrows both, and m_ownToolTipService stays null;
    // the destructor uses that to tell the two cases apart.
    if (domainOwner == nullptr) {
        m_presentation = std::make_unique<PresentationServices>(static_cast<IPresentationWindow&>(*this));
        m_ownToolTipService = std::make_unique<ToolTipService>(static_cast<IOverlayHost&>(*this));
        m_toolTipService = m_ownToolTipService.get();
        m_presentation->GetDomain()->SetToolTipService(m_toolTipService);
    } else {
        std::shared_ptr<PresentationDomain> domain
            = domainOwner->m_presentation != nullptr ? domainOwner->m_presentation->GetDomain() : nullptr;
        // Checked before the services are built, so a window sharing a domain starts with a
        // tooltip service that isn't null.
        if (domain == nullptr || domain->GetToolTipService() == nullptr)
            throw std::logic_error("Presentation domain has no tooltip controller.");
        m_presentation = std::make_unique<PresentationServices>(static_cast<IPresentationWindow&>(*this), domain);
        m_toolTipService = domain->GetToolTipService();
    }
    m_presentation->Attach();

    // Comes last because the decoration controller calls back into this window as its host, for
    // example for the client size, which is read from the presentation services once they exist.
    m_platformState->decorations->Update();
}

// The order of the steps matters. The native side goes first, while every part still stands; then
// the signals are cut, the presentation is disposed, and the members are reset one by one instead
// of in declaration order.
Window::~Window()
{
    ReleaseOrTerminate();
    // Expires the weak handles given out by GetLifetimeHandle, so holders can see that the window
    // is going. It follows the native release, during which those handles are still live.
    m_lifetime.reset();

    if (m_ownToolTipService != nullptr && m_presentation != nullptr) {
        const std::shared_ptr<PresentationDomain> domain = m_presentation->GetDomain();
        // Clears the domain's pointer only if it still names this window's service. The domain is
        // shared and may outlive the window through popups that use it, so a pointer left behind
        // would dangle.
        if (domain != nullptr && domain->GetToolTipService() == m_ownToolTipService.get())
            domain->SetToolTipService(nullptr);
    }
    // While the presentation still stands, so an open tooltip closes through it.
    if (m_ownToolTipService != nullptr)
        m_ownToolTipService->Detach();

    // From here on the teardown steps below can't reach subscribers through these signals.
    DisconnectSignals();
    m_outsidePointerPressHandler = nullptr;
    m_elementCursor.reset();
    m_displayId.reset();
    m_ownedWindows.clear();
    m_ownerLink = WindowReference();
    m_transparencyLevels.clear();

    // Disposing closes the popups still open here, and their teardown reads
    // the platform state (the client size among others): it goes first.
    DisposePresentationQuietly();
    m_platformState.reset();
    m_ownToolTipService.reset();
    m_toolTipService = nullptr;
    // Needs both the presentation, to find the manager, and the text input backend, to compare
    // pointers. Moving it below either reset would leave the manager pointing at a destroyed
    // backend.
    ReleaseTextInputBackendFromManager();
    m_presentation.reset();
    m_textInputBackend.reset();
    m_backend.reset();
    // Goes last because ResolveDispatcher dereferences the binding, and the teardown above may
    // still call back for the dispatcher.
    m_binding.reset();
}

void Window::ReleaseOrTerminate() noexcept
{
    if (m_platformState == nullptr || m_platformState->lifecycle == nullptr)
        return;
    WindowLifecycleCoordinator& lifecycle = *m_platformState->lifecycle;
    // Nothing native is left to release, so such a window may be destroyed on a different thread
    // without ending the process here.
    if (m_backend == nullptr || lifecycle.IsDisposed())
        return;
    // The native window would call into a destroyed object.
    if (!IsOwnerThread(*this) || lifecycle.GetDispatchDepth() != 0)
        std::terminate();
    // The function is noexcept, so an exception that got past this block would end the process.
    try {
        lifecycle.DisposeNativeResourcesNow();
    } catch (...) {
        // A destructor reports nothing; what remains goes with the backend.
    }
}

void Window::DisposePresentationQuietly() noexcept
{
    // Skips services that were already disposed, for example by an earlier close.
    if (m_presentation == nullptr || m_presentation->IsDisposed())
        return;
    try {
        m_presentation->Dispose();
    } catch (...) {
        // A destructor reports nothing; the services count as disposed regardless.
    }
}

void Window::DisconnectSignals() noexcept
{
    m_closing.DisconnectAll();
    m_closed.DisconnectAll();
    m_activated.DisconnectAll();
    m_pointerActivating.DisconnectAll();
    m_windowStateChanged.DisconnectAll();
    m_windowStateRequestFailed.DisconnectAll();
    m_positionChanged.DisconnectAll();
    m_transparencyLevelChanged.DisconnectAll();
    m_displayChanged.DisconnectAll();
    m_inputCapabilitiesChanged.DisconnectAll();
}

// Dispatcher binding

Dispatcher& Window::ResolveDispatcher() const
{
    VerifyOwnerThread(*this);
    DispatcherBinding& binding = *m_binding;
    ApplicationBase* application = ApplicationBase::CurrentOnThisThread();
    // Stays true when neither branch below applies: a standalone binding whose thread slot is
    // gone, or one that holds no dispatcher.
    bool rebind = true;
    if (binding.boundToApplication) {
        // Keeps the binding only while an application is active and its generation matches the
        // stored token. Bound at generation 3, the window stays at 3 and rebinds at 4 or when no
        // application is left.
        rebind = ApplicationBase::Current() == nullptr
            || ApplicationBase::CurrentGeneration() != binding.applicationToken;
    } else if (binding.standalone != nullptr && !binding.standaloneSlotAlive.expired()) {
        // A live standalone binding is given up only when an application has appeared on this
        // thread; the window then moves over to that application's dispatcher.
        rebind = application != nullptr;
    }
    if (rebind) {
        if (application != nullptr)
            binding.BindToApplication(*application);
        else
            binding.BindToStandalone();
        // Other threads read only the published copy, so it has to follow each rebind or they
        // would go on posting to the old dispatcher.
        if (binding.dispatcher != nullptr)
            PublishDispatcherHandle(*binding.dispatcher);
    }
    if (binding.dispatcher == nullptr)
        throw std::logic_error("Window dispatcher is unavailable because its Application has shut down.");
    // The first check was against the window; this one is against the dispatcher, which may have
    // been bound just now.
    VerifyOwnerThread(*binding.dispatcher);
    return *binding.dispatcher;
}

Dispatcher& Window::GetDispatcher()
{
    return ResolveDispatcher();
}

const DispatcherHandle* Window::GetDispatcherOwner()
{
    // Called for its effects: the thread check and any rebind happen before the base class is
    // asked for its handle.
    ResolveDispatcher();
    return TopLevel::GetDispatcher();
}

void Window::PublishDispatcherHandle(const Dispatcher& dispatcher) const
{
    // The handle is fetched before the lock is taken, so the mutex covers only the assignment and
    // no dispatcher code runs under it.
    DispatcherHandle handle = dispatcher.GetHandle();
    std::lock_guard lock(m_publishedHandleMutex);
    m_publishedHandle = std::move(handle);
}

DispatcherHandle Window::GetPublishedDispatcherHandle() const
{
    std::lock_guard lock(m_publishedHandleMutex);
    return m_publishedHandle;
}

Dispatcher& Window::GetWindowDispatcher() const
{
    return ResolveDispatcher();
}

DispatcherHandle Window::GetWindowDispatcherHandle() const
{
    // Returns the published copy without a thread check or rebind, unlike GetLifecycleDispatcher,
    // which resolves first and so belongs to the owner thread.
    return GetPublishedDispatcherHandle();
}

DispatcherHandle Window::GetLifecycleDispatcher() const
{
    return ResolveDispatcher().GetHandle();
}

void Window::RequestFrame(std::int32_t urgency)
{
    // Values outside the documented range count as render: 2, 7 and -1 all end in the default
    // branch.
    switch (urgency) {
    case 0:
        RequestFrame(FrameInvalidationKind::Measure);
        break;
    case 1:
        RequestFrame(FrameInvalidationKind::Arrange);
        break;
    default:
        RequestFrame(FrameInvalidationKind::Render);
        break;
    }
}

void Window::RequestFrame(FrameInvalidationKind kind)
{
    // Without presentation services the request is dropped, not queued.
    if (m_presentation != nullptr)
        m_presentation->RequestFrame(kind);
}

// Property values

DpiScale Window::GetDpiScale() const
{
    VerifyAccess();
    return m_dpiScale;
}

bool Window::GetIsPlatformVisible() const
{
    VerifyAccess();
    return m_isPlatformVisible;
}

bool Window::GetIsPlatformExposed() const
{
    VerifyAccess();
    return m_isPlatformExposed;
}

template <typename T>
void Window::PublishDirectChange(const DirectProperty<Window, T>& property, const T& before, const T& after)
{
    PreparedDirectPropertyChange<T> change(*this, property);
    change.Publish(before, after);
}

// The template is defined in this source file only, so other source files that call it link
// against these instantiations. Using it there with a third value type needs another line here.
template void Window::PublishDirectChange<bool>(const DirectProperty<Window, bool>&, const bool&, const bool&);
template void Window::PublishDirectChange<DpiScale>(
    const DirectProperty<Window, DpiScale>&, const DpiScale&, const DpiScale&);

void Window::RaiseDpiScaleChanged(DpiScale oldValue, DpiScale newValue)
{
    PublishDirectChange(DpiScaleProperty(), oldValue, newValue);
}

void Window::UpdateIsPlatformExposed(bool exposed)
{
    // A repeated report changes nothing: no count, no notification. This test also makes !exposed
    // below the true old value: going from false to true publishes before = false, after = true.
    if (m_isPlatformExposed == exposed)
        return;
    m_isPlatformExposed = exposed;
    m_exposedChangeCount = Internal::NextNonZeroCount(m_exposedChangeCount);
    PublishDirectChange(IsPlatformExposedProperty(), !exposed, exposed);
}

// Plain settings

WindowDecorations Window::GetDecorations() const
{
    return m_platformState->decorations->GetRequest().mode;
}

bool Window::GetContentProvidesTitleBar() const
{
    return m_platformState->decorations->GetRequest().extendsContentIntoTitleBar != 0;
}

bool Window::IsClosing() const
{
    return IsClosePending();
}

bool Window::IsClosed() const
{
    return m_platformState->lifecycle->IsClosed();
}

bool Window::IsDisposed() const
{
    return m_platformState->lifecycle->IsDisposed();
}

bool Window::IsClosePending() const
{
    return m_platformState->lifecycle->IsClosePending();
}

Size Window::GetClientContentSize() const
{
    // The requested size stands in when there are no presentation services, so callers get a
    // usable size in either case.
    if (m_presentation != nullptr)
        return m_presentation->GetClientContentSize();
    return m_platformState->clientSize;
}

Size Window::GetClientSize() const
{
    if (m_presentation != nullptr)
        return m_presentation->GetClientSize();
    return m_platformState->clientSize;
}

FocusManager* Window::GetFocusManager() const
{
    return GetDomainFocusManager();
}

Window* Window::FromElement(const Visual& element)
{
    // Climbs to the outermost root first, so an element inside a popup is looked up through the
    // popup's host. The cast gives null if that root is not a Window.
    IVisualRoot* root = VisualTree::GetOutermostRoot(element.GetVisualRoot());
    return dynamic_cast<Window*>(root);
}

void Window::SetTitle(std::string title)
{
    VerifyAccess();
    m_platformState->title = std::move(title);
    // The window's own title bar is refreshed with or without a backend, and reads the value
    // stored just above.
    m_platformState->decorations->RefreshTitleBar();
    if (m_backend != nullptr)
        m_backend->SetTitle(*m_platformState);
}

void Window::SetCanResize(bool value)
{
    VerifyAccess();
    m_platformState->canResize = value;
    if (m_backend != nullptr)
        m_backend->SetCanResize(value);
    m_platformState->decorations->RefreshTitleBar();
}

void Window::SetCanMinimize(bool value)
{
    VerifyAccess();
    m_platformState->canMinimize = value;
    if (m_backend != nullptr)
        m_backend->SetCanMinimize(value);
    m_platformState->decorations->RefreshTitleBar();
}

void Window::SetCanMaximize(bool value)
{
    VerifyAccess();
    m_platformState->canMaximize = value;
    if (m_backend != nullptr)
        m_backend->SetCanMaximize(value);
    m_platformState->decorations->RefreshTitleBar();
}

void Window::SetKind(WindowKind kind)
{
    VerifyAccess();
    // The kind is only stored here and not pushed to a live backend, so a change after realization
    // would leave the record and the native window disagreeing.
    if (IsRealized())
        throw std::logic_error("Window kind must be set before Show().");
    m_platformState->kind = kind;
}

void Window::SetModality(WindowModality modality)
{
    VerifyAccess();
    if (IsRealized())
        throw std::logic_error("Window modality must be set before Show().");
    m_platformState->modality = modality;
}

void Window::SetStartupLocation(WindowStartupLocation location)
{
    VerifyAccess();
    m_startupLocation = location;
}

void Window::SetDecorations(WindowDecorations mode)
{
    m_platformState->decorations->SetDecorations(mode);
}

void Window::SetContentProvidesTitleBar(bool value)
{
    m_platformState->decorations->SetExtendsContentIntoTitleBar(value);
    // Requested on each call, even when the value is the same as before.
    RequestFrame(FrameInvalidationKind::Measure);
}

void Window::SetTitleBar(std::shared_ptr<TitleBar> titleBar)
{
    // The window keeps its own share for GetTitleBar and hands the controller the same object. A
    // null pointer removes the title bar from both.
    m_titleBar = std::move(titleBar);
    m_platformState->decorations->SetTitleBar(m_titleBar);
}

void Window::SetRequestedThemeVariant(ThemeVariant variant)
{
    VerifyAccess();
    if (GetRequestedThemeVariant() == variant)
        return;
    StyledObject::SetRequestedThemeVariant(variant);
    // Default means following the application, so its actual variant is applied at once. An
    // explicit variant skips this step, since the base class call above has already stored it.
    if (variant == ThemeVariant::Default() && m_presentation != nullptr) {
        ApplicationBase* application = ApplicationBase::CurrentOnThisThread();
        m_presentation->ApplyPlatformThemeVariant(
            application != nullptr ? application->ActualThemeVariant() : ThemeVariant::Default());
    }
    // 2 is the render urgency: the change asks for a repaint and not for a new measure or arrange
    // pass.
    RequestFrame(2);
}

// Signals

Subscription Window::SubscribeClosing(std::function<void(Window&, WindowClosingEventArgs&)> callback)
{
    // Tested before wrapping, because the lambda below is never empty itself: around an empty
    // callback it would connect and then throw std::bad_function_call when the signal is raised.
    if (!callback)
        return {};
    return m_closing.Connect([this, callback = std::move(callback)](WindowClosingEventArgs& args) { callback(*this, args); });
}

Subscription Window::SubscribeClosed(std::function<void(Window&, const WindowClosedEventArgs&)> callback)
{
    if (!callback)
        return {};
    return m_closed.Connect(
        [this, callback = std::move(callback)](const WindowClosedEventArgs& args) { callback(*this, args); });
}

Subscription Window::SubscribeActivated(std::function<void(Window&, bool)> callback)
{
    return m_activated.Connect(std::move(callback));
}

Subscription Window::SubscribePointerActivating(std::function<void(Window&)> callback)
{
    // Also refuses a disposed window. The signal's own argument is the session host interface,
    // which the wrapper ignores in order to pass the Window itself.
    if (!callback || IsDisposed())
        return {};
    return m_pointerActivating.Connect(
        [this, callback = std::move(callback)](IWindowSessionHost&) { callback(*this); });
}

Subscription Window::SubscribeWindowStateChanged(std::function<void(Window&, WindowState)> callback)
{
    return m_windowStateChanged.Connect(std::move(callback));
}

Subscription Window::SubscribePositionChanged(std::function<void(Window&, const ScreenPoint&)> callback)
{
    return m_positionChanged.Connect(std::move(callback));
}

Subscription Window::SubscribeTransparencyLevelChanged(std::function<void(Window&, WindowTransparencyLevel)> callback)
{
    return m_transparencyLevelChanged.Connect(std::move(callback));
}

Subscription Window::SubscribeDisplayChanged(std::function<void(Window&)> callback)
{
    return m_displayChanged.Connect(std::move(callback));
}

void Window::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    // The base class handles the change first, so the decoration update below sees the window
    // after the new content has been processed.
    TopLevel::OnPropertyChanged(args);
    // The property is recognised by its address. The platform state is null before Construct has
    // made it and again late in the destructor, and a content change can arrive in either phase.
    if (args.property == &ContentControl::ContentProperty() && m_platformState != nullptr)
        m_platformState->decorations->Update();
}

// Platform-derived state stored without notification

void Window::SetBackend(std::unique_ptr<IWindowBackend> backend)
{
    m_backend = std::move(backend);
}

void Window::SetTextInputBackend(std::unique_ptr<ITextInputMethodBackend> backend)
{
    // The old backend has to leave the manager before the assignment destroys it. The new one is
    // only owned here; SetTextInputMethodBackend is what registers a backend with the manager.
    ReleaseTextInputBackendFromManager();
    m_textInputBackend = std::move(backend);
}

// The manager holds the backend by pointer: it lets go before the backend
// dies, whatever the backend says on the way.
void Window::ReleaseTextInputBackendFromManager() noexcept
{
    TextInputMethodManager* manager = GetDomainTextInputMethodManager();
    // The pointer comparison leaves a backend that someone else has registered in place. For a
    // window that shares its owner's domain the manager is null here, so closing a popup doesn't
    // disturb the owner's text input.
    if (manager == nullptr || m_textInputBackend == nullptr || manager->GetBackend() != m_textInputBackend.get())
        return;
    try {
        manager->SetBackend(nullptr);
    } catch (...) {
    }
}

IWindowDispatchObserver* Window::GetDispatchObserver()
{
    return m_platformState->lifecycle.get();
}

std::vector<NativeMenuItem> Window::GetNativeMenu() const
{
    return {};
}

std::shared_ptr<AutomationPeer> Window::GetAutomationPeer()
{
    return Control::GetAutomationPeer();
}

std::vector<WindowTransparencyLevel> Window::GetTransparencyLevelHints() const
{
    // Both switches must be on. With two levels requested and effects turned off the answer is
    // empty, but the list stays stored and is offered again once effects return.
    if (!m_transparencyEffectsEnabled || !m_renderDeviceTransparency)
        return {};
    return m_transparencyLevels;
}

void Window::SetRenderCapability(bool capable)
{
    m_renderDeviceTransparency = capable;
}

void Window::SetRenderTargetFlags(RenderTargetKind /*flags*/)
{
}

void Window::SetActualTransparencyLevel(WindowTransparencyLevel level)
{
    m_actualTransparencyLevel = level;
}

void Window::SetActualWindowState(WindowState state)
{
    // The requested state is kept apart and doesn't change here, so the two can differ while a
    // request is pending or after the platform has chosen otherwise.
    m_actualWindowState = state;
}

void Window::SetIsPlatformExposed(bool exposed)
{
    // Stores silently: no count and no property change. UpdateIsPlatformExposed is the variant
    // that notifies.
    m_isPlatformExposed = exposed;
}

void Window::SetDisplayId(std::optional<std::string> displayId)
{
    m_displayId = std::move(displayId);
}

void Window::SetDpiScale(DpiScale scale)
{
    m_dpiScale = scale;
}

void Window::SetInputState(WindowInputState state)
{
    m_inputState = state;
}

bool Window::OwnsPresentationDomain() const
{
    return m_presentation != nullptr && m_presentation->OwnsDomain();
}

FocusManager* Window::GetDomainFocusManager() const
{
    // Differs from the text input lookup below on both points: a shared domain is accepted, but
    // disposed services give null.
    if (m_presentation == nullptr || m_presentation->IsDisposed())
        return nullptr;
    const std::shared_ptr<PresentationDomain> domain = m_presentation->GetDomain();
    return domain != nullptr ? &domain->GetFocusManager() : nullptr;
}

TextInputMethodManager* Window::GetDomainTextInputMethodManager() const
{
    // Disposed services keep their domain, and with it a manager that may
    // still point at this window's input method.
    if (!OwnsPresentationDomain())
        return nullptr;
    const std::shared_ptr<PresentationDomain> domain = m_presentation->GetDomain();
    return domain != nullptr ? &domain->GetTextInputMethodManager() : nullptr;
}

void Window::SetBackendDecorationState(const WindowDecorationRequest& request)
{
    // Without a backend the request is dropped here. It isn't lost, because the decoration
    // controller holds it and ApplyDecorationState can send it again later.
    if (m_backend != nullptr)
        m_backend->SetDecorationState(request);
}

void Window::RequestMeasureFrame()
{
    RequestFrame(FrameInvalidationKind::Measure);
}

Visual* Window::HitTestForDecoration(Point point)
{
    return HitTest(point);
}

std::shared_ptr<Visual> Window::GetRootContent() const
{
    // The presenter stays the root of the content side for the window's
    // whole life; client decoration wraps it.
    return GetPresenter();
}

// IPresentationWindow

void Window::RequestBackendFrame()
{
    if (m_backend != nullptr)
        m_backend->RequestFrame();
}

int Window::RequestFrameTick()
{
    return m_platformState->session->RequestFrameTick();
}

void Window::StopFrameClock()
{
    // The cast gives null both for a missing backend and for one without this feature, so a single
    // test covers the two.
    auto* clock = dynamic_cast<IWindowFrameClockBackendFeature*>(m_backend.get());
    if (clock == nullptr)
        return;
    try {
        clock->StopFrameClock();
    } catch (...) {
        // Stopping is part of teardown; a clock that fails to stop stops with its backend.
    }
}

std::optional<DpiScale> Window::GetBackendDpiScale() const
{
    if (m_backend == nullptr)
        return std::nullopt;
    // The native window's own scale: a window made on a scaled display has it before any DPI change is
    // reported, and the session's commit takes it from here.
    return m_backend->GetDpiScale();
}

std::optional<PixelSize> Window::GetBackendClientPixelSize() const
{
    if (m_backend == nullptr)
        return std::nullopt;
    const WindowClientPixelSize size = m_backend->GetClientPixelSize();
    return PixelSize { size.width, size.height };
}

Thickness Window::GetDecorationInsets() const
{
    // These are the insets held in the controller's platform decoration state, not the ones the
    // window asked for.
    return m_platformState->decorations->GetPlatformDecorationState().insets;
}

// Identity

std::weak_ptr<IWindowLifecycleHost> Window::GetLifecycleSelf()
{
    // lock() gives null when no shared_ptr owns the window, for example one on the stack, or when
    // its destruction has begun. Callers then get an empty handle.
    std::shared_ptr<LogicalObject> self = weak_from_this().lock();
    if (self == nullptr)
        return {};
    // The aliasing constructor shares the window's reference count but points at its
    // IWindowLifecycleHost base. The weak result therefore expires together with the window and
    // doesn't keep it alive.
    return std::shared_ptr<IWindowLifecycleHost>(self, static_cast<IWindowLifecycleHost*>(this));
}

// What the backend session and the close steps ask of the window

void Window::DetachFocusedTextInputClient()
{
    // Works only on a domain this window owns, like the other text input calls below. A popup that
    // shares its owner's domain leaves the owner's focused client alone.
    if (TextInputMethodManager* manager = GetDomainTextInputMethodManager())
        manager->SetFocusedClient(nullptr);
}

void Window::DetachClientDecoration()
{
    m_platformState->decorations->DetachClientDecoration();
}

bool Window::ReleaseBackend(const StepRunner& runner)
{
    // The session does the work, in its FinalRelease mode and with the caller's step runner; the
    // window only passes the result on.
    return m_platformState->session->ReleaseBackend(runner, WindowBackendSession::FinalRelease);
}

bool Window::IsBackendSessionCommitted() const
{
    return m_platformState->session->IsCommitted();
}

void Window::ClearBackendSessionCommitted()
{
    m_platformState->session->ClearCommitted();
}

void Window::SetTextInputWindowActive(bool active)
{
    if (TextInputMethodManager* manager = GetDomainTextInputMethodManager())
        manager->SetWindowActive(active);
}

void Window::SetTextInputMethodBackend(ITextInputMethodBackend* backend)
{
    if (TextInputMethodManager* manager = GetDomainTextInputMethodManager())
        manager->SetBackend(backend);
}

void Window::ApplyDecorationState()
{
    // Sends the controller's current request once more, for a backend that hasn't received it yet,
    // such as one that was just attached.
    SetBackendDecorationState(m_platformState->decorations->GetRequest());
}

void Window::SyncClientDecoration()
{
    m_platformState->decorations->Update();
}

void Window::StoreNegotiatedDecorationState(const PlatformWindowDecorationState& state)
{
    m_platformState->decorations->LoadPlatformDecorationState(state);
}

void Window::ResetNegotiatedDecorationState()
{
    m_platformState->decorations->ResetPlatformDecorationState();
}

WindowChromeHitTest Window::HitTestNonClient(Point point)
{
    return m_platformState->decorations->HitTest(point);
}

DpiScale Window::GetRenderScale() const
{
    // Unlike GetDpiScale this runs no thread check and asks the presentation services. Without
    // them it returns a default-constructed scale.
    return m_presentation != nullptr ? m_presentation->GetRenderScale() : DpiScale {};
}

// A window a modal session disabled takes no pointer activation.
bool Window::IsEnabled() const
{
    return GetIsEnabled();
}

// Backend reports that go straight to the presentation services

void Window::OnPlatformScrollInput(const ScrollInputEvent& input)
{
    // No null test here or in the input forwarders below: the services exist from Construct until
    // the end of the destructor, so the backend must not report input after that.
    m_presentation->ProcessScrollInput(input);
}

void Window::OnPlatformNativeGestureInput(const NativeGestureInputEvent& input)
{
    m_presentation->ProcessNativeGesture(input);
}

void Window::OnPlatformDragInput(DragInputEvent& input)
{
    m_presentation->ProcessDragInput(input);
}

InputDispatchResult Window::OnPlatformKeyboardInput(const KeyboardInputEvent& input)
{
    // The dispatch result goes back to the backend, so it must be returned as it came from the
    // services.
    return m_presentation->ProcessKeyboardInput(input);
}

void Window::OnPlatformTextInput(const PlatformTextInputEvent& input)
{
    m_presentation->ProcessTextInput(input);
}

void Window::OnPlatformTextComposition(const PlatformTextCompositionEvent& input)
{
    m_presentation->ProcessTextComposition(input);
}

void Window::OnPlatformTextInputTransaction(const PlatformTextInputTransaction& input)
{
    m_presentation->ProcessTextInputTransaction(input);
}

void Window::OnPlatformTextCandidate(const TextCandidateEvent& input)
{
    m_presentation->ProcessTextCandidates(input);
}

void Window::OnPlatformCloseRequested()
{
    // Takes the asking route, where Closing handlers may refuse. OnPlatformWindowDestroyed is
    // separate because by then the native window is gone and there is nothing left to refuse.
    m_platformState->lifecycle->RequestClose(WindowCloseReason::CloseRequested);
}

void Window::OnPlatformWindowDestroyed()
{
    m_platformState->lifecycle->OnPlatformWindowDestroyed();
}

void Window::OnPlatformDecorationStateChanged(PlatformWindowDecorationState state)
{
    m_platformState->decorations->ApplyPlatformDecorationState(state);
}

void Window::OnFrameTick(const FrameTick& /*tick*/)
{
    // A tick may still arrive after disposal and is then ignored. The tick's own data is not used;
    // the scheduler decides what to do.
    if (!IsDisposed())
        m_presentation->GetScheduler().OnFrameTick();
}

PreparedPresentationFrame Window::PrepareRenderFrame(const RenderTargetFrameInfo& info)
{
    // A disposed window hands back an empty frame, so the render side has to cope with a frame
    // that holds nothing to draw.
    if (IsDisposed())
        return {};
    return m_presentation->PrepareRenderFrame(info);
}

PresentationTransaction Window::RenderFrame(DrawingContext& context, PreparedPresentationFrame& frame)
{
    // Tested again because the window can be disposed between preparing a frame and rendering it.
    if (IsDisposed())
        return {};
    return m_presentation->RenderFrame(context, frame);
}

} // namespace Tovalin
