/*
 * Draws the thin line between menu rows. Registration writes one brush, then stores a theme that
 * has setters only and no template, with the height and margin read from keys of the menu flyout
 * presenter family.
 */
#include "tovalin/themes/fluent/FluentMenuSeparatorTheme.h"

#include "tovalin/library/items/MenuSeparator.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// Its size and margins are the menu's, written by the menu flyout family.
std::shared_ptr<ControlTheme> MakeMenuSeparatorTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(MenuSeparator));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const MenuSeparator*>(&control) != nullptr; });
    // Height and minimum height read one key, so they cannot drift apart when it changes.
    theme->AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("MenuFlyoutSeparatorHeight"));
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("MenuFlyoutSeparatorHeight"));
    // With the values written for the menu, a separator takes 4 + 1 + 4 = 9 of its height.
    theme->AddResourceSetter<Thickness>(Control::MarginProperty(), FluentThemeResource("MenuFlyoutSeparatorMargin"));
    // Set straight on the separator's own border background, as there is no template to bind it
    // through.
    theme->AddResourceSetter<std::shared_ptr<Brush>>(Border::BackgroundProperty(), FluentThemeResource("MenuSeparatorStroke"));
    return theme;
}

} // namespace

void RegisterMenuSeparatorThemes(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    FluentSolidBrushRows(writer, context.palette.Accent).Themed("MenuSeparatorStroke", 0x8A000000, 0x8AFFFFFF);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(MenuSeparator)), MakeMenuSeparatorTheme());
}

} // namespace Tovalin::Themes::Fluent
