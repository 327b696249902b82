// The control's entry points to template application; the application
// itself is TemplateApplication's.
#include "tovalin/controls/TemplatedControl.h"

#include "tovalin/controls/TemplateApplication.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/styling/ControlTemplate.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

// ---- Application ----

void TemplatedControl::ApplyTemplate()
{
    VerifyOwnerThread(*this);
    // The hook runs before the reentrancy test, so a nested call runs it too, even when that call
    // then returns early or throws.
    OnTemplateApplying();
    if (m_applying) {
        // Rolling back or detaching bindings may re-enter through a measure.
        if (m_instanceTransition)
            return;
        throw std::logic_error("ControlTemplate application cannot be reentrant.");
    }
    bool applied = false;
    {
        // The inner block ends before the event is raised, which clears the flag again, so a
        // handler of the event may call ApplyTemplate.
        Internal::SetAndRestore applying(m_applying, true);
        applied = TemplateApplication(*this).ApplyRequestedTemplate();
    }
    // No event is raised when nothing was applied or when the control ends up without an active
    // instance.
    if (!applied || !m_activeInstance)
        return;
    TemplateAppliedEventArgs args(m_activeInstance->GetNameScope());
    RaiseEvent(TemplateAppliedEvent(), args);
}

// ---- For the style pass ----

void TemplatedControl::ApplyTemplateIfNeeded()
{
    VerifyOwnerThread(*this);
    // A control that already holds an active or retired instance skips the visibility test, so
    // hiding it does not hold up its template work.
    if (m_activeInstance || m_retiredInstances) {
        ApplyTemplate();
        return;
    }
    for (const Visual* visual = this; visual != nullptr; visual = visual->GetVisualParent()) {
        if (!visual->GetIsVisible())
            return;
    }
    ApplyTemplate();
}

void TemplatedControl::DetachTemplate()
{
    VerifyOwnerThread(*this);
    if (m_tornDown)
        return;
    // Set before the teardown, so neither a nested call nor the destructor after a failed teardown
    // starts it again.
    m_tornDown = true;
    TemplateApplication(*this).TearDownAll();
}

void TemplatedControl::ReleaseTemplateOnDestruction() noexcept
{
    if (!m_tornDown) {
        try {
            DetachTemplate();
        } catch (...) {
            // Nothing can report it from a destructor.
        }
    }
    m_retiredInstances.reset();
    m_activeInstance.reset();
    m_appliedTemplate.reset();
}

// ---- Subscriptions ----

void TemplatedControl::OwnTemplateSubscription(Subscription&& subscription)
{
    VerifyOwnerThread(*this);
    if (!m_activeInstance) {
        // Ended before the throw, so a refused subscription does not stay live with the caller.
        subscription.Reset();
        throw std::logic_error("Template subscriptions require an active TemplateInstance.");
    }
    m_activeInstance->OwnSubscription(std::move(subscription));
}

} // namespace Tovalin
