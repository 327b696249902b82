#pragma once

#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/TemplateInstance.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Tovalin {

class TemplatedControl;
class Visual;

// A control template: builds the visual subtree of one templated control.
class IControlTemplate {
public:
    virtual ~IControlTemplate() = default;

    virtual const std::type_info& GetTargetType() const noexcept = 0;
    virtual bool IsCompatibleWith(const TemplatedControl& owner) const = 0;
    // Returns the root of the built subtree.
    virtual std::shared_ptr<Visual> Build(TemplatedControl& owner, TemplateBuildContext& context) const = 0;

    // Builds an instance for the owner; its name scope is sealed on return.
    std::unique_ptr<TemplateInstance> Instantiate(TemplatedControl& owner) const;

protected:
    [[noreturn]] static void ThrowIncompatibleOwner();
};

// The template of control type T, with a builder.
template <class T>
class ControlTemplate final : public IControlTemplate {
public:
    using Builder = std::function<std::shared_ptr<Visual>(T& owner, TemplateBuildContext& context)>;

    explicit ControlTemplate(Builder builder)
        : m_builder(std::move(builder))
    {
        if (!m_builder)
            throw std::invalid_argument("ControlTemplate builder cannot be empty.");
    }

    static std::shared_ptr<ControlTemplate> Create(Builder builder)
    {
        return std::make_shared<ControlTemplate>(std::move(builder));
    }

    const std::type_info& GetTargetType() const noexcept override { return typeid(T); }

    bool IsCompatibleWith(const TemplatedControl& owner) const override
    {
        // A template for TemplatedControl itself (or a base of it) fits every control.
        if constexpr (std::is_base_of_v<T, TemplatedControl>)
            return true;
        else
            return dynamic_cast<const T*>(&owner) != nullptr;
    }

    std::shared_ptr<Visual> Build(TemplatedControl& owner, TemplateBuildContext& context) const override
    {
        if (!IsCompatibleWith(owner))
            ThrowIncompatibleOwner();
        return m_builder(dynamic_cast<T&>(owner), context);
    }

private:
    Builder m_builder;
};

} // namespace Tovalin
