/*
 * Manages an attached value frame through a shared plan, which records where the frame lives in
 * the store and which handle currently owns it. The plan points back at its handle, so moves and
 * Adopt must re-aim that pointer. Detach releases the frame and then empties the plan, while Reset
 * only lets go of it. Settling brings a plan back in line with the store after an interrupted
 * detach.
 */
#include "tovalin/properties/FrameHandle.h"

#include <stdexcept>

namespace Tovalin {

namespace {

constexpr const char* kReplaceAttachedHandle = "An attached FrameHandle must be detached before replacement.";

} // namespace

void PropertyObject::FrameDetachPlan::ClearStoreFields() noexcept
{
    detached = true;
    storeLifetime.reset();
    // IsAttached tests this pointer, so a handle that still holds the plan reads as unattached
    // from here on.
    detachFunction = nullptr;
    storeOperations = nullptr;
    frameId = 0;
    entries.clear();
    handle = nullptr;
}

FrameHandle::FrameHandle(FrameHandle&& other) noexcept { TakeFrom(other); }

FrameHandle& FrameHandle::operator=(FrameHandle&& other)
{
    if (this == &other)
        return *this;
    if (IsAttached())
        throw std::logic_error(kReplaceAttachedHandle);
    // An unattached handle can still hold a cleared plan; Reset drops it before the new one moves
    // in.
    Reset();
    TakeFrom(other);
    return *this;
}

void FrameHandle::TakeFrom(FrameHandle& other) noexcept
{
    m_plan = std::move(other.m_plan);
    if (m_plan && m_plan->handle == &other)
        m_plan->handle = this;
}

void FrameHandle::Adopt(std::shared_ptr<Plan> plan) noexcept
{
    m_plan = std::move(plan);
    if (m_plan)
        m_plan->handle = this;
}

void FrameHandle::Reset() noexcept
{
    if (!m_plan)
        return;
    // The frame's entries stay in the store for the life of the object.
    if (m_plan->handle == this) {
        m_plan->handle = nullptr;
        m_plan->detached = true;
    }
    m_plan.reset();
}

void FrameHandle::Detach()
{
    if (!IsAttached()) {
        Reset();
        return;
    }
    // Taking the plan out first leaves this handle empty even if ReleaseFrame throws. The detached
    // mark is set by then too, so a later SettlePlan can still release the frame.
    const std::shared_ptr<Plan> plan = std::move(m_plan);
    plan->detached = true;
    plan->handle = nullptr;
    // A batch detach in progress removes the frame itself.
    if (plan->detaching)
        return;
    // An expired lifetime means there is no store left to release from; the plan is then just
    // cleared.
    if (const std::shared_ptr<PropertyStore::Lifetime> lifetime = plan->storeLifetime.lock())
        plan->storeOperations->ReleaseFrame(*lifetime, plan->frameId);
    plan->ClearStoreFields();
}

void FrameHandle::Settle() noexcept
{
    if (m_plan)
        SettlePlan(*m_plan);
}

// A frame still in the store is released if the plan is marked detached, and otherwise kept with
// its plan intact. If the frame or store is gone, or a store call throws, the plan is cleared.
void FrameHandle::SettlePlan(Plan& plan) noexcept
{
    try {
        if (plan.storeOperations != nullptr) {
            const std::shared_ptr<PropertyStore::Lifetime> lifetime = plan.storeLifetime.lock();
            if (lifetime && plan.storeOperations->HasFrame(*lifetime, plan.frameId)) {
                if (plan.detached) {
                    plan.storeOperations->ReleaseFrame(*lifetime, plan.frameId);
                    plan.ClearStoreFields();
                }
                return;
            }
        }
    } catch (...) {
        // Settling runs while another failure unwinds; that one is reported.
    }
    plan.ClearStoreFields();
}

} // namespace Tovalin
