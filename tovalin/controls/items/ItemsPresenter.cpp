#include "tovalin/controls/items/ItemsPresenter.h"

#include "tovalin/controls/IScrollHost.h"
#include "tovalin/controls/StackPanel.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

ItemsPresenter::ItemsPresenter() = default;

ItemsPresenter::~ItemsPresenter()
{
    if (m_panel == nullptr)
        return;
    m_panel->DetachAllItemContainers();
    m_panel->ForgetItemsPresenter(*this);
}

void ItemsPresenter::AttachPanel(std::shared_ptr<Panel> panel)
{
    if (m_panel != nullptr)
        throw std::logic_error("ItemsPresenter already has an items panel.");
    if (panel == nullptr)
        panel = std::make_shared<StackPanel>();
    panel->AttachItemsPresenter(*this);
    try {
        AddChild(panel);
    } catch (...) {
        panel->ForgetItemsPresenter(*this);
        throw;
    }
    m_panel = std::move(panel);
}

void ItemsPresenter::ReleasePanel()
{
    if (m_panel == nullptr)
        return;
    for (const std::shared_ptr<Visual>& container : m_panel->GetChildren())
        m_panel->RemoveItemContainer(*container);
    m_panel->ReleaseItemsPresenter(*this);
    const std::shared_ptr<Panel> panel = std::move(m_panel);
    RemoveChild(panel);
}

void ItemsPresenter::InsertContainer(std::size_t index, std::shared_ptr<Visual> container)
{
    if (m_panel == nullptr)
        throw std::logic_error("ItemsPresenter has no items panel.");
    m_panel->InsertItemContainer(index, std::move(container));
}

bool ItemsPresenter::RemoveContainer(Visual& container)
{
    return m_panel != nullptr && m_panel->RemoveItemContainer(container);
}

void ItemsPresenter::SetScrollHost(IScrollHost* host)
{
    m_scrollHost = host;
    const auto* element = dynamic_cast<const LogicalObject*>(host);
    m_scrollHostLifetime = element != nullptr ? std::weak_ptr<const void>(element->weak_from_this()) : std::weak_ptr<const void> {};
    m_scrollHostHasLifetime = !m_scrollHostLifetime.expired();
}

IScrollHost* ItemsPresenter::GetScrollHost() const noexcept
{
    if (m_scrollHostHasLifetime && m_scrollHostLifetime.expired())
        return nullptr;
    return m_scrollHost;
}

void ItemsPresenter::SetScrollViewport(Point offset, Size size)
{
    m_scrollOffset = offset;
    m_scrollViewportSize = size;
}

Size ItemsPresenter::MeasureOverride(Size available)
{
    const std::shared_ptr<Panel> panel = m_panel;
    if (panel == nullptr)
        return Size {};
    panel->Measure(available);
    return panel->GetDesiredSize();
}

void ItemsPresenter::ArrangeOverride(const Rect& finalRect)
{
    if (const std::shared_ptr<Panel> panel = m_panel)
        panel->Arrange(finalRect);
}

} // namespace Tovalin
