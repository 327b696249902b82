#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/controls/IScrollingItemsPresenter.h"

#include <cstddef>
#include <memory>

namespace Tovalin {

class IScrollHost;
class Panel;

// The control inside an items control's template that owns the items panel.
// This form takes a panel, realises containers in it through the panel's
// item-container operations and gives the panel back. Inside a scrolling
// host it also learns the host and the visible window of its content.
class ItemsPresenter : public Control, public IScrollingItemsPresenter {
public:
    ItemsPresenter();
    // Removes the containers and lets go of the panel without the release checks.
    ~ItemsPresenter() override;

    // Takes ownership of the panel and shows it as the presenter's child;
    // without a panel a StackPanel is made.
    void AttachPanel(std::shared_ptr<Panel> panel = nullptr);
    // Removes the containers and gives the panel back.
    void ReleasePanel();
    std::shared_ptr<Panel> GetItemsPanel() const noexcept override { return m_panel; }

    void InsertContainer(std::size_t index, std::shared_ptr<Visual> container);
    bool RemoveContainer(Visual& container);

    // The host through which items are scrolled into view; null for none.
    // A host that is an element is held weakly: once it dies, there is none.
    void SetScrollHost(IScrollHost* host) override;
    IScrollHost* GetScrollHost() const noexcept;
    // The visible window of the scrolled content: the offset and the size
    // seen through the host, for the panel to realise what shows there.
    void SetScrollViewport(Point offset, Size size) override;
    Point GetScrollOffset() const noexcept { return m_scrollOffset; }
    Size GetScrollViewportSize() const noexcept { return m_scrollViewportSize; }

protected:
    // The panel fills the presenter.
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    std::shared_ptr<Panel> m_panel;
    IScrollHost* m_scrollHost = nullptr;
    // Set when the host is an element, which may die before the presenter.
    std::weak_ptr<const void> m_scrollHostLifetime;
    bool m_scrollHostHasLifetime = false;
    Point m_scrollOffset;
    Size m_scrollViewportSize;
};

} // namespace Tovalin
