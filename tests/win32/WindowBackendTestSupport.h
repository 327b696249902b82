#pragma once

// A fixture for tests of the Win32 window backend through the layer: each
// test starts from the layer's defaults (one 1920x1080 monitor at 96 DPI),
// makes backends from a window platform state and pumps this thread's
// messages as the event loop would.

#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/win32/Win32WindowBackend.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/presentation/WindowPlatformState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Tovalin::Testing {

class WindowBackendTest : public ::testing::Test {
protected:
    using Backend = Platform::Win32::Win32WindowBackend;

    void SetUp() override { Win32Compat::Testing::ResetState(); }

    void TearDown() override
    {
        backends.clear();
        PumpUntilIdle();
        Win32Compat::Testing::ResetState();
    }

    // A backend made from the state, owned by the fixture until the test ends.
    Backend& CreateBackend(const WindowPlatformState& state, WindowDecorationRequest decoration = {},
        HWND owner = nullptr)
    {
        backends.push_back(std::make_unique<Backend>(state, decoration, nullptr, nullptr, owner));
        return *backends.back();
    }

    Backend& CreateBackend()
    {
        const WindowPlatformState state;
        return CreateBackend(state);
    }

    // Dispatches this thread's queued messages until none is left (at most
    // `limit`, so a window that keeps asking for work cannot hang the test),
    // rethrowing what a window procedure parked, as the event loop does.
    // Answers how many were dispatched.
    static int PumpUntilIdle(int limit = 10000)
    {
        int dispatched = 0;
        MSG message{};
        while (dispatched < limit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            ++dispatched;
            Platform::Win32::RethrowPendingException();
        }
        return dispatched;
    }

    // Runs `work` on another thread while this one pumps its messages, as the
    // UI thread's event loop would, so the other thread's sends are answered.
    static void RunBesideThePump(const std::function<void()>& work)
    {
        std::atomic<bool> done{false};
        std::thread other([&] {
            work();
            done = true;
        });
        while (!done) {
            PumpUntilIdle();
            std::this_thread::yield();
        }
        other.join();
        PumpUntilIdle();
    }

    std::vector<std::unique_ptr<Backend>> backends;
};

} // namespace Tovalin::Testing
