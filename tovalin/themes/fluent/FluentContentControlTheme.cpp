/*
 * Gives the plain content control and the view the same bare look from one shared template. Each
 * registration function adds a theme under its own type's key, and that theme's template builds a
 * single presenter bound to the control's content.
 */
#include "tovalin/themes/fluent/FluentContentControlTheme.h"

#include "tovalin/controls/ContentControl.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/content/View.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// Shared by both looks: one presenter, the template's root.
std::shared_ptr<Visual> BuildContentTemplate(TemplateBuildContext& context)
{
    auto presenter = std::make_shared<ContentPresenter>();
    context.RegisterPart("PART_ContentPresenter", presenter);
    // The binding helper makes the link to the control; until it runs, the presenter has nothing
    // to show.
    BindPresenterToContent(context, presenter);
    return presenter;
}

// Target type, target test and template are all tied to one control class, so each class gets a
// theme object of its own. The lambda drops the typed control, which lets both classes share one
// untyped builder.
template <class T>
std::shared_ptr<ControlTheme> MakeContentTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(T));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const T*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<T>::Create([](T&, TemplateBuildContext& context) { return BuildContentTemplate(context); }));
    return theme;
}

} // namespace

void RegisterContentControlThemes(const FluentThemeBuildContext& context)
{
    context.target.GetResources().AddControlTheme(
        ResourceKey<>::ForType(typeid(ContentControl)), MakeContentTheme<ContentControl>());
}

void RegisterViewThemes(const FluentThemeBuildContext& context)
{
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(View)), MakeContentTheme<View>());
}

} // namespace Tovalin::Themes::Fluent
