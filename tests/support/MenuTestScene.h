#pragma once

#include "tests/support/CodeTemplate.h"
#include "tests/support/ManualDelayedCallbacks.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/items/MenuSeparator.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

inline ContentValue MenuElement(std::shared_ptr<Visual> element) { return ContentValue(std::move(element)); }

// A menu item with a header and, optionally, sub-items.
inline std::shared_ptr<MenuItem> MakeMenuItem(std::string header, std::vector<std::shared_ptr<Visual>> subItems = {})
{
    auto item = std::make_shared<MenuItem>();
    item->SetHeaderText(std::move(header));
    for (std::shared_ptr<Visual>& sub : subItems)
        item->AddItem(MenuElement(std::move(sub)));
    return item;
}

// Counts the routed events raised on one element (not those bubbling through).
class MenuEventCounter {
public:
    MenuEventCounter(LogicalObject& element, const RoutedEventBase* event)
        : m_subscription(element.SubscribeHandler(
              event,
              [this, &element](LogicalObject&, RoutedEventArgs& args) {
                  if (args.GetSource() == &element)
                      ++count;
              },
              nullptr, RoutingStrategies::Direct | RoutingStrategies::Bubble, true))
    {
    }

    int count = 0;

private:
    Subscription m_subscription;
};

// A window whose content is one control that menus open at; menus time
// their hover delay on a manual clock.
class MenuTestScene {
public:
    // Without a theme a menu has no look: the window gives every menu in it
    // a plain box of its items, as a theme gives it a template.
    MenuTestScene()
    {
        auto theme = std::make_shared<ControlTheme>();
        theme->SetTargetType(&typeid(MenuFlyoutPresenter));
        theme->AddSetter<std::shared_ptr<IControlTemplate>>(
            TemplatedControl::TemplateProperty(), ControlTemplate<MenuFlyoutPresenter>::Create(&BuildPlainMenu));
        window->GetOrCreateResources().AddControlTheme(ResourceKey<>::ForType(typeid(MenuFlyoutPresenter)), theme);
        Present(target);
    }

    static std::shared_ptr<Visual> BuildPlainMenu(MenuFlyoutPresenter&, TemplateBuildContext& context)
    {
        auto box = std::make_shared<Border>();
        auto items = std::make_shared<ItemsPresenter>();
        box->SetChild(items);
        context.RegisterPart("PART_ItemsPresenter", items);
        return box;
    }

    // Makes the element the window's content in place of the last one.
    void Present(std::shared_ptr<Control> element)
    {
        if (presented != nullptr)
            window->RemoveLogicalChild(presented.get());
        window->SetPresentedRoot(element);
        window->AddLogicalChild(element);
        presented = std::move(element);
        Layout();
    }

    void Layout()
    {
        window->Measure(Size { 800, 600 });
        window->Arrange(Rect { 0, 0, 800, 600 });
    }

    // Shows the flyout at the target; its presenter's menus use the clock.
    bool Open(MenuFlyout& flyout)
    {
        flyout.GetPresenter()->SetDelayedCallbackScheduler(clock.Scheduler());
        const bool shown = flyout.ShowAt(*target, Point { 10, 10 });
        Realize(*flyout.GetPresenter());
        return shown;
    }

    // Lays the menu out, so its containers exist; a menu outside the scene's
    // window gets the window's plain box.
    static void Realize(MenuFlyoutPresenter& presenter)
    {
        if (presenter.GetTemplate() == nullptr)
            ApplyCodeTemplate<MenuFlyoutPresenter>(presenter, &BuildPlainMenu);
        presenter.Measure(Size { 800, 600 });
        presenter.Arrange(Rect { 0, 0, presenter.GetDesiredSize().width, presenter.GetDesiredSize().height });
    }

    static void PointerMove(Visual& element)
    {
        PointerEventArgs args(Point { 1, 1 }, PointerButton::None);
        element.RaiseEvent(Visual::PointerMovedEvent(), args);
    }

    static bool Press(Visual& element, PointerButton button = PointerButton::Left)
    {
        PointerEventArgs args(Point { 1, 1 }, button);
        element.RaiseEvent(Visual::PointerPressedEvent(), args);
        return args.IsHandled();
    }

    static bool KeyDown(Visual& element, Key key)
    {
        KeyboardEventArgs args(key, PhysicalKey::None, KeyModifier::None);
        element.RaiseEvent(Control::KeyDownEvent(), args);
        return args.IsHandled();
    }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Control> target = std::make_shared<Control>();
    std::shared_ptr<Control> presented;
    ManualDelayedCallbacks clock;
};

} // namespace Tovalin::Testing
