#pragma once

#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/ValueSource.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class PropertyBase;

// Refers to one expression attached to a property of a PropertyObject. Detach
// removes the expression; destroying the handle never does, so an expression
// whose handle is thrown away stays attached until its value is replaced or
// removed, or its target is destroyed.
class ExpressionHandle {
public:
    using TargetState = std::weak_ptr<PropertyObject::ExpressionTargetState>;
    using DetachFunction = bool (*)(const TargetState& target, const PropertyBase& property, std::uint64_t entryId,
        ValueSource source);
    using IsAttachedFunction = bool (*)(const TargetState& target, const PropertyBase& property, std::uint64_t entryId);

    ExpressionHandle() noexcept = default;
    ExpressionHandle(TargetState target, const PropertyBase& property, std::uint64_t entryId, ValueSource source,
        DetachFunction detach, IsAttachedFunction isAttached) noexcept;
    ExpressionHandle(ExpressionHandle&& other) noexcept;
    // Throws std::logic_error when this handle is still attached.
    ExpressionHandle& operator=(ExpressionHandle&& other);
    ExpressionHandle(const ExpressionHandle&) = delete;
    ExpressionHandle& operator=(const ExpressionHandle&) = delete;
    ~ExpressionHandle();

    bool IsAttached() const noexcept { return m_detach != nullptr; }
    // Asks the target whether the expression's entry is still in its store.
    bool HasAttachedExpression() const;
    // Removes the expression's entry (and so detaches the expression); answers
    // whether an entry was removed. The handle is empty afterwards.
    bool Detach();
    // Lets go of the expression without detaching it.
    void Reset() noexcept;

    const PropertyBase* GetProperty() const noexcept { return m_property; }
    std::uint64_t GetEntryId() const noexcept { return m_entryId; }
    ValueSource GetValueSource() const noexcept { return m_source; }

    // Registers the handle in a slot elsewhere that points back at it; the
    // handle clears the slot when it is destroyed while still registered.
    void SetLink(ExpressionHandle** slot) noexcept { m_link = slot; }

private:
    void TakeFrom(ExpressionHandle& other) noexcept;

    TargetState m_target;
    const PropertyBase* m_property = nullptr;
    std::uint64_t m_entryId = 0;
    ValueSource m_source = ValueSource::Default;
    DetachFunction m_detach = nullptr;
    IsAttachedFunction m_isAttached = nullptr;
    ExpressionHandle** m_link = nullptr;
};

} // namespace Tovalin
