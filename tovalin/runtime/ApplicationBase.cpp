/*
 * Builds, runs and tears down the process's active application object. Construction claims the
 * process-wide slot, attaches the platform backend, subscribes to its own sources and publishes
 * last; destruction undoes this on the owner thread. In between, Run opens a platform session,
 * waits briefly for colours, calls OnStartup and loops until m_exitRequested is set, then drains
 * the dispatcher and calls OnExit. RequestExit sets that flag and wakes the backend, since the
 * main loop's predicate reads it. Changes to resources, styles and data templates travel through
 * the subscriptions to the registered windows.
 */
#include "tovalin/runtime/ApplicationBase.h"

#include "tovalin/platform/IPlatformApplicationSession.h"
#include "tovalin/platform/IPlatformBackend.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/rendering/IRenderDevice.h"
#include "tovalin/runtime/ApplicationInstanceException.h"
#include "tovalin/runtime/ApplicationRuntimeServices.h"
#include "tovalin/runtime/ApplicationTheme.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/CultureNames.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/ScopeSlot.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/services/AssetManager.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemeBuilder.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextLayoutCache.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr const char* MissingBackendMessage = "ApplicationBase requires a platform backend.";
constexpr const char* MissingIdMessage = "ApplicationOptions.identity.id is required for a single-instance application.";
constexpr const char* ContractFailedMessage = "The single-instance application contract could not be established.";

// Never destroyed, like the framework scopes it is published with.
Detail::ScopeSlot<ApplicationBase>& ActiveApplication()
{
    // The function-local static is initialised once even with concurrent first calls, and the
    // leaked slot stays usable while static destructors run at exit.
    static auto* slot =
        new Detail::ScopeSlot<ApplicationBase>("Only one Tovalin ApplicationBase can be active at a time.",
                                               "ApplicationBase current scope is not available for publication.");
    return *slot;
}

std::vector<std::string> CopyArguments(int argc, char** argv)
{
    // Positions are kept: a null entry becomes an empty string, and a null argv gives argc empty
    // strings. A zero or negative argc gives an empty vector.
    std::vector<std::string> copied;
    for (int i = 0; i < argc; ++i)
        copied.emplace_back(argv && argv[i] ? argv[i] : "");
    return copied;
}

// Session statuses 2 to 6 map to exception codes 0 to 4; anything unknown is a system failure.
std::int32_t InstanceExceptionCode(std::int32_t status)
{
    if (status >= 2 && status <= 6)
        return status - 2;
    // Status 4 also gives code 2, so the code alone does not separate that failure from an unknown
    // status such as 9.
    return 2;
}

std::int32_t ActivationKind(std::int32_t platformKind)
{
    // Kinds 0, 2 and 3 pass through and the rest fold into 1, so a platform kind of 7 reaches
    // OnActivated as 1.
    return platformKind == 0 || platformKind == 2 || platformKind == 3 ? platformKind : 1;
}

} // namespace

// The unique_ptr members can be destroyed only where their types are complete, which the includes
// above provide.
ApplicationOptions::ApplicationOptions() = default;
ApplicationOptions::ApplicationOptions(ApplicationOptions&&) noexcept = default;
ApplicationOptions::~ApplicationOptions() = default;

