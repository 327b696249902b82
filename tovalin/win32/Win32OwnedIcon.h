/*
 * Holds one icon handle with a single owner: moving passes the handle on and leaves the source
 * empty, and Reset or destruction frees it.
 */
#pragma once

#include "tovalin/platform/win32/compat/Windows.h"

#include <utility>

namespace Tovalin::Platform::Win32 {

// An icon handle this code made and must destroy (DestroyIcon) once nothing
// shows it any more.
class Win32OwnedIcon {
public:
    Win32OwnedIcon() = default;
    // Takes over the handle, which must not be destroyed elsewhere. Null is allowed.
    explicit Win32OwnedIcon(HICON icon) noexcept
        : m_icon(icon)
    {
    }
    ~Win32OwnedIcon() { Reset(); }
    Win32OwnedIcon(Win32OwnedIcon&& other) noexcept
        : m_icon(std::exchange(other.m_icon, nullptr))
    {
    }
    Win32OwnedIcon& operator=(Win32OwnedIcon&& other) noexcept
    {
        // Without this check, a self-move would destroy the icon being kept.
        if (this != &other) {
            Reset();
            m_icon = std::exchange(other.m_icon, nullptr);
        }
        return *this;
    }
    Win32OwnedIcon(const Win32OwnedIcon&) = delete;
    Win32OwnedIcon& operator=(const Win32OwnedIcon&) = delete;

    HICON Get() const noexcept { return m_icon; }
    void Reset() noexcept
    {
        // The member is cleared before the handle is destroyed, so a second Reset does nothing.
        if (HICON icon = std::exchange(m_icon, nullptr))
            DestroyIcon(icon);
    }

private:
    HICON m_icon = nullptr;
};

} // namespace Tovalin::Platform::Win32
