#include "tovalin/themes/fluent/FluentThemeRegistry.h"

#include "tovalin/controls/buttons/Button.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/DeferredFluentThemeState.h"
#include "tovalin/themes/fluent/FluentButtonTheme.h"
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
    // Row 6: Button.
    DeferredFluentThemeState::AddGroup(state, package, RegisterButtonThemes,
        { ResourceKey<>::ForType(typeid(Button)), ResourceKey<>("Tovalin.Button.Icon"), ResourceKey<>("Tovalin.Button.Accent") },
        { "Button", "IconButton", "AccentButton" }, 0);
}

} // namespace Tovalin::Themes::Fluent
