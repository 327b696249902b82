#pragma once

#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerInputContext.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/SmallFlatMap.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace Tovalin {

// The pointer device of an input manager: the registry of pointers, the
// primary pointer of every input device, and the routed pointer events of
// each raw point ("Visual.PointerPressed", "Visual.PointerMoved",
// "Visual.PointerReleased") with the implicit capture and focus of a press.
// Removed pointers stay allocated until no dispatch, walk or reset runs, so
// that callers further up the stack may keep using them. UI thread only.
class PointerDeviceManager {
public:
    using PointerRemovedFunction = void (*)(void* context, Pointer& pointer, std::exception_ptr& failure);

    PointerDeviceManager();
    PointerDeviceManager(const PointerDeviceManager&) = delete;
    PointerDeviceManager& operator=(const PointerDeviceManager&) = delete;
    ~PointerDeviceManager();

    // Dispatches one point and writes the context's handled flag. Refuses a
    // point fed from inside another point's handling with std::logic_error.
    void HandlePointerInput(PointerInputContext& context);

    Pointer& GetOrCreatePointer(std::uint64_t deviceId, InputDeviceHandle deviceHandle, std::int32_t pointerId,
        PointerType type, bool isPrimary);
    Pointer* FindPointerByKey(const PointerKey& key) const noexcept;
    // Whether the pointer is still the registered pointer of its key: a
    // handler may have removed it during any callout.
    bool IsRegistered(const Pointer& pointer) const noexcept;
    // The device's primary pointer, else its first one; null when none.
    Pointer* FindPointer(std::uint64_t deviceId, InputDeviceHandle deviceHandle) const noexcept;
    bool TryRemovePointer(Pointer& pointer, std::exception_ptr& failure);

    // Cancels every pointer last over the root or captured inside it.
    void ResetPointersForRoot(IInputRoot* root, Point position);
    // Calls the function for a snapshot of all pointers.
    void ForEachPointer(const std::function<void(Pointer&)>& function);
    // Forced release of every capture held inside the subtree.
    void OnElementDetached(const Visual& element);

    void SetPointerRemovedCallback(void* context, PointerRemovedFunction function) noexcept;
    void FlushPendingDestroy() noexcept;

    // Holds removed pointers alive for a pointer frame or capture notice.
    class FrameScope {
    public:
        explicit FrameScope(PointerDeviceManager& manager) noexcept : m_manager(manager) { m_manager.EnterFrame(); }
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;
        ~FrameScope()
        {
            m_manager.LeaveFrame();
            m_manager.FlushPendingDestroy();
        }

    private:
        PointerDeviceManager& m_manager;
    };

    // Counters the input manager raises around pointer frames, capture
    // notices and resets; pointers are destroyed only when all are 0.
    void EnterFrame() noexcept { ++m_frameDepth; }
    void LeaveFrame() noexcept { --m_frameDepth; }
    void EnterReset() noexcept { ++m_resetDepth; }
    void LeaveReset() noexcept { --m_resetDepth; }
    void SetCaptureSuspended(bool suspended) noexcept { m_captureSuspended = suspended; }
    std::size_t GetPointerCount() const noexcept { return m_pointers.size(); }

private:
    struct Entry {
        PointerKey key;
        std::unique_ptr<Pointer> pointer;
    };
    using PointerSnapshot = Internal::InlineVector<Pointer*, 4>;

    Entry* FindEntry(const PointerKey& key) noexcept;
    const Entry* FindEntry(const PointerKey& key) const noexcept;
    Pointer& AddPointer(const PointerKey& key, bool isPrimary, bool replace);
    void SetPrimaryPointer(std::int64_t deviceId, const PointerKey& key);
    void ProcessPointerInput(PointerInputContext& context, Pointer& pointer);
    bool RaisePointerMoved(PointerInputContext& context, Pointer& pointer);
    bool RaisePointerPressed(PointerInputContext& context, Pointer& pointer);
    bool RaisePointerReleased(PointerInputContext& context, Pointer& pointer);
    PointerSnapshot SnapshotPointers() const;
    template <class Call>
    void WalkPointers(const PointerSnapshot& pointers, Call&& call);

    Internal::InlineVector<Entry, 4> m_pointers;
    Internal::SmallFlatMap<std::int64_t, PointerKey, 2> m_primaryKeys;
    std::unique_ptr<Pointer> m_pendingDestroy;
    std::uint32_t m_dispatchDepth = 0;
    std::uint32_t m_frameDepth = 0;
    std::uint32_t m_resetDepth = 0;
    void* m_removedContext = nullptr;
    PointerRemovedFunction m_removedFunction = nullptr;
    bool m_captureSuspended = false;
    bool m_reentrancyFlag = false;
};

} // namespace Tovalin
