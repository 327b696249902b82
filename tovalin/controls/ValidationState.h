#pragma once

#include "tovalin/controls/ValidationError.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class Control;

// The validation errors a control shows: the result set on the control
// itself, then one slot per registered source.
// Shared with the sources' registrations, which may outlive the control: the
// control's destructor cuts the link. Owner thread only.
class ValidationState {
public:
    using SourceId = std::uint32_t;

    ValidationState(Control& control, std::uint32_t ownerThreadId) noexcept;

    Control* GetControl() const noexcept { return m_control; }
    std::uint32_t GetOwnerThreadId() const noexcept { return m_ownerThreadId; }

    // The errors currently set: the control's own result first, then the
    // sources' in the order they registered.
    std::vector<std::shared_ptr<const ValidationError>> GetErrors() const;
    bool HasErrors() const;

private:
    friend class Control;
    friend class Validation;
    friend class ValidationSourceRegistration;

    struct SourceSlot {
        SourceId id;
        std::shared_ptr<const ValidationError> error;
    };

    SourceId AddSource();
    SourceSlot* FindSource(SourceId id);
    void RemoveSource(SourceId id);
    void DetachControl() noexcept { m_control = nullptr; }
    void VerifyTargetAlive() const;
    // Takes the control's own result again.
    void Revalidate();

    Control* m_control;
    std::uint32_t m_ownerThreadId;
    SourceId m_lastSourceId = 0;
    std::vector<SourceSlot> m_sources;
    std::shared_ptr<const ValidationError> m_ownError;
};

} // namespace Tovalin
