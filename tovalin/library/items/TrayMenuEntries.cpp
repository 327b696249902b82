/*
 * Converts native tray menu items into menu controls wrapped in ContentValue. BuildTrayMenuEntries
 * handles the top level, and BuildTrayMenuEntry calls itself for submenus; both leave out
 * invisible items. The same onInvoked callback is passed down to the clickable leaves, where it
 * runs before the item's own Click.
 */
#include "tovalin/presentation/TrayMenuEntries.h"

#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/items/MenuSeparator.h"
#include "tovalin/presentation/TrayMenuIconSource.h"
#include "tovalin/library/items/Image.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <memory>

namespace Tovalin {

namespace {

// The icon takes no pointer hits and no focus, so both stay with the menu entry around it.
std::shared_ptr<Image> MakeTrayMenuIcon(const NativeMenuItem& item, double scaleX, double scaleY)
{
    auto image = std::make_shared<Image>();
    image->SetSource(std::make_shared<TrayMenuIconSource>(item.Icon, scaleX, scaleY));
    image->SetIsHitTestVisible(false);
    image->SetIsFocusable(false);
    return image;
}

// The entry's callback is copied, so a menu rebuilt meanwhile cannot take it away.
void HandleTrayMenuClick(MenuItem& entry, std::function<void()> onInvoked, std::function<void()> onClick)
{
    entry.AddHandler(
        MenuItem::ClickEvent(),
        [onInvoked = std::move(onInvoked), onClick = std::move(onClick)](LogicalObject&, RoutedEventArgs& args) {
            args.SetHandled();
            if (onInvoked)
                onInvoked();
            // With an application running, the click callback is posted, so it runs after this
            // handler has returned and onInvoked has done its work. Without one it runs at once.
            if (ApplicationBase* application = ApplicationBase::Current())
                application->Dispatcher().Post(onClick, 1);
            else
                onClick();
        },
        nullptr, RoutingStrategies::Direct | RoutingStrategies::Bubble, false);
}

} // namespace

std::vector<ContentValue> BuildTrayMenuEntries(const std::vector<NativeMenuItem>& items,
    const std::function<void()>& onInvoked, double scaleX, double scaleY)
{
    std::vector<ContentValue> entries;
    for (const NativeMenuItem& item : items) {
        if (item.IsVisible)
            entries.push_back(BuildTrayMenuEntry(item, onInvoked, scaleX, scaleY));
    }
    return entries;
}

ContentValue BuildTrayMenuEntry(
    const NativeMenuItem& item, const std::function<void()>& onInvoked, double scaleX, double scaleY)
{
    // A separator returns early: its text, icon, children and Click are not read.
    if (item.IsSeparator)
        return ContentValue(std::static_pointer_cast<Visual>(std::make_shared<MenuSeparator>()));
    auto entry = std::make_shared<MenuItem>();
    entry->SetHeaderText(item.Text);
    entry->SetIsEnabled(item.IsEnabled);
    entry->SetIsVisible(item.IsVisible);
    if (item.Icon != nullptr)
        entry->SetIcon(ContentValue(std::static_pointer_cast<Visual>(MakeTrayMenuIcon(item, scaleX, scaleY))));
    // The toggle type is set only for checked items, so an unchecked item keeps the MenuItem
    // defaults.
    if (item.IsChecked) {
        entry->SetToggleType(MenuItemToggleType::Check);
        entry->SetIsChecked(true);
    }
    if (!item.Accelerator.IsEmpty())
        entry->SetInputGesture(item.Accelerator);
    for (const NativeMenuItem& child : item.Items) {
        if (child.IsVisible)
            entry->AddItem(BuildTrayMenuEntry(child, onInvoked, scaleX, scaleY));
    }
    // An item with children gets no click handler, even when it carries a Click callback.
    if (item.Items.empty() && item.Click)
        HandleTrayMenuClick(*entry, onInvoked, item.Click);
    return ContentValue(std::static_pointer_cast<Visual>(entry));
}

} // namespace Tovalin
