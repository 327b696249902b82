#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Testing {

// A list box template built in code, with no theme's look: a scroll viewer
// without bars over the items presenter. With `stackPanel` the items sit in a
// plain stack panel instead of the virtualising one.
inline std::shared_ptr<IControlTemplate> PlainListTemplate(bool stackPanel = false)
{
    return ControlTemplate<ListBox>::Create([stackPanel](ListBox&, TemplateBuildContext& context) {
        auto viewer = std::make_shared<ScrollViewer>();
        viewer->SetTemplate(ControlTemplate<ScrollViewer>::Create([](ScrollViewer&, TemplateBuildContext& inner) {
            auto presenter = std::make_shared<ScrollContentPresenter>();
            inner.RegisterPart("PART_ContentPresenter", presenter);
            return std::static_pointer_cast<Visual>(presenter);
        }));
        auto items = std::make_shared<ItemsPresenter>();
        if (stackPanel)
            items->SetItemsPanel(std::make_shared<StackPanel>());
        context.RegisterPart("PART_ScrollViewer", viewer);
        context.RegisterPart("PART_ItemsPresenter", items);
        viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(items)));
        return std::static_pointer_cast<Visual>(viewer);
    });
}

// The same template as a list box theme, for lists that look their theme up
// in a dictionary of a subtree.
inline std::shared_ptr<ControlTheme> PlainListTheme(bool stackPanel = false)
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ListBox));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ListBox*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), PlainListTemplate(stackPanel));
    return theme;
}

} // namespace Tovalin::Testing
