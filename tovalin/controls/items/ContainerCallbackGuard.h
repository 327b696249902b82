#pragma once

#include <string_view>

namespace Tovalin {

// The flag an items control holds while one of its item-container lifecycle
// callbacks runs. Container generation is not re-entrant, and the operations
// that would rebuild containers under a running callback are refused.
class ContainerCallbackGuard {
public:
    bool IsActive() const noexcept { return m_active; }

    // Throws when a callback already runs.
    void Begin();
    void End() noexcept { m_active = false; }

    // Refuses the named operation while a callback runs.
    void EnsureInactive(std::string_view operation) const;

    // Begins on construction and ends however the scope is left.
    class Scope {
    public:
        explicit Scope(ContainerCallbackGuard& guard) : m_guard(guard) { m_guard.Begin(); }
        ~Scope() { m_guard.End(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ContainerCallbackGuard& m_guard;
    };

private:
    bool m_active = false;
};

// The refusal of an operation that a container lifecycle callback tried to run.
[[noreturn]] void ThrowFromContainerCallback(std::string_view operation);

} // namespace Tovalin
