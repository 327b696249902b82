/*
 * Registers system-wide hot keys on one message-only window and routes WM_HOTKEY to the callback
 * stored under the hot key's id. Register claims the key from the system, stores the callback in
 * State and returns a registration that undoes both when destroyed. State is shared by the manager
 * and its registrations, and the last of them to go destroys the window. Window and hot-key calls
 * must stay on the thread that created the window; the mutex guards only the callback map and the
 * id counter.
 */
#include "tovalin/win32/Win32GlobalHotKeyManager.h"

#include "tovalin/win32/Win32KeyTables.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <exception>
#include <mutex>
#include <unordered_map>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr const WCHAR* GlobalHotKeyWindowClassName = u"Tovalin_GlobalHotKeyWindow";
constexpr const WCHAR* GlobalHotKeyWindowTitle = u"Tovalin Global HotKey Window";

// Register returns these as its result's status; any value but 0 comes with a null registration.
constexpr std::int32_t HotKeyStatusRegistered = 0;
constexpr std::int32_t HotKeyStatusNoWindow = 2;
constexpr std::int32_t HotKeyStatusEmptyCallback = 3;
constexpr std::int32_t HotKeyStatusNoVirtualKey = 4;
constexpr std::int32_t HotKeyStatusTaken = 5;
constexpr std::int32_t HotKeyStatusAccessDenied = 6;
constexpr std::int32_t HotKeyStatusFailed = 7;

using HotKeyCallback = std::shared_ptr<const std::function<void()>>;

// The request's bits are not the Win32 ones, so each is translated. Modifiers 3 is Shift plus
// Control and gives MOD_SHIFT | MOD_CONTROL, which is 6.
UINT HotKeyModifierFlags(const GlobalHotKeyRequest& request)
{
    UINT flags = 0;
    if ((request.Modifiers & 1) != 0)
        flags |= MOD_SHIFT;
    if ((request.Modifiers & 2) != 0)
        flags |= MOD_CONTROL;
    if ((request.Modifiers & 4) != 0)
        flags |= MOD_ALT;
    if ((request.Modifiers & 8) != 0)
        flags |= MOD_WIN;
    if (!request.AllowRepeat)
        flags |= MOD_NOREPEAT;
    return flags;
}

} // namespace

// Held through shared_ptr. The last owner must let go on the window's thread, because
// DestroyWindow fails from any other.
struct Win32GlobalHotKeyManager::State : std::enable_shared_from_this<State> {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ~State()
    {
        std::unordered_map<std::uint32_t, HotKeyCallback> remaining;
        {
            std::lock_guard lock(mutex);
            remaining.swap(callbacks);
        }
        if (window != nullptr) {
            for (const auto& entry : remaining)
                UnregisterHotKey(window, static_cast<int>(entry.first));
            // Destroying the window sends it further messages. With the pointer cleared,
            // WindowProcedure passes them to DefWindowProcW instead of using a State that is being
            // torn down.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    }

    // An unknown id is ignored. The entry is moved out under the lock and destroyed after it,
    // because a callback may own objects whose destructors call back in here, and std::mutex
    // cannot be locked twice by one thread.
    void Unregister(std::uint32_t id)
    {
        HotKeyCallback released;
        {
            std::lock_guard lock(mutex);
            auto found = callbacks.find(id);
            if (found == callbacks.end())
                return;
            released = std::move(found->second);
            callbacks.erase(found);
        }
        if (window != nullptr)
            UnregisterHotKey(window, static_cast<int>(id));
        // The callback goes here, outside the lock.
    }

    // Must not let an exception out into the system's message dispatch, so whatever a callback
    // throws is stored for the event loop to pick up.
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (state == nullptr || message != WM_HOTKEY)
            return DefWindowProcW(window, message, wParam, lParam);
        try {
            // The copied pointer keeps the callback alive even if it destroys its own registration
            // while running. The lock is released before the call, so the callback may register or
            // unregister hot keys. It may also drop the last owner of State, so do not touch state
            // after the call.
            HotKeyCallback callback;
            {
                std::lock_guard lock(state->mutex);
                auto found = state->callbacks.find(static_cast<std::uint32_t>(wParam));
                if (found != state->callbacks.end())
                    callback = found->second;
            }
            // A hot key unregistered while its message waited is not ours anymore.
            if (!callback)
                return DefWindowProcW(window, message, wParam, lParam);
            (*callback)();
        } catch (...) {
            StorePendingException(std::current_exception());
        }
        return 0;
    }

