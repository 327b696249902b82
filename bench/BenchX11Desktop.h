#pragma once

// The private X server the X11 benchmarks run the layer on. The server must
// be there before the layer first looks for a desktop, so a benchmark that
// uses it runs alone (--benchmark_filter=X11...).

#include "tests/support/XvfbServer.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Tovalin::Bench {

// Starts the server on first use and points the layer at it; null (the
// benchmark skipped with the reason) when the layer took the virtual desktop.
inline Testing::XvfbServer* X11BenchDesktop(benchmark::State& state)
{
    static Testing::XvfbServer* const server = [] {
        auto* started = new Testing::XvfbServer(1920, 1080);
        setenv("DISPLAY", started->Display().c_str(), 1);
        setenv("TOVALIN_COMPAT_DESKTOP", "x11", 1);
        return started;
    }();
    if (!Win32Compat::Internal::DesktopBridge::Connected()) {
        state.SkipWithError("the layer took the virtual desktop; run this benchmark alone");
        return nullptr;
    }
    return server;
}

inline double X11BenchMedian(std::vector<double>& samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

} // namespace Tovalin::Bench