// m_hasIdentityId records whether the caller gave an id, before AttachToPlatform lets the platform
// replace the identity. An id supplied by the platform therefore does not satisfy the
// single-instance check in Run. Members are initialised in the order the header declares them,
// whatever the order of this list.
ApplicationBase::ApplicationBase(ApplicationOptions&& options)
    : m_runtimeServices(std::make_unique<RuntimeServices>(*this)),
      m_identity(Detail::ValidateAndCompleteIdentity(options.identity)),
      m_instanceMode(options.instanceMode),
      m_hasIdentityId(!options.identity.id.empty()),
      m_platformBackend(std::move(options.platformBackend)),
      m_renderDevice(std::move(options.renderDevice)),
      m_rendererOptions(RendererOptions::Normalize(options.rendererOptions)),
      m_assets(options.assetManager ? std::move(options.assetManager) : std::make_unique<AssetManager>(true)),
      m_localization(std::make_unique<LocalizationManager>()),
      m_resources(std::make_unique<ResourceDictionary>()),
      m_styles(std::make_unique<StyleSheet>()),
      m_dataTemplates(std::make_unique<DataTemplateCollection>()),
      m_theme(std::make_unique<Theme>(*this)),
      m_lifetime(*this),
      m_workQueue(std::move(options.workQueue)),
      m_platformColorsWaitMs(options.platformColorsWaitMs)
{
    std::unique_ptr<ThemeBuilder> builder = std::move(options.theme);
    // Stands outside the try because it undoes its own partial work. Once it succeeds, the catch
    // below has to release the slot, since the destructor does not run for an object whose
    // constructor threw.
    RegisterAsActive();
    try {
        AttachToPlatform(options.presentationMode);
        // ConnectPlatformSettings obtains the settings through m_platformServices, so the backend
        // has to be set there first.
        m_platformServices.SetBackend(m_platformBackend.get());
        if (m_renderDevice)
            m_renderDevice->Initialize(m_rendererOptions);
        SubscribeToOwnChanges();
        // The backend outlives the dispatcher, whose destruction waits for posts in flight, so a wake
        // racing with destruction still finds it.
        m_dispatcher.SetWakeCallback([backend = m_platformBackend.get()] {
            if (backend)
                backend->WakeEventLoop();
        });
        ConnectPlatformSettings();
        if (builder) {
            // The reference is taken before the move: within a single call the move could be
            // evaluated first and leave builder null when it is dereferenced.
            ThemeBuilder& current = *builder;
            m_theme->Replace(current, std::move(builder));
        }
        // Publication comes last so that a failure above leaves nothing announced. It still
        // happens inside the base constructor, before a derived class's own members exist.
        PublishAsActive();
    } catch (...) {
        m_platformColorsSubscription.Reset();
        DetachFromPlatform();
        WithdrawAsActive();
        throw;
    }
}

// The delegated constructor has finished when this body runs, so by the language rules a throw
// from here runs the destructor, which withdraws the application.
ApplicationBase::ApplicationBase(ApplicationOptions&& options, int argc, char** argv)
    : ApplicationBase(std::move(options))
{
    VerifyAccess();
    m_arguments = CopyArguments(argc, argv);
}

// Any derived part is already destroyed here, so virtual calls made during teardown reach the
// versions in this class.
ApplicationBase::~ApplicationBase()
{
    // Everything here belongs to the owner thread; unwinding it elsewhere would race with that thread.
    if (!IsOwnerThread(m_dispatcher))
        std::terminate();
    // Released windows unregister themselves; an application going away ends no one's session by exiting.
    m_exitRequested = true;
    // A copy of the list is walked because disposing a window may unregister it; each entry's
    // window pointer is read anew for the same reason.
    const auto registrations = m_lifetime.Registrations();
    for (const auto& registration : registrations) {
        if (!registration->window)
            continue;
        // A failure is dropped so that the remaining windows are still disposed; an exception
        // leaving the destructor would end the process.
        try {
            registration->window->DisposeNative();
        } catch (...) {
        }
    }
    m_platformColorsSubscription.Reset();
    m_platformSettings.reset();
    DetachFromPlatform();
    WithdrawAsActive();
}

void ApplicationBase::VerifyAccess() const
{
    VerifyOwnerThread(m_dispatcher);
}

void ApplicationBase::RequirePlatformBackend() const
{
    if (!m_platformBackend)
        throw std::logic_error(MissingBackendMessage);
}

void ApplicationBase::AttachToPlatform(std::int32_t presentationMode)
{
    if (!m_platformBackend)
        return;
    // The platform may change the identity, so it is validated and completed a second time. A
    // malformed id from the platform throws here and construction fails.
    ApplicationIdentity resolved = m_platformBackend->ResolveApplicationIdentity(m_identity);
    m_identity = Detail::ValidateAndCompleteIdentity(std::move(resolved));
    m_platformBackend->SetPresentationMode(presentationMode);
    m_platformBackend->AttachDispatcher(m_dispatcher.GetHandle());
}

