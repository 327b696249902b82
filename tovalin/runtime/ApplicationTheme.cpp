#include "tovalin/runtime/ApplicationTheme.h"

#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/presentation/IApplicationWindow.h"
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
    const Internal::SetAndRestore replacing(m_replacing, true);

    std::optional<PlatformColorValues>& platformColors = m_application.m_platformColors;
    const std::shared_ptr<IPlatformSettings>& platformSettings = m_application.m_platformSettings;
    if (!platformColors && platformSettings && platformSettings->HasValues())
        platformColors = platformSettings->GetColorValues();
    auto package = std::make_unique<ThemePackage>();
    builder.Build(platformColors, *package);
    package->Publish();
    Subscription packageStyles
        = package->GetStyles().ConnectChanged([application = &m_application] { application->NotifyWindowsStylesChanged(); });

    const ThemeVariant variant = package->GetThemeVariant();
    FrameTheme newFrameTheme = m_frameTheme;
    if (variant == ThemeVariant::Dark())
        newFrameTheme = FrameTheme::Dark;
    else if (variant == ThemeVariant::Light())
        newFrameTheme = FrameTheme::Light;

    std::swap(m_package, package);
    m_packageStylesSubscription = std::move(packageStyles);
    std::unique_ptr<ThemeBuilder> oldBuilder;
    if (takenBuilder) {
        oldBuilder = std::move(m_builder);
        m_builder = std::move(takenBuilder);
    }
    m_actualVariant = variant;
    m_frameTheme = newFrameTheme;
    package.reset();
    oldBuilder.reset();

    std::exception_ptr firstError;
    NotifyWindows(firstError);
    m_changed.Emit();
    if (firstError)
        std::rethrow_exception(firstError);
}

void ApplicationBase::Theme::RebuildForPlatformColors(const PlatformColorValues& values)
{
    if (m_builder && m_builder->DependsOnPlatformColors(values))
        Replace(*m_builder, nullptr);
}

void ApplicationBase::Theme::NotifyWindows(std::exception_ptr& firstError)
{
    ResourceChangedEventArgs themeReset;
    themeReset.kind = ResourceChangeKind::Reset;
    Internal::CollectFirstException(firstError, [&] {
        m_application.ForEachWindow(
            [&themeReset](IApplicationWindow& window) { window.NotifyResourcesChanged(themeReset); });
    });
    Internal::CollectFirstException(firstError, [&] { m_application.NotifyWindowsStylesChanged(); });
    Internal::CollectFirstException(firstError, [&] { m_application.NotifyWindowsDataTemplatesChanged(); });
}

} // namespace Tovalin
