#pragma once

#include "tovalin/properties/ValidationError.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

namespace Internal {
class ValidationTargetState;
} // namespace Internal

// One validation source's registration on a control (see
// Validation::RegisterSource). Move-only; destroying it or assigning over it
// releases the registration. Holds the control's validation state, never the
// control itself.
class ValidationSubscription {
public:
    ValidationSubscription() noexcept = default;
    ValidationSubscription(std::shared_ptr<Internal::ValidationTargetState> state, std::uint64_t sourceId) noexcept;
    ValidationSubscription(ValidationSubscription&& other) noexcept;
    ValidationSubscription& operator=(ValidationSubscription&& other) noexcept;
    ValidationSubscription(const ValidationSubscription&) = delete;
    ValidationSubscription& operator=(const ValidationSubscription&) = delete;
    ~ValidationSubscription();

    // The control's owner thread only.
    void SetResult(ValidationResult result);
    void Clear();

    // Any thread. Empties the subscription first, so a second release does
    // nothing. On the owner thread the summary is recomputed at once and a
    // listener's exception propagates; elsewhere a recompute is posted.
    void Release();

    bool IsEmpty() const noexcept { return m_state == nullptr; }
    explicit operator bool() const noexcept { return m_state != nullptr; }
    std::uint64_t GetSourceId() const noexcept { return m_sourceId; }

private:
    // For the destructor and move assignment, which must not throw: a
    // recompute that fails here is left to the dispatcher.
    void ReleaseNoThrow() noexcept;

    std::shared_ptr<Internal::ValidationTargetState> m_state;
    std::uint64_t m_sourceId = 0;
};

} // namespace Tovalin
