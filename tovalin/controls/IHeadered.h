#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/properties/DataTemplateRef.h"

namespace Tovalin {

// What shows a header beside its content: the header counterpart of
// IContentControl, for callers that do not know the concrete control.
class IHeadered {
public:
    virtual ~IHeadered() = default;

    virtual void SetHeader(ContentValue&& value) = 0;
    virtual ContentValue GetHeader() const = 0;
    virtual void ClearHeader() = 0;
    virtual void SetHeaderTemplate(DataTemplateRef&& value) = 0;
    virtual DataTemplateRef GetHeaderTemplate() const = 0;
    virtual void ClearHeaderTemplate() = 0;
    // Rebuilds what presents the header.
    virtual void RefreshHeaderPresenter() = 0;
};

} // namespace Tovalin
