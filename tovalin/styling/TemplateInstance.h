#pragma once

#include "tovalin/properties/FrameHandle.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/NameScope.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Tovalin {

class PropertyBase;
class PropertyObject;
class TemplatedControl;
class Visual;

// What a control template built for one control: the root, the sealed names
// of its parts, the template bindings that feed its elements from the control
// and the subscriptions that live as long as it is applied. Bindings and
// subscriptions added after AttachBindings sit above a watermark and are ended
// by RollBackAdditions. Owner thread only.
class TemplateInstance {
public:
    // Makes one element's property follow a property of the templated control.
    struct Binding {
        std::weak_ptr<PropertyObject> target;
        const PropertyBase* targetProperty = nullptr;
        const PropertyBase* sourceProperty = nullptr;
        FrameHandle frame;
    };

    explicit TemplateInstance(TemplatedControl& owner);
    TemplateInstance(const TemplateInstance&) = delete;
    TemplateInstance& operator=(const TemplateInstance&) = delete;
    ~TemplateInstance();

    TemplatedControl& GetOwner() const noexcept { return *m_owner; }
    std::shared_ptr<Visual> GetRoot() const { return m_root; }
    void SetRoot(std::shared_ptr<Visual> root) { m_root = std::move(root); }
    std::shared_ptr<NameScope> GetNameScope() const { return m_nameScope; }
    bool IsAttached() const noexcept { return m_attached; }
    std::size_t GetBindingCount() const noexcept { return m_bindings.size(); }
    std::size_t GetSubscriptionCount() const noexcept { return m_subscriptions.size(); }

    // Declares a template binding; one added while attached takes effect at once.
    void AddBinding(std::shared_ptr<PropertyObject> target, const PropertyBase& targetProperty,
        const PropertyBase& sourceProperty);
    // An empty subscription adds nothing.
    void AddSubscription(Subscription subscription);

    void AttachBindings();
    void DetachBindings();
    void DetachBindingsSilently() noexcept;
    void RollBackAdditions();

    // Links retired instances into a chain.
    std::unique_ptr<TemplateInstance>& Next() noexcept { return m_next; }

private:
    void AttachBinding(Binding& binding);
    static void DetachBinding(Binding& binding);

    TemplatedControl* m_owner;
    // Destroyed in reverse: subscriptions end before the names and the root go.
    std::shared_ptr<Visual> m_root;
    std::shared_ptr<NameScope> m_nameScope;
    std::vector<Subscription> m_subscriptions;
    std::vector<std::unique_ptr<Binding>> m_bindings;
    std::unique_ptr<TemplateInstance> m_next;
    std::size_t m_bindingWatermark = 0;
    std::size_t m_subscriptionWatermark = 0;
    bool m_attached = false;
};

} // namespace Tovalin
