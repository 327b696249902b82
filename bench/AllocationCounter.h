#pragma once

#include <cstddef>
#include <cstdint>

// The benchmark executable replaces the global operator new and delete to
// count what the benchmarks allocate.
namespace Tovalin::Bench {

// What the calling thread holds on the heap through operator new.
struct HeapUse {
    std::int64_t allocations = 0;
    std::int64_t bytes = 0; // usable sizes, as the allocator hands them out

    friend HeapUse operator-(const HeapUse& after, const HeapUse& before)
    {
        return { after.allocations - before.allocations, after.bytes - before.bytes };
    }
};

HeapUse CurrentHeapUse() noexcept;

// Process-wide: every allocation made so far, and the largest request since
// the last reset.
std::size_t AllocationsMade() noexcept;
std::size_t LargestAllocation() noexcept;
void ResetLargestAllocation() noexcept;

} // namespace Tovalin::Bench
