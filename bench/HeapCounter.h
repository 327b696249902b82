#pragma once

#include <cstddef>

namespace Tovalin::Bench {

// Process-wide totals of every plain operator new since the start; a
// benchmark reads them before and after the work it measures.
struct HeapCount {
    std::size_t Allocations = 0;
    std::size_t Bytes = 0;

    HeapCount operator-(const HeapCount& earlier) const noexcept
    {
        return HeapCount { Allocations - earlier.Allocations, Bytes - earlier.Bytes };
    }
};

HeapCount CurrentHeapCount() noexcept;
// The largest single request since the last reset.
std::size_t LargestAllocation() noexcept;
void ResetLargestAllocation() noexcept;

} // namespace Tovalin::Bench
