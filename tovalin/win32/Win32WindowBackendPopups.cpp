/*
 * Hosts foreign HWND controls in a window and builds the backends of popup windows. To attach a
 * control, a hidden holder child is created, the control is moved into it, and an attachment
 * object then places, hides and finally parks the pair. The holder's user-data slot points back to
 * the attachment, so whichever side goes first, the handles are cleared. A popup starts from a
 * fixed window state overridden by the popup's options, and inherits the group root by which an
 * outside press is judged.
 */
#include "tovalin/win32/Win32WindowBackend.h"

#include "tovalin/presentation/WindowPlatformState.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin::Platform::Win32 {
namespace {

constexpr const char16_t* NativeControlHostClassName = u"Tovalin.Win32.NativeControlHost";
constexpr const char* NativeHandleKind = "HWND";

// Client pixels of a device-independent length; a side below 2 becomes 1.
int HolderPixels(double value, double scale)
{
    // Zero and negative sizes end at 1 as well, so the holder never gets an empty size. At scale
    // 1.5 a length of 101 is 151.5 and rounds to 152.
    const double rounded = std::round(value * scale);
    return rounded < 2.0 ? 1 : static_cast<int>(rounded);
}

int HolderCoordinate(double value, double scale)
{
    // Unlike a size, a coordinate has no minimum and may be negative, as for a control scrolled
    // partly out of view.
    return static_cast<int>(std::round(value * scale));
}

// A foreign control inside its holder window, which the framework moves,
// shows and hides with the element that hosts it.
class Win32NativeControlAttachment final : public INativeControlAttachment {
public:
    Win32NativeControlAttachment(Win32WindowBackend* backend, HWND holder, HWND child)
        : m_backend(backend)
        , m_holder(holder)
        , m_child(child)
    {
        // When this throws, the destructor does not run, so the holder still belongs to the
        // caller, whose catch block destroys it.
        if (holder == nullptr || child == nullptr)
            throw std::invalid_argument("Win32 native control attachment requires holder and child HWNDs.");
    }

    // The foreign control survives its holder: both go under the hidden owner first.
    ~Win32NativeControlAttachment() override
    {
        if (m_holder == nullptr)
            return;
        // DestroyWindow destroys the children of a window too, so the foreign control has to leave
        // the holder before the last call. That call also sends WM_NCDESTROY, which runs Forget on
        // this object while it is still alive.
        const HWND holder = m_holder;
        const HWND parking = Win32WindowBackend::NativeControlParkingWindow();
        ShowWindow(holder, SW_HIDE);
        SetParent(holder, parking);
        if (m_child != nullptr)
            SetParent(m_child, parking);
        DestroyWindow(holder);
    }

    Win32NativeControlAttachment(const Win32NativeControlAttachment&) = delete;
    Win32NativeControlAttachment& operator=(const Win32NativeControlAttachment&) = delete;

    NativeHandleValue GetNativeHandle() const override { return NativeHandleValue { m_holder, NativeHandleKind }; }

    void Detach() override
    {
        if (m_holder != nullptr) {
            ShowWindow(m_holder, SW_HIDE);
            SetParent(m_holder, Win32WindowBackend::NativeControlParkingWindow());
        }
        // Without a backend SetBounds does nothing, so a detached control cannot show up again.
        // The holder stays alive under the parking window until the destructor.
        m_backend = nullptr;
    }

