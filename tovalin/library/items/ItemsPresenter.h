#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/controls/IScrollingItemsPresenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace Tovalin {

class IScrollHost;
class ItemsControl;
class Panel;
class RealizedItemCollection;
struct ItemsChange;

// The element of an items control's template that hosts the items panel and
// keeps one container per shown item in it. A plain panel gets its
// containers from a realized-item collection; a virtualising panel realises
// its own. Every call into the panel runs inside a presentation transaction
// of the owner, so that item changes arriving meanwhile are deferred.
class ItemsPresenter : public Control, public IScrollingItemsPresenter {
public:
    ItemsPresenter();
    ~ItemsPresenter() override;

    // Replaces the panel as an explicit one, which the owner keeps.
    void SetItemsPanel(std::shared_ptr<Panel> panel);
    // Never null.
    std::shared_ptr<Panel> GetPanel() const noexcept { return m_panel; }
    std::shared_ptr<Panel> GetItemsPanel() const noexcept override { return m_panel; }
    bool HasExplicitPanel() const noexcept { return m_explicitPanel; }
    // Raised whenever the containers are cleared, changed or realised, so
    // that callers can tell they were rebuilt under them.
    std::uint64_t GetGeneration() const noexcept { return m_generation; }

    // The host through which items are scrolled into view; null for none.
    // A host that is an element is held weakly: once it dies, there is none.
    void SetScrollHost(IScrollHost* host) override;
    IScrollHost* GetScrollHost() const noexcept;
    // The visible window of the scrolled content, as the host sees it.
    void SetViewport(Point origin, Size size);
    void SetScrollViewport(Point offset, Size size) override { SetViewport(offset, size); }
    Point GetScrollOffset() const noexcept { return m_viewportOrigin; }
    Size GetScrollViewportSize() const noexcept { return m_viewportSize; }

    // For the owning items control.
    ItemsControl* GetOwner() const noexcept { return m_owner; }
    void SetOwner(ItemsControl* owner);
    // For an owner being destroyed: forgets it without calling it back and
    // drops every container without running a container hook.
    void ForgetOwner() noexcept;
    // Explicit false installs a panel of the owner's own making.
    void ReplaceItemsPanel(std::shared_ptr<Panel> panel, bool isExplicit);
    void ClearRealizedContainers();
    void RealizeContainers();
    void ApplyItemsChanges(std::span<const ItemsChange> changes);
    std::shared_ptr<Control> ContainerFromIndex(std::uint64_t index);
    // -1 when the container shows no item.
    std::int32_t IndexFromContainer(const Visual& container);
    std::vector<std::shared_ptr<Visual>> GetRealizedContainers();
    // Starts bringing the item into view; false when it cannot be found.
    bool RequestScrollIntoView(std::uint64_t index);

    // Where a scroll target ends up after the changes, or nothing when the
    // changes lose it.
    static std::optional<std::uint64_t> MoveScrollTarget(std::uint64_t target, std::span<const ItemsChange> changes);

    // A scroll request gives up after this many passes that did not show the item.
    static constexpr std::int32_t MaxScrollAttempts = 16;

    void Render(DrawingContext& context) override;

protected:
    void OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent) override;
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    static void RunTemplatedParentDetachedHook(LogicalObject& element, LogicalObject& templatedParent,
        TemplatedParentBinding& binding);
    void ReleaseContainers() noexcept;
    void ReplacePanel(std::shared_ptr<Panel> panel, bool isExplicit);
    bool IsOwnChild(const Panel& panel) const;
    void InstallFallbackPanel() noexcept;
    void ProcessPendingScroll();
    void DropPendingScroll() noexcept;
    // The target's rectangle in this presenter's space, with its container when realised.
    std::optional<Rect> FindTargetBounds(std::shared_ptr<Control>& container);
    bool IsFullyVisible(const Rect& bounds) const noexcept;
    bool IsCurrentPanelState(const Panel* panel, const RealizedItemCollection* realized) const noexcept;

    ItemsControl* m_owner = nullptr;
    IScrollHost* m_scrollHost = nullptr;
    // Set when the host is an element, which may die before the presenter.
    std::weak_ptr<const void> m_scrollHostLifetime;
    bool m_scrollHostHasLifetime = false;
    // Only while there is an owner and the panel does not virtualise.
    std::unique_ptr<RealizedItemCollection> m_realized;
    std::shared_ptr<Panel> m_panel;
    Point m_viewportOrigin;
    Size m_viewportSize;
    std::uint64_t m_scrollTarget = 0;
    std::int32_t m_scrollAttempts = 0;
    bool m_scrollPending = false;
    bool m_explicitPanel = false;
    bool m_inTransition = false;
    std::uint64_t m_generation = 0;
};

} // namespace Tovalin
