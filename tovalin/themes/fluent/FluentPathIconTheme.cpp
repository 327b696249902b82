/*
 * Gives path icons a default size and a template. Registration first adds the width and height
 * resources, then stores a control theme under the PathIcon type key, and the theme's setters find
 * those resources by name. Each templated icon gets a Path inside a Viewbox, with bindings
 * carrying the icon's data and foreground to the shape.
 */
#include "tovalin/themes/fluent/FluentPathIconTheme.h"

#include "tovalin/library/content/Viewbox.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBindingExpression.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

std::shared_ptr<Visual> BuildPathIconTemplate(PathIcon&, TemplateBuildContext& context)
{
    auto box = std::make_shared<Viewbox>();
    auto path = std::make_shared<Path>();
    context.RegisterPart("PART_Path", path);
    path->SetStretch(Stretch::Fill);
    context.AddTemplateBinding(PathIcon::DataProperty(), path, Path::DataProperty());
    // The drawing is painted through Fill alone; no stroke is set, so Foreground is its one
    // colour.
    context.AddTemplateBinding(IconElement::ForegroundProperty(), path, Shape::FillProperty());
    // Uniform uses one scale for both axes, so proportions survive: a 40 x 20 drawing in a 20 x 20
    // icon is scaled by 0.5 to 20 x 10.
    box->SetStretch(Stretch::Uniform);
    box->SetChild(path);
    return box;
}

void AddPathIconResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("IconElementThemeWidth", 20.0);
    writer.Add<double>("IconElementThemeHeight", 20.0);
}

std::shared_ptr<ControlTheme> NewPathIconControlTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(PathIcon));
    // The dynamic_cast also accepts classes derived from PathIcon, which the exact typeid above
    // does not name.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const PathIcon*>(&control) != nullptr; });
    return theme;
}

std::shared_ptr<ControlTheme> MakePathIconTheme()
{
    std::shared_ptr<ControlTheme> theme = NewPathIconControlTheme();
    // The link to the resource is only its string, so a renamed key must change here and in
    // AddPathIconResources together.
    theme->AddResourceSetter<double>(Control::WidthProperty(), NamedResourceReference { "IconElementThemeWidth", 1 });
    theme->AddResourceSetter<double>(Control::HeightProperty(), NamedResourceReference { "IconElementThemeHeight", 1 });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<PathIcon>::Create(BuildPathIconTemplate));
    return theme;
}

} // namespace

void RegisterPathIconTheme(const FluentThemeBuildContext& context)
{
    AddPathIconResources(context);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(PathIcon)), MakePathIconTheme());
}

} // namespace Tovalin::Themes::Fluent
