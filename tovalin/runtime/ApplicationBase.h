#pragma once

#include "tovalin/runtime/ApplicationIdentity.h"
#include "tovalin/runtime/ApplicationLifetime.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/PlatformColorValues.h"
#include "tovalin/runtime/PlatformServices.h"
#include "tovalin/runtime/RendererOptions.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/ThemeVariant.h"
#include "tovalin/runtime/WorkQueue.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tovalin {

class AssetManager;
class DataTemplateCollection;
class IPlatformApplicationSession;
class IPlatformBackend;
class IPlatformSettings;
class IWindowBackend;
class IRenderDevice;
class LocalizationManager;
class ResourceDictionary;
class ShapedTextCache;
class StyleSheet;
class TextLayoutCache;
class ThemeBuilder;
class ThemePackage;
class ValueBox;
class Window;
struct PlatformApplicationActivation;
struct ResourceLookupResult;
template <typename T> class ResourceKey;

struct ApplicationOptions {
    static constexpr std::int32_t SingleInstance = 1;

    // Out of line: the members' types are only declared here.
    ApplicationOptions();
    ApplicationOptions(ApplicationOptions&&) noexcept;
    ~ApplicationOptions();

    ApplicationIdentity identity;
    std::int32_t instanceMode = 0; // 1: single instance; anything else allows many
    std::unique_ptr<IPlatformBackend> platformBackend;
    std::int32_t presentationMode = 0;
    Tovalin::RendererOptions rendererOptions;
    std::unique_ptr<IRenderDevice> renderDevice;
    std::unique_ptr<ThemeBuilder> theme;
    std::unique_ptr<AssetManager> assetManager;
    std::optional<WorkQueue> workQueue;
    // How long Run waits for the platform to report its colours before it starts with the defaults.
    std::int64_t platformColorsWaitMs = 2000;
};

struct StartupEventArgs {
    const std::vector<std::string>& arguments;
};

struct ExitEventArgs {
    std::int32_t exitCode = 0;
};

struct ActivationEventArgs {
    std::int32_t kind = 0; // 0, 1, 2 or 3
    std::vector<std::string> arguments;
    bool handled = false;
};

// Keeps a nested event loop running until whoever started it clears continueLoop.
struct LoopFrame {
    bool continueLoop = true;
};

// The framework's application object: owns the platform backend, the render device, the UI thread's
// dispatcher, the application-wide resources, styles, data templates and theme, and runs the event loop. At most one is
// active in a process. Everything on it belongs to the constructing thread.
class ApplicationBase {
public:
    class RuntimeServices;

    explicit ApplicationBase(ApplicationOptions&& options);
    ApplicationBase(ApplicationOptions&& options, int argc, char** argv);
    ApplicationBase(const ApplicationBase&) = delete;
    ApplicationBase& operator=(const ApplicationBase&) = delete;
    virtual ~ApplicationBase();

    // Runs once: establishes the single-instance contract, starts up, runs the event loop and exits.
    // Answers the exit code, 0 when the launch was handed to the running instance.
    int Run();
    // A nested event loop, for modal dialogs, until the frame is cleared or the predicate answers false.
    int RunFrame(LoopFrame& frame, std::function<bool()> predicate);
    // Answers whether the exit is now requested; unless forced, shutdown handlers and windows may refuse.
    bool RequestExit(std::int32_t exitCode, bool force);

    // Whether an exit has been requested and not refused; a dialog's nested loop stops on it.
    bool IsShuttingDown() const { return m_exitRequested; }

    // Windows, called by Window. Registering realises the window's native window when it has none yet
    // and may make it the main window; a failed registration leaves nothing behind.
    void RegisterWindow(Window& window);
    // Ends the window's modal scope, forgets it and ends the application when the shutdown mode says so.
    void UnregisterWindow(Window& window);
    // Prepares, realizes and registers the windows in order, then shows them together; `activate` (one of
    // them, or null) alone takes activation. A modal window gets a scope that disables the windows it blocks,
    // the others listed included. A window that closes on the way fails the call and ends the scopes it opened.
    void ShowWindows(const std::vector<Window*>& windows, Window* activate);
    // Ends the modal scope of the window, if it has one.
    void EndModalScope(Window& window);
    // Calls back for every registered window; the first failure is rethrown after the walk.
    void ForEachWindow(const std::function<void(Window&)>& callback);

    void ApplyPlatformColors(const PlatformColorValues& values);
    // Null is refused; the builder becomes the current one.
    void SetTheme(std::unique_ptr<ThemeBuilder> builder);

    void SetCultureOverride(std::string culture);
    void RefreshSystemCulture();
    bool IsRightToLeft() const;
    ThemeVariant ActualThemeVariant() const;
    Subscription SubscribeCultureChanged(std::function<void()> callback);
    // Own resources first, then the current (else the default) theme package, for the actual theme variant.
    ResourceLookupResult TryFindResource(const ResourceKey<void>& key, const std::type_info* type, ValueBox& value);

