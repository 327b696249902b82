#pragma once

#include "tovalin/controls/Control.h"

#include <memory>
#include <string_view>

namespace Tovalin {

// A control whose visual subtree is built by a template. This form applies no
// template yet, so it has no template parts of its own.
class TemplatedControl : public Control {
public:
    TemplatedControl();
    ~TemplatedControl() override;

    // The element registered under the name by the applied template, or empty.
    virtual std::shared_ptr<LogicalObject> FindTemplatePart(std::string_view name) const;
};

} // namespace Tovalin
