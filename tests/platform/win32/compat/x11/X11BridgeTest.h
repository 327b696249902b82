#pragma once

// The X11 bridge's tests share one private X server per process: the layer
// connects to its desktop once, on first use, and stays connected, so the
// server is started (and DISPLAY pointed at it) before any test touches the
// layer. These tests run apart from the rest (CTest's platform-x11).

#include "tests/support/XvfbServer.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace Tovalin::Testing {

// How long a test waits for what must happen: the server, the bridge's
// threads and the test's own run on a loaded machine too, and a wait that
// ends early only makes the test slower when it is about to fail anyway.
inline constexpr std::chrono::seconds X11TestPatience { 30 };

class X11BridgeTest : public ::testing::Test {
protected:
    static XvfbServer& Server()
    {
        // Never destroyed before the layer's connection: the process's end
        // takes both (the server dies with its parent).
        static XvfbServer* const server = [] {
            auto* started = new XvfbServer(1920, 1080);
            setenv("DISPLAY", started->Display().c_str(), 1);
            setenv("TOVALIN_COMPAT_DESKTOP", "x11", 1);
            return started;
        }();
        return *server;
    }

    static void SetUpTestSuite()
    {
        Server();
        ASSERT_TRUE(Win32Compat::Internal::DesktopBridge::Connected());
    }

    // Runs the calling thread's messages until `done` holds or `timeout`
    // passes; whether it holds.
    static bool PumpUntil(const std::function<bool()>& done,
        std::chrono::milliseconds timeout = X11TestPatience)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            MSG message {};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

} // namespace Tovalin::Testing
