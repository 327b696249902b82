/*
 * Hosts one items panel as a child on behalf of an owning items control, and forwards measure,
 * arrange and render to it. Setting an owner attaches the panel to this presenter, and replacing
 * the panel moves that attachment; both run under m_inTransition, so neither can start inside the
 * other. Clearing, realizing or releasing containers and swapping the panel each advance
 * m_generation.
 */
#include "tovalin/controls/items/ItemsPresenter.h"

#include "tovalin/controls/IScrollHost.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/items/ItemsControl.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/SetAndRestore.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

ItemsPresenter::ItemsPresenter()
{
    SetTemplatedParentDetachedHook(&ItemsPresenter::RunTemplatedParentDetachedHook);
    // A panel exists from construction on, and ReplaceItemsPanel refuses null, which is why most
    // methods use m_panel without a check.
    auto panel = std::make_shared<StackPanel>();
    AddChild(panel);
    m_panel = std::move(panel);
}

// The panel is shared and may outlive the presenter, so it is told to forget this presenter first.
ItemsPresenter::~ItemsPresenter() { ReleaseContainers(); }

void ItemsPresenter::RunTemplatedParentDetachedHook(LogicalObject& element, LogicalObject&, TemplatedParentBinding&)
{
    auto& presenter = static_cast<ItemsPresenter&>(element);
    // Clears the owner directly because SetOwner throws during a transition.
    presenter.m_owner = nullptr;
    presenter.ReleaseContainers();
}

void ItemsPresenter::ReleaseContainers() noexcept
{
    ++m_generation;
    DropPendingScroll();
    m_scrollHost = nullptr;
    m_scrollHostLifetime.reset();
    m_scrollHostHasLifetime = false;
    if (m_panel == nullptr)
        return;
    m_panel->DetachAllItemContainers();
    m_panel->ForgetItemsPresenter(*this);
}

void ItemsPresenter::DropPendingScroll() noexcept
{
    m_scrollPending = false;
    m_scrollAttempts = 0;
}

// Panel

void ItemsPresenter::SetItemsPanel(std::shared_ptr<Panel> panel) { ReplaceItemsPanel(std::move(panel), true); }

void ItemsPresenter::ReplaceItemsPanel(std::shared_ptr<Panel> panel, bool isExplicit)
{
    VerifyOwnerThread(*this);
    if (panel == nullptr)
        throw std::invalid_argument("ItemsPresenter items panel cannot be null.");
    if (m_inTransition)
        throw std::logic_error("ItemsPresenter owner and panel transitions cannot recursively run.");
    // Covers the panel calls below: a callback from them that tries to change the owner or panel
    // throws instead of meeting a half-finished swap.
    const Internal::SetAndRestore<bool> transition(m_inTransition, true);
    // Setting the current panel again updates only the explicit flag; containers, generation and
    // layout stay as they are.
    if (panel == m_panel) {
        m_explicitPanel = isExplicit;
        return;
    }
    const std::shared_ptr<Panel> old = m_panel;
    // The new panel is attached before the old one is touched, so if attaching throws, the old
    // panel is still in place. Without an owner, attaching waits for SetOwner.
    if (m_owner != nullptr)
        panel->AttachItemsPresenter(*this);
    old->DetachAllItemContainers();
    RemoveChild(old);
    old->ForgetItemsPresenter(*this);
    AddChild(panel);
    m_panel = std::move(panel);
    m_explicitPanel = isExplicit;
    ++m_generation;
    InvalidateMeasure();
}

void ItemsPresenter::SetOwner(ItemsControl* owner)
{
    VerifyOwnerThread(*this);
    if (owner == m_owner)
        return;
    if (m_inTransition)
        throw std::logic_error("ItemsPresenter owner and panel transitions cannot recursively run.");
    const Internal::SetAndRestore<bool> transition(m_inTransition, true);
    // Attaches only when going from no owner to one; a switch straight from one owner to another
    // keeps the existing attachment.
    if (owner != nullptr && m_owner == nullptr)
        m_panel->AttachItemsPresenter(*this);
    if (owner == nullptr) {
        m_panel->DetachAllItemContainers();
        m_panel->ReleaseItemsPresenter(*this);
    }
    // Assigned last, so the panel calls above still see the previous owner.
    m_owner = owner;
}

void ItemsPresenter::ClearRealizedContainers()
{
    ++m_generation;
    DropPendingScroll();
    // With an owner set, the panel's children are left in place here.
    if (m_owner == nullptr)
        m_panel->ClearChildren();
}

void ItemsPresenter::RealizeContainers() { ++m_generation; }

std::shared_ptr<Control> ItemsPresenter::ContainerFromIndex(std::uint64_t) { return nullptr; }

std::int32_t ItemsPresenter::IndexFromContainer(const Visual&) { return -1; }

std::vector<std::shared_ptr<Visual>> ItemsPresenter::GetRealizedContainers() { return {}; }

bool ItemsPresenter::RequestScrollIntoView(std::uint64_t) { return false; }

// Scroll host and viewport

void ItemsPresenter::SetScrollHost(IScrollHost* host)
{
    m_scrollHost = host;
    const auto* element = dynamic_cast<const LogicalObject*>(host);
    m_scrollHostLifetime = element != nullptr ? std::weak_ptr<const void>(element->weak_from_this()) : std::weak_ptr<const void> {};
    // Remembers whether the host could be tracked at all. Without this, GetScrollHost would take a
    // host with no weak pointer for a destroyed one; such a host must be cleared by its setter
    // before it dies.
    m_scrollHostHasLifetime = !m_scrollHostLifetime.expired();
}

IScrollHost* ItemsPresenter::GetScrollHost() const noexcept
{
    if (m_scrollHostHasLifetime && m_scrollHostLifetime.expired())
        return nullptr;
    return m_scrollHost;
}

void ItemsPresenter::SetViewport(Point origin, Size size)
{
    m_viewportOrigin = origin;
    m_viewportSize = size;
}

// Layout and rendering

void ItemsPresenter::OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent)
{
    Control::OnTemplatedParentChanged(oldParent, newParent);
}

Size ItemsPresenter::MeasureOverride(Size available)
{
    // The local reference keeps this panel alive, and the size is read from the panel that was
    // measured, even if measuring replaces m_panel.
    const std::shared_ptr<Panel> panel = m_panel;
    panel->Measure(available);
    return panel->GetDesiredSize();
}

void ItemsPresenter::ArrangeOverride(const Rect& finalRect)
{
    const std::shared_ptr<Panel> panel = m_panel;
    panel->Arrange(finalRect);
}

void ItemsPresenter::Render(DrawingContext& context)
{
    if (const std::shared_ptr<Panel> panel = m_panel)
        RenderChild(*panel, context);
}

} // namespace Tovalin
