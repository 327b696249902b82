/*
 * Shows a menu through a single presenter that is made on first need and then reused. The items
 * live in that presenter: setting them creates it, and reading them copies them out.
 */
#include "tovalin/controls/MenuFlyout.h"

#include "tovalin/controls/items/MenuFlyoutPresenter.h"

#include <cstdint>
#include <utility>

namespace Tovalin {

MenuFlyout::MenuFlyout() { SetPopupRole(PopupRole::MenuFlyout); }
MenuFlyout::~MenuFlyout() = default;

std::vector<ContentValue> MenuFlyout::GetItems() const
{
    std::vector<ContentValue> items;
    // Reading does not create the presenter; until something else has, the list is empty.
    if (m_presenter == nullptr)
        return items;
    const std::uint64_t count = m_presenter->GetItemCount();
    items.reserve(count);
    for (std::uint64_t index = 0; index < count; ++index)
        items.push_back(m_presenter->GetItemAt(index));
    return items;
}

void MenuFlyout::SetItems(std::vector<ContentValue> items)
{
    EnsurePresenter().SetItems(std::move(items));
}

// The presenter closes itself when an entry is invoked or Escape is pressed;
// the flyout's popup follows it.
MenuFlyoutPresenter& MenuFlyout::EnsurePresenter()
{
    if (m_presenter == nullptr) {
        m_presenter = std::make_shared<MenuFlyoutPresenter>();
        // Subscribing only where the presenter is made keeps reopening from adding a second
        // handler.
        m_presenterClosed = m_presenter->SubscribeClosed([this] { TryHide(); });
    }
    return *m_presenter;
}

std::shared_ptr<Visual> MenuFlyout::CreatePresenter()
{
    // The menu is opened before it is handed out, also when an earlier opening already made it.
    EnsurePresenter().Open();
    return m_presenter;
}

} // namespace Tovalin
