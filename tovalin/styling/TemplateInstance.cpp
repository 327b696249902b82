/*
 * Collects binding declarations and turns them into value frames on their targets. Declarations
 * added before the first attach are only stored; AttachBindings then splits them into groups,
 * attaches one frame per group and records how many bindings and subscriptions exist. Later
 * additions attach at once, and TrimToAttachedState cuts back to the recorded counts. An empty
 * target marks a group's follower, so grouping, attaching and detaching all depend on that
 * convention and on the handle in the group's first entry.
 */
#include "tovalin/styling/TemplateInstance.h"

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/PropertyStore.h"
#include "tovalin/styling/TemplateBindingExpression.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr const char* kIncompleteBinding = "Template binding declaration is incomplete.";
constexpr const char* kInconsistentFrames = "Template binding frame state is inconsistent with its declarations.";
constexpr const char* kLostTarget = "An attached template binding lost its target.";
constexpr const char* kNoActiveInstance = "Template bindings can only be created while a TemplateInstance is active.";
constexpr const char* kNullBindingTarget = "Template binding target cannot be null.";

bool IsComplete(const TemplateBinding& binding) noexcept
{
    return binding.property != nullptr && binding.expression != nullptr;
}

} // namespace

TemplateInstance::TemplateInstance() : m_nameScope(std::make_shared<NameScope>()) {}

TemplateInstance::~TemplateInstance()
{
    // Frames go first, while m_bindings still holds the handles and keeps the targets alive.
    ReleaseFrameHandles();
    m_next.reset();
    m_subscriptions.clear();
    m_bindings.clear();
    m_nameScope.reset();
    m_root.reset();
}

void TemplateInstance::AddBinding(std::shared_ptr<PropertyObject> target, const PropertyBase* property,
    std::shared_ptr<IValueExpression> expression)
{
    // Checked before the append, so a rejected declaration leaves the list unchanged. Before an
    // attach, incomplete declarations are accepted here and AttachGroup does the checking.
    if (m_attached && (target == nullptr || property == nullptr || expression == nullptr))
        throw std::logic_error(kIncompleteBinding);
    m_bindings.push_back(TemplateBinding { std::move(target), property, std::move(expression), {} });
    if (!m_attached)
        return;
    try {
        // The range covers just the new entry, which keeps its target and so stays a group of its
        // own even if the previous entry has the same target.
        AttachGroup(m_bindings.size() - 1, m_bindings.size());
    } catch (...) {
        // The entry is removed only if its frame did not attach; otherwise it stays, because it
        // holds the handle needed to detach that frame.
        if (!m_bindings.back().frame.IsAttached())
            m_bindings.pop_back();
        throw;
    }
}

void TemplateInstance::AddTemplateBinding(PropertyObject& templatedParent, const PropertyBase& sourceProperty,
    std::shared_ptr<PropertyObject> target, const PropertyBase& targetProperty)
{
    // Refused even before an attach, since an empty target in the list would read as a follower of
    // the previous entry.
    if (target == nullptr)
        throw std::invalid_argument(kNullBindingTarget);
    AddBinding(std::move(target), &targetProperty, TemplateBindingExpression::Create(templatedParent, sourceProperty));
}

void TemplateInstance::BindToAppliedTemplate(TemplatedControl& control, const PropertyBase& sourceProperty,
    std::shared_ptr<PropertyObject> target, const PropertyBase& targetProperty)
{
    TemplateInstance* instance = control.GetActiveTemplateInstance();
    if (instance == nullptr)
        throw std::logic_error(kNoActiveInstance);
    instance->AddTemplateBinding(control, sourceProperty, std::move(target), targetProperty);
}

void TemplateInstance::OwnSubscription(Subscription subscription)
{
    if (!subscription)
        return;
    m_subscriptions.push_back(std::move(subscription));
}

// ---- Attaching ----

void TemplateInstance::AttachBindings()
{
    // Stays false until every group is attached. If one throws, the groups already attached keep
    // their handles, and another call skips them.
    m_attached = false;
    if (!m_grouped)
        GroupDeclarations();
    for (std::size_t start = 0; start < m_bindings.size();) {
        const std::size_t end = GroupEnd(start);
        if (!m_bindings[start].frame.IsAttached())
            AttachGroup(start, end);
        start = end;
    }
    m_attached = true;
    // These counts are the mark that TrimToAttachedState returns to.
    m_attachedBindingCount = m_bindings.size();
    m_attachedSubscriptionCount = m_subscriptions.size();
}