void ApplicationBase::DetachFromPlatform()
{
    // The constructor's catch also comes here, so this has to work without a backend and after a
    // partial attach. An empty handle replaces the one given in AttachToPlatform.
    if (m_platformBackend)
        m_platformBackend->AttachDispatcher(DispatcherHandle());
    m_dispatcher.SetWakeCallback({});
    m_platformServices.SetBackend(nullptr);
}

void ApplicationBase::SubscribeToOwnChanges()
{
    // The callbacks capture this. The subscriptions are declared after the sources they listen to,
    // so they are destroyed before them.
    m_resourcesSubscription = m_resources->ConnectChanged([this](const ResourceChangedEventArgs& args) {
        ForEachWindow([&args](Window& window) { window.NotifyResourcesChanged(args); });
    });
    m_stylesSubscription = m_styles->ConnectChanged([this] { NotifyWindowsStylesChanged(); });
    m_dataTemplatesSubscription = m_dataTemplates->SubscribeChanged([this] { NotifyWindowsDataTemplatesChanged(); });
}

void ApplicationBase::ConnectPlatformSettings()
{
    m_platformSettings = m_platformServices.GetPlatformSettings();
    if (!m_platformSettings)
        return;
    m_localization->SetSystemCulture(m_platformSettings->GetLocaleName());
    m_platformColorsSubscription = m_platformSettings->ConnectColorValuesChanged(
        [this](const PlatformColorValues& values) { ApplyPlatformColors(values); });
}

void ApplicationBase::RegisterAsActive()
{
    ActiveApplication().Activate(this);
    // The slot is taken first and released last. If the text services activation throws, the flag
    // shows that the framework scope has to be withdrawn too; if the framework activation throws,
    // only the slot is given back.
    bool frameworkScopeActivated = false;
    try {
        FrameworkApplicationScope::Activate(m_runtimeServices.get());
        frameworkScopeActivated = true;
        TextServicesScope::Activate(m_runtimeServices.get());
    } catch (...) {
        if (frameworkScopeActivated)
            FrameworkApplicationScope::Withdraw(m_runtimeServices.get());
        ActiveApplication().Withdraw(this);
        throw;
    }
}

void ApplicationBase::PublishAsActive()
{
    // Observers are told after the slot and both scopes are published, so their callbacks run with
    // all three in place.
    std::uint64_t generation = ActiveApplication().MarkPublished(this);
    FrameworkApplicationScope::Publish(m_runtimeServices.get());
    TextServicesScope::Publish(m_runtimeServices.get());
    ActiveApplication().RaiseChanged(this, generation);
}

void ApplicationBase::WithdrawAsActive()
{
    // The scopes are withdrawn in the reverse order of their activation. An empty generation means
    // there is no change to announce, so observers are not called.
    std::optional<std::uint64_t> generation = ActiveApplication().MarkWithdrawn(this);
    TextServicesScope::Withdraw(m_runtimeServices.get());
    FrameworkApplicationScope::Withdraw(m_runtimeServices.get());
    if (generation)
        ActiveApplication().RaiseChanged(nullptr, *generation);
}

