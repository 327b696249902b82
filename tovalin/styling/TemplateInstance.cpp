#include "tovalin/styling/TemplateInstance.h"

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/styling/TemplateBindingExpression.h"

#include <exception>
#include <stdexcept>

namespace Tovalin {

namespace {
constexpr const char* kIncompleteBinding = "Template binding declaration is incomplete.";
} // namespace

TemplateInstance::TemplateInstance(TemplatedControl& owner)
    : m_owner(&owner)
    , m_nameScope(std::make_shared<NameScope>())
{
}

TemplateInstance::~TemplateInstance() = default;

void TemplateInstance::AddBinding(std::shared_ptr<PropertyObject> target, const PropertyBase& targetProperty,
    const PropertyBase& sourceProperty)
{
    auto binding = std::make_unique<Binding>();
    binding->target = target;
    binding->targetProperty = &targetProperty;
    binding->sourceProperty = &sourceProperty;
    if (m_attached)
        AttachBinding(*binding);
    m_bindings.push_back(std::move(binding));
}

void TemplateInstance::AddSubscription(Subscription subscription)
{
    if (!subscription)
        return;
    m_subscriptions.push_back(std::move(subscription));
}

void TemplateInstance::AttachBindings()
{
    for (const auto& binding : m_bindings) {
        if (binding->target.expired() || binding->targetProperty == nullptr || binding->sourceProperty == nullptr)
            throw std::logic_error(kIncompleteBinding);
    }
    // A reinstated instance may still hold frames that never came off.
    for (const auto& binding : m_bindings) {
        if (!binding->frame.IsAttached())
            AttachBinding(*binding);
    }
    m_attached = true;
    m_bindingWatermark = m_bindings.size();
    m_subscriptionWatermark = m_subscriptions.size();
}

void TemplateInstance::AttachBinding(Binding& binding)
{
    const std::shared_ptr<PropertyObject> target = binding.target.lock();
    if (target == nullptr || binding.targetProperty == nullptr || binding.sourceProperty == nullptr)
        throw std::logic_error(kIncompleteBinding);
    FrameDeclaration declaration;
    declaration.Property = binding.targetProperty;
    declaration.Source = ValueSource::Template;
    declaration.Kind = ValueKind::Template;
    declaration.Mode = FrameDeclaration::ExpressionMode;
    declaration.Expression = TemplateBindingExpression::Create(*m_owner, *binding.sourceProperty, *binding.targetProperty);
    ValueFrame frame;
    frame.push_back(std::move(declaration));
    target->AttachEngineFrameByValue(std::move(frame), binding.frame);
}

void TemplateInstance::DetachBinding(Binding& binding)
{
    if (!binding.frame.IsAttached())
        return;
    const std::shared_ptr<PropertyObject> target = binding.target.lock();
    if (target == nullptr) {
        binding.frame.Reset();
        throw std::logic_error("An attached template binding lost its target.");
    }
    FrameHandle* handles[] = { &binding.frame };
    target->DetachFrameBatch(handles);
}

void TemplateInstance::DetachBindings()
{
    m_attached = false;
    std::exception_ptr failure;
    for (const auto& binding : m_bindings) {
        try {
            DetachBinding(*binding);
            if (binding->frame.IsAttached())
                throw std::logic_error("Template binding frame state is inconsistent with its declarations.");
        } catch (...) {
            Internal::KeepFirstException(failure);
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TemplateInstance::DetachBindingsSilently() noexcept
{
    m_attached = false;
    for (const auto& binding : m_bindings) {
        if (!binding->frame.IsAttached())
            continue;
        try {
            if (binding->target.expired())
                binding->frame.Reset();
            else
                binding->frame.Detach();
        } catch (...) {
            binding->frame.Reset();
        }
    }
}

void TemplateInstance::RollBackAdditions()
{
    std::exception_ptr failure;
    while (m_bindings.size() > m_bindingWatermark) {
        std::unique_ptr<Binding> binding = std::move(m_bindings.back());
        m_bindings.pop_back();
        try {
            DetachBinding(*binding);
        } catch (...) {
            Internal::KeepFirstException(failure);
        }
    }
    while (m_subscriptions.size() > m_subscriptionWatermark) {
        Subscription subscription = std::move(m_subscriptions.back());
        m_subscriptions.pop_back();
        subscription.Reset();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Tovalin
