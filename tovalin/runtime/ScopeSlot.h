#pragma once

#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/runtime/Signal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace Tovalin::Detail {

// A process-wide slot that holds at most one object at a time, bound to the thread that activated it.
// Publishing and withdrawing a published object change the generation, so consumers can tell their
// cached data is stale by comparing one number.
template <typename T>
class ScopeSlot {
public:
    ScopeSlot(const char* alreadyActiveMessage, const char* notPublishableMessage)
        : alreadyActiveMessage(alreadyActiveMessage), notPublishableMessage(notPublishableMessage)
    {
    }

    void Activate(T* object)
    {
        std::lock_guard lock(mutex);
        if (current)
            throw std::logic_error(alreadyActiveMessage);
        current = object;
        ownerThread = GetCurrentThreadId();
        published = false;
    }

    void Publish(T* object) { RaiseChanged(object, MarkPublished(object)); }

    // Another object in the slot is left alone; an object that was never published leaves silently.
    void Withdraw(T* object)
    {
        if (auto newGeneration = MarkWithdrawn(object))
            RaiseChanged(nullptr, *newGeneration);
    }

    // The two halves of Publish and Withdraw, for a holder that has more to do before observers hear of it.
    std::uint64_t MarkPublished(T* object)
    {
        std::lock_guard lock(mutex);
        if (current != object || published)
            throw std::logic_error(notPublishableMessage);
        published = true;
        return ++generation;
    }

    // Answers the new generation when a published object was withdrawn.
    std::optional<std::uint64_t> MarkWithdrawn(T* object)
    {
        std::lock_guard lock(mutex);
        if (current != object)
            return std::nullopt;
        bool wasPublished = published;
        current = nullptr;
        ownerThread = 0;
        published = false;
        if (!wasPublished)
            return std::nullopt;
        return ++generation;
    }

    void RaiseChanged(T* object, std::uint64_t newGeneration)
    {
        // The change has happened; a failing observer must not make it look as if it had not.
        try {
            changed.Emit(object, newGeneration);
        } catch (...) {
        }
    }

    std::uint64_t Generation() const { return generation.load(); }

    T* Current() const
    {
        std::lock_guard lock(mutex);
        return current;
    }

    T* CurrentOnThisThread() const
    {
        std::lock_guard lock(mutex);
        return current && ownerThread == GetCurrentThreadId() ? current : nullptr;
    }

    Subscription Subscribe(std::function<void(T*, std::uint64_t)> callback)
    {
        return changed.Connect(std::move(callback));
    }

private:
    const char* alreadyActiveMessage;
    const char* notPublishableMessage;
    Signal<T*, std::uint64_t> changed;
    std::atomic<std::uint64_t> generation{0};
    mutable std::mutex mutex;
    T* current = nullptr;
    std::uint32_t ownerThread = 0;
    bool published = false;
};

} // namespace Tovalin::Detail
