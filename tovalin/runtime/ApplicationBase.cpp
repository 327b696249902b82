#include "tovalin/runtime/ApplicationBase.h"

#include "tovalin/platform/IPlatformApplicationSession.h"
#include "tovalin/platform/IPlatformBackend.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/rendering/IRenderDevice.h"
#include "tovalin/runtime/ApplicationInstanceException.h"
#include "tovalin/runtime/ApplicationRuntimeServices.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/CultureNames.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IApplicationWindow.h"
#include "tovalin/runtime/ScopeSlot.h"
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
    static auto* slot =
        new Detail::ScopeSlot<ApplicationBase>("Only one Tovalin ApplicationBase can be active at a time.",
                                               "ApplicationBase current scope is not available for publication.");
    return *slot;
}

// Clears a flag on every way out of a scope unless dismissed.
class FlagReset {
public:
    explicit FlagReset(bool& flag) : flag(&flag) {}
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;
    ~FlagReset()
    {
        if (flag)
            *flag = false;
    }
    void Dismiss() { flag = nullptr; }

private:
    bool* flag;
};

std::vector<std::string> CopyArguments(int argc, char** argv)
{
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
    return 2;
}

std::int32_t ActivationKind(std::int32_t platformKind)
{
    return platformKind == 0 || platformKind == 2 || platformKind == 3 ? platformKind : 1;
}

} // namespace

ApplicationOptions::ApplicationOptions() = default;
ApplicationOptions::ApplicationOptions(ApplicationOptions&&) noexcept = default;
ApplicationOptions::~ApplicationOptions() = default;

ApplicationBase::ApplicationBase(ApplicationOptions&& options)
    : runtimeServices(std::make_unique<RuntimeServices>(*this)),
      identity(Detail::ValidateAndCompleteIdentity(options.identity)),
      instanceMode(options.instanceMode),
      hasIdentityId(!options.identity.id.empty()),
      platformBackend(std::move(options.platformBackend)),
      renderDevice(std::move(options.renderDevice)),
      rendererOptions(RendererOptions::Normalize(options.rendererOptions)),
      assets(options.assetManager ? std::move(options.assetManager) : std::make_unique<AssetManager>(true)),
      localization(std::make_unique<LocalizationManager>()),
      resources(std::make_unique<ResourceDictionary>()),
      styles(std::make_unique<StyleSheet>()),
      dataTemplates(std::make_unique<DataTemplateCollection>()),
      defaultThemePackage(std::make_unique<ThemePackage>()),
      lifetime(*this),
      workQueue(std::move(options.workQueue)),
      platformColorsWaitMs(options.platformColorsWaitMs)
{
    std::unique_ptr<ThemeBuilder> theme = std::move(options.theme);
    RegisterAsActive();
    try {
        AttachToPlatform(options.presentationMode);
        platformServices.SetBackend(platformBackend.get());
        if (renderDevice)
            renderDevice->Initialize(rendererOptions);
        SubscribeToOwnChanges();
        // The backend outlives the dispatcher, whose destruction waits for posts in flight, so a wake
        // racing with destruction still finds it.
        dispatcher.SetWakeCallback([backend = platformBackend.get()] {
            if (backend)
                backend->Wake();
        });
        ConnectPlatformSettings();
        if (theme) {
            ThemeBuilder& builder = *theme;
            ReplaceThemePackage(builder, std::move(theme));
        }
        PublishAsActive();
    } catch (...) {
        platformColorsSubscription.Reset();
        DetachFromPlatform();
        WithdrawAsActive();
        throw;
    }
}

ApplicationBase::ApplicationBase(ApplicationOptions&& options, int argc, char** argv)
    : ApplicationBase(std::move(options))
{
    VerifyAccess();
    arguments = CopyArguments(argc, argv);
}

ApplicationBase::~ApplicationBase()
{
    // Everything here belongs to the owner thread; unwinding it elsewhere would race with that thread.
    if (!IsOwnerThread(dispatcher))
        std::terminate();
    for (const auto& registration : lifetime.Registrations()) {
        if (!registration || !registration->window)
            continue;
        try {
            registration->window->ReleasePlatformSession();
        } catch (...) {
        }
    }
    platformColorsSubscription.Reset();
    platformSettings.reset();
    DetachFromPlatform();
    WithdrawAsActive();
}

void ApplicationBase::VerifyAccess() const
{
    VerifyOwnerThread(dispatcher);
}

void ApplicationBase::RequirePlatformBackend() const
{
    if (!platformBackend)
        throw std::logic_error(MissingBackendMessage);
}

