#include "tovalin/themes/fluent/FluentThemeRegistry.h"

#include "tovalin/controls/Separator.h"
#include "tovalin/controls/buttons/CommandBarButton.h"
#include "tovalin/controls/buttons/CommandBarToggleButton.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/DeferredFluentThemeState.h"
#include "tovalin/themes/fluent/FluentCommandBarButtonTheme.h"
#include "tovalin/themes/fluent/FluentCommandBarToggleButtonTheme.h"
#include "tovalin/themes/fluent/FluentPathIconTheme.h"
#include "tovalin/themes/fluent/FluentSeparatorTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

void RegisterDeferredControlThemes(const FluentThemeBuildContext& context)
{
    const auto state = std::make_shared<const DeferredFluentThemeState>(context.palette, context.dark);
    ThemePackage& package = context.target;
    // One group per family, in table order: each declaration reserves the
    // group's block of rule order, so families' rules keep this order
    // whatever order they are built in.
    // 12
    DeferredFluentThemeState::AddGroup(state, package, RegisterCommandBarButtonThemes,
        { ResourceKey<>::ForType(typeid(CommandBarButton)) }, { "CommandBarButton" }, FluentGroupNeedsButton);
    // 15
    DeferredFluentThemeState::AddGroup(state, package, RegisterCommandBarToggleButtonThemes,
        { ResourceKey<>::ForType(typeid(CommandBarToggleButton)) }, { "CommandBarToggleButton" }, FluentGroupNeedsButton);
    // 36
    DeferredFluentThemeState::AddGroup(state, package, RegisterPathIconTheme, { ResourceKey<>::ForType(typeid(PathIcon)) },
        { "PathIcon", "IconElement" }, 0);
    // 44
    DeferredFluentThemeState::AddGroup(
        state, package, RegisterSeparatorTheme, { ResourceKey<>::ForType(typeid(Separator)) }, { "Separator" }, 0);
}

} // namespace Tovalin::Themes::Fluent
