#pragma once

#include <type_traits>
#include <utility>

namespace Tovalin::Internal {

// Gives a variable a value for the life of a scope and puts the previous value
// back on every way out, unwinding included.
template <class T>
class SetAndRestore {
public:
    SetAndRestore(T& variable, std::type_identity_t<T> value) noexcept(std::is_nothrow_move_assignable_v<T>)
        : m_variable(&variable)
        , m_previous(std::exchange(variable, std::move(value)))
    {
    }
    SetAndRestore(const SetAndRestore&) = delete;
    SetAndRestore& operator=(const SetAndRestore&) = delete;
    ~SetAndRestore()
    {
        if (m_variable != nullptr)
            *m_variable = std::move(m_previous);
    }

    // The new value outlives the scope: what it guarded has succeeded.
    void KeepValue() noexcept { m_variable = nullptr; }

private:
    T* m_variable;
    T m_previous;
};

} // namespace Tovalin::Internal
