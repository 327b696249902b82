#pragma once

#include <memory>

namespace Tovalin {

class Control;

// A reference to a control that never keeps it alive: Get answers null once
// the control is gone, although the raw pointer stays stored.
class ControlReference {
public:
    ControlReference() noexcept = default;
    // Must be made on the control's owner thread; a null control, or one not
    // owned by a shared pointer, gives an empty reference.
    explicit ControlReference(Control* control);

    std::shared_ptr<Control> Get() const noexcept { return m_weak.lock(); }
    Control* Raw() const noexcept { return m_control; }
    bool IsEmpty() const noexcept { return m_control == nullptr; }

    // Equal when both designate the same live control; references to controls
    // that are gone compare equal to each other and to empty ones.
    friend bool operator==(const ControlReference& a, const ControlReference& b) noexcept
    {
        return a.Get() == b.Get();
    }

private:
    Control* m_control = nullptr;
    std::weak_ptr<Control> m_weak;
};

} // namespace Tovalin