    Tovalin::PlatformServices& PlatformServices();
    ApplicationLifetime& Lifetime();
    Tovalin::Dispatcher& Dispatcher() { return m_dispatcher; }
    const Tovalin::Dispatcher& Dispatcher() const { return m_dispatcher; }
    const ApplicationIdentity& Identity() const { return m_identity; }
    LocalizationManager& Localization() { return *m_localization; }
    AssetManager& Assets() { return *m_assets; }
    const Tovalin::RendererOptions& RendererOptions() const { return m_rendererOptions; }
    std::int32_t ExitCode() const { return m_exitCode; }

    static ApplicationBase* Current();
    // Throws when there is none.
    static ApplicationBase& CurrentOrThrow();
    // The active application when the caller is its owner thread, else null.
    static ApplicationBase* CurrentOnThisThread();
    static std::uint64_t CurrentGeneration();
    // Observers hear (application or null, new generation) after each publication and withdrawal.
    static Subscription SubscribeCurrentChanged(std::function<void(ApplicationBase*, std::uint64_t)> callback);

protected:
    virtual void OnStartup(StartupEventArgs& args);
    virtual void OnActivated(ActivationEventArgs& args);
    virtual void OnExit(ExitEventArgs& args);

private:
    class Theme;
    struct ModalScope;
    using WindowRegistration = ApplicationLifetime::WindowRegistration;

    void VerifyAccess() const;
    void AttachToPlatform(std::int32_t presentationMode);
    void DetachFromPlatform();
    void SubscribeToOwnChanges();
    void ConnectPlatformSettings();
    void RegisterAsActive();
    void PublishAsActive();
    void WithdrawAsActive();

    void RequirePlatformBackend() const;
    void WaitForPlatformColors();
    void RunStartupOnce();
    void RunMainLoop();
    bool Activate(PlatformApplicationActivation activation);
    bool HasNonPopupWindow() const;
    void CloseWindowsForExit(bool force, std::exception_ptr& firstError);

    void NotifyWindowsStylesChanged();
    void NotifyWindowsDataTemplatesChanged();

    std::shared_ptr<WindowRegistration> FindRegistration(const Window& window) const;
    void VerifyOwnerIsRegistered(const Window& window) const;
    void RealizeWithCompatibleMode(Window& window);
    bool RealizeWindow(Window& window, std::int32_t presentationMode);
    std::unique_ptr<IWindowBackend> CreateNativeWindow(Window& window, std::int32_t presentationMode);
    void UndoRegistration(Window& window, const std::shared_ptr<WindowRegistration>& registration, bool madeMain,
        bool realized) noexcept;
    bool ShouldExitAfterUnregistering(bool wasMainWindow) const;

    std::shared_ptr<ModalScope> FindModalScope(const Window& window) const;
    void OpenModalScope(Window& window);
    void ApplyModalScope(ModalScope& scope, const std::shared_ptr<WindowRegistration>& registration);
    void ApplyOpenModalScopes(Window& window);
    void DisableForScope(ModalScope& scope, const std::shared_ptr<WindowRegistration>& registration);
    void EndScope(ModalScope& scope);
    // Drops the window's disable count; answers whether it had one.
    bool ForgetDisabledWindow(const Window& window);
    void ShowPreparedWindows(const std::vector<Window*>& prepared, Window* activate);

    std::unique_ptr<RuntimeServices> m_runtimeServices;
    ApplicationIdentity m_identity;
    std::int32_t m_instanceMode;
    bool m_hasIdentityId;
    std::unique_ptr<IPlatformBackend> m_platformBackend;
    std::unique_ptr<IRenderDevice> m_renderDevice;
    Tovalin::RendererOptions m_rendererOptions;
    std::unique_ptr<AssetManager> m_assets;
    std::unique_ptr<LocalizationManager> m_localization;
    std::unique_ptr<ResourceDictionary> m_resources;
    std::unique_ptr<StyleSheet> m_styles;
    std::unique_ptr<DataTemplateCollection> m_dataTemplates;
    std::unique_ptr<Theme> m_theme;
    Signal<> m_resourcesChanged;
    std::vector<std::string> m_arguments;
    Tovalin::PlatformServices m_platformServices;
    ApplicationLifetime m_lifetime;
    Tovalin::Dispatcher m_dispatcher;
    std::optional<WorkQueue> m_workQueue;
    std::unique_ptr<TextLayoutCache> m_textLayoutCache;
    std::unique_ptr<ShapedTextCache> m_shapedTextCache;
    Subscription m_resourcesSubscription;
    Subscription m_stylesSubscription;
    Subscription m_dataTemplatesSubscription;
    std::shared_ptr<IPlatformSettings> m_platformSettings;
    std::optional<PlatformColorValues> m_platformColors;
    Subscription m_platformColorsSubscription;
    std::int64_t m_platformColorsWaitMs;
    // How many modal scopes disable each window, and the open scopes, oldest first.
    std::vector<std::pair<Window*, std::int32_t>> m_disabledWindows;
    std::vector<std::shared_ptr<ModalScope>> m_modalScopes;
    std::int32_t m_exitCode = 0;
    bool m_running = false;
    bool m_started = false;
    bool m_exitRequested = false;
};

} // namespace Tovalin
