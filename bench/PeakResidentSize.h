#pragma once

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

// Lets the peak restart from the current resident size. Pages an earlier
// run freed stay with the heap: the largest growth is a first run's.
inline void ResetPeakResidentSize() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace Tovalin::Bench
