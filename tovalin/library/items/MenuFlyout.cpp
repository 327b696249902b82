#include "tovalin/controls/MenuFlyout.h"

#include "tovalin/library/items/MenuFlyoutPresenter.h"

#include <utility>

namespace Tovalin {

// The loop of the three connections ends by itself: a menu that closes
// itself hides the flyout, whose Closed runs the menu's close once more; that
// finds the menu closed and only emits its signal again, whose TryHide finds
// the flyout closed and does nothing.
MenuFlyout::MenuFlyout()
    : m_presenter(std::make_shared<MenuFlyoutPresenter>())
{
    SetPopupRole(PopupRole::MenuFlyout);
    m_subscriptions.push_back(m_presenter->SubscribeClosed([this] { TryHide(); }));
    m_subscriptions.push_back(SubscribeOpened([this](FlyoutBase&) { m_presenter->Open(); }));
    m_subscriptions.push_back(SubscribeClosed([this](FlyoutBase&) { m_presenter->Close(); }));
    UpdatePresenter();
}

MenuFlyout::~MenuFlyout()
{
    m_subscriptions.clear();
    m_items.clear();
    m_presenter.reset();
}

void MenuFlyout::AddItem(ContentValue item)
{
    m_items.push_back(std::move(item));
    PushItemsToPresenter();
}

void MenuFlyout::SetItems(std::vector<ContentValue> items)
{
    m_items = std::move(items);
    PushItemsToPresenter();
}

void MenuFlyout::PushItemsToPresenter() { m_presenter->SetItems(std::vector<ContentValue>(m_items)); }

std::shared_ptr<Visual> MenuFlyout::CreatePresenter() { return m_presenter; }

} // namespace Tovalin
