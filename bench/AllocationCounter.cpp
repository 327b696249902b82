/*
 * Routes the global new and delete through one pair of functions that keep two sets of figures.
 * Atomic totals cover the whole process, while a thread-local balance rises on allocation and
 * falls on release.
 */
#include "bench/AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace Tovalin::Bench {
namespace {

std::atomic<std::size_t> allocationsMade { 0 };
std::atomic<std::size_t> largestAllocation { 0 };

// Per thread: a benchmark measures what its own thread holds, and plain
// counters keep the cost off every other benchmark.
thread_local HeapUse threadHeapUse;

void* Allocate(std::size_t size)
{
    allocationsMade.fetch_add(1, std::memory_order_relaxed);
    // Raises the maximum without a lock. A failed exchange reloads largest: with 100 stored and
    // 300 requested, another thread storing 400 first ends the loop and 400 stays.
    std::size_t largest = largestAllocation.load(std::memory_order_relaxed);
    while (size > largest && !largestAllocation.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which would look like a failure here, so an empty request takes
    // one byte.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    ++threadHeapUse.allocations;
    threadHeapUse.bytes += static_cast<std::int64_t>(malloc_usable_size(block));
    return block;
}

void Release(void* block) noexcept
{
    if (block == nullptr)
        return;
    // Charged to the releasing thread: a block made on another thread can take this balance below
    // zero, hence the signed fields.
    --threadHeapUse.allocations;
    // The size has to be read before free, after which the block may no longer be touched.
    threadHeapUse.bytes -= static_cast<std::int64_t>(malloc_usable_size(block));
    std::free(block);
}

} // namespace

HeapUse CurrentHeapUse() noexcept { return threadHeapUse; }
std::size_t AllocationsMade() noexcept { return allocationsMade.load(); }
std::size_t LargestAllocation() noexcept { return largestAllocation.load(); }
void ResetLargestAllocation() noexcept { largestAllocation.store(0); }

} // namespace Tovalin::Bench

void* operator new(std::size_t size) { return Tovalin::Bench::Allocate(size); }
void* operator new[](std::size_t size) { return Tovalin::Bench::Allocate(size); }
void operator delete(void* block) noexcept { Tovalin::Bench::Release(block); }
void operator delete[](void* block) noexcept { Tovalin::Bench::Release(block); }
void operator delete(void* block, std::size_t) noexcept { Tovalin::Bench::Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Tovalin::Bench::Release(block); }
