#pragma once

#include "tovalin/controls/HeaderedControl.h"
#include "tovalin/controls/IContentPresenterHost.h"
#include "tovalin/library/items/SelectingItemsControl.h"

#include <memory>

namespace Tovalin {

extern template class HeaderedControl<SelectingItemsControl>;

// A selecting items control with a header shown by the template's
// "PART_HeaderPresenter": a menu item's header is its text, its items are
// its submenu. A header element is adopted as a logical child; one that
// belongs to another parent is refused before it is stored, whichever path
// writes it.
class HeaderedSelectingItemsControl : public HeaderedControl<SelectingItemsControl>, public IContentPresenterHost {
public:
    HeaderedSelectingItemsControl();
    ~HeaderedSelectingItemsControl() override;

    // IContentPresenterHost: only the template's header presenter part.
    bool RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter) override;

protected:
    void OnTemplateChanging() override;
};

} // namespace Tovalin
