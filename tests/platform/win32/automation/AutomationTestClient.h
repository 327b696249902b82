#pragma once

// What the automation tests use as a UI Automation client would: a holder
// of one COM reference.

#include "tovalin/platform/win32/compat/Unknwn.h"

#include <utility>

namespace Tovalin::Testing {

// Holds one COM reference and lets it go.
template <typename Interface>
class Held {
public:
    Held() = default;
    explicit Held(Interface* pointer) : m_pointer(pointer) {}
    Held(Held&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
    Held& operator=(Held&& other) noexcept
    {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }
    ~Held() { Reset(); }

    Interface* operator->() const { return m_pointer; }
    Interface* Get() const { return m_pointer; }
    Interface** Out()
    {
        Reset();
        return &m_pointer;
    }
    void Reset()
    {
        if (m_pointer != nullptr)
            m_pointer->Release();
        m_pointer = nullptr;
    }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    Interface* m_pointer = nullptr;
};

} // namespace Tovalin::Testing