// A group runs while the target stays the same and no property repeats; the
// followers lose their target, which marks them as continuing the group.
void TemplateInstance::GroupDeclarations()
{
    // For targets and properties A.x, A.y, A.x, B.x, the first group is entries 0 and 1, as the
    // second A.x repeats a property. Entries 2 and 3 each form their own group, and only entry 1
    // loses its target.
    for (std::size_t start = 0; start < m_bindings.size();) {
        std::size_t end = start + 1;
        const std::shared_ptr<PropertyObject>& target = m_bindings[start].target;
        while (target != nullptr && end < m_bindings.size() && m_bindings[end].target == target) {
            const PropertyBase* property = m_bindings[end].property;
            const bool repeats = std::any_of(m_bindings.begin() + static_cast<std::ptrdiff_t>(start),
                m_bindings.begin() + static_cast<std::ptrdiff_t>(end),
                [property](const TemplateBinding& member) { return member.property == property; });
            if (repeats)
                break;
            ++end;
        }
        for (std::size_t follower = start + 1; follower < end; ++follower)
            m_bindings[follower].target.reset();
        start = end;
    }
    // Grouping runs once; entries added later keep their targets and so count as separate groups.
    m_grouped = true;
}

// Expects the index of a group's first entry and returns the index one past its last follower.
std::size_t TemplateInstance::GroupEnd(std::size_t start) const noexcept
{
    std::size_t end = start + 1;
    while (end < m_bindings.size() && m_bindings[end].target == nullptr)
        ++end;
    return end;
}

void TemplateInstance::AttachGroup(std::size_t start, std::size_t end)
{
    TemplateBinding& first = m_bindings[start];
    if (first.target == nullptr)
        throw std::logic_error(kIncompleteBinding);
    // The frame is built in full before the target is touched, so an incomplete declaration throws
    // with nothing of the group attached.
    ValueFrame frame;
    for (std::size_t i = start; i < end; ++i) {
        const TemplateBinding& binding = m_bindings[i];
        if (!IsComplete(binding))
            throw std::logic_error(kIncompleteBinding);
        FrameDeclaration declaration;
        declaration.property = binding.property;
        declaration.source = ValueSource::Template;
        declaration.kind = ValueKind::Template;
        declaration.mode = FrameDeclaration::ExpressionMode;
        declaration.expression = binding.expression;
        frame.push_back(std::move(declaration));
    }
    first.target->AttachEngineFrameByValue(std::move(frame), first.frame);
}

// ---- Detaching ----

void TemplateInstance::DetachBindingsFrom(std::size_t first)
{
    if (m_bindings.size() < first)
        throw std::logic_error(kInconsistentFrames);
    // Each target recomputes its values once, for all of its frames.
    std::vector<std::pair<PropertyObject*, std::vector<FrameHandle*>>> byTarget;
    // Handles are collected before any frame is detached, so a lost target throws while all frames
    // are still in place. Followers are skipped because their own handles are never attached.
    for (std::size_t i = first; i < m_bindings.size(); ++i) {
        TemplateBinding& binding = m_bindings[i];
        if (!binding.frame.IsAttached())
            continue;
        if (binding.target == nullptr)
            throw std::logic_error(kLostTarget);
        auto group = std::find_if(byTarget.begin(), byTarget.end(),
            [&](const auto& entry) { return entry.first == binding.target.get(); });
        if (group == byTarget.end()) {
            byTarget.emplace_back(binding.target.get(), std::vector<FrameHandle*> {});
            group = byTarget.end() - 1;
        }
        group->second.push_back(&binding.frame);
    }
    for (auto& [target, handles] : byTarget)
        target->DetachFrameBatch(handles);
}

void TemplateInstance::DetachAllBindings()
{
    m_attached = false;
    DetachBindingsFrom(0);
}

void TemplateInstance::TrimToAttachedState()
{
    const auto keptBindings = static_cast<std::size_t>(m_attachedBindingCount);
    if (m_bindings.size() > keptBindings) {
        // Detaching comes before the erase, which would destroy the handles. With 3 bindings
        // recorded and 5 present, entries 3 and 4 are detached and then erased.
        DetachBindingsFrom(keptBindings);
        m_bindings.erase(m_bindings.begin() + static_cast<std::ptrdiff_t>(keptBindings), m_bindings.end());
    }
    const auto keptSubscriptions = static_cast<std::size_t>(m_attachedSubscriptionCount);
    // Drops the newest subscription first.
    while (m_subscriptions.size() > keptSubscriptions)
        m_subscriptions.pop_back();
}

void TemplateInstance::ReleaseFrameHandles() noexcept
{
    m_attached = false;
    for (TemplateBinding& binding : m_bindings) {
        try {
            binding.frame.Detach();
        } catch (...) {
            // If a detach throws, the handle is reset instead, so the loop goes on to the
            // remaining frames and no exception from Detach leaves this noexcept method.
            binding.frame.Reset();
        }
    }
}

} // namespace Tovalin
