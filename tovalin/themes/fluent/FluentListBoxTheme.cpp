/*
 * Registers the ListBox theme, whose template puts an ItemsPresenter inside a ScrollViewer. The
 * builder returns the viewer as the root and registers both elements as named parts; the theme
 * sets the template and no other property.
 */
#include "tovalin/themes/fluent/FluentListBoxTheme.h"

#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

std::shared_ptr<Visual> BuildListBoxTemplate(ListBox&, TemplateBuildContext& context)
{
    auto viewer = std::make_shared<ScrollViewer>();
    auto presenter = std::make_shared<ItemsPresenter>();
    // Items scroll in one direction only: sideways scrolling is off, and the vertical bar is left
    // to appear when it is needed.
    viewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Disabled);
    viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    // ContentValue is given a pointer to the base Visual; the local variable still shares the
    // presenter, which is registered as a part below.
    viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(presenter)));
    context.RegisterPart("PART_ScrollViewer", viewer);
    context.RegisterPart("PART_ItemsPresenter", presenter);
    return viewer;
}

std::shared_ptr<ControlTheme> MakeListBoxTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ListBox));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ListBox*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ListBox>::Create(&BuildListBoxTemplate));
    return theme;
}

void RegisterListBoxThemes(const FluentThemeBuildContext& context)
{
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ListBox)), MakeListBoxTheme());
}

} // namespace Tovalin::Themes::Fluent
