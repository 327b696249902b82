#include "tovalin/library/items/HeaderedSelectorItem.h"

namespace Tovalin {

// Derived tabs keep this name in the refusal, so a message names the rule's owner.
HeaderedSelectorItem::HeaderedSelectorItem()
    : HeaderedControl("HeaderedSelectorItem")
{
}

HeaderedSelectorItem::~HeaderedSelectorItem() = default;

bool HeaderedSelectorItem::RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter)
{
    return SelectorItem::RegisterContentPresenter(presenter) || RegisterHeaderPresenter(presenter);
}

void HeaderedSelectorItem::OnTemplateChanging()
{
    ForgetHeaderPresenter();
    SelectorItem::OnTemplateChanging();
}

} // namespace Tovalin
