#pragma once

#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/presentation/Window.h"

#include <cstdint>
#include <string>

namespace Scrivlet {

class InkApplication;
class InkSessionController;

// The floating toolbar of the annotation session, the application's main
// window. It reads and changes the session only through the controller's
// public operations. This form has the window, its placement and the state
// it mirrors; the buttons, menus, flyouts and dialogs come later.
class InkToolbarWindow : public Tovalin::Window {
public:
    static constexpr std::uint8_t Horizontal = 0;
    static constexpr std::uint8_t Vertical = 1;

    // What the toolbar last read from the controller.
    struct Mirror {
        std::uint8_t tool = 0;
        std::uint8_t board = 0;
        std::uint8_t fadeMode = 0;
        bool annotationsVisible = true;
        bool canUndo = false;
        bool canRedo = false;
    };

    InkToolbarWindow(InkApplication& application, InkSessionController& controller);
    ~InkToolbarWindow() override;

    void ApplyOrientation(std::uint8_t orientation);
    void CloseOptionsFlyout();
    // Moves the toolbar to its default place when it lies on no current display.
    void EnsureOnScreen();
    bool HasBeenPlaced() const noexcept { return m_placed; }
    void PlaceAt(const Tovalin::ScreenPoint& position);
    void PlaceAtDefault();
    void RefreshState();
    void RefreshTexts();
    void ShowClearConfirmation();
    // False while the toolbar cannot show a prompt.
    bool ShowPrompt(const std::string& text);

    std::uint8_t Orientation() const noexcept { return m_orientation; }
    const Mirror& State() const noexcept { return m_mirror; }

private:
    Tovalin::Size BarSize() const;
    void OnClosing(Tovalin::WindowClosingEventArgs& args);

    InkApplication& m_application;
    InkSessionController& m_controller;
    std::uint8_t m_orientation = Horizontal;
    bool m_placed = false;
    Mirror m_mirror;
    Tovalin::Subscription m_closing;
};

} // namespace Scrivlet
