/*
 * Loads the brand icon at several sizes, merges the bitmaps into one window icon, and builds the
 * launch and update notifications that carry it. The icons must be loaded before a notification is
 * built, because a request takes whatever m_windowIcon holds at that moment. An image that cannot
 * be opened or decoded is logged and skipped, so the icon may end up with fewer sizes.
 */
#include "app/shell/InkApplication.h"

#include "tovalin/platform/INotificationManager.h"
#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/platform/win32/compat/ProgramDescription.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/DesktopIcon.h"
#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/services/AssetManager.h"
#include "tovalin/services/BitmapDecoding.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"

#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace Scrivlet {
namespace {

// Keep this ascending: LoadBrandIcons hands the image of the last entry to the desktop.
constexpr std::array<int, 9> BrandIconSizes = { 16, 20, 24, 32, 40, 48, 64, 128, 256 };
constexpr const char* BrandPackageIdentifier = "com.dovrendal.scrivlet";

Tovalin::BitmapDecodeOptions BrandIconDecodeOptions()
{
    Tovalin::BitmapDecodeOptions options;
    options.maxEncodedBytes = 268435456;
    // This equals 8192 x 8192 pixels, which at four bytes a pixel comes to 268435456 bytes, the
    // same figure as the decoded limit below.
    options.maxPixels = 67108864;
    options.maxDecodedBytes = 268435456;
    options.allowUpscale = false;
    return options;
}

std::string BrandIconPath(int size)
{
    return "Brand/scrivlet-icon-" + std::to_string(size) + ".png";
}

std::string BrandNotificationTag(const char* suffix)
{
    return std::string(BrandPackageIdentifier) + "." + suffix;
}

} // namespace

// The desktop lists the program apart from its windows (among the programs
// it starts at sign-in) by the name and icon stated here.
void InkApplication::DescribeProgramToDesktop(const Tovalin::Asset& icon)
{
    const std::string name = Localize("scrivlet.app.name");
    // The view borrows the asset's bytes without copying them, so the asset must stay alive until
    // DescribeProgram returns.
    const std::string_view png(reinterpret_cast<const char*>(icon.Data()), static_cast<std::size_t>(icon.Size()));
    if (!Win32Compat::DescribeProgram(Tovalin::Platform::Win32::Utf8ToWideLenient(name), png))
        m_logger.Write(LogLevel::Warning, "branding.describeFailed", "name=" + name);
}

void InkApplication::LoadBrandIcons()
{
    const Tovalin::BitmapDecodeOptions options = BrandIconDecodeOptions();
    std::vector<std::shared_ptr<Tovalin::Bitmap>> bitmaps;
    bitmaps.reserve(BrandIconSizes.size());
    for (const int size : BrandIconSizes) {
        const std::string path = BrandIconPath(size);
        std::optional<Tovalin::Asset> asset;
        try {
            asset.emplace(Assets().Open(Tovalin::AssetUri::Parse(MakeApplicationAssetUri(path))));
        } catch (const std::exception& error) {
            m_logger.Write(LogLevel::Warning, "branding.iconLoadFailed", "path=" + path + " error=" + error.what());
            continue;
        }
        const std::optional<Tovalin::DesktopIcon> single = Tovalin::DesktopIcon::FromEncodedImage(*asset, options);
        if (!single || single->Representations().empty()) {
            m_logger.Write(LogLevel::Warning, "branding.iconDecodeFailed", "path=" + path);
            continue;
        }
        bitmaps.push_back(single->Representations().front());
        // Reached only after the 256 image has opened and decoded. If that one fails, no smaller
        // size takes its place and the desktop gets no description.
        if (size == BrandIconSizes.back())
            DescribeProgramToDesktop(*asset);
    }
    // With no usable image, m_windowIcon keeps the value it had.
    if (bitmaps.empty())
        return;
    try {
        m_windowIcon = std::make_shared<Tovalin::DesktopIcon>(std::move(bitmaps));
    } catch (const std::exception& error) {
        m_logger.Write(LogLevel::Warning, "branding.iconSetFailed", error.what());
    }
}

void InkApplication::ShowReadyNotification()
{
    if (SessionController() == nullptr || !m_settings.notifyOnLaunch)
        return;
    const std::shared_ptr<Tovalin::INotificationManager> notifications = PlatformServices().GetNotificationManager();
    if (notifications == nullptr)
        return;
    Tovalin::NotificationRequest request;
    request.Id = BrandNotificationTag("ready");
    request.Title = Localize("scrivlet.app.name");
    request.Body = Localize("scrivlet.notify.ready");
    request.Icon = m_windowIcon;
    request.Kind = 1;
    m_readyNotification = notifications->Show(request, [](Tovalin::NotificationShowResult) {});
}

void InkApplication::ShowUpdateNotification(const std::string& version)
{
    if (version.empty() || version == m_settings.skippedUpdateVersion)
        return;
    // The prompt comes before the check for earlier notifications: it is shown again for a version
    // already announced, while the notification is not.
    ShowUpdatePrompt(version);
    if (version == m_settings.notifiedUpdateVersion || version == m_updateNotificationVersion)
        return;
    const std::shared_ptr<Tovalin::INotificationManager> notifications = PlatformServices().GetNotificationManager();
    if (notifications == nullptr)
        return;
    // A copy, because SupportArguments returns one shared object and the version must not be added
    // to that.
    Tovalin::MessageArguments arguments = SupportArguments();
    arguments.Add("version", version);
    Tovalin::NotificationRequest request;
    request.Id = BrandNotificationTag("update");
    request.Title = Localize("scrivlet.app.name");
    request.Body = Localization().Translate("scrivlet.notify.update", arguments);
    request.Icon = m_windowIcon;
    request.Kind = 1;
    // Recorded before Show, so that another call for the same version stops at the check above
    // while this one is in progress.
    m_updateNotificationVersion = version;
    // The completion may outlive this call's arguments: it keeps its own copy of the version.
    m_updateNotificationOperation = notifications->Show(request, [this, version](Tovalin::NotificationShowResult result) {
        OnUpdateNotificationResult(result.Status, version);
    });
    // No operation is pending, so the version is forgotten; otherwise the check above would hold
    // back a later attempt in this run.
    if (m_updateNotificationOperation.IsEmpty())
        m_updateNotificationVersion.clear();
}

} // namespace Scrivlet
