#include "bench/HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> allocationCount { 0 };
std::atomic<std::size_t> allocatedBytes { 0 };
std::atomic<std::size_t> largestAllocation { 0 };

void* CountedAllocate(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    std::size_t largest = largestAllocation.load(std::memory_order_relaxed);
    while (size > largest && !largestAllocation.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

} // namespace

// Aligned forms keep the library's own definitions; nothing measured uses them.
void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace Tovalin::Bench {

HeapCount CurrentHeapCount() noexcept
{
    return HeapCount { allocationCount.load(std::memory_order_relaxed), allocatedBytes.load(std::memory_order_relaxed) };
}

std::size_t LargestAllocation() noexcept
{
    return largestAllocation.load(std::memory_order_relaxed);
}

void ResetLargestAllocation() noexcept
{
    largestAllocation.store(0, std::memory_order_relaxed);
}

} // namespace Tovalin::Bench
