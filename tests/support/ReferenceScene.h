#pragma once

#include "tests/support/FakeMouse.h"
#include "tests/support/ManualDelayedCallbacks.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/runtime/PlatformColorValues.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
class Border;
}

namespace Tovalin::Testing {

enum class ReferenceTheme : std::uint8_t { Light, Dark, HighContrast };

// A theme as the platform reports it, and the window's scale.
struct ReferenceVariant {
    ReferenceTheme theme = ReferenceTheme::Light;
    double scale = 1.0;

    // "light", "dark" or "highcontrast", with "@2x" at scale 2.
    std::string Name() const;
    // The default palette under this theme's platform kind.
    PlatformColorValues PlatformColors() const;
};

// A CPU frame's premultiplied pixels as straight RGBA.
RgbaImage ImageOfCpuFrame(const FakeCpuFrameProvider& surface);

// Light, Dark and high contrast, at scale 1.
std::vector<ReferenceVariant> StandardReferenceVariants();

// The interface font of every reference picture: a family the scripts
// install, named rather than left to fontconfig's "sans-serif", which
// depends on what else a machine has. The glyphs themselves are drawn
// unhinted in greyscale whatever the machine's font settings say.
inline constexpr char ReferenceFontFamily[] = "Noto Sans";

// A control alone in a window on the fake backend: an application with the
// Fluent theme installed as the application installs it, the platform
// reporting the variant's colours, the window fitted to the control with a
// margin, at the variant's scale, drawn by the Cairo CPU target.
class ReferenceScene {
public:
    static constexpr double Margin = 8.0;

    ReferenceScene(std::shared_ptr<Control> control, ReferenceVariant variant);
    ~ReferenceScene();

    ReferenceScene(const ReferenceScene&) = delete;
    ReferenceScene& operator=(const ReferenceScene&) = delete;

    Control& GetControl() const { return *m_control; }
    Window& GetWindow() const { return *m_window; }
    FakeWindowBackend& Backend() const { return WindowTestApplication::BackendOf(*m_window); }
    ApplicationBase& GetApplication() const { return *m_application.application; }
    const ReferenceVariant& GetVariant() const { return m_variant; }

    // Pointer input through the fake window, as the platform sends it, at a
    // point of the control in its own units (its centre when not given).
    void MovePointer(std::optional<Point> at = std::nullopt);
    void PressPointer(std::optional<Point> at = std::nullopt);
    void ReleasePointer(std::optional<Point> at = std::nullopt);
    // To the window's corner, off the control.
    void MovePointerAway();

    // The tooltip service's delays run on this clock, which moves only when
    // the test advances it.
    ManualDelayedCallbacks& ToolTipClock() { return m_toolTipClock; }

    // Runs what was posted and draws the next frame; answers the window's pixels.
    RgbaImage Capture();
    // The application's other open windows (popup roots: tooltips, flyouts),
    // each drawn into a frame of its own kept while it is open, in the order
    // the application lists them. Call after Capture, which runs what was posted.
    std::vector<RgbaImage> CapturePopups();

private:
    void SendPointer(PointerAction action, Point windowPoint, PointerButton button);
    Point ToWindow(std::optional<Point> at) const;
    void FitPixelsToClient();

    WindowTestApplication m_application;
    ManualDelayedCallbacks m_toolTipClock;
    ReferenceVariant m_variant;
    std::shared_ptr<Control> m_control;
    std::shared_ptr<Border> m_frame;
    std::shared_ptr<Window> m_window;
    std::unique_ptr<WindowCpuFrames> m_frames;
    std::map<Window*, std::unique_ptr<WindowCpuFrames>> m_popupFrames;
    FakeMouse m_mouse;
};

} // namespace Tovalin::Testing
