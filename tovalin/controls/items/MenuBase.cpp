/*
 * Keeps a menu's open flag and its "open" pseudo-class in step, and tells subscribers of a close.
 */
#include "tovalin/controls/items/MenuBase.h"

#include <utility>

namespace Tovalin {

MenuBase::MenuBase() = default;

MenuBase::~MenuBase() { m_closed.DisconnectAll(); }

void MenuBase::Open()
{
    if (m_isOpen)
        return;
    ApplyTemplate();
    m_isOpen = true;
    SetPseudoClass("open", true);
}

void MenuBase::Close()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    SetPseudoClass("open", false);
    // Emitted last, so a callback already finds the menu closed.
    m_closed.Emit();
}

Subscription MenuBase::SubscribeClosed(std::function<void()> callback)
{
    return m_closed.Connect(std::move(callback));
}

} // namespace Tovalin
