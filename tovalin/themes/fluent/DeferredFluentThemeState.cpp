/*
 * Puts off a control family's theme registration by wrapping it in a callback that the package
 * receives with the family's keys and prefixes. When the callback runs, it fetches the themes the
 * family depends on and then registers the family into the scratch package.
 */
#include "tovalin/themes/fluent/DeferredFluentThemeState.h"

#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include <vector>

namespace Tovalin::Themes::Fluent {

// The callback shares ownership of state, so the palette stays alive for as long as the callback
// does.
void DeferredFluentThemeState::AddGroup(const std::shared_ptr<const DeferredFluentThemeState>& state,
    ThemePackage& package, FluentThemeRegistration registration, std::initializer_list<ResourceKey<>> exactKeys,
    std::initializer_list<std::string_view> prefixes, std::uint8_t flags)
{
    const std::vector<ResourceKey<>> keys(exactKeys);
    const std::vector<std::string_view> names(prefixes);
    package.AddDeferredGroup(keys, names, [state, registration, flags](ThemePackage& scratch) {
        state->RunGroup(scratch, registration, flags);
    });
}

void DeferredFluentThemeState::RunGroup(
    ThemePackage& scratch, FluentThemeRegistration registration, std::uint8_t flags) const
{
    // The scratch package's parent is the package, so these lookups build a pending dependency there first.
    if ((flags & FluentGroupNeedsButton) != 0)
        GetControlThemeResource(scratch.GetResources(), ResourceKey<>::ForType(typeid(Button)));
    // The flags are independent bits: 3 asks for both themes, the button's first.
    if ((flags & FluentGroupNeedsScrollBar) != 0)
        GetControlThemeResource(scratch.GetResources(), ResourceKey<>::ForType(typeid(ScrollBar)));
    // Built only after the dependencies, so registration can count on those lookups having been
    // made.
    const FluentThemeBuildContext context(scratch, m_palette, m_dark);
    registration(context);
}

} // namespace Tovalin::Themes::Fluent
