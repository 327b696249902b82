/*
 * Turns a key gesture into display text, using the modifier roles the platform reports, or the
 * Windows roles where it offers no settings.
 */
#include "app/toolbar/GestureFormatting.h"

#include "app/shell/InkApplication.h"

#include "tovalin/input/KeyGesture.h"
#include "tovalin/platform/IPlatformSettings.h"

namespace Scrivlet {

std::string FormatGestureForPlatform(InkApplication& application, const Tovalin::KeyGesture& gesture)
{
    if (gesture.IsEmpty())
        return {};
    Tovalin::KeyModifierRoleMap roles = Tovalin::WindowsKeyModifierRoles;
    if (std::shared_ptr<Tovalin::IPlatformSettings> settings = application.PlatformServices().GetPlatformSettings()) {
        const Tovalin::PlatformModifierRoles platform = settings->GetModifierRoles();
        // Filled by position, so this order must match the order of the members in
        // KeyModifierRoleMap.
        roles = { platform.PrimaryCommand, platform.WordNavigation, platform.LineNavigation,
            platform.VerticalDocumentNavigation, platform.HomeEndDocumentNavigation };
    }
    return gesture.ToPlatformString(roles);
}

} // namespace Scrivlet
