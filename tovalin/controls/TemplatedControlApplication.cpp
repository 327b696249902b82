#include "tovalin/controls/TemplatedControl.h"

#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/styling/ControlTemplate.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {

namespace {

std::string PartNameText(StringInternerId name)
{
    return std::string(StringInterner::GetString(name));
}

} // namespace

// ---- Application ----

void TemplatedControl::ApplyTemplate()
{
    VerifyOwnerThread(*this);
    OnTemplateApplying();
    if (m_applying) {
        // Rolling back or detaching bindings may re-enter through a measure.
        if (m_instanceTransition)
            return;
        throw std::logic_error("ControlTemplate application cannot be reentrant.");
    }
    bool applied = false;
    {
        Internal::SetAndRestore applying(m_applying, true);
        applied = ApplyRequestedTemplate();
    }
    if (!applied || !m_activeInstance)
        return;
    TemplateAppliedEventArgs args(m_activeInstance->GetNameScope());
    RaiseEvent(TemplateAppliedEvent(), args);
}

// Answers whether a template change was committed.
bool TemplatedControl::ApplyRequestedTemplate()
{
    DiscardRetiredInstances();
    const std::shared_ptr<IControlTemplate> requested = GetTemplate();
    if (requested == m_appliedTemplate)
        return false;

    InstanceSlot built = BuildTemplateInstance(requested);
    VerifyTemplateIs(requested, "Template changed while its ControlTemplate was being built.");
    ChangeTemplateOrRestore(requested);
    InstanceSlot old = DetachActiveInstance();
    if (GetTemplate() != requested) {
        if (!ReinstateTemplateInstance(old))
            m_appliedTemplate = nullptr;
        throw std::logic_error("Template changed while detaching the previous ControlTemplate instance.");
    }
    if (built)
        AttachNewInstance(std::move(built), old, requested);
    m_appliedTemplate = requested;
    old.reset();
    return true;
}

TemplatedControl::InstanceSlot TemplatedControl::BuildTemplateInstance(const std::shared_ptr<IControlTemplate>& requested)
{
    if (requested == nullptr)
        return nullptr;
    InstanceSlot built = requested->Instantiate(*this);
    if (!built)
        throw std::logic_error("ControlTemplate returned a null TemplateInstance.");
    StageTemplateInstance(*built);
    return built;
}

void TemplatedControl::VerifyTemplateIs(const std::shared_ptr<IControlTemplate>& requested, const char* message) const
{
    if (GetTemplate() != requested)
        throw std::logic_error(message);
}

// The subclass lets go of the current parts; when that fails or changes the
// template, the current instance gets its parts back.
void TemplatedControl::ChangeTemplateOrRestore(const std::shared_ptr<IControlTemplate>& requested)
{
    try {
        OnTemplateChanging();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        RestoreCurrentInstance();
        std::rethrow_exception(failure);
    }
    if (GetTemplate() == requested)
        return;
    RestoreCurrentInstance();
    throw std::logic_error("Template changed during OnTemplateChanging().");
}

// Answers false when OnApplyTemplate failed and the instance was dropped.
// An exception of the rollback itself continues out.
bool TemplatedControl::RestoreCurrentInstance()
{
    if (!m_activeInstance)
        return true;
    RollBackTemplateInstance(*m_activeInstance);
    bool entered = false;
    try {
        CallOnApplyTemplate(*m_activeInstance, entered);
        return true;
    } catch (...) {
        if (entered)
            CallOnTemplateChangingQuietly();
        DestroyTemplateInstance(m_activeInstance);
        m_appliedTemplate = nullptr;
        return false;
    }
}

// Takes the old instance down and out of the active slot.
TemplatedControl::InstanceSlot TemplatedControl::DetachActiveInstance()
{
    if (!m_activeInstance)
        return nullptr;
    RollBackTemplateInstance(*m_activeInstance);
    try {
        DetachTemplateRoot(*m_activeInstance, false);
        DetachTemplateBindings(*m_activeInstance);
    } catch (...) {
        InstanceSlot old = std::move(m_activeInstance);
        if (!ReinstateTemplateInstance(old))
            m_appliedTemplate = nullptr;
        throw;
    }
    return std::move(m_activeInstance);
}

