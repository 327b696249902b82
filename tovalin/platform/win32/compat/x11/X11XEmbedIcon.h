#pragma once

// One notification icon as a window that a tray manager docks by the system
// tray protocol and XEmbed: the icon's pixels scaled to the size the tray
// gives it, the tool tip as its name. Not thread-safe: X11Tray guards it.

#include "tovalin/platform/win32/compat/x11/X11TrayIconImage.h"

#include <xcb/xcb.h>

#include <string>

namespace Win32Compat::Internal {

class X11Desktop;

// The visual a tray manager asks its icons to use; depth 0 means the root's.
struct X11TrayVisual {
    xcb_visualid_t visual = 0;
    std::uint8_t depth = 0;
    xcb_colormap_t colormap = XCB_NONE;
};

class X11XEmbedIcon {
public:
    X11XEmbedIcon(X11Desktop& desktop, const X11TrayVisual& visual);
    ~X11XEmbedIcon();
    X11XEmbedIcon(const X11XEmbedIcon&) = delete;
    X11XEmbedIcon& operator=(const X11XEmbedIcon&) = delete;

    xcb_window_t Window() const { return m_window; }

    // Asks the tray manager to dock the window.
    void RequestDock(xcb_window_t manager);
    // The tray manager went: a window its save set handed back to the root
    // must not show there.
    void Withdraw();

    const std::string& ToolTip() const { return m_toolTip; }
    const X11TrayIconImage& Image() const { return m_image; }
    void SetToolTip(const std::string& utf8);
    void SetImage(X11TrayIconImage image);
    // The tray gave the window a new size.
    void Resize(int width, int height);
    // Sends the pixels at the window's size.
    void Draw();

private:
    X11Desktop& m_desktop;
    xcb_window_t m_window = XCB_NONE;
    xcb_gcontext_t m_gc = XCB_NONE;
    std::uint8_t m_depth = 0;
    int m_width = 0;
    int m_height = 0;
    std::string m_toolTip;
    X11TrayIconImage m_image;
    bool m_canDraw = false;
};

} // namespace Win32Compat::Internal
