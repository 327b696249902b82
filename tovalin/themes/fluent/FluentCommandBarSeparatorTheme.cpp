/*
 * Gives the command-bar separator its look without a template. Registration writes the separator's
 * measures into the target package as named resources, then adds a control theme whose setters
 * refer to them by name, so a new value goes in at the resource and the setters stay as they are.
 * The line's brush is referred to by name too, but is a shared theme resource and not written
 * here.
 */
#include "tovalin/themes/fluent/FluentCommandBarSeparatorTheme.h"

#include "tovalin/library/content/CommandBarSeparator.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

void AddCommandBarSeparatorResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.AddThemed<Thickness>("CommandBarSeparatorMargin", Thickness { 2, 8, 2, 8 }, Thickness { 2, 8, 2, 8 });
    writer.Add<double>("CommandBarSeparatorWidth", 1.0);
    // Half the width of 1, so both ends of the line are fully rounded.
    writer.AddThemed<CornerRadius>("CommandBarSeparatorCornerRadius", CornerRadius { 0.5 }, CornerRadius { 0.5 });
}

std::shared_ptr<ControlTheme> MakeCommandBarSeparatorThemeBase()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(CommandBarSeparator));
    // The cast also accepts classes derived from the separator, which comparing type ids would
    // not.
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const CommandBarSeparator*>(&control) != nullptr; });
    return theme;
}

// No template: the separator draws its own background as a border does.
std::shared_ptr<ControlTheme> MakeCommandBarSeparatorTheme()
{
    std::shared_ptr<ControlTheme> theme = MakeCommandBarSeparatorThemeBase();
    theme->AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("CommandBarSeparatorWidth"));
    // Width and minimum share one key, so they can't drift apart.
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("CommandBarSeparatorWidth"));
    theme->AddResourceSetter<Thickness>(Control::MarginProperty(), FluentThemeResource("CommandBarSeparatorMargin"));
    // No height is set: in a slot 48 high, the margin's 8 and 8 leave a line of 32.
    theme->AddSetter<VerticalAlignment>(Control::VerticalAlignmentProperty(), VerticalAlignment::Stretch);
    theme->AddResourceSetter<std::shared_ptr<Brush>>(
        Border::BackgroundProperty(), FluentThemeResource("DividerStrokeColorDefaultBrush"));
    theme->AddResourceSetter<CornerRadius>(
        Border::CornerRadiusProperty(), FluentThemeResource("CommandBarSeparatorCornerRadius"));
    return theme;
}

} // namespace

void RegisterCommandBarSeparatorThemes(const FluentThemeBuildContext& context)
{
    AddCommandBarSeparatorResources(context);
    context.target.GetResources().AddControlTheme(
        ResourceKey<>::ForType(typeid(CommandBarSeparator)), MakeCommandBarSeparatorTheme());
}

} // namespace Tovalin::Themes::Fluent
