#pragma once

#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/runtime/SmallFunction.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace Tovalin {

class PropertyBase;

// The channel through which one attached value expression publishes values
// for its target property. Values may be published from any thread; they
// reach the target only on its owner thread, one at a time, latest wins, and
// never before the engine declared the first evaluation complete nor while it
// holds publication back. Copies share one state; an empty (default-made)
// context does nothing.
class ExpressionContext {
public:
    class State;
    class PublicationHold;

    using UpdateCallback = Internal::SmallFunction<void(), 16>;
    using TargetChangedCallback = Internal::SmallFunction<void(const ValueBox&), 16>;

    ExpressionContext() noexcept = default;

    // Made by the engine when it attaches an expression; the calling thread
    // (the target's owner) becomes the context's owner thread.
    static ExpressionContext Create(const std::weak_ptr<PropertyObject::ExpressionTargetState>& target,
        const PropertyBase& property, std::uint64_t entryId, ValueSource source, ValueKind kind);

    bool IsEmpty() const noexcept { return m_state == nullptr; }

    // For expressions.
    void PublishValue(ValueBox value) const;
    void PublishUnset() const;
    void RequestUpdate(UpdateCallback callback) const;
    void Detach() const;
    const PropertyBase& GetProperty() const;
    PropertyObject& GetTarget() const;
    ValueBox GetTargetValue() const;
    ValueSource GetValueSource() const noexcept;
    void* TryGetService(const std::type_info* type) const;
    template <class Service>
    Service* TryGetService() const
    {
        return static_cast<Service*>(TryGetService(&typeid(Service)));
    }
    // Tells the expression of changes of the target property's base value
    // that its own publications did not cause.
    Subscription SubscribeTargetChanged(TargetChangedCallback callback, bool sameEntryOnly) const;

    // For the engine.
    void CompleteEvaluation() const;
    PublicationHold AcquireHold() const;

private:
    explicit ExpressionContext(std::shared_ptr<State> state) noexcept : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

// Holds an expression's publications back while the engine commits; counted
// while armed.
class ExpressionContext::PublicationHold {
public:
    PublicationHold() noexcept = default;
    PublicationHold(PublicationHold&& other) noexcept;
    PublicationHold& operator=(PublicationHold&& other) noexcept;
    PublicationHold(const PublicationHold&) = delete;
    PublicationHold& operator=(const PublicationHold&) = delete;
    ~PublicationHold() { Suspend(); }

    bool IsArmed() const noexcept { return m_armed; }

    // Ends the hold and applies what waited behind it.
    void Release();
    void Suspend() noexcept;
    void Resume() noexcept;
    void Flush() const;

private:
    friend class ExpressionContext;
    PublicationHold(std::shared_ptr<State> state, bool armed) noexcept : m_state(std::move(state)), m_armed(armed) {}

    std::shared_ptr<State> m_state;
    bool m_armed = false;
};

} // namespace Tovalin
