#include "tovalin/themes/fluent/FluentThemeRegistry.h"

#include "tovalin/controls/buttons/CheckBox.h"
#include "tovalin/controls/buttons/RadioButton.h"
#include "tovalin/controls/buttons/ToggleSwitch.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/DeferredFluentThemeState.h"
#include "tovalin/themes/fluent/FluentCheckBoxTheme.h"
#include "tovalin/themes/fluent/FluentRadioButtonTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/FluentToggleSwitchTheme.h"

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
    // Row 9.
    DeferredFluentThemeState::AddGroup(
        state, package, &RegisterCheckBoxThemes, { ResourceKey<>::ForType(typeid(CheckBox)) }, { "CheckBox" }, 0);
    // Row 39.
    DeferredFluentThemeState::AddGroup(
        state, package, &RegisterRadioButtonThemes, { ResourceKey<>::ForType(typeid(RadioButton)) }, { "RadioButton" }, 0);
    // Row 57.
    DeferredFluentThemeState::AddGroup(
        state, package, &RegisterToggleSwitchThemes, { ResourceKey<>::ForType(typeid(ToggleSwitch)) }, { "ToggleSwitch" }, 0);
    (void)state;
    (void)package;
}

} // namespace Tovalin::Themes::Fluent
