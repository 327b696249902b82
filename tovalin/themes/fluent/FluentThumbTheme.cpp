/*
 * Draws a thumb as a scroll-bar thumb chrome and files that look in the package under the Thumb
 * type. Registration makes the theme, the theme carries the template as a setter, and the template
 * calls the builder for the visual.
 */
#include "tovalin/themes/fluent/FluentThumbTheme.h"

#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ScrollBarThumbChrome.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

std::shared_ptr<Visual> BuildThumbTemplate(Thumb&, TemplateBuildContext& context)
{
    // Made anew on each call, since a visual can sit in one place of the tree at a time.
    auto chrome = std::make_shared<ScrollBarThumbChrome>();
    chrome->AddClass("fluent-scrollbar-thumb");
    context.RegisterPart("PART_Root", chrome);
    return chrome;
}

std::shared_ptr<ControlTheme> CreateThumbTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(Thumb));
    // The cast also accepts classes derived from Thumb, which an exact typeid comparison would
    // miss.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const Thumb*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<Thumb>::Create(&BuildThumbTemplate));
    return theme;
}

void RegisterThumbTheme(const FluentThemeBuildContext& context)
{
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(Thumb)), CreateThumbTheme());
}

} // namespace Tovalin::Themes::Fluent
