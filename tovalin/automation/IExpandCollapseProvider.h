#pragma once

#include "tovalin/automation/IAutomationProvider.h"

#include <cstdint>

namespace Tovalin {

enum class ExpandCollapseState : std::int32_t {
    Collapsed = 0,
    Expanded = 1,
    PartiallyExpanded = 2,
    LeafNode = 3,
};

// The expand/collapse pattern: a control that shows or hides more.
class IExpandCollapseProvider : public virtual IAutomationProvider {
public:
    virtual ExpandCollapseState GetExpandCollapseState() const = 0;
    virtual void Expand() = 0;
    virtual void Collapse() = 0;
};

} // namespace Tovalin