void ApplicationBase::AttachToPlatform(std::int32_t presentationMode)
{
    if (!platformBackend)
        return;
    ApplicationIdentity resolved = platformBackend->ResolveIdentity(identity);
    identity = Detail::ValidateAndCompleteIdentity(std::move(resolved));
    platformBackend->SetApplicationPresentationMode(presentationMode);
    platformBackend->AttachDispatcher(dispatcher.GetHandle());
}

void ApplicationBase::DetachFromPlatform()
{
    if (platformBackend)
        platformBackend->AttachDispatcher(DispatcherHandle());
    dispatcher.SetWakeCallback({});
    platformServices.SetBackend(nullptr);
}

void ApplicationBase::SubscribeToOwnChanges()
{
    resourcesSubscription = resources->ConnectChanged([this](const ResourceChangedEventArgs& args) {
        ForEachWindow([&args](IApplicationWindow& window) { window.NotifyResourcesChanged(args); });
    });
    stylesSubscription = styles->ConnectChanged([this] { NotifyWindowsStylesChanged(); });
    dataTemplatesSubscription = dataTemplates->SubscribeChanged([this] { NotifyWindowsDataTemplatesChanged(); });
}

void ApplicationBase::ConnectPlatformSettings()
{
    platformSettings = platformServices.GetPlatformSettings();
    if (!platformSettings)
        return;
    localization->SetSystemCulture(platformSettings->GetLocaleName());
    platformColorsSubscription = platformSettings->ConnectColorValuesChanged(
        [this](const PlatformColorValues& values) { ApplyPlatformColors(values); });
}

void ApplicationBase::RegisterAsActive()
{
    ActiveApplication().Activate(this);
    bool frameworkScopeActivated = false;
    try {
        FrameworkApplicationScope::Activate(runtimeServices.get());
        frameworkScopeActivated = true;
        TextServicesScope::Activate(runtimeServices.get());
    } catch (...) {
        if (frameworkScopeActivated)
            FrameworkApplicationScope::Withdraw(runtimeServices.get());
        ActiveApplication().Withdraw(this);
        throw;
    }
}

void ApplicationBase::PublishAsActive()
{
    std::uint64_t generation = ActiveApplication().MarkPublished(this);
    FrameworkApplicationScope::Publish(runtimeServices.get());
    TextServicesScope::Publish(runtimeServices.get());
    ActiveApplication().RaiseChanged(this, generation);
}

void ApplicationBase::WithdrawAsActive()
{
    std::optional<std::uint64_t> generation = ActiveApplication().MarkWithdrawn(this);
    TextServicesScope::Withdraw(runtimeServices.get());
    FrameworkApplicationScope::Withdraw(runtimeServices.get());
    if (generation)
        ActiveApplication().RaiseChanged(nullptr, *generation);
}

int ApplicationBase::Run()
{
    VerifyAccess();
    if (running)
        throw std::logic_error("ApplicationBase is already running.");
    running = true;
    exitRequested = false;
    FlagReset runningReset(running);

    if (instanceMode == ApplicationOptions::SingleInstance && !hasIdentityId)
        throw ApplicationInstanceException(1, MissingIdMessage);
    VerifyAccess();
    RequirePlatformBackend();

    ApplicationSessionResult result = platformBackend->OpenApplicationSession(
        {[this] { return lifetime.RequestShutdown(exitCode); },
         [this](PlatformApplicationActivation activation) { return Activate(std::move(activation)); }, identity,
         arguments, instanceMode == ApplicationOptions::SingleInstance});
    if (result.status == ApplicationSessionStatus::Forwarded) {
        exitCode = 0;
        return 0;
    }
    if (result.status != ApplicationSessionStatus::Primary)
        throw ApplicationInstanceException(InstanceExceptionCode(result.status),
                                           result.message.empty() ? ContractFailedMessage : result.message);
    std::unique_ptr<IPlatformApplicationSession> session = std::move(result.session);

    WaitForPlatformColors();
    RunStartupOnce();
    if (session && !exitRequested)
        session->NotifyReady();
    if (!HasNonPopupWindow() && !exitRequested && lifetime.ShutdownMode() == ApplicationLifetime::ShutdownOnLastWindowClose)
        exitRequested = true;
    if (!exitRequested)
        RunMainLoop();

    VerifyAccess();
    dispatcher.ProcessQueue();
    running = false;
    ExitEventArgs exitArgs{exitCode};
    OnExit(exitArgs);
    exitCode = exitArgs.exitCode;
    session.reset();
    return exitCode;
}

