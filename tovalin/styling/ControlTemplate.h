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

    // Whether this template, a different object, builds what the other one
    // builds, so that an instance of the other may stand for one of this
    // (a theme built again makes new template objects for the same builders).
    virtual bool BuildsLike(const IControlTemplate&) const noexcept { return false; }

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

    // A builder that is a function or a lambda capturing nothing is known
    // by its identity, so two templates of it build alike; any other builder
    // only builds like its own template.
    static std::shared_ptr<ControlTemplate> Create(Builder builder)
    {
        return std::make_shared<ControlTemplate>(std::move(builder));
    }

    template <class F>
    static std::shared_ptr<ControlTemplate> Create(F&& builder)
    {
        using Callable = std::decay_t<F>;
        auto created = std::make_shared<ControlTemplate>(Builder(std::forward<F>(builder)));
        if constexpr (std::is_pointer_v<Callable> && std::is_function_v<std::remove_pointer_t<Callable>>)
            created->m_sameBuilder = &SameFunction<Callable>;
        else if constexpr (std::is_empty_v<Callable> && std::is_trivially_copyable_v<Callable>)
            created->m_sameBuilder = &SameStatelessCallable<Callable>;
        return created;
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

    bool BuildsLike(const IControlTemplate& other) const noexcept override
    {
        const auto* like = dynamic_cast<const ControlTemplate*>(&other);
        return like != nullptr && m_sameBuilder != nullptr && like->m_sameBuilder == m_sameBuilder
            && m_sameBuilder(m_builder, like->m_builder);
    }

private:
    using SameBuilder = bool (*)(const Builder&, const Builder&) noexcept;

    template <class Function>
    static bool SameFunction(const Builder& left, const Builder& right) noexcept
    {
        const Function* a = left.template target<Function>();
        const Function* b = right.template target<Function>();
        return a != nullptr && b != nullptr && *a == *b;
    }

    template <class Callable>
    static bool SameStatelessCallable(const Builder& left, const Builder& right) noexcept
    {
        return left.template target<Callable>() != nullptr && right.template target<Callable>() != nullptr;
    }

    Builder m_builder;
    SameBuilder m_sameBuilder = nullptr;
};

} // namespace Tovalin
