#pragma once

#include "tovalin/properties/PropertyObject.h"

#include <memory>

namespace Tovalin {

// Refers to one attached value frame. Detach releases the frame (its values
// stay until the next commit that touches one of its properties removes it);
// dropping the handle without Detach leaves the frame's values in the store.
class FrameHandle {
public:
    using Plan = PropertyObject::FrameDetachPlan;

    FrameHandle() noexcept = default;
    FrameHandle(FrameHandle&& other) noexcept;
    // Throws when this handle is still attached.
    FrameHandle& operator=(FrameHandle&& other);
    FrameHandle(const FrameHandle&) = delete;
    FrameHandle& operator=(const FrameHandle&) = delete;
    ~FrameHandle() { Reset(); }

    bool IsAttached() const noexcept { return m_plan != nullptr && m_plan->detachFunction != nullptr; }
    const std::shared_ptr<Plan>& GetPlan() const noexcept { return m_plan; }

    void Detach();
    // Lets go of the frame without releasing it.
    void Reset() noexcept;
    // After an interrupted detach: keeps, releases or clears the plan
    // according to what the store still holds.
    void Settle() noexcept;
    static void SettlePlan(Plan& plan) noexcept;

private:
    friend class PropertyObject;

    void Adopt(std::shared_ptr<Plan> plan) noexcept;
    void TakeFrom(FrameHandle& other) noexcept;

    std::shared_ptr<Plan> m_plan;
};

} // namespace Tovalin
