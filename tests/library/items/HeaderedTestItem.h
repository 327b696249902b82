#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/IHeadered.h"

#include <utility>

namespace Tovalin::Testing {

// A content control that also carries a header, as element items may.
class HeaderedTestItem final : public ContentControl, public IHeadered {
public:
    void SetHeader(ContentValue&& value) override { header = std::move(value); }
    ContentValue GetHeader() const override { return header; }
    void ClearHeader() override { header = {}; }
    void SetHeaderTemplate(DataTemplateRef&&) override {}
    DataTemplateRef GetHeaderTemplate() const override { return {}; }
    void ClearHeaderTemplate() override {}
    void RefreshHeaderPresenter() override {}

    ContentValue header;
};

} // namespace Tovalin::Testing