int ApplicationBase::Run()
{
    VerifyAccess();
    if (m_running)
        throw std::logic_error("ApplicationBase is already running.");
    // Puts m_running back if anything below throws, so that Run can be called again.
    Internal::SetAndRestore runningScope(m_running, true);
    m_exitRequested = false;

    if (m_instanceMode == ApplicationOptions::SingleInstance && !m_hasIdentityId)
        throw ApplicationInstanceException(1, MissingIdMessage);
    VerifyAccess();
    RequirePlatformBackend();

    // The shutdown callback reads m_exitCode when the platform calls it, not when the session is
    // created.
    PlatformApplicationSessionResult result = m_platformBackend->CreateApplicationSession(
        {[this] { return m_lifetime.RequestShutdown(m_exitCode); },
         [this](PlatformApplicationActivation activation) { return Activate(std::move(activation)); }, m_identity,
         m_arguments, m_instanceMode == ApplicationOptions::SingleInstance});
    // The launch was handed over, so OnStartup, the main loop and OnExit are all skipped.
    if (result.status == PlatformApplicationSessionStatus::Forwarded) {
        m_exitCode = 0;
        return 0;
    }
    if (result.status != PlatformApplicationSessionStatus::Primary)
        throw ApplicationInstanceException(InstanceExceptionCode(static_cast<std::int32_t>(result.status)),
                                           result.message.empty() ? ContractFailedMessage : result.message);
    std::unique_ptr<IPlatformApplicationSession> session = std::move(result.session);

    WaitForPlatformColors();
    // Startup precedes activation delivery so that windows opened by OnStartup exist when
    // OnActivated looks for a target.
    RunStartupOnce();
    if (session && !m_exitRequested)
        session->StartActivationDelivery();
    // With nothing but popups after startup, no last window close would come to end the loop, so
    // the exit is requested here. Under the other shutdown modes the loop runs without windows.
    if (!HasNonPopupWindow() && !m_exitRequested && m_lifetime.ShutdownMode() == ApplicationLifetime::ShutdownOnLastWindowClose)
        m_exitRequested = true;
    if (!m_exitRequested)
        RunMainLoop();

    VerifyAccess();
    // Work still queued runs before OnExit, even when the exit was requested during startup and
    // the main loop was skipped.
    m_dispatcher.ProcessQueue();
    m_running = false;
    // OnExit may replace the exit code through its arguments. The session is released after it, so
    // it is still held while OnExit works.
    ExitEventArgs exitArgs{m_exitCode};
    OnExit(exitArgs);
    m_exitCode = exitArgs.exitCode;
    session.reset();
    return m_exitCode;
}

// A platform that reads its colours asynchronously gets a moment to report them, so the first windows do not
// flash the default theme. The wait is bounded: a platform that never reports must not keep the program
// from starting, and it then starts with the default colours.
void ApplicationBase::WaitForPlatformColors()
{
    if (!m_platformSettings)
        return;
    // Recorded before the refresh, because the colour subscription can fill m_platformColors
    // during the wait.
    bool hadColors = m_platformColors.has_value();
    if (!m_platformSettings->HasValues()) {
        // The callback is empty because the loop polls HasValues; the local subscription is held
        // until the wait ends.
        Subscription refresh = m_platformSettings->RequestRefresh([] {});
        if (!m_platformSettings->HasValues()) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_platformColorsWaitMs);
            // The loop tests its predicate only when it wakes; this post wakes it at the deadline.
            Subscription deadlineWake = m_dispatcher.PostDelayed(m_platformColorsWaitMs, [] {}, false);
            // The second function is empty, unlike in RunMainLoop, so this loop does not itself
            // ask for the dispatcher queue to be processed before startup.
            m_platformBackend->RunEventLoop(
                [this, deadline] {
                    return !m_platformSettings->HasValues() && !m_exitRequested
                        && std::chrono::steady_clock::now() < deadline;
                },
                {});
        }
    }
    if (!hadColors && m_platformSettings->HasValues())
        ApplyPlatformColors(m_platformSettings->GetColorValues());
}

void ApplicationBase::RunStartupOnce()
{
    if (m_started)
        return;
    // m_started is true while OnStartup runs. If that throws, the old false comes back and a later
    // Run tries again; KeepValue makes a success permanent, so a second Run skips OnStartup.
    Internal::SetAndRestore startedScope(m_started, true);
    StartupEventArgs args{m_arguments};
    OnStartup(args);
    startedScope.KeepValue();
}

