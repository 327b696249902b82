/*
 * Builds a new theme package in locals, publishes it and subscribes to its style changes, and only
 * then swaps it into the members, so a builder that throws leaves the old theme in force. After
 * the swap every window is told in passes, then the changed signal fires, and the first window
 * error is rethrown last. The variant and frame theme are stored beside the package, where windows
 * realized later pick them up.
 */
#include "tovalin/runtime/ApplicationTheme.h"

#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/input/IWindowAppearanceBackendFeatures.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemeBuilder.h"
#include "tovalin/styling/ThemePackage.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

ApplicationBase::Theme::Theme(ApplicationBase& application)
    : m_application(application), m_defaultPackage(std::make_unique<ThemePackage>())
{
}

ApplicationBase::Theme::~Theme() = default;

void ApplicationBase::Theme::Replace(ThemeBuilder& builder, std::unique_ptr<ThemeBuilder> takenBuilder)
{
    m_application.VerifyAccess();
    if (CurrentPackage().IsMaterializing())
        throw std::logic_error("ThemePackage replacement cannot occur while a deferred theme group is materializing.");
    if (m_replacing)
        throw std::logic_error("ThemePackage replacement cannot be reentrant.");
    // Stays set through the notifications as well, so a window or a changed handler that calls
    // Replace gets the exception above.
    const Internal::SetAndRestore replacing(m_replacing, true);

    std::optional<PlatformColorValues>& platformColors = m_application.m_platformColors;
    const std::shared_ptr<IPlatformSettings>& platformSettings = m_application.m_platformSettings;
    // The colours are fetched once and kept on the application. While the platform has none, the
    // builder gets an empty optional.
    if (!platformColors && platformSettings && platformSettings->HasValues())
        platformColors = platformSettings->GetColorValues();
    auto package = std::make_unique<ThemePackage>();
    builder.Build(platformColors, *package);
    package->Publish();
    Subscription packageStyles
        = package->GetStyles().ConnectChanged([application = &m_application] { application->NotifyWindowsStylesChanged(); });

    const ThemeVariant variant = package->GetThemeVariant();
    // A variant that is neither Dark nor Light keeps the frame theme already in use.
    FrameTheme newFrameTheme = m_frameTheme;
    if (variant == ThemeVariant::Dark())
        newFrameTheme = FrameTheme::Dark;
    else if (variant == ThemeVariant::Light())
        newFrameTheme = FrameTheme::Light;

    // From here `package` holds the old package, which must outlive the subscription to its styles
    // replaced on the next line.
    std::swap(m_package, package);
    m_packageStylesSubscription = std::move(packageStyles);
    std::unique_ptr<ThemeBuilder> oldBuilder;
    // A rebuild passes the current builder itself and takes nothing, so m_builder has to stay
    // where it is.
    if (takenBuilder) {
        oldBuilder = std::move(m_builder);
        m_builder = std::move(takenBuilder);
    }
    m_actualVariant = variant;
    m_frameTheme = newFrameTheme;
    package.reset();
    oldBuilder.reset();

    std::exception_ptr firstError;
    // Window errors wait until the signal has fired; the new theme stays in force even when this
    // call throws.
    NotifyWindows(firstError);
    m_changed.Emit();
    if (firstError)
        std::rethrow_exception(firstError);
}

// `values` only decides whether to rebuild; the build itself reads the colours held by the
// application.
void ApplicationBase::Theme::RebuildForPlatformColors(const PlatformColorValues& values)
{
    if (m_builder && m_builder->DependsOnPlatformColors(values))
        Replace(*m_builder, nullptr);
}

// Six passes over every window, each one complete before the next begins, so that no window re-applies its
// styles before every window knows the new variant and frame theme.
void ApplicationBase::Theme::NotifyWindows(std::exception_ptr& firstError)
{
    const ThemeVariant variant = m_actualVariant;
    const FrameTheme frameTheme = m_frameTheme;
    ResourceChangedEventArgs themeReset;
    themeReset.kind = ResourceChangeKind::Reset;
    const std::function<void(Window&)> passes[] = {
        [variant](Window& window) {
            if (PresentationServices* presentation = window.GetOwnedPresentationServices())
                presentation->ApplyPlatformThemeVariant(variant);
        },
        [frameTheme](Window& window) {
            if (auto* frame = dynamic_cast<IWindowFrameThemeBackendFeature*>(window.GetBackend()))
                frame->SetFrameTheme(frameTheme);
        },
        [&themeReset](Window& window) { window.NotifyResourcesChanged(themeReset); },
        [](Window& window) { window.NotifyStylesChanged(); },
        [](Window& window) { window.NotifyDataTemplatesChanged(); },
        [](Window& window) {
            if (PresentationServices* presentation = window.GetOwnedPresentationServices())
                presentation->RefreshContentPresenters();
        },
    };
    // ForEachWindow throws only after it has visited its windows, and collecting that here lets
    // the later passes run too.
    for (const auto& pass : passes)
        Internal::CollectFirstException(firstError, [&] { m_application.ForEachWindow(pass); });
}

} // namespace Tovalin