// Any failure drops the new instance and reinstates the old one.
void TemplatedControl::AttachNewInstance(InstanceSlot built, InstanceSlot& old,
    const std::shared_ptr<IControlTemplate>& requested)
{
    m_activeInstance = std::move(built);
    bool entered = false;
    try {
        AttachTemplateInstance(*m_activeInstance);
        VerifyTemplateIs(requested, "Template changed while attaching the new ControlTemplate instance.");
        CallOnApplyTemplate(*m_activeInstance, entered);
        VerifyTemplateIs(requested, "Template changed during OnApplyTemplate().");
    } catch (...) {
        if (entered)
            CallOnTemplateChangingQuietly();
        DestroyTemplateInstance(m_activeInstance);
        if (!ReinstateTemplateInstance(old))
            m_appliedTemplate = nullptr;
        throw;
    }
}

void TemplatedControl::CallOnApplyTemplate(TemplateInstance& instance, bool& entered)
{
    TemplateAppliedEventArgs args(instance.GetNameScope());
    entered = true;
    OnApplyTemplate(args);
}

void TemplatedControl::CallOnTemplateChangingQuietly() noexcept
{
    try {
        OnTemplateChanging();
    } catch (...) {
        // The failure being handled is the one reported.
    }
}

// ---- For the style pass ----

