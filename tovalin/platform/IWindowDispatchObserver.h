#pragma once

#include <memory>

namespace Tovalin {

// Told by a window backend when it starts and ends calling one of its
// handlers, so that work which would tear the window down can wait until the
// outermost handler has returned.
class IWindowDispatchObserver {
public:
    virtual ~IWindowDispatchObserver() = default;

    // A strong reference to the window, held while the handler runs so that
    // the window outlives it.
    virtual std::shared_ptr<void> GetOwner() = 0;
    virtual void EnterDispatch() = 0;
    // Posts work deferred during the dispatch; never runs it here, so it does not throw.
    virtual void LeaveDispatch() noexcept = 0;
};

// Brackets one handler call of a window backend. A null observer makes it do nothing.
class WindowDispatchScope {
public:
    explicit WindowDispatchScope(IWindowDispatchObserver* observer) : m_observer(observer)
    {
        if (m_observer == nullptr)
            return;
        m_owner = m_observer->GetOwner();
        m_observer->EnterDispatch();
    }

    WindowDispatchScope(const WindowDispatchScope&) = delete;
    WindowDispatchScope& operator=(const WindowDispatchScope&) = delete;

    // Leaves before the owner goes, so the window is alive while it posts
    // its deferred work.
    ~WindowDispatchScope()
    {
        if (m_observer != nullptr)
            m_observer->LeaveDispatch();
    }

private:
    IWindowDispatchObserver* m_observer;
    std::shared_ptr<void> m_owner;
};

} // namespace Tovalin
