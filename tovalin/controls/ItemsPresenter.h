#pragma once

#include "tovalin/controls/Control.h"

#include <cstddef>
#include <memory>

namespace Tovalin {

class Panel;

// The control inside an items control's template that owns the items panel.
// This form only takes a panel, realises containers in it through the
// panel's item-container operations and gives the panel back.
class ItemsPresenter : public Control {
public:
    ItemsPresenter();
    // Removes the containers and lets go of the panel without the release checks.
    ~ItemsPresenter() override;

    // Takes ownership of the panel and shows it as the presenter's child;
    // without a panel a StackPanel is made.
    void AttachPanel(std::shared_ptr<Panel> panel = nullptr);
    // Removes the containers and gives the panel back.
    void ReleasePanel();
    std::shared_ptr<Panel> GetPanel() const noexcept { return m_panel; }

    void InsertContainer(std::size_t index, std::shared_ptr<Visual> container);
    bool RemoveContainer(Visual& container);

protected:
    // The panel fills the presenter.
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    std::shared_ptr<Panel> m_panel;
};

} // namespace Tovalin