void ApplicationBase::RunMainLoop()
{
    LoopFrame frame;
    std::int32_t result = m_platformBackend->RunEventLoop(
        [this, &frame] { return frame.continueLoop && !m_exitRequested; },
        [this, &frame] {
            if (frame.continueLoop)
                m_dispatcher.ProcessQueue();
        });
    // When the backend leaves the loop by itself, its result becomes the exit code; after
    // RequestExit the code stored there stands.
    if (!m_exitRequested)
        m_exitCode = result;
}

// m_exitRequested is not consulted here, so the predicate has to test IsShuttingDown if an exit
// should end the nested loop. The predicate is asked only while continueLoop is true.
int ApplicationBase::RunFrame(LoopFrame& frame, std::function<bool()> predicate)
{
    VerifyAccess();
    RequirePlatformBackend();
    return m_platformBackend->RunEventLoop(
        [&frame, predicate = std::move(predicate)] { return frame.continueLoop && predicate(); },
        [this, &frame] {
            if (frame.continueLoop)
                m_dispatcher.ProcessQueue();
        });
}

bool ApplicationBase::RequestExit(std::int32_t code, bool force)
{
    VerifyAccess();
    // A repeated request changes nothing: with exit code 3 pending, RequestExit(5, true) answers
    // true and leaves 3.
    if (m_exitRequested)
        return true;
    if (!force) {
        ShutdownRequestedEventArgs args{code, false};
        if (!m_lifetime.RaiseShutdownRequested(args))
            return false;
        code = args.exitCode;
    }
    m_exitCode = code;
    // Set before the windows close, so that a request made by a close handler returns at once
    // instead of starting another round.
    m_exitRequested = true;

    std::exception_ptr firstError;
    CloseWindowsForExit(force, firstError);
    if (!force) {
        // Closing work that the windows posted gets to run before the remaining ones are counted.
        m_dispatcher.ProcessQueue();
        if (HasNonPopupWindow()) {
            // A window that stays open refuses the exit; clearing the flag lets the loop continue
            // and a later request ask again.
            m_exitRequested = false;
            if (firstError)
                std::rethrow_exception(firstError);
            return false;
        }
    }
    RequirePlatformBackend();
    // A sleeping loop tests its predicate again only once it wakes. The rethrow comes afterwards,
    // so a failing close handler does not hold up the exit.
    m_platformBackend->WakeEventLoop();
    if (firstError)
        std::rethrow_exception(firstError);
    return true;
}

void ApplicationBase::CloseWindowsForExit(bool force, std::exception_ptr& firstError)
{
    const auto registrations = m_lifetime.Registrations();
    for (const auto& registration : registrations) {
        Window* window = registration->window;
        if (!window || window->IsClosed())
            continue;
        // Each close is guarded separately, so one failing window does not keep the others from
        // being asked; RequestExit rethrows the first error.
        Internal::CollectFirstException(firstError, [window, force] {
            if (force)
                window->CloseNow(WindowCloseReason::Programmatic);
            else
                window->RequestClose(WindowCloseReason::Programmatic);
        });
    }
}

// Popups never keep the application alive.
bool ApplicationBase::HasNonPopupWindow() const
{
    for (const auto& registration : m_lifetime.Registrations()) {
        if (registration->window && registration->window->GetKind() != WindowKind::PopupRoot)
            return true;
    }
    return false;
}

bool ApplicationBase::Activate(PlatformApplicationActivation activation)
{
    VerifyAccess();
    ActivationEventArgs args;
    args.kind = ActivationKind(activation.kind);
    args.arguments = std::move(activation.arguments);
    OnActivated(args);
    return args.handled;
}

void ApplicationBase::OnStartup(StartupEventArgs&) {}

void ApplicationBase::OnActivated(ActivationEventArgs& args)
{
    // Kinds 2 and 3 stay unhandled unless an override deals with them.
    if (args.kind == 2 || args.kind == 3 || args.handled)
        return;
    // The main window is preferred, then the first listed one. With neither, or with a closed
    // target, handled stays false, and Activate passes that answer back to the session.
    Window* target = m_lifetime.MainWindow();
    if (!target) {
        auto windows = m_lifetime.GetWindows();
        target = windows.empty() ? nullptr : windows.front();
    }
    if (!target || target->IsClosed())
        return;
    if (target->HasLivePlatformWindow())
        target->Activate();
    else
        target->Show(true);
    args.handled = true;
}

