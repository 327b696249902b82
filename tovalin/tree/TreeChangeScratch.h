#pragma once

#include <cstddef>
#include <memory>

namespace Tovalin::Internal {

// Above this many entries a vector's storage is freed instead of kept.
inline constexpr std::size_t MaxRetainedScratchEntries = 4096;

template <class Vector>
void ClearKeepingSmallCapacity(Vector& vector) noexcept
{
    vector.clear();
    if (vector.capacity() > MaxRetainedScratchEntries)
        Vector().swap(vector);
}

// The working lists of one tree change. The first change on a thread borrows
// the thread's storage, so repeated changes allocate nothing; a change started
// from inside another's callbacks gets storage of its own. Scratch must offer
// Clear().
template <class Scratch>
class TreeChangeScratch {
public:
    TreeChangeScratch() noexcept = default;
    TreeChangeScratch(const TreeChangeScratch&) = delete;
    TreeChangeScratch& operator=(const TreeChangeScratch&) = delete;
    ~TreeChangeScratch() { Release(); }

    bool IsHeld() const noexcept { return m_scratch != nullptr; }
    Scratch* operator->() const noexcept { return m_scratch; }

    void Acquire()
    {
        if (m_scratch != nullptr)
            return;
        ThreadSlot& slot = Slot();
        if (slot.inUse) {
            m_owned = std::make_unique<Scratch>();
            m_scratch = m_owned.get();
            return;
        }
        slot.inUse = true;
        m_scratch = &slot.scratch;
    }

    void Release() noexcept
    {
        if (m_scratch == nullptr)
            return;
        // Releasing the lists' references may destroy elements whose
        // destructors change other trees; the storage stays marked busy
        // meanwhile, so such changes get their own.
        m_scratch->Clear();
        if (m_owned)
            m_owned.reset();
        else
            Slot().inUse = false;
        m_scratch = nullptr;
    }

private:
    struct ThreadSlot {
        Scratch scratch;
        bool inUse = false;
    };

    static ThreadSlot& Slot() noexcept
    {
        thread_local ThreadSlot slot;
        return slot;
    }

    Scratch* m_scratch = nullptr;
    std::unique_ptr<Scratch> m_owned;
};

} // namespace Tovalin::Internal
