/*
 * Fills a menu with items and reports its closing to whoever shows it. An element that is a
 * MenuItem or MenuSeparator stands in the menu as it is, while other content gets a generated
 * MenuItem that PrepareContainerForItem resets before each use. Open and Close wrap the MenuBase
 * operations, and Close also emits the signal that MenuFlyout uses to hide itself.
 */
#include "tovalin/library/items/MenuFlyoutPresenter.h"

#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/items/MenuSeparator.h"
#include "tovalin/controls/HotKeyManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace Tovalin {

MenuFlyoutPresenter::MenuFlyoutPresenter() = default;

// Subscribers are cut off before the base destructors run, so none is called for a presenter that
// is half gone.
MenuFlyoutPresenter::~MenuFlyoutPresenter() { m_closed.DisconnectAll(); }

void MenuFlyoutPresenter::SetItems(std::vector<ContentValue> items) { ItemsControl::SetItems(std::move(items)); }

Subscription MenuFlyoutPresenter::SubscribeClosed(std::function<void()> callback)
{
    // Calling an empty std::function throws, so one is kept out of the signal instead of failing
    // at the next Close.
    if (!callback)
        return {};
    return m_closed.Connect(std::move(callback));
}

void MenuFlyoutPresenter::Open()
{
    if (GetIsOpen())
        return;
    ApplyTemplate();
    MenuBase::Open();
    ClearSelection();
}

void MenuFlyoutPresenter::Close()
{
    // The base class marks the menu closed first, so a subscriber already sees GetIsOpen() as
    // false.
    MenuBase::Close();
    m_closed.Emit();
}

// As wide as the widest item, never wider than the room given.
Size MenuFlyoutPresenter::MeasureCore(Size available)
{
    // Unlimited width lets the items report their natural width. With 200 available, a natural
    // width of 260 becomes 200, while 120 stays 120.
    Size desired = MenuBase::MeasureCore(Size { std::numeric_limits<double>::infinity(), available.height });
    if (std::isfinite(available.width))
        desired.width = std::min(available.width, desired.width);
    return desired;
}

Control::ControlThemeKey MenuFlyoutPresenter::GetStyleKey() const
{
    // The type is fixed, so a derived presenter keeps this theme key unless it overrides the
    // method.
    return ControlThemeKey::ForType(typeid(MenuFlyoutPresenter));
}

bool MenuFlyoutPresenter::GetContainerTypeForItem(const ContentValue& item, std::uint64_t, ContainerPolicy& policy)
{
    // For plain data the element pointer is null, both casts give null, and a MenuItem container
    // is asked for.
    const Visual* element = item.GetElement().get();
    if (dynamic_cast<const MenuItem*>(element) != nullptr || dynamic_cast<const MenuSeparator*>(element) != nullptr) {
        policy = ContainerPolicy {};
        return false;
    }
    policy = ContainerPolicy { &typeid(MenuItem), 0 };
    return true;
}

std::shared_ptr<Control> MenuFlyoutPresenter::CreateContainerForItem(
    const ContentValue&, std::uint64_t, const ContainerPolicy&)
{
    return std::make_shared<MenuItem>();
}

// A generated (possibly recycled) item is reset to a plain item with local
// values, so nothing of the item it showed before remains.
void MenuFlyoutPresenter::PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t)
{
    auto* menuItem = dynamic_cast<MenuItem*>(&container);
    // An item that is its own container keeps the values its creator gave it.
    if (menuItem == nullptr || item.GetElement().get() == menuItem)
        return;
    menuItem->SetIsEnabled(true);
    menuItem->SetCommand(nullptr);
    menuItem->SetCommandParameter(nullptr);
    menuItem->SetCommandTarget(nullptr);
    menuItem->SetToggleType(MenuItemToggleType::None);
    menuItem->SetIsChecked(false);
    menuItem->SetGroupName(std::string {});
    menuItem->SetIsSubMenuOpen(false);
    menuItem->SetStaysOpenOnClick(false);
    // Clearing differs from setting an empty gesture: MenuItem shows its hot key as gesture text
    // while this property has its default value.
    menuItem->ClearInputGesture();
    HotKeyManager::ClearHotKey(*menuItem);
    menuItem->SetIcon(ContentValue {});
    menuItem->SetHeaderTemplate(GetItemTemplate());
    // Text goes in as string data, the form MenuItem::GetHeaderText reads when it looks for an
    // access key.
    if (const auto* text = item.GetData().TryUnbox<std::string>())
        menuItem->SetHeaderText(*text);
    else
        menuItem->SetHeader(ContentValue(item));
}

} // namespace Tovalin
