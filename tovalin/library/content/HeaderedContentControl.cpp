/*
 * Joins the content and header halves of the control by offering each presenter to both.
 */
#include "tovalin/library/content/HeaderedContentControl.h"

#include "tovalin/controls/TemplatePartKey.h"

namespace Tovalin {

// Derived controls such as GroupBox pass through here too, so they share this owner name.
HeaderedContentControl::HeaderedContentControl()
    : HeaderedControl("HeaderedContentControl")
{
}

HeaderedContentControl::~HeaderedContentControl() = default;

StringInternerId HeaderedContentControl::HeaderPresenterPartName() { return HeaderPresenterPartKey().name; }

bool HeaderedContentControl::RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter)
{
    return ContentControl::RegisterContentPresenter(presenter) || RegisterHeaderPresenter(presenter);
}

} // namespace Tovalin
