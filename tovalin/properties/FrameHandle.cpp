#include "tovalin/properties/FrameHandle.h"

#include <stdexcept>

namespace Tovalin {

namespace {

constexpr const char* kReplaceAttachedHandle = "An attached FrameHandle must be detached before replacement.";

} // namespace

void PropertyObject::FrameDetachPlan::ClearStoreFields() noexcept
{
    Detached = true;
    StoreLifetime.reset();
    DetachFunction = nullptr;
    StoreOperations = nullptr;
    FrameId = 0;
    Entries.clear();
    Handle = nullptr;
}

FrameHandle::FrameHandle(FrameHandle&& other) noexcept { TakeFrom(other); }

FrameHandle& FrameHandle::operator=(FrameHandle&& other)
{
    if (this == &other)
        return *this;
    if (IsAttached())
        throw std::logic_error(kReplaceAttachedHandle);
    Reset();
    TakeFrom(other);
    return *this;
}

void FrameHandle::TakeFrom(FrameHandle& other) noexcept
{
    m_plan = std::move(other.m_plan);
    if (m_plan && m_plan->Handle == &other)
        m_plan->Handle = this;
}

void FrameHandle::Adopt(std::shared_ptr<Plan> plan) noexcept
{
    m_plan = std::move(plan);
    if (m_plan)
        m_plan->Handle = this;
}

void FrameHandle::Reset() noexcept
{
    if (!m_plan)
        return;
    // The frame's entries stay in the store for the life of the object.
    if (m_plan->Handle == this) {
        m_plan->Handle = nullptr;
        m_plan->Detached = true;
    }
    m_plan.reset();
}

void FrameHandle::Detach()
{
    if (!IsAttached()) {
        Reset();
        return;
    }
    const std::shared_ptr<Plan> plan = std::move(m_plan);
    plan->Detached = true;
    plan->Handle = nullptr;
    // A batch detach in progress removes the frame itself.
    if (plan->Detaching)
        return;
    if (const std::shared_ptr<PropertyStore::Lifetime> lifetime = plan->StoreLifetime.lock())
        plan->StoreOperations->ReleaseFrame(*lifetime, plan->FrameId);
    plan->ClearStoreFields();
}

void FrameHandle::Settle() noexcept
{
    if (m_plan)
        SettlePlan(*m_plan);
}

void FrameHandle::SettlePlan(Plan& plan) noexcept
{
    try {
        if (plan.StoreOperations != nullptr) {
            const std::shared_ptr<PropertyStore::Lifetime> lifetime = plan.StoreLifetime.lock();
            if (lifetime && plan.StoreOperations->HasFrame(*lifetime, plan.FrameId)) {
                if (plan.Detached) {
                    plan.StoreOperations->ReleaseFrame(*lifetime, plan.FrameId);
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
