/*
 * Swaps the instance a control's template builds, as one transaction. The new instance is built
 * and checked while the old one is still in place; then the subclass lets go of its parts, the old
 * instance comes out of the active slot and the new one goes in. Each stage that runs outside code
 * is followed by a fresh look at Template, and a failure leads back to the old instance, or to no
 * applied template when that cannot be put back. An instance whose teardown throws is kept on the
 * control's retired list and tried again at the start of the next application.
 */
#include "tovalin/controls/TemplateApplication.h"

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/styling/ControlTemplate.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {

namespace {

std::string TemplatePartNameText(StringInternerId name)
{
    return std::string(StringInterner::GetString(name));
}

} // namespace

// Answers whether a template change was committed.
bool TemplateApplication::ApplyRequestedTemplate()
{
    // Leftovers go first. A throw here ends the call before Template is read, with the active
    // instance untouched.
    DiscardRetiredInstances();
    const std::shared_ptr<IControlTemplate> requested = m_control->GetTemplate();
    // Pointer comparison, so two nulls also count as unchanged.
    if (requested == m_control->m_appliedTemplate)
        return false;
    // The applied template is recorded although nothing was rebuilt, so the next call stops at the
    // comparison above. The answer is false, and neither OnTemplateChanging nor OnApplyTemplate
    // runs.
    if (KeepsActiveInstanceFor(requested)) {
        m_control->m_appliedTemplate = requested;
        return false;
    }

    // Up to this point a throw costs nothing: the new instance lives only in this local and the
    // old one is still attached with its parts.
    InstanceSlot built = BuildTemplateInstance(requested);
    VerifyTemplateIs(requested, "Template changed while its ControlTemplate was being built.");
    ChangeTemplateOrRestore(requested);
    InstanceSlot old = DetachActiveInstance();
    // Detaching runs code that can set Template. The old instance is then put back and the call
    // fails, so the newer value is left for another application.
    if (m_control->GetTemplate() != requested) {
        if (!ReinstateTemplateInstance(old))
            m_control->m_appliedTemplate = nullptr;
        throw std::logic_error("Template changed while detaching the previous ControlTemplate instance.");
    }
    // The slot is empty only when the requested template is null. The control then ends without an
    // instance, which still counts as a committed change.
    if (built)
        AttachNewInstance(std::move(built), old, requested);
    // Written only once attaching has succeeded. Going from A to B, a failure on the way leaves A
    // recorded, or null if A could not be put back. The old instance is released after this,
    // because until now it was the fallback.
    m_control->m_appliedTemplate = requested;
    old.reset();
    return true;
}

// A theme's template that builds what the applied one built keeps the
// instance: switching themes then restyles it rather than building it again.
// A template the application sets itself is always built.
bool TemplateApplication::KeepsActiveInstanceFor(const std::shared_ptr<IControlTemplate>& requested) const
{
    const std::shared_ptr<IControlTemplate>& applied = m_control->m_appliedTemplate;
    // Without two templates and a live instance there is nothing to carry over, and BuildsLike
    // needs a real object on both sides.
    if (requested == nullptr || applied == nullptr || !m_control->m_activeInstance || !requested->BuildsLike(*applied))
        return false;
    const ValueSource source = m_control->GetEffectiveValueSnapshot(TemplatedControl::TemplateProperty()).current.source;
    return source == ValueSource::ControlTheme || source == ValueSource::Style;
}

// Returns an empty slot for a null template but throws when a real template yields no instance, so
// callers can read an empty slot as "no template requested".
TemplateApplication::InstanceSlot TemplateApplication::BuildTemplateInstance(const std::shared_ptr<IControlTemplate>& requested)
{
    if (requested == nullptr)
        return nullptr;
    InstanceSlot built = requested->Instantiate(*m_control);
    if (!built)
        throw std::logic_error("ControlTemplate returned a null TemplateInstance.");
    StageTemplateInstance(*built);
    return built;
}

// Compares pointers: a different template object counts as a change even if it would build the
// same elements.
void TemplateApplication::VerifyTemplateIs(const std::shared_ptr<IControlTemplate>& requested, const char* message) const
{
    if (m_control->GetTemplate() != requested)
        throw std::logic_error(message);
}

// The subclass lets go of the current parts; when that fails or changes the
// template, the current instance gets its parts back.
void TemplateApplication::ChangeTemplateOrRestore(const std::shared_ptr<IControlTemplate>& requested)
{
    try {
        m_control->OnTemplateChanging();
    } catch (...) {
        // The failure is held here while the restore runs callbacks of its own. Whether the
        // restore answers true or false, the caller gets this exception.
        const std::exception_ptr failure = std::current_exception();
        RestoreCurrentInstance();
        std::rethrow_exception(failure);
    }
    if (m_control->GetTemplate() == requested)
        return;
    RestoreCurrentInstance();
    throw std::logic_error("Template changed during OnTemplateChanging().");
}

// Answers false when OnApplyTemplate failed and the instance was dropped.
// An exception of the rollback itself continues out.
bool TemplateApplication::RestoreCurrentInstance()
{
    if (!m_control->m_activeInstance)
        return true;
    // Outside the try block, so a failing trim leaves the method with the instance still in the
    // active slot.
    TrimTemplateInstance(*m_control->m_activeInstance);
    bool entered = false;
    try {
        CallOnApplyTemplate(*m_control->m_activeInstance, entered);
        return true;
    } catch (...) {
        // OnTemplateChanging is owed only if OnApplyTemplate was reached. It lets the subclass
        // drop whatever parts it had picked up before the failure.
        if (entered)
            CallOnTemplateChangingQuietly();
        DestroyTemplateInstance(m_control->m_activeInstance);
        // With null recorded, the next application sees any non-null Template as new and builds it
        // afresh.
        m_control->m_appliedTemplate = nullptr;
        return false;
    }
}

// Takes the old instance down and out of the active slot.
TemplateApplication::InstanceSlot TemplateApplication::DetachActiveInstance()
{
    if (!m_control->m_activeInstance)
        return nullptr;
    TrimTemplateInstance(*m_control->m_activeInstance);
    try {
        DetachTemplateRoot(*m_control->m_activeInstance, false);
        DetachTemplateBindings(*m_control->m_activeInstance);
    } catch (...) {
        // Moved out of the active slot first, because ReinstateTemplateInstance destroys whatever
        // that slot holds before it puts the old instance there.
        InstanceSlot old = std::move(m_control->m_activeInstance);
        if (!ReinstateTemplateInstance(old))
            m_control->m_appliedTemplate = nullptr;
        throw;
    }
    return std::move(m_control->m_activeInstance);
}

// Any failure drops the new instance and reinstates the old one.
void TemplateApplication::AttachNewInstance(InstanceSlot built, InstanceSlot& old,
    const std::shared_ptr<IControlTemplate>& requested)
{
    // The slot was emptied by DetachActiveInstance. It is filled before attaching so that queries
    // made by callbacks during the attach already see the new instance.
    m_control->m_activeInstance = std::move(built);
    bool entered = false;
    try {
        AttachTemplateInstance(*m_control->m_activeInstance);
        VerifyTemplateIs(requested, "Template changed while attaching the new ControlTemplate instance.");
        CallOnApplyTemplate(*m_control->m_activeInstance, entered);
        VerifyTemplateIs(requested, "Template changed during OnApplyTemplate().");
    } catch (...) {
        if (entered)
            CallOnTemplateChangingQuietly();
        // Leaves the active slot empty, whether the instance was freed or retired, and so ready
        // for the old one.
        DestroyTemplateInstance(m_control->m_activeInstance);
        if (!ReinstateTemplateInstance(old))
            m_control->m_appliedTemplate = nullptr;
        throw;
    }
}

// Sets entered just before the call, so an OnApplyTemplate that throws halfway counts as entered,
// while a failure to create the arguments does not.
void TemplateApplication::CallOnApplyTemplate(TemplateInstance& instance, bool& entered)
{
    TemplateAppliedEventArgs args(instance.GetNameScope());
    entered = true;
    m_control->OnApplyTemplate(args);
}

void TemplateApplication::CallOnTemplateChangingQuietly() noexcept
{
    try {
        m_control->OnTemplateChanging();
    } catch (...) {
        // The failure being handled is the one reported.
    }
}

// ---- Retired instances ----

void TemplateApplication::DiscardRetiredInstances()
{
    while (m_control->m_retiredInstances) {
        InstanceSlot head = std::move(m_control->m_retiredInstances);
        // The rest of the list is moved out of the head; otherwise freeing the head would free
        // everything behind it too.
        m_control->m_retiredInstances = std::move(head->Next());
        try {
            TearDownTemplateInstance(*head);
        } catch (...) {
            // Puts the failed instance back at the front. With A, B, C where B fails, A is gone, B
            // and C remain, and the next application starts with B.
            head->Next() = std::move(m_control->m_retiredInstances);
            m_control->m_retiredInstances = std::move(head);
            throw;
        }
    }
}

// ---- Staging ----

void TemplateApplication::StageTemplateInstance(TemplateInstance& instance)
{
    // Runs before the old instance is touched, so a template that breaks these rules leaves the
    // control as it was.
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
    // The visitor keeps only a pointer to this callable, so it needs a named variable that lives
    // through the visit.
    auto check = [this, &scope](const TemplatePartKey& key) { CheckTemplatePart(*scope, key); };
    m_control->VisitTemplatePartNames(TemplatePartVisitor::For(check));
}

// The root must be free to become this control's child, which the control
// itself, its ancestors and an element attached to a root are not; found
// here, before the old instance is touched.
bool TemplateApplication::CanHoldTemplateRoot(Visual& root) const
{
    if (root.GetVisualRoot() != nullptr || root.GetLogicalRoot() != nullptr)
        return false;
    // Taking in itself or an ancestor as a child would close a loop in the tree.
    if (Visual::IsVisualAncestorOrSelf(&root, m_control) || LogicalObject::IsLogicalAncestorOrSelf(&root, m_control))
        return false;
    // The inheritance chain is walked separately because it need not match the visual or logical
    // parents. It starts at the control itself.
    for (const StyledObject* object = m_control; object != nullptr; object = object->GetInheritanceParent()) {
        if (object == &root)
            return false;
    }
    return true;
}

// An element of the wrong type fails even for an optional part; a missing one fails only when
// required. A key without a type test rejects any element found under its name. Keys from
// CheckedByControl pass in both cases.
void TemplateApplication::CheckTemplatePart(const NameScope& scope, const TemplatePartKey& key) const
{
    const std::shared_ptr<LogicalObject> part = scope.Find(key.name);
    if (part != nullptr) {
        if (key.typeTest == nullptr || !key.typeTest(*part))
            throw std::logic_error("Template part has the wrong type: " + TemplatePartNameText(key.name));
        return;
    }
    if (key.required)
        throw std::logic_error("Required template part is missing: " + TemplatePartNameText(key.name));
}

// ---- Attaching and detaching the root ----

void TemplateApplication::AttachTemplateInstance(TemplateInstance& instance)
{
    const std::shared_ptr<Visual> root = instance.GetRoot();
    if (root == nullptr)
        throw std::logic_error("Cannot attach a ControlTemplate instance without a root.");
    // The templated parent is set before the root joins the tree, and bindings come last, when the
    // root already has both its parents and its templated parent.
    TemplatedControl::PropagateTemplatedParent(*root, m_control);
    m_control->AddLogicalChild(root);
    m_control->AddVisualChild(root);
    instance.AttachBindings();
}

// Each removal step is collected separately, so one failure does not keep the root attached
// elsewhere; the first failure is rethrown at the end.
void TemplateApplication::DetachTemplateRoot(TemplateInstance& instance, bool quietly)
{
    const std::shared_ptr<Visual> root = instance.GetRoot();
    if (root == nullptr)
        return;
    std::exception_ptr failure;
    if (quietly) {
        ClearTemplatedParentsQuietly(*root);
        Internal::CollectFirstException(failure, [&] { m_control->DiscardVisualChildUnchecked(root); });
        Internal::CollectFirstException(failure, [&] {
            if (root->GetLogicalParent() == m_control)
                m_control->DetachLogicalChildUnchecked(root.get());
        });
    } else {
        Internal::CollectFirstException(failure, [&] { TemplatedControl::PropagateTemplatedParent(*root, nullptr); });
        Internal::CollectFirstException(failure, [&] { m_control->RemoveVisualChild(root); });
        Internal::CollectFirstException(failure, [&] {
            // An attach that failed before AddLogicalChild took effect leaves the root without
            // this parent, and then there is nothing to remove.
            if (root->GetLogicalParent() == m_control)
                m_control->RemoveLogicalChild(root.get());
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Teardown lets go of the elements it made without running their callbacks.
void TemplateApplication::ClearTemplatedParentsQuietly(LogicalObject& root)
{
    // An explicit stack replaces recursion, so deep trees do not use up the call stack. The shared
    // pointers keep elements alive while they are being notified.
    std::vector<std::shared_ptr<LogicalObject>> pending;
    pending.push_back(std::static_pointer_cast<LogicalObject>(root.shared_from_this()));
    while (!pending.empty()) {
        const std::shared_ptr<LogicalObject> element = std::move(pending.back());
        pending.pop_back();
        // Elements that belong to another control's template are left alone, but their children
        // are still walked.
        if (element->GetTemplatedParent() == m_control) {
            element->NotifyTemplatedParentDetached(m_control);
            element->ClearTemplatedParentQuietly();
        }
        const LogicalObject::ChildList& children = element->GetLogicalChildren();
        // Pushed in reverse so that they are popped in order: children a, b, c go on as c, b, a,
        // and a with its subtree is handled first.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (*child != nullptr)
                pending.push_back(*child);
        }
    }
}

// ---- Teardown ----

void TemplateApplication::TrimTemplateInstance(TemplateInstance& instance)
{
    // The flag is raised for the length of the call and gets its earlier value back on exit, also
    // when the trim throws.
    Internal::SetAndRestore transition(m_control->m_instanceTransition, true);
    instance.TrimToAttachedState();
}

void TemplateApplication::DetachTemplateBindings(TemplateInstance& instance)
{
    Internal::SetAndRestore transition(m_control->m_instanceTransition, true);
    instance.DetachAllBindings();
}

void TemplateApplication::TearDownTemplateInstance(TemplateInstance& instance)
{
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { DetachTemplateRoot(instance, false); });
    Internal::CollectFirstException(failure, [&] { DetachTemplateBindings(instance); });
    Internal::CollectFirstException(failure, [&] { TrimTemplateInstance(instance); });
    if (failure)
        std::rethrow_exception(failure);
}

void TemplateApplication::TearDownTemplateInstanceQuietly(TemplateInstance& instance)
{
    instance.ReleaseFrameHandles();
    TrimTemplateInstance(instance);
    DetachTemplateRoot(instance, true);
}

// A teardown that fails retires the instance for a later attempt.
void TemplateApplication::DestroyTemplateInstance(InstanceSlot& slot) noexcept
{
    // An empty slot is accepted, so rollback code can call this without knowing how far the attach
    // got.
    if (!slot)
        return;
    try {
        TearDownTemplateInstance(*slot);
        slot.reset();
    } catch (...) {
        // Linked in at the front of the retired list, which empties the slot on this path as well.
        // Callers count on an empty slot afterwards.
        slot->Next() = std::move(m_control->m_retiredInstances);
        m_control->m_retiredInstances = std::move(slot);
    }
}

// Answers true when the old instance is back or there was none, false when it was lost. It never
// throws, because its callers are about to report a failure of their own.
bool TemplateApplication::ReinstateTemplateInstance(InstanceSlot& old) noexcept
{
    if (!old) {
        DestroyTemplateInstance(m_control->m_activeInstance);
        return true;
    }
    bool entered = false;
    try {
        // The failed new instance has to leave the slot before the old one moves in.
        DestroyTemplateInstance(m_control->m_activeInstance);
        m_control->m_activeInstance = std::move(old);
        AttachTemplateInstance(*m_control->m_activeInstance);
        CallOnApplyTemplate(*m_control->m_activeInstance, entered);
        return true;
    } catch (...) {
        if (entered)
            CallOnTemplateChangingQuietly();
        DestroyTemplateInstance(m_control->m_activeInstance);
        DestroyTemplateInstance(old);
        m_control->m_appliedTemplate = nullptr;
        return false;
    }
}

// Unlike DestroyTemplateInstance, a failed teardown is not retired again: every instance is freed
// regardless, so the loop ends. The first failure is rethrown once all are gone.
void TemplateApplication::TearDownAll()
{
    std::exception_ptr failure;
    if (m_control->m_activeInstance) {
        Internal::CollectFirstException(failure, [&] { TearDownTemplateInstanceQuietly(*m_control->m_activeInstance); });
        m_control->m_activeInstance.reset();
    }
    while (m_control->m_retiredInstances) {
        InstanceSlot head = std::move(m_control->m_retiredInstances);
        m_control->m_retiredInstances = std::move(head->Next());
        Internal::CollectFirstException(failure, [&] { TearDownTemplateInstanceQuietly(*head); });
    }
    Internal::RethrowIfFailed(failure);
}

} // namespace Tovalin