    HWND window = nullptr;
    std::mutex mutex;
    std::unordered_map<std::uint32_t, HotKeyCallback> callbacks;
    // Starts at 1 because GlobalHotKeyRegistration takes id 0 to mean there is nothing to
    // unregister. Guarded by the mutex.
    std::uint32_t nextId = 1;
};

namespace {

// Created only after the system accepted the hot key, which is why IsRegistered can answer true
// without asking.
class GlobalHotKeyRegistration final : public IGlobalHotKeyRegistration {
public:
    GlobalHotKeyRegistration(std::shared_ptr<Win32GlobalHotKeyManager::State> state, std::uint32_t id)
        : m_state(std::move(state))
        , m_id(id)
    {
    }

    ~GlobalHotKeyRegistration() override
    {
        // This runs before m_state is released, so the window still exists when the hot key is
        // taken off it.
        if (m_id != 0)
            m_state->Unregister(m_id);
    }

    GlobalHotKeyRegistration(const GlobalHotKeyRegistration&) = delete;
    GlobalHotKeyRegistration& operator=(const GlobalHotKeyRegistration&) = delete;

    bool IsRegistered() override { return true; }

    // A Win32 hot key stays until it is unregistered: nothing to report.
    Subscription SubscribeChanged(std::function<void()>) override { return {}; }

private:
    std::shared_ptr<Win32GlobalHotKeyManager::State> m_state;
    std::uint32_t m_id = 0;
};

} // namespace

Win32GlobalHotKeyManager::Win32GlobalHotKeyManager()
    : m_state(std::make_shared<State>())
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass {};
    // The class starts with the default procedure; the real one is set on this window alone, once
    // its State pointer is in place.
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = GlobalHotKeyWindowClassName;
    // Fails harmlessly once the class exists.
    RegisterClassW(&windowClass);
    m_state->window = CreateWindowExW(0, GlobalHotKeyWindowClassName, GlobalHotKeyWindowTitle, 0, 0, 0, 0, 0,
        HWND_MESSAGE, nullptr, instance, nullptr);
    if (m_state->window == nullptr)
        return;
    SetWindowLongPtrW(m_state->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_state.get()));
    SetWindowLongPtrW(m_state->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&State::WindowProcedure));
}

Win32GlobalHotKeyManager::~Win32GlobalHotKeyManager() = default;

std::int32_t Win32GlobalHotKeyManager::GetAvailability()
{
    // 0 means available; 3 means the window could not be made.
    return m_state->window != nullptr ? 0 : 3;
}

HWND Win32GlobalHotKeyManager::GetWindow() const noexcept
{
    return m_state->window;
}

GlobalHotKeyRegistrationResult Win32GlobalHotKeyManager::Register(
    const GlobalHotKeyRequest& request, std::function<void()> callback)
{
    if (m_state->window == nullptr)
        return { nullptr, HotKeyStatusNoWindow };
    if (!callback)
        return { nullptr, HotKeyStatusEmptyCallback };
    const std::uint32_t virtualKey = VirtualKeyFromLogicalKey(request.Key);
    if (virtualKey == 0)
        return { nullptr, HotKeyStatusNoVirtualKey };
    // Allocated before the hot key is claimed, so running out of memory here leaves nothing to
    // undo.
    auto shared = std::make_shared<const std::function<void()>>(std::move(callback));
    std::uint32_t id = 0;
    {
        std::lock_guard lock(m_state->mutex);
        // The id is used up even if the system then refuses the key; the next attempt takes a new
        // one.
        id = m_state->nextId++;
    }
    if (!RegisterHotKey(m_state->window, static_cast<int>(id), HotKeyModifierFlags(request), virtualKey)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
            return { nullptr, HotKeyStatusTaken };
        if (error == ERROR_ACCESS_DENIED)
            return { nullptr, HotKeyStatusAccessDenied };
        return { nullptr, HotKeyStatusFailed };
    }
    // The key is already claimed at this point. If storing the callback throws, the claim is
    // withdrawn, or the key would stay taken with nothing to run. A press in between waits in the
    // queue, since this thread is the one that dispatches it.
    try {
        std::lock_guard lock(m_state->mutex);
        m_state->callbacks.emplace(id, std::move(shared));
    } catch (...) {
        UnregisterHotKey(m_state->window, static_cast<int>(id));
        throw;
    }
    return { std::make_unique<GlobalHotKeyRegistration>(m_state, id), HotKeyStatusRegistered };
}

} // namespace Tovalin::Platform::Win32
