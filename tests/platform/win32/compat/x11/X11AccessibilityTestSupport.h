#pragma once

// What the accessibility tests share: the desktop's accessibility bus
// launcher, and turning accessibility on through it as the desktop's
// settings do.

#include <systemd/sd-bus.h>

#include <chrono>
#include <thread>

namespace Tovalin::Testing {

inline constexpr char X11TestAccessibilityLauncher[] = "/usr/libexec/at-spi-bus-launcher";

// Sets the launcher's IsEnabled, asking again until the launcher answers or
// the patience runs out; whether it took.
inline bool X11TestTurnAccessibilityOn(sd_bus* bus, std::chrono::steady_clock::duration patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool enabled = false;
    while (!enabled && std::chrono::steady_clock::now() < deadline) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        enabled = sd_bus_call_method(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      &error, nullptr, "ssv", "org.a11y.Status", "IsEnabled", "b", 1)
            >= 0;
        sd_bus_error_free(&error);
        if (!enabled)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return enabled;
}

} // namespace Tovalin::Testing
