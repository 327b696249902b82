#pragma once

#include "tovalin/properties/FrameHandle.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/NameScope.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class IValueExpression;
class PropertyBase;
class PropertyObject;
class TemplatedControl;
class Visual;

// One template binding declaration. A declaration that continues the group of
// the one before it (same target, another property) has an empty target; the
// group's frame handle lives in its first declaration.
struct TemplateBinding {
    std::shared_ptr<PropertyObject> target;
    const PropertyBase* property = nullptr;
    std::shared_ptr<IValueExpression> expression;
    FrameHandle frame;
};

// What a control template built for one control: the root, the sealed names
// of its parts, the template bindings that feed its elements from the control
// and the subscriptions that live as long as it is applied. The bindings of
// one element travel as one frame at the Template source, so attaching or
// removing a template recomputes each element's values once. Whatever is
// added after an attach is dropped by TrimToAttachedState. Owner thread only.
class TemplateInstance {
public:
    TemplateInstance();
    TemplateInstance(const TemplateInstance&) = delete;
    TemplateInstance& operator=(const TemplateInstance&) = delete;
    // Releases every attached frame, then the staged chain, the
    // subscriptions, the bindings, the names and the root.
    ~TemplateInstance();

    std::shared_ptr<Visual> GetRoot() const { return m_root; }
    void SetRoot(std::shared_ptr<Visual> root) { m_root = std::move(root); }
    std::shared_ptr<NameScope> GetNameScope() const { return m_nameScope; }
    bool IsAttached() const noexcept { return m_attached; }
    const std::vector<TemplateBinding>& GetBindings() const noexcept { return m_bindings; }
    std::size_t GetSubscriptionCount() const noexcept { return m_subscriptions.size(); }

    // Appends a declaration; on an attached instance it must be complete and
    // is attached at once as a frame of its own.
    void AddBinding(std::shared_ptr<PropertyObject> target, const PropertyBase* property,
        std::shared_ptr<IValueExpression> expression);
    // Makes the target's property follow the templated parent's source property.
    void AddTemplateBinding(PropertyObject& templatedParent, const PropertyBase& sourceProperty,
        std::shared_ptr<PropertyObject> target, const PropertyBase& targetProperty);
    // The same, on the instance the control has applied; for bindings a
    // control adds to its parts once they exist (OnApplyTemplate).
    static void BindToAppliedTemplate(TemplatedControl& control, const PropertyBase& sourceProperty,
        std::shared_ptr<PropertyObject> target, const PropertyBase& targetProperty);
    // An empty subscription is dropped.
    void OwnSubscription(Subscription subscription);

    // Attaches every group whose frame is not attached yet.
    void AttachBindings();
    void DetachBindingsFrom(std::size_t first);
    void DetachAllBindings();
    void TrimToAttachedState();
    // Lets go of every frame without a transaction of its own, for teardown.
    void ReleaseFrameHandles() noexcept;

    // The control's chain of staged instances.
    std::unique_ptr<TemplateInstance>& Next() noexcept { return m_next; }

private:
    void GroupDeclarations();
    std::size_t GroupEnd(std::size_t start) const noexcept;
    void AttachGroup(std::size_t start, std::size_t end);

    std::shared_ptr<Visual> m_root;
    std::shared_ptr<NameScope> m_nameScope;
    std::vector<TemplateBinding> m_bindings;
    std::vector<Subscription> m_subscriptions;
    std::unique_ptr<TemplateInstance> m_next;
    bool m_attached = false;
    bool m_grouped = false;
    std::uint64_t m_attachedBindingCount = 0;
    std::uint64_t m_attachedSubscriptionCount = 0;
};

} // namespace Tovalin