// A platform that reads its colours asynchronously gets a moment to report them, so the first windows do not
// flash the default theme. The wait is bounded: a platform that never reports must not keep the program
// from starting, and it then starts with the default colours.
void ApplicationBase::WaitForPlatformColors()
{
    if (!platformSettings)
        return;
    bool hadColors = platformColors.has_value();
    if (!platformSettings->HasValues()) {
        Subscription refresh = platformSettings->RequestRefresh([] {});
        if (!platformSettings->HasValues()) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(platformColorsWaitMs);
            // The loop tests its predicate only when it wakes; this post wakes it at the deadline.
            Subscription deadlineWake = dispatcher.PostDelayed(platformColorsWaitMs, [] {}, false);
            platformBackend->RunEventLoop(
                [this, deadline] {
                    return !platformSettings->HasValues() && !exitRequested
                        && std::chrono::steady_clock::now() < deadline;
                },
                {});
        }
    }
    if (!hadColors && platformSettings->HasValues())
        ApplyPlatformColors(platformSettings->GetColorValues());
}

void ApplicationBase::RunStartupOnce()
{
    if (started)
        return;
    started = true;
    FlagReset startedReset(started);
    StartupEventArgs args{arguments};
    OnStartup(args);
    startedReset.Dismiss();
}

void ApplicationBase::RunMainLoop()
{
    LoopFrame frame;
    std::int32_t result = platformBackend->RunEventLoop(
        [this, &frame] { return frame.continueLoop && !exitRequested; },
        [this, &frame] {
            if (frame.continueLoop)
                dispatcher.ProcessQueue();
        });
    if (!exitRequested)
        exitCode = result;
}

int ApplicationBase::RunFrame(LoopFrame& frame, std::function<bool()> predicate)
{
    VerifyAccess();
    RequirePlatformBackend();
    return platformBackend->RunEventLoop(
        [&frame, predicate = std::move(predicate)] { return frame.continueLoop && predicate(); },
        [this, &frame] {
            if (frame.continueLoop)
                dispatcher.ProcessQueue();
        });
}

bool ApplicationBase::RequestExit(std::int32_t code, bool force)
{
    VerifyAccess();
    if (exitRequested)
        return true;
    if (!force) {
        ShutdownRequestedEventArgs args{code, false};
        if (!lifetime.RaiseShutdownRequested(args))
            return false;
        code = args.exitCode;
    }
    exitCode = code;
    exitRequested = true;

    std::exception_ptr firstError;
    CloseWindowsForExit(force, firstError);
    if (!force) {
        dispatcher.ProcessQueue();
        if (HasNonPopupWindow()) {
            exitRequested = false;
            if (firstError)
                std::rethrow_exception(firstError);
            return false;
        }
    }
    RequirePlatformBackend();
    platformBackend->Wake();
    if (firstError)
        std::rethrow_exception(firstError);
    return true;
}

void ApplicationBase::CloseWindowsForExit(bool force, std::exception_ptr& firstError)
{
    auto registrations = lifetime.Registrations();
    for (const auto& registration : registrations) {
        IApplicationWindow* window = registration ? registration->window : nullptr;
        if (!window || window->IsClosed())
            continue;
        try {
            if (force)
                window->Close();
            else
                window->RequestClose();
        } catch (...) {
            Internal::KeepFirstException(firstError);
        }
    }
}

