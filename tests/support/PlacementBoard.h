#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/properties/Rect.h"

#include <memory>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// Window content that lays each child out at the rectangle it was given.
class PlacementBoard final : public Control {
public:
    void Place(const std::shared_ptr<Control>& child, Rect rect)
    {
        InvalidateMeasure();
        InvalidateArrange();
        if (child->GetVisualParent() == nullptr)
            AddChild(child);
        for (auto& slot : m_slots) {
            if (slot.first == child.get()) {
                slot.second = rect;
                return;
            }
        }
        m_slots.emplace_back(child.get(), rect);
    }

protected:
    Size MeasureOverride(Size available) override
    {
        for (const auto& [child, rect] : m_slots)
            child->Measure(rect.GetSize());
        return available;
    }
    void ArrangeOverride(const Rect&) override
    {
        for (const auto& [child, rect] : m_slots)
            child->Arrange(rect);
    }

private:
    std::vector<std::pair<Control*, Rect>> m_slots;
};

} // namespace Tovalin::Testing
