#pragma once

#include "tovalin/controls/HeaderedControl.h"
#include "tovalin/library/items/SelectorItem.h"

#include <memory>

namespace Tovalin {

extern template class HeaderedControl<SelectorItem>;

// A selector item with a header beside its content, shown by the template's
// "PART_HeaderPresenter": the base of the tab containers. A header element is
// adopted as a logical child; one that belongs to another parent is refused
// before it is stored, whichever path writes it.
class HeaderedSelectorItem : public HeaderedControl<SelectorItem> {
public:
    HeaderedSelectorItem();
    ~HeaderedSelectorItem() override;

    // IContentPresenterHost: the content presenter part, else the header presenter part.
    bool RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter) override;

protected:
    void OnTemplateChanging() override;
};

} // namespace Tovalin
