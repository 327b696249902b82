#pragma once

#include <malloc.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace Tovalin::Bench {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when missing.
inline std::size_t ProcStatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.starts_with(prefix))
            return std::stoul(line.substr(prefix.size()));
    }
    return 0;
}

inline std::size_t ResidentSizeKiB() { return ProcStatusKiB("VmRSS"); }

inline std::size_t PeakResidentSizeKiB() { return ProcStatusKiB("VmHWM"); }

// Lets the peak restart from the current resident size, with the heap's free
// pages given back first, so that what an earlier run freed is not reused
// unseen.
inline void ResetPeakResidentSize()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace Tovalin::Bench
