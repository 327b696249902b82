#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/properties/DataTemplateRef.h"

namespace Tovalin {

// What shows one piece of content through a data template.
class IContentControl {
public:
    virtual ~IContentControl() = default;

    virtual void SetContent(ContentValue&& value) = 0;
    virtual ContentValue GetContent() const = 0;
    virtual void ClearContent() = 0;
    virtual void SetContentTemplate(DataTemplateRef&& value) = 0;
    virtual DataTemplateRef GetContentTemplate() const = 0;
    virtual void ClearContentTemplate() = 0;
    // Rebuilds what presents the content.
    virtual void RefreshPresenter() = 0;
};

} // namespace Tovalin
