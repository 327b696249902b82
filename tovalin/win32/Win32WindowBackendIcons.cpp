#include "tovalin/win32/Win32WindowBackend.h"

#include "tovalin/win32/Win32IconConversion.h"

#include <utility>

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::SetIcon(std::shared_ptr<DesktopIcon> icon)
{
    m_iconSource = std::move(icon);
    if (m_hwnd == nullptr)
        return;
    HICON big = CreateIconFromImage(m_iconSource, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    HICON small = CreateIconFromImage(m_iconSource, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    ApplyIconHandles(big, small);
    // A new icon may reorder the window; keep the requested top-most state.
    SetTopmost(m_options.topmost);
}

void Win32WindowBackend::ApplyIconHandles(HICON big, HICON small)
{
    Win32OwnedIcon newBig(big);
    Win32OwnedIcon newSmall(small);
    if (m_hwnd == nullptr)
        return;
    SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // Only now that the window shows the new pair may the old one go.
    m_bigIcon = std::move(newBig);
    m_smallIcon = std::move(newSmall);
}

} // namespace Tovalin::Platform::Win32