    void SetBounds(const Rect& bounds) override
    {
        if (m_backend == nullptr || m_holder == nullptr)
            return;
        const HWND window = m_backend->GetHandle();
        const DpiScale scale = m_backend->GetDpiScale().Sanitized();
        const int width = HolderPixels(bounds.width, scale.x);
        const int height = HolderPixels(bounds.height, scale.y);
        // The control is resized before its holder is shown, so it appears at its new size. It
        // always sits at 0, 0 and fills the holder; the position is applied to the holder alone.
        if (m_child != nullptr)
            MoveWindow(m_child, 0, 0, width, height, TRUE);
        // Puts the holder under the backend's current window each time. The flags below leave
        // focus and stacking order as they were.
        SetParent(m_holder, window);
        SetWindowPos(m_holder, nullptr, HolderCoordinate(bounds.x, scale.x), HolderCoordinate(bounds.y, scale.y), width,
            height, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
        if (window != nullptr)
            InvalidateRect(window, nullptr, FALSE);
    }

    void* GetCompositionSurface() const override { return nullptr; }

    void ArrangeFrom(const NativeControlArrangement& arrangement) override { SetBounds(arrangement.bounds); }

    void Hide(const Size& size) override
    {
        if (m_holder == nullptr)
            return;
        // The control keeps its full laid-out size while only the holder shrinks to one pixel off
        // screen. After Detach there is no scale to convert with, so this step is skipped.
        if (m_backend != nullptr && m_child != nullptr) {
            const DpiScale scale = m_backend->GetDpiScale().Sanitized();
            MoveWindow(m_child, 0, 0, HolderPixels(size.width, scale.x), HolderPixels(size.height, scale.y), FALSE);
        }
        SetWindowPos(m_holder, nullptr, -100, -100, 1, 1, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    }

    // The holder is being destroyed (with the framework window, or by us):
    // no handle of it may be used again.
    void Forget() noexcept
    {
        m_backend = nullptr;
        m_holder = nullptr;
        m_child = nullptr;
    }

private:
    Win32WindowBackend* m_backend;
    HWND m_holder;
    HWND m_child;
};

LRESULT NativeControlHostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCDESTROY is the last message a window gets. The slot is emptied before Forget clears the
    // attachment, whose destructor then finds no holder and does nothing. The slot is still null
    // if the holder dies before AttachIntoHolder fills it.
    if (message == WM_NCDESTROY) {
        auto* attachment = reinterpret_cast<Win32NativeControlAttachment*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (attachment != nullptr)
            attachment->Forget();
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registered once per process; a failed registration is tried again next time.
void RegisterNativeControlHostClass()
{
    static std::atomic<ATOM> registered { 0 };
    if (registered.load() != 0)
        return;
    WNDCLASSEXW description {};
    description.cbSize = sizeof(description);
    description.style = 0;
    description.lpfnWndProc = &NativeControlHostProcedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    description.hbrBackground = nullptr;
    description.lpszClassName = reinterpret_cast<LPCWSTR>(NativeControlHostClassName);
    ATOM atom = RegisterClassExW(&description);
    // The class may have been registered by another thread in the meantime, which is just as good.
    // The 1 only marks success: windows are created by class name, so the atom's value is never
    // used.
    if (atom == 0 && GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
        atom = 1;
    if (atom == 0)
        throw std::runtime_error("Failed to register Tovalin Win32 native control host class.");
    registered.store(atom);
}

HWND CreateNativeControlHolder(HWND parent)
{
    // Runs first, so a failed registration throws before there is a window to clean up. The holder
    // is created without WS_VISIBLE and off screen, and stays unseen until SetBounds.
    RegisterNativeControlHostClass();
    const HWND holder = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(NativeControlHostClassName), u"",
        WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, -100, -100, 1, 1,
        parent != nullptr ? parent : Win32WindowBackend::NativeControlParkingWindow(), nullptr,
        GetModuleHandleW(nullptr), nullptr);
    if (holder == nullptr)
        throw std::runtime_error("Failed to create Tovalin Win32 native control holder.");
    return holder;
}

bool IsUsableNativeHandle(const NativeHandleValue& value)
{
    return value.kind == NativeHandleKind && value.handle != nullptr;
}

} // namespace

std::unique_ptr<INativeControlAttachment> Win32WindowBackend::AttachNativeControl(
    std::function<NativeHandleValue(const NativeHandleValue&)> factory)
{
    const std::function<NativeHandleValue(const NativeHandleValue&)> make = std::move(factory);
    // Unusable input gives null, while a failure to create the holder throws; callers must handle
    // both.
    if (m_hwnd == nullptr || !make)
        return nullptr;
    const HWND holder = CreateNativeControlHolder(m_hwnd);
    try {
        // The factory gets the holder's handle so that it can create its control directly inside
        // it. An unusable result destroys the holder, along with any child the factory left there.
        const NativeHandleValue child = make(NativeHandleValue { holder, NativeHandleKind });
        if (!IsUsableNativeHandle(child)) {
            DestroyWindow(holder);
            return nullptr;
        }
        return AttachIntoHolder(holder, static_cast<HWND>(child.handle));
    } catch (...) {
        // The factory is foreign code and may have destroyed the holder before it threw, hence the
        // check.
        if (IsWindow(holder))
            DestroyWindow(holder);
        throw;
    }
}

std::unique_ptr<INativeControlAttachment> Win32WindowBackend::AttachNativeControl(const NativeHandleValue& control)
{
    // Takes a control that already exists. The attachment never destroys it, only moves it to the
    // parking window, so its lifetime stays with whoever created it.
    if (!IsUsableNativeHandle(control) || m_hwnd == nullptr)
        return nullptr;
    const HWND holder = CreateNativeControlHolder(m_hwnd);
    try {
        return AttachIntoHolder(holder, static_cast<HWND>(control.handle));
    } catch (...) {
        if (IsWindow(holder))
            DestroyWindow(holder);
        throw;
    }
}

std::unique_ptr<INativeControlAttachment> Win32WindowBackend::AttachIntoHolder(HWND holder, HWND child)
{
    // The only step here that can throw, and it comes before the control is moved, so a failure
    // leaves the control under its old parent. The slot takes a raw pointer, while the returned
    // object owns itself through the caller.
    auto attachment = std::make_unique<Win32NativeControlAttachment>(this, holder, child);
    SetParent(child, holder);
    ShowWindow(child, SW_SHOWNOACTIVATE);
    SetWindowLongPtrW(holder, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(attachment.get()));
    return attachment;
}

HWND Win32WindowBackend::NativeControlParkingWindow()
{
    return GetHiddenOwnerWindow();
}

bool Win32WindowBackend::CanRecyclePopupSurfaces() const noexcept
{
    return true;
}

std::uint64_t Win32WindowBackend::GetDismissParentSurfaceToken() const
{
    return 0;
}

std::unique_ptr<IWindowBackend> Win32WindowBackend::CreatePopupSurface(const PopupSurfaceOptions& options)
{
    const std::unique_ptr<WindowPlatformState> popupOptions = CreatePopupWindowOptions(options);
    // A popup has no frame: its window is exactly the client area the popup asked for.
    const WindowDecorationRequest frameless { WindowDecorations::None };
    auto popup = std::make_unique<Win32WindowBackend>(*popupOptions, frameless, m_gpuContext, m_settings, m_hwnd);
    popup->m_isPopup = true;
    // Nested popups share one root: if window W opens A and A opens B, both get W. A press in A is
    // therefore not an outside press for B.
    popup->m_popupGroupRoot = m_popupGroupRoot != nullptr ? m_popupGroupRoot : m_hwnd;
    return popup;
}

std::unique_ptr<WindowPlatformState> CreatePopupWindowOptions(const PopupSurfaceOptions& options)
{
    auto state = std::make_unique<WindowPlatformState>();
    // These defaults fill the state completely; where the second block below writes the same
    // field, the later value wins.
    state->title = "Tovalin";
    state->clientSize = Size { 960, 640 };
    state->minSize = Size { 0, 0 };
    state->maxSize = Size { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() };
    state->position.reset();
    state->startupPosition.reset();
    state->canResize = true;
    state->canMinimize = true;
    state->canMaximize = true;
    state->showInTaskbar = true;
    state->topmost = false;
    state->desktopOverlay = false;
    state->inputPassthrough = false;
    state->activatable = true;
    state->kind = WindowKind::Normal;
    state->icon.reset();

    state->title.clear();
    // A width or height that is zero, negative or NaN fails the comparison and becomes 1, so the
    // window always has a positive client size.
    state->clientSize = Size { options.clientSize.width > 0.0 ? options.clientSize.width : 1.0,
        options.clientSize.height > 0.0 ? options.clientSize.height : 1.0 };
    state->canResize = false;
    state->canMinimize = false;
    state->canMaximize = false;
    state->showInTaskbar = false;
    state->topmost = options.topmost != 0;
    state->desktopOverlay = options.desktopOverlay != 0;
    state->inputPassthrough = options.inputPassthrough != 0;
    state->activatable = options.activatable != 0;
    state->kind = WindowKind::PopupRoot;
    state->position = options.position;
    return state;
}

} // namespace Tovalin::Platform::Win32
