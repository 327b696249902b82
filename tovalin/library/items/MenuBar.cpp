/*
 * Lays menu entries out in a row and dresses each MenuItem for the bar while it serves as a
 * container. PrepareContainerForItem adds a style class and a theme key and ClearContainerForItem
 * takes both off, so the two must stay in step. Deactivate closes the bar before it has the
 * window's access-key manager leave menu mode.
 */
#include "tovalin/library/items/MenuBar.h"

#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/controls/AccessKeyManager.h"

#include <string>

namespace Tovalin {

Control::ControlThemeKey MenuBarItem::ThemeKey()
{
    static const Control::ControlThemeKey key("Tovalin.MenuBarItem");
    return key;
}

MenuBar::MenuBar() = default;

// Done here because in a base destructor virtual calls would no longer reach this class's
// overrides.
MenuBar::~MenuBar() { DetachTemplate(); }

bool MenuBar::GetContainerTypeForItem(const ContentValue& item, std::uint64_t, ContainerPolicy& policy)
{
    if (dynamic_cast<MenuItem*>(item.GetElement().get()) != nullptr) {
        policy = ContainerPolicy {};
        return false;
    }
    policy = ContainerPolicy { &typeid(MenuItem), 0 };
    return true;
}

std::shared_ptr<Panel> MenuBar::CreateItemsPanel()
{
    auto panel = std::make_shared<StackPanel>();
    panel->SetOrientation(Orientation::Horizontal);
    return panel;
}

std::shared_ptr<Control> MenuBar::CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&)
{
    return std::make_shared<MenuItem>();
}

void MenuBar::PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index)
{
    MenuBase::PrepareContainerForItem(container, item, index);
    auto* entry = dynamic_cast<MenuItem*>(&container);
    if (entry == nullptr)
        return;
    entry->AddClass(MenuBarItem::StyleClass);
    // Beneath the local value, so an entry the application gave a theme of
    // its own keeps it.
    entry->SetValue(Control::ControlThemeKeyProperty(), ValueBox::Box(MenuBarItem::ThemeKey()), ValueSource::Presenter,
        ValueKind::Presenter, {});
    // A MenuItem given as the item keeps the header it came with.
    if (item.GetElement().get() == entry)
        return;
    entry->SetHeaderTemplate(GetItemTemplate());
    // A plain string becomes header text; anything else is passed whole as the header's content.
    if (const std::string* text = item.GetData().TryUnbox<std::string>())
        entry->SetHeaderText(*text);
    else
        entry->SetHeader(ContentValue(item));
}

// A MenuItem given as an item may later stand in another menu.
void MenuBar::ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index)
{
    container.RemoveClass(MenuBarItem::StyleClass);
    // Only the presenter's value is cleared, so a theme set locally on the entry survives.
    container.ClearValue(Control::ControlThemeKeyProperty(), ValueSource::Presenter);
    MenuBase::ClearContainerForItem(container, item, index);
}

void MenuBar::Deactivate()
{
    // Closing needs no window, so it happens even when the bar is in none.
    Close();
    IInputRoot* root = VisualTree::GetHostInputRoot(GetVisualRoot());
    if (root == nullptr)
        return;
    AccessKeyManager* accessKeys = root->GetAccessKeyManager();
    if (accessKeys != nullptr)
        accessKeys->LeaveMenuMode(*root, *this, true);
}

bool MenuBar::IsMenuBar() const { return true; }

Control::ControlThemeKey MenuBar::GetStyleKey() const { return ControlThemeKey::ForType(typeid(MenuBar)); }

} // namespace Tovalin
