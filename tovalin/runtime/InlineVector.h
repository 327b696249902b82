/*
 * Keeps elements in a byte buffer inside the object until more than N are needed, then in a single
 * heap block. m_data points at whichever storage is in use, so element access is the same for
 * both. Appending constructs in place or goes through EmplaceReallocate when full, inserting
 * shifts the tail up and erasing closes the gap. Growth fills the new block before giving up the
 * old one. Growth and clear() invalidate element pointers, and so does moving a vector whose
 * elements are inline.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Tovalin::Internal {

[[noreturn]] void ThrowInlineVectorIndexOutOfRange();
[[noreturn]] void ThrowInlineVectorInsertPositionOutOfRange();
[[noreturn]] void ThrowInlineVectorErasePositionOutOfRange();
[[noreturn]] void ThrowInlineVectorEraseRangeOutOfRange();

// Raw aligned bytes rather than an array of T: slots past the size hold no object, so T needs no
// default constructor and the vector constructs and destroys elements itself.
template <typename T, std::size_t N>
struct InlineVectorStorage {
    T* Get() noexcept { return reinterpret_cast<T*>(bytes); }
    const T* Get() const noexcept { return reinterpret_cast<const T*>(bytes); }
    alignas(T) std::byte bytes[N * sizeof(T)];
};

// The heap-only form keeps nothing inside the object: three words in all.
template <typename T>
struct InlineVectorStorage<T, 0> {
    T* Get() noexcept { return nullptr; }
    const T* Get() const noexcept { return nullptr; }
};

// A growable array that keeps its first N elements inside the object and moves
// to the heap only when it outgrows them.
template <typename T, std::size_t N>
class InlineVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;

    InlineVector() noexcept { m_data = m_inline.Get(); }

    InlineVector(const InlineVector& other) : InlineVector()
    {
        try {
            // Reserving the full count first means at most one allocation, and none when the
            // elements fit inline.
            if (other.m_size != 0)
                reserve(other.m_size);
            for (const T& element : other)
                emplace_back(element);
        } catch (...) {
            clear();
            throw;
        }
    }

    InlineVector(InlineVector&& other) noexcept(std::is_nothrow_move_constructible_v<T>) : InlineVector()
    {
        TakeContentsOf(other);
    }

    ~InlineVector() { clear(); }

    InlineVector& operator=(const InlineVector& other)
    {
        if (this == &other)
            return *this;
        // The copy is complete before this vector changes, so an exception while copying leaves
        // the old contents in place.
        InlineVector copy(other);
        return *this = std::move(copy);
    }

    InlineVector& operator=(InlineVector&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
    {
        if (this == &other)
            return *this;
        // TakeContentsOf needs an empty vector on inline storage, which clear() leaves. Without
        // this step a taken heap block would replace m_data and leak the old one.
        clear();
        TakeContentsOf(other);
        return *this;
    }

    static constexpr size_type MaxSize() noexcept
    {
        // Keeps the byte size within the signed 64-bit range; for an 8-byte T the limit is
        // 1152921504606846975 elements.
        return static_cast<size_type>(INT64_MAX) / sizeof(T);
    }

    size_type size() const noexcept { return m_size; }
    size_type capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    T* data() noexcept { return m_data; }
    const T* data() const noexcept { return m_data; }

    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_size; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_size; }

    // Checked exactly like at(), so a bad index throws instead of reading outside the elements.
    T& operator[](size_type index) { return at(index); }
    const T& operator[](size_type index) const { return at(index); }

    T& at(size_type index)
    {
        if (index >= m_size)
            ThrowInlineVectorIndexOutOfRange();
        return m_data[index];
    }

    const T& at(size_type index) const
    {
        if (index >= m_size)
            ThrowInlineVectorIndexOutOfRange();
        return m_data[index];
    }

    T& front() { return at(0); }
    const T& front() const { return at(0); }
    // On an empty vector m_size - 1 wraps to the largest size_type, which at() rejects, so back()
    // throws just as front() does.
    T& back() { return at(m_size - 1); }
    const T& back() const { return at(m_size - 1); }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size == m_capacity)
            return EmplaceReallocate(std::forward<Args>(args)...);
        T* slot = ::new (static_cast<void*>(m_data + m_size)) T(std::forward<Args>(args)...);
        // Counted only after the constructor succeeded, so a throwing constructor leaves the
        // vector unchanged.
        ++m_size;
        return *slot;
    }

    void pop_back()
    {
        if (m_size == 0)
            ThrowInlineVectorErasePositionOutOfRange();
        --m_size;
        std::destroy_at(m_data + m_size);
    }

    // Grows to exactly count, without the doubling that appending uses, and never shrinks.
    void reserve(size_type count)
    {
        if (count <= m_capacity)
            return;
        ReallocateExactly(count);
    }

    template <typename... Args>
    T* emplace(const T* position, Args&&... args)
    {
        const std::ptrdiff_t index = IndexOf(position);
        if (index < 0 || static_cast<size_type>(index) > m_size)
            ThrowInlineVectorInsertPositionOutOfRange();
        // Appending needs no shift, and ShiftTailUp relies on there being a last element to move.
        if (static_cast<size_type>(index) == m_size)
            return &emplace_back(std::forward<Args>(args)...);
        // Built before anything moves, so an argument that refers into this vector stays valid.
        T value(std::forward<Args>(args)...);
        // Growth replaces m_data and leaves position dangling, so only the index is used from here
        // on.
        if (m_size == m_capacity)
            ReallocateExactly(GrownCapacity(m_size + 1));
        ShiftTailUp(static_cast<size_type>(index));
        m_data[index] = std::move(value);
        return m_data + index;
    }

    T* insert(const T* position, const T& value) { return emplace(position, value); }
    T* insert(const T* position, T&& value) { return emplace(position, std::move(value)); }

    T* erase(const T* position)
    {
        const std::ptrdiff_t index = IndexOf(position);
        if (m_size == 0 || index < 0 || static_cast<size_type>(index) >= m_size)
            ThrowInlineVectorErasePositionOutOfRange();
        return erase(position, position + 1);
    }

    // Removes the half-open range from first to last and returns where the next element now sits.
    // With five elements and indexes 1 to 3, elements 3 and 4 move to slots 1 and 2, slots 3 and 4
    // are destroyed, and the size becomes 3. An empty range changes nothing.
    T* erase(const T* first, const T* last)
    {
        if (m_size == 0)
            return const_cast<T*>(first);
        const std::ptrdiff_t firstIndex = IndexOf(first);
        const std::ptrdiff_t lastIndex = IndexOf(last);
        if (firstIndex < 0 || lastIndex < firstIndex || static_cast<size_type>(lastIndex) > m_size)
            ThrowInlineVectorEraseRangeOutOfRange();
        const auto removed = static_cast<size_type>(lastIndex - firstIndex);
        if (removed != 0) {
            std::move(m_data + lastIndex, m_data + m_size, m_data + firstIndex);
            DestroyRange(m_data + m_size - removed, m_data + m_size);
            m_size -= removed;
        }
        return m_data + firstIndex;
    }

    // Also frees the heap block and goes back to inline storage, so capacity gained by reserve()
    // is lost.
    void clear() noexcept
    {
        DestroyRange(m_data, m_data + m_size);
        m_size = 0;
        ReleaseBlock(m_data, m_capacity);
        m_data = m_inline.Get();
        m_capacity = N;
    }

private:
    static constexpr bool kBytewise = std::is_trivially_copyable_v<T>;

    // With N of 0 the inline pointer is null too, so a vector without a block is never taken for a
    // heap one.
    bool IsHeapBlock(const T* block) const noexcept
    {
        return block != nullptr && block != m_inline.Get();
    }

    std::ptrdiff_t IndexOf(const T* position) const noexcept
    {
        // Integer arithmetic: the position may come from anywhere and must not be trusted.
        const auto offset = static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(position)
                                                        - reinterpret_cast<std::uintptr_t>(m_data));
        // Division truncates towards zero: an address 4 bytes before an array of 8-byte elements
        // would give -4 / 8 = 0 and pass as the first element.
        if (offset < 0)
            return -1;
        return offset / static_cast<std::ptrdiff_t>(sizeof(T));
    }

    static T* AllocateBlock(size_type count)
    {
        if (count == 0)
            return nullptr;
        return std::allocator<T>().allocate(count);
    }

    // The count must be the one the block was allocated with, as deallocate requires; inline
    // storage and null are left alone.
    void ReleaseBlock(T* block, size_type count) noexcept
    {
        if (IsHeapBlock(block))
            std::allocator<T>().deallocate(block, count);
    }

    static void DestroyRange(T* first, T* last) noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            while (last != first) {
                --last;
                std::destroy_at(last);
            }
        }
    }

    // Moves (or byte-copies) the elements into fresh storage; on failure the new
    // storage holds nothing and the source is untouched.
    static void RelocateInto(T* destination, T* source, size_type count)
    {
        if constexpr (kBytewise) {
            if (count != 0)
                std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source), count * sizeof(T));
        } else {
            // Counts the finished copies, so a failure destroys just those. move_if_noexcept
            // copies when T's move may throw and T can be copied, which keeps the source intact
            // for the caller.
            size_type built = 0;
            try {
                for (; built < count; ++built)
                    ::new (static_cast<void*>(destination + built)) T(std::move_if_noexcept(source[built]));
            } catch (...) {
                DestroyRange(destination, destination + built);
                throw;
            }
        }
    }

    // Doubles the capacity but gives at least newSize: a full vector of 4 goes to 8, and an empty
    // heap-only one to 1. From half of MaxSize() on it jumps to the maximum, so the doubling
    // cannot overflow.
    static size_type GrownCapacity(size_type newSize, size_type capacity)
    {
        if (newSize > MaxSize())
            throw std::bad_array_new_length();
        size_type doubled = 0;
        if (capacity >= MaxSize() / 2)
            doubled = MaxSize();
        else
            doubled = capacity == 0 ? 1 : capacity * 2;
        return std::max(newSize, doubled);
    }

    size_type GrownCapacity(size_type newSize) const { return GrownCapacity(newSize, m_capacity); }

    // Destroys m_size elements in the old storage, so m_size must still be the old count when this
    // runs.
    void AdoptBlock(T* block, size_type capacity) noexcept
    {
        DestroyRange(m_data, m_data + m_size);
        ReleaseBlock(m_data, m_capacity);
        m_data = block;
        m_capacity = capacity;
    }

    template <typename... Args>
    T& EmplaceReallocate(Args&&... args)
    {
        const size_type newSize = m_size + 1;
        const size_type newCapacity = GrownCapacity(newSize);
        T* block = AllocateBlock(newCapacity);
        T* element = nullptr;
        try {
            // The new element is built while the old ones are still in place, so an argument such
            // as a reference to v[0] is still valid during push_back(v[0]).
            element = ::new (static_cast<void*>(block + m_size)) T(std::forward<Args>(args)...);
        } catch (...) {
            std::allocator<T>().deallocate(block, newCapacity);
            throw;
        }
        try {
            RelocateInto(block, m_data, m_size);
        } catch (...) {
            std::destroy_at(element);
            std::allocator<T>().deallocate(block, newCapacity);
            throw;
        }
        AdoptBlockAfterRelocation(block, newCapacity);
        // Raised only now, because adopting the block destroyed the old elements by the old count.
        m_size = newSize;
        return *element;
    }

    void ReallocateExactly(size_type count)
    {
        if (count > MaxSize())
            throw std::bad_array_new_length();
        // Callers pass a count above the current capacity, so the existing elements fit.
        T* block = AllocateBlock(count);
        try {
            RelocateInto(block, m_data, m_size);
        } catch (...) {
            if (block != nullptr)
                std::allocator<T>().deallocate(block, count);
            throw;
        }
        AdoptBlockAfterRelocation(block, count);
    }

    // The old elements were relocated already: destroy the husks (nothing to do
    // for byte-copied ones) and swap the block in.
    void AdoptBlockAfterRelocation(T* block, size_type capacity) noexcept
    {
        if constexpr (kBytewise) {
            ReleaseBlock(m_data, m_capacity);
            m_data = block;
            m_capacity = capacity;
        } else {
            AdoptBlock(block, capacity);
        }
    }

    // Opens a slot at index; needs spare capacity and an index below m_size. For a, b, c and index
    // 1, c is constructed in the raw slot 3, then b is move-assigned to slot 2. Slot 1 keeps a
    // moved-from object for emplace to assign to.
    void ShiftTailUp(size_type index)
    {
        ::new (static_cast<void*>(m_data + m_size)) T(std::move(m_data[m_size - 1]));
        ++m_size;
        std::move_backward(m_data + index, m_data + m_size - 2, m_data + m_size - 1);
    }

    // Expects this vector to be empty and on inline storage. A heap block changes owner without
    // touching its elements, so pointers to them stay valid. Inline elements must be moved one by
    // one. Either way the other vector ends up empty and usable.
    void TakeContentsOf(InlineVector& other) noexcept(std::is_nothrow_move_constructible_v<T>)
    {
        if (other.IsHeapBlock(other.m_data)) {
            m_data = other.m_data;
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            other.m_data = other.m_inline.Get();
            other.m_size = 0;
            other.m_capacity = N;
            return;
        }
        // An inline source holds at most N elements and this vector's capacity is N, so this does
        // not allocate, which the noexcept promise depends on.
        reserve(other.m_size);
        for (T& element : other)
            emplace_back(std::move(element));
        DestroyRange(other.m_data, other.m_data + other.m_size);
        other.m_size = 0;
    }

    // The attribute lets the empty storage of the N = 0 form take no room of its own.
    [[no_unique_address]] InlineVectorStorage<T, N> m_inline;
    // May point into this same object, so the vector must not be relocated by copying its bytes.
    T* m_data = nullptr;
    size_type m_size = 0;
    size_type m_capacity = N;
};

} // namespace Tovalin::Internal
