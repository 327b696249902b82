/*
 * Sends each presenter offered by a template to the header base, whose acceptance is the result,
 * and lets go of the registered one when the template changes.
 */
#include "tovalin/library/items/HeaderedSelectingItemsControl.h"

namespace Tovalin {

HeaderedSelectingItemsControl::HeaderedSelectingItemsControl()
    : HeaderedControl("HeaderedSelectingItemsControl")
{
}

HeaderedSelectingItemsControl::~HeaderedSelectingItemsControl() = default;

bool HeaderedSelectingItemsControl::RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter)
{
    return RegisterHeaderPresenter(presenter);
}

void HeaderedSelectingItemsControl::OnTemplateChanging()
{
    // Forgotten before the base class handles the change.
    ForgetHeaderPresenter();
    SelectingItemsControl::OnTemplateChanging();
}

} // namespace Tovalin