// Popups never keep the application alive.
bool ApplicationBase::HasNonPopupWindow() const
{
    for (const auto& registration : lifetime.Registrations()) {
        if (registration && registration->window && registration->window->GetKind() != IApplicationWindow::PopupKind)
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
    if (args.kind == 2 || args.kind == 3 || args.handled)
        return;
    IApplicationWindow* target = lifetime.MainWindow();
    if (!target) {
        auto windows = lifetime.GetWindows();
        target = windows.empty() ? nullptr : windows.front();
    }
    if (!target || target->IsClosed())
        return;
    if (target->HasLivePlatformWindow())
        target->Activate();
    else
        target->Show();
    args.handled = true;
}

void ApplicationBase::OnExit(ExitEventArgs&) {}

void ApplicationBase::ForEachWindow(const std::function<void(IApplicationWindow&)>& callback)
{
    VerifyAccess();
    auto registrations = lifetime.Registrations();
    std::exception_ptr firstError;
    for (const auto& registration : registrations) {
        if (!registration || !registration->window)
            continue;
        try {
            callback(*registration->window);
        } catch (...) {
            Internal::KeepFirstException(firstError);
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

void ApplicationBase::NotifyWindowsStylesChanged()
{
    ForEachWindow([](IApplicationWindow& window) { window.NotifyStylesChanged(); });
}

void ApplicationBase::NotifyWindowsDataTemplatesChanged()
{
    ForEachWindow([](IApplicationWindow& window) { window.NotifyDataTemplatesChanged(); });
}

void ApplicationBase::ApplyPlatformColors(const PlatformColorValues& values)
{
    VerifyAccess();
    platformColors = values;
    if (themeBuilder && themeBuilder->DependsOnPlatformColors())
        ReplaceThemePackage(*themeBuilder, nullptr);
}

void ApplicationBase::SetTheme(std::unique_ptr<ThemeBuilder> builder)
{
    if (!builder)
        throw std::invalid_argument("Application theme cannot be null.");
    ThemeBuilder& current = *builder;
    ReplaceThemePackage(current, std::move(builder));
}

ThemePackage& ApplicationBase::CurrentThemePackage()
{
    return themePackage ? *themePackage : *defaultThemePackage;
}

void ApplicationBase::ReplaceThemePackage(ThemeBuilder& builder, std::unique_ptr<ThemeBuilder> takenBuilder)
{
    VerifyAccess();
    if (CurrentThemePackage().IsMaterializing())
        throw std::logic_error("ThemePackage replacement cannot occur while a deferred theme group is materializing.");
    if (replacingTheme)
        throw std::logic_error("ThemePackage replacement cannot be reentrant.");
    replacingTheme = true;
    FlagReset replacingReset(replacingTheme);

    if (!platformColors && platformSettings && platformSettings->HasValues())
        platformColors = platformSettings->GetColorValues();
    auto package = std::make_unique<ThemePackage>();
    builder.Build(platformColors, *package);
    package->Publish();
    Subscription packageStyles = package->GetStyles().ConnectChanged([this] { NotifyWindowsStylesChanged(); });

    ThemeVariant variant = package->GetThemeVariant();
    std::int32_t newFrameTheme = frameTheme;
    if (variant == ThemeVariant::Dark())
        newFrameTheme = 1;
    else if (variant == ThemeVariant::Light())
        newFrameTheme = 0;

    std::swap(themePackage, package);
    themeStylesSubscription = std::move(packageStyles);
    std::unique_ptr<ThemeBuilder> oldBuilder;
    if (takenBuilder) {
        oldBuilder = std::move(themeBuilder);
        themeBuilder = std::move(takenBuilder);
    }
    actualThemeVariant = variant;
    frameTheme = newFrameTheme;
    package.reset();
    oldBuilder.reset();

    std::exception_ptr firstError;
    NotifyWindowsOfTheme(firstError);
    themeChanged.Emit();
    if (firstError)
        std::rethrow_exception(firstError);
}

void ApplicationBase::NotifyWindowsOfTheme(std::exception_ptr& firstError)
{
    ResourceChangedEventArgs themeReset;
    themeReset.kind = ResourceChangeKind::Reset;
    try {
        ForEachWindow([&themeReset](IApplicationWindow& window) { window.NotifyResourcesChanged(themeReset); });
    } catch (...) {
        Internal::KeepFirstException(firstError);
    }
    try {
        NotifyWindowsStylesChanged();
    } catch (...) {
        Internal::KeepFirstException(firstError);
    }
    try {
        NotifyWindowsDataTemplatesChanged();
    } catch (...) {
        Internal::KeepFirstException(firstError);
    }
}

void ApplicationBase::SetCultureOverride(std::string culture)
{
    VerifyAccess();
    localization->SetCulture(std::move(culture));
}

void ApplicationBase::RefreshSystemCulture()
{
    VerifyAccess();
    if (platformSettings)
        localization->SetSystemCulture(platformSettings->GetLocaleName());
    localization->ReselectCulture();
}

bool ApplicationBase::IsRightToLeft() const
{
    VerifyAccess();
    return IsRightToLeftCulture(localization->CurrentCulture());
}

ThemeVariant ApplicationBase::ActualThemeVariant() const
{
    VerifyAccess();
    return actualThemeVariant;
}

Subscription ApplicationBase::SubscribeCultureChanged(std::function<void()> callback)
{
    VerifyAccess();
    return localization->SubscribeCultureChanged(std::move(callback));
}

ResourceLookupResult ApplicationBase::TryFindResource(const ResourceKey<>& key, const std::type_info* type,
                                                      ValueBox& value)
{
    VerifyAccess();
    ResourceLookupResult own = resources->TryGetResource(key, type, value, actualThemeVariant);
    if (own.status != ResourceLookupStatus::NotFound)
        return own;
    return CurrentThemePackage().GetResources().TryGetResource(key, type, value, actualThemeVariant);
}

Tovalin::PlatformServices& ApplicationBase::PlatformServices()
{
    VerifyAccess();
    return platformServices;
}

ApplicationLifetime& ApplicationBase::Lifetime()
{
    VerifyAccess();
    return lifetime;
}

ApplicationBase* ApplicationBase::Current()
{
    return ActiveApplication().Current();
}

ApplicationBase& ApplicationBase::CurrentOrThrow()
{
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