void ApplicationBase::OnExit(ExitEventArgs&) {}

void ApplicationBase::NotifyWindowsStylesChanged()
{
    ForEachWindow([](Window& window) { window.NotifyStylesChanged(); });
}

void ApplicationBase::NotifyWindowsDataTemplatesChanged()
{
    ForEachWindow([](Window& window) { window.NotifyDataTemplatesChanged(); });
}

void ApplicationBase::ApplyPlatformColors(const PlatformColorValues& values)
{
    VerifyAccess();
    // Remembered so that WaitForPlatformColors can tell that colours were already applied.
    m_platformColors = values;
    m_theme->RebuildForPlatformColors(values);
}

void ApplicationBase::SetTheme(std::unique_ptr<ThemeBuilder> builder)
{
    if (!builder)
        throw std::invalid_argument("Application theme cannot be null.");
    ThemeBuilder& current = *builder;
    m_theme->Replace(current, std::move(builder));
}

void ApplicationBase::SetCultureOverride(std::string culture)
{
    VerifyAccess();
    m_localization->SetCulture(std::move(culture));
}

void ApplicationBase::RefreshSystemCulture()
{
    VerifyAccess();
    if (m_platformSettings)
        m_localization->SetSystemCulture(m_platformSettings->GetLocaleName());
    m_localization->ReselectCulture();
}

bool ApplicationBase::IsRightToLeft() const
{
    VerifyAccess();
    return IsRightToLeftCulture(m_localization->CurrentCulture());
}

ThemeVariant ApplicationBase::ActualThemeVariant() const
{
    VerifyAccess();
    return m_theme->ActualVariant();
}

Subscription ApplicationBase::SubscribeCultureChanged(std::function<void()> callback)
{
    VerifyAccess();
    return m_localization->SubscribeCultureChanged(std::move(callback));
}

ResourceLookupResult ApplicationBase::TryFindResource(const ResourceKey<>& key, const std::type_info* type,
                                                      ValueBox& value)
{
    VerifyAccess();
    // One variant serves both lookups. Any status other than NotFound ends the search, so the
    // application's own answer hides the theme's.
    const ThemeVariant variant = m_theme->ActualVariant();
    ResourceLookupResult own = m_resources->TryGetResource(key, type, value, variant);
    if (own.status != ResourceLookupStatus::NotFound)
        return own;
    return m_theme->CurrentPackage().GetResources().TryGetResource(key, type, value, variant);
}

Tovalin::PlatformServices& ApplicationBase::PlatformServices()
{
    VerifyAccess();
    return m_platformServices;
}

ApplicationLifetime& ApplicationBase::Lifetime()
{
    VerifyAccess();
    return m_lifetime;
}

ApplicationBase* ApplicationBase::Current()
{
    // The static queries make no owner-thread check, unlike Lifetime or PlatformServices.
    return ActiveApplication().Current();
}

ApplicationBase& ApplicationBase::CurrentOrThrow()
{
    // Read once, so the pointer tested is the one returned even if the slot changes in between.
    ApplicationBase* current = Current();
    if (!current)
        throw std::logic_error("No active Tovalin ApplicationBase.");
    return *current;
}

ApplicationBase* ApplicationBase::CurrentOnThisThread()
{
    return ActiveApplication().CurrentOnThisThread();
}

std::uint64_t ApplicationBase::CurrentGeneration()
{
    return ActiveApplication().Generation();
}

Subscription ApplicationBase::SubscribeCurrentChanged(std::function<void(ApplicationBase*, std::uint64_t)> callback)
{
    return ActiveApplication().Subscribe(std::move(callback));
}

} // namespace Tovalin
