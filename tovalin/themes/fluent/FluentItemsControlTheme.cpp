/*
 * Gives the plain ItemsControl its look: one theme whose template is a bare ItemsPresenter.
 * Registration stores the theme in the target package's resources under the control's type. The
 * theme holds a template that calls the builder, which names the presenter as a part and returns
 * it as the root.
 */
#include "tovalin/themes/fluent/FluentItemsControlTheme.h"

#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

std::shared_ptr<Visual> BuildItemsControlTemplate(ItemsControl&, TemplateBuildContext& context)
{
    auto presenter = std::make_shared<ItemsPresenter>();
    context.RegisterPart("PART_ItemsPresenter", presenter);
    return presenter;
}

std::shared_ptr<ControlTheme> MakeItemsControlTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ItemsControl));
    // The type_info names ItemsControl itself, while this cast also accepts classes derived from
    // it.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ItemsControl*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ItemsControl>::Create(&BuildItemsControlTemplate));
    return theme;
}

void RegisterItemsControlThemes(const FluentThemeBuildContext& context)
{
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ItemsControl)), MakeItemsControlTheme());
}

} // namespace Tovalin::Themes::Fluent
