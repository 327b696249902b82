/*
 * Finds the newer DPI functions of user32 at run time and falls back to older calls where they are
 * missing or fail. GetDpiFunctions fills one table on first use, and both GetSystemDpi and
 * MakeProcessPerMonitorDpiAware choose their path by its entries. User32 must be loaded before
 * that first use, because a table of nulls would stay for the rest of the process.
 */
#include "tovalin/win32/Win32DpiFunctions.h"

#include "tovalin/platform/win32/compat/Windows.h"

namespace Tovalin::Platform::Win32 {
namespace {

template <typename Function>
Function LookUpUser32Function(HMODULE user32, const char* name)
{
    if (user32 == nullptr)
        return nullptr;
    // Through a function type without parameters, as GetProcAddress results are meant to be converted.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

Win32DpiFunctions LoadDpiFunctions()
{
    // Only an already loaded user32 counts: loading it here would pull user32
    // into processes that never asked for it.
    const HMODULE user32 = GetModuleHandleW(u"user32.dll");
    Win32DpiFunctions functions;
    functions.setProcessDpiAwarenessContext = LookUpUser32Function<SetProcessDpiAwarenessContextFunction>(user32, "SetProcessDpiAwarenessContext");
    functions.getDpiForWindow = LookUpUser32Function<GetDpiForWindowFunction>(user32, "GetDpiForWindow");
    functions.getDpiForSystem = LookUpUser32Function<GetDpiForSystemFunction>(user32, "GetDpiForSystem");
    functions.getSystemMetricsForDpi = LookUpUser32Function<GetSystemMetricsForDpiFunction>(user32, "GetSystemMetricsForDpi");
    functions.adjustWindowRectExForDpi = LookUpUser32Function<AdjustWindowRectExForDpiFunction>(user32, "AdjustWindowRectExForDpi");
    return functions;
}

UINT ReadScreenDpi()
{
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return USER_DEFAULT_SCREEN_DPI;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi < 1 ? USER_DEFAULT_SCREEN_DPI : static_cast<UINT>(dpi);
}

} // namespace

const Win32DpiFunctions& GetDpiFunctions()
{
    static const Win32DpiFunctions functions = LoadDpiFunctions();
    return functions;
}

UINT GetSystemDpi()
{
    if (const auto getDpiForSystem = GetDpiFunctions().getDpiForSystem) {
        if (const UINT dpi = getDpiForSystem(); dpi != 0)
            return dpi;
    }
    // Initialised when control first gets here, so the screen is not read as long as
    // GetDpiForSystem answers.
    static const UINT screenDpi = ReadScreenDpi();
    return screenDpi;
}

void MakeProcessPerMonitorDpiAware()
{
    if (const auto setAwarenessContext = GetDpiFunctions().setProcessDpiAwarenessContext) {
        // The better context must come first, because a process's awareness can be set only once.
        // A system that does not know version 2 refuses it, and the next attempt asks for version
        // 1.
        if (setAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
            return;
        if (setAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE))
            return;
    }
    // Systems before the awareness contexts; the result is ignored.
    static_cast<void>(SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE));
}

} // namespace Tovalin::Platform::Win32