void TemplatedControl::ApplyTemplateIfNeeded()
{
    VerifyOwnerThread(*this);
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

// ---- Retired instances ----

void TemplatedControl::DiscardRetiredInstances()
{
    while (m_retiredInstances) {
        InstanceSlot head = std::move(m_retiredInstances);
        m_retiredInstances = std::move(head->Next());
        try {
            TearDownTemplateInstance(*head);
        } catch (...) {
            head->Next() = std::move(m_retiredInstances);
            m_retiredInstances = std::move(head);
            throw;
        }
    }
}

// ---- Staging ----

void TemplatedControl::StageTemplateInstance(TemplateInstance& instance)
{
    const std::shared_ptr<Visual> root = instance.GetRoot();
    const std::shared_ptr<NameScope> scope = instance.GetNameScope();
    if (root == nullptr)
        throw std::logic_error("ControlTemplate builder returned a null root.");
    if (scope == nullptr || !scope->IsSealed())
        throw std::logic_error("ControlTemplate NameScope must be sealed before validation.");
    if (root->GetVisualParent() != nullptr || root->GetLogicalParent() != nullptr
        || root->GetInheritanceParent() != nullptr || root->GetTemplatedParent() != nullptr
        || !CanHoldTemplateRoot(*root))
        throw std::logic_error("ControlTemplate root must be detached during staging.");
    auto check = [this, &scope](const TemplatePartKey& key) { CheckTemplatePart(*scope, key); };
    VisitTemplatePartNames(TemplatePartVisitor::For(check));
}

// The root must be free to become this control's child, which the control
// itself, its ancestors and an element attached to a root are not; found
// here, before the old instance is touched.
bool TemplatedControl::CanHoldTemplateRoot(Visual& root) const
{
    if (root.GetVisualRoot() != nullptr || root.GetLogicalRoot() != nullptr)
        return false;
    if (IsVisualAncestorOrSelf(&root, this) || IsLogicalAncestorOrSelf(&root, this))
        return false;
    for (const StyledObject* object = this; object != nullptr; object = object->GetInheritanceParent()) {
        if (object == &root)
            return false;
    }
    return true;
}

void TemplatedControl::CheckTemplatePart(const NameScope& scope, const TemplatePartKey& key) const
{
    const std::shared_ptr<LogicalObject> part = scope.Find(key.name);
    if (part != nullptr) {
        if (key.typeTest == nullptr || !key.typeTest(*part))
            throw std::logic_error("Template part has the wrong type: " + PartNameText(key.name));
        return;
    }
    if (key.required)
        throw std::logic_error("Required template part is missing: " + PartNameText(key.name));
}

// E and G. Attaching and detaching the root

void TemplatedControl::AttachTemplateInstance(TemplateInstance& instance)
{
    const std::shared_ptr<Visual> root = instance.GetRoot();
    if (root == nullptr)
        throw std::logic_error("Cannot attach a ControlTemplate instance without a root.");
    PropagateTemplatedParent(*root, this);
    AddLogicalChild(root);
    AddVisualChild(root);
    instance.AttachBindings();
}

void TemplatedControl::DetachTemplateRoot(TemplateInstance& instance, bool quietly)
{
    const std::shared_ptr<Visual> root = instance.GetRoot();
    if (root == nullptr)
        return;
    std::exception_ptr failure;
    if (quietly) {
        ClearTemplatedParentsQuietly(*root);
        Internal::CollectFirstException(failure, [&] { DiscardVisualChildUnchecked(root); });
        Internal::CollectFirstException(failure, [&] {
            if (root->GetLogicalParent() == this)
                DetachLogicalChildUnchecked(root.get());
        });
    } else {
        Internal::CollectFirstException(failure, [&] { PropagateTemplatedParent(*root, nullptr); });
        Internal::CollectFirstException(failure, [&] { RemoveVisualChild(root); });
        Internal::CollectFirstException(failure, [&] {
            if (root->GetLogicalParent() == this)
                RemoveLogicalChild(root.get());
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Teardown lets go of the elements it made without running their callbacks.
void TemplatedControl::ClearTemplatedParentsQuietly(LogicalObject& root)
{
    std::vector<std::shared_ptr<LogicalObject>> pending;
    pending.push_back(std::static_pointer_cast<LogicalObject>(root.shared_from_this()));
    while (!pending.empty()) {
        const std::shared_ptr<LogicalObject> element = std::move(pending.back());
        pending.pop_back();
        if (element->GetTemplatedParent() == this) {
            element->NotifyTemplatedParentDetached(this);
            element->ClearTemplatedParentQuietly();
        }
        const LogicalObject::ChildList& children = element->GetLogicalChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (*child != nullptr)
                pending.push_back(*child);
        }
    }
}

// ---- Teardown ----

void TemplatedControl::RollBackTemplateInstance(TemplateInstance& instance)
{
    Internal::SetAndRestore transition(m_instanceTransition, true);
    instance.TrimToAttachedState();
}

void TemplatedControl::DetachTemplateBindings(TemplateInstance& instance)
{
    Internal::SetAndRestore transition(m_instanceTransition, true);
    instance.DetachAllBindings();
}

void TemplatedControl::TearDownTemplateInstance(TemplateInstance& instance)
{
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { DetachTemplateRoot(instance, false); });
    Internal::CollectFirstException(failure, [&] { DetachTemplateBindings(instance); });
    Internal::CollectFirstException(failure, [&] { RollBackTemplateInstance(instance); });
    if (failure)
        std::rethrow_exception(failure);
}

void TemplatedControl::TearDownTemplateInstanceQuietly(TemplateInstance& instance)
{
    instance.ReleaseFrameHandles();
    RollBackTemplateInstance(instance);
    DetachTemplateRoot(instance, true);
}

// A teardown that fails retires the instance for a later attempt.
void TemplatedControl::DestroyTemplateInstance(InstanceSlot& slot) noexcept
{
    if (!slot)
        return;
    try {
        TearDownTemplateInstance(*slot);
        slot.reset();
    } catch (...) {
        slot->Next() = std::move(m_retiredInstances);
        m_retiredInstances = std::move(slot);
    }
}

bool TemplatedControl::ReinstateTemplateInstance(InstanceSlot& old) noexcept
{
    if (!old) {
        DestroyTemplateInstance(m_activeInstance);
        return true;
    }
    bool entered = false;
    try {
        DestroyTemplateInstance(m_activeInstance);
        m_activeInstance = std::move(old);
        AttachTemplateInstance(*m_activeInstance);
        CallOnApplyTemplate(*m_activeInstance, entered);
        return true;
    } catch (...) {
        if (entered)
            CallOnTemplateChangingQuietly();
        DestroyTemplateInstance(m_activeInstance);
        DestroyTemplateInstance(old);
        m_appliedTemplate = nullptr;
        return false;
    }
}

void TemplatedControl::DetachTemplate()
{
    VerifyOwnerThread(*this);
    if (m_tornDown)
        return;
    m_tornDown = true;
    std::exception_ptr failure;
    if (m_activeInstance) {
        Internal::CollectFirstException(failure, [&] { TearDownTemplateInstanceQuietly(*m_activeInstance); });
        m_activeInstance.reset();
    }
    while (m_retiredInstances) {
        InstanceSlot head = std::move(m_retiredInstances);
        m_retiredInstances = std::move(head->Next());
        Internal::CollectFirstException(failure, [&] { TearDownTemplateInstanceQuietly(*head); });
    }
    if (failure)
        std::rethrow_exception(failure);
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
        subscription.Reset();
        throw std::logic_error("Template subscriptions require an active TemplateInstance.");
    }
    m_activeInstance->OwnSubscription(std::move(subscription));
}

} // namespace Tovalin
