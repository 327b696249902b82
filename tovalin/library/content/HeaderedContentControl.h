#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/HeaderedControl.h"
#include "tovalin/runtime/StringInterner.h"

#include <memory>

namespace Tovalin {

extern template class HeaderedControl<ContentControl>;

// A content control with a header: a second content value with its own
// template, shown by the template's "PART_HeaderPresenter". A header element
// is adopted as a logical child; one that belongs to another parent is
// refused before it is stored, whichever path writes it.
class HeaderedContentControl : public HeaderedControl<ContentControl> {
public:
    HeaderedContentControl();
    ~HeaderedContentControl() override;

    static StringInternerId HeaderPresenterPartName();

    // IContentPresenterHost: the content presenter part, else the header presenter part.
    bool RegisterContentPresenter(const std::shared_ptr<ContentPresenter>& presenter) override;
};

} // namespace Tovalin
