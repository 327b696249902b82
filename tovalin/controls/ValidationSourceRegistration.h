#pragma once

#include "tovalin/controls/ValidationError.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class Control;
class ValidationState;

// One source's slot in a control's validation state. Move-only; an empty
// registration stands for "no control to show errors on".
class ValidationSourceRegistration {
public:
    ValidationSourceRegistration() noexcept = default;
    ValidationSourceRegistration(ValidationSourceRegistration&& other) noexcept;
    ValidationSourceRegistration& operator=(ValidationSourceRegistration&& other) noexcept;
    ValidationSourceRegistration(const ValidationSourceRegistration&) = delete;
    ValidationSourceRegistration& operator=(const ValidationSourceRegistration&) = delete;
    ~ValidationSourceRegistration() = default;

    static ValidationSourceRegistration Register(Control& control);

    void SetError(std::shared_ptr<const ValidationError> error);
    void ClearError();
    // Removes the source and its error; the registration is empty afterwards.
    void Withdraw();

    bool IsEmpty() const noexcept { return m_state == nullptr; }
    explicit operator bool() const noexcept { return m_state != nullptr; }

private:
    ValidationSourceRegistration(std::shared_ptr<ValidationState> state, std::uint32_t id) noexcept
        : m_state(std::move(state))
        , m_sourceId(id)
    {
    }

    std::shared_ptr<const ValidationError>& SlotError() const;

    std::shared_ptr<ValidationState> m_state;
    std::uint32_t m_sourceId = 0;
};

} // namespace Tovalin
