/*
 * Carries data in and out of the window through OLE drag and drop. StartDrag runs an outgoing drag
 * to its end and turns OLE's result into a NativeDragResult. For incoming drags,
 * RegisterDropTarget hands OLE the DropTarget held in the backend; its callbacks go through
 * Deliver, which builds a DragInputEvent, calls the drag handler and reduces the answer to one
 * effect. The payload and allowed effects from DragEnter are kept for the callbacks that follow.
 * An exception inside a callback is stored rather than thrown through OLE, and StartDrag rethrows
 * a pending one once DoDragDrop has returned.
 */
#include "tovalin/win32/Win32WindowBackend.h"

#include <algorithm>
#include <chrono>

#include "tovalin/platform/IWindowDispatchObserver.h"
#include "tovalin/win32/Win32ClipboardFormats.h"
#include "tovalin/win32/Win32DragDataObject.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <cmath>
#include <exception>
#include <utility>

namespace Tovalin::Platform::Win32 {
namespace {

constexpr DWORD DropKeyShift = 0x0004;
constexpr DWORD DropKeyControl = 0x0008;
constexpr int DropVkMenu = 0x12;
constexpr int DropVkLeftWin = 0x5B;
constexpr int DropVkRightWin = 0x5C;
constexpr DWORD DropEffectMask = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

bool IsVirtualKeyDown(int virtualKey)
{
    // The high bit of GetKeyState means held down, the low bit only toggled.
    return (static_cast<unsigned short>(GetKeyState(virtualKey)) & 0x8000u) != 0;
}

KeyModifiers DropModifiers(DWORD keyState)
{
    KeyModifiers modifiers = KeyModifier::None;
    if ((keyState & DropKeyShift) != 0)
        modifiers |= KeyModifier::Shift;
    if ((keyState & DropKeyControl) != 0)
        modifiers |= KeyModifier::Control;
    // Shift and Control come from the key state OLE passes in; Alt and the Windows keys are read
    // from the keyboard state of this thread.
    if (IsVirtualKeyDown(DropVkMenu))
        modifiers |= KeyModifier::Alt;
    if (IsVirtualKeyDown(DropVkLeftWin) || IsVirtualKeyDown(DropVkRightWin))
        modifiers |= KeyModifier::Super;
    return modifiers;
}

// The first effect of the keys' order of preference that both sides allow.
DWORD ChooseDropEffect(DWORD keyState, DWORD possible)
{
    const bool shift = (keyState & DropKeyShift) != 0;
    const bool control = (keyState & DropKeyControl) != 0;
    DWORD order[3] = { DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK };
    // With both keys held and only copy and move possible, link is tried first and fails, so copy
    // wins. Control alone changes nothing, as copy already leads.
    if (shift && control)
        order[0] = DROPEFFECT_LINK, order[1] = DROPEFFECT_COPY, order[2] = DROPEFFECT_MOVE;
    else if (shift)
        order[0] = DROPEFFECT_MOVE, order[1] = DROPEFFECT_COPY, order[2] = DROPEFFECT_LINK;
    for (const DWORD effect : order) {
        if ((possible & effect) != 0)
            return effect;
    }
    return DROPEFFECT_NONE;
}

double ValidScale(double scale)
{
    // Deliver divides by this, so a zero, negative, infinite or NaN scale counts as 1.0.
    return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

} // namespace

void Win32WindowBackend::SetDragHandler(std::function<void(DragInputEvent&)> handler)
{
    m_dragHandler = nullptr;
    m_dragHandler = std::move(handler);
}

NativeFileExportCheck Win32WindowBackend::ExportNativeFiles(const DataTransfer& data)
{
    return data.ExportNativeFiles();
}

NativeDragResult Win32WindowBackend::StartDrag(const DataTransfer& data, std::uint32_t allowedEffects)
{
    constexpr std::int32_t Dropped = 0;
    constexpr std::int32_t NotDropped = 1;
    constexpr std::int32_t Failed = 4;
    // OLE is initialized on first need, here or in RegisterDropTarget; the flag records that one
    // OleUninitialize is owed.
    if (!m_oleInitialized) {
        if (FAILED(OleInitialize(nullptr)))
            return NativeDragResult { Failed, {}, 0 };
        m_oleInitialized = true;
    }
    if (allowedEffects == 0)
        return NativeDragResult { Failed, {}, 0 };

    auto* dataObject = new DragDataObject(data);
    auto* source = new DragSource();
    DWORD effect = DROPEFFECT_NONE;
    // Blocks until the drag ends while OLE runs its own message loop, so the window's callbacks
    // can run before this returns.
    const HRESULT result = DoDragDrop(dataObject, source, allowedEffects & DropEffectMask, &effect);
    // Both references go before the rethrow, since a throw would leave them held.
    source->Release();
    dataObject->Release();
    RethrowPendingException();

    if (result == DRAGDROP_S_DROP) {
        // A drop counts only if the target reports an effect within the mask: DRAGDROP_S_DROP with
        // effect 0 gives NotDropped.
        const DWORD final = effect & DropEffectMask;
        return NativeDragResult { final != 0 ? Dropped : NotDropped, {}, final };
    }
    if (result == DRAGDROP_S_CANCEL)
        return NativeDragResult { NotDropped, {}, 0 };
    return NativeDragResult { Failed, {}, 0 };
}

void Win32WindowBackend::RegisterDropTarget()
{
    if (m_dropTargetRegistered || m_hwnd == nullptr)
        return;
    if (!m_oleInitialized) {
        if (FAILED(OleInitialize(nullptr)))
            return;
        m_oleInitialized = true;
    }
    // Held for as long as the registration lasts and given back by RevokeDropTarget. If
    // registering fails it is returned at once and the flag stays false, so a later call can try
    // again.
    m_dropTarget.AddRef();
    if (FAILED(::RegisterDragDrop(m_hwnd, &m_dropTarget))) {
        m_dropTarget.Release();
        return;
    }
    m_dropTargetRegistered = true;
}

void Win32WindowBackend::RevokeDropTarget()
{
    if (!m_dropTargetRegistered)
        return;
    // Cleared first, so a second call does nothing. The reference is dropped even when the window
    // handle is already gone.
    m_dropTargetRegistered = false;
    if (m_hwnd != nullptr)
        ::RevokeDragDrop(m_hwnd);
    m_dropTarget.Release();
}

void Win32WindowBackend::UninitializeOle() noexcept
{
    if (!m_oleInitialized)
        return;
    m_oleInitialized = false;
    OleUninitialize();
}

std::int64_t Win32WindowBackend::DragTimestamp()
{
    // OLE's callbacks carry no message time: the message clock's last value
    // is advanced by the time since; a window whose clock has produced
    // nothing yet reports 0.
    if (!m_clockSeeded)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - m_clockProduced).count();
    // With a clock at 5000000 and 1500 microseconds passed, the result is 5001500. Moving
    // m_clockProduced along makes the next call add only the time after this one.
    m_clockResult += std::max<std::int64_t>(elapsed, 0);
    m_clockProduced = now;
    return m_clockResult;
}

HRESULT Win32WindowBackend::DropTarget::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDropTarget)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
}

ULONG Win32WindowBackend::DropTarget::AddRef()
{
    return ++m_references;
}

ULONG Win32WindowBackend::DropTarget::Release()
{
    // Part of the backend: the count only falls, never below 0.
    ULONG current = m_references.load();
    // A failed exchange reloads current, so the loop tests the fresh count; at 0 it stops without
    // subtracting, where a plain decrement would wrap round.
    while (current != 0 && !m_references.compare_exchange_weak(current, current - 1)) { }
    return current == 0 ? 0 : current - 1;
}

void Win32WindowBackend::DropTarget::Forget() noexcept
{
    m_data.reset();
    m_allowedEffects = 0;
}

// Sends one drag step to the handler and returns the single effect OLE should show. The kind is 0
// for enter, 1 for over, 2 for leave and 3 for drop; without a handler the answer is no effect.
DWORD Win32WindowBackend::DropTarget::Deliver(
    std::uint32_t kind, POINTL point, DWORD keyState, DWORD allowed, std::shared_ptr<DataTransfer> data)
{
    const WindowDispatchScope scope = m_backend.OpenDispatchScope();
    if (!m_backend.m_dragHandler)
        return DROPEFFECT_NONE;
    DragInputEvent event;
    event.header.timestamp = m_backend.DragTimestamp();
    event.header.deviceId = 1;
    event.pointerId = 1;
    event.kind = static_cast<std::int32_t>(kind);
    POINT client { point.x, point.y };
    if (m_backend.m_hwnd != nullptr)
        ScreenToClient(m_backend.m_hwnd, &client);
    const DpiScale scale = m_backend.GetDpiScale();
    // Client pixels are divided by the scale: x 300 at scale 1.5 gives 200.
    event.position = Point { client.x / ValidScale(scale.x), client.y / ValidScale(scale.y) };
    event.payload = std::move(data);
    // Goes in as what the source allows and is read back as what the handler accepts. The second
    // mask below keeps a handler from granting an effect the source did not offer.
    event.effects = static_cast<std::int32_t>(allowed & DropEffectMask);
    event.modifiers = DropModifiers(keyState);
    // Copied first: the handler may replace itself.
    const std::function<void(DragInputEvent&)> handler = m_backend.m_dragHandler;
    handler(event);
    const DWORD accepted = static_cast<DWORD>(event.effects) & DropEffectMask & allowed;
    return ChooseDropEffect(keyState, accepted);
}

HRESULT Win32WindowBackend::DropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    try {
        m_data = TransferFromDataObject(data);
        if (effect == nullptr) {
            m_allowedEffects = 0;
            return S_OK;
        }
        // Read before the answer overwrites it, because OLE uses the same variable for the allowed
        // effects going in and the chosen one coming out.
        m_allowedEffects = *effect;
        *effect = Deliver(0, point, keyState, m_allowedEffects, m_data);
        return S_OK;
    } catch (...) {
        StorePendingException(std::current_exception());
        Forget();
        if (effect != nullptr)
            *effect = DROPEFFECT_NONE;
        return E_FAIL;
    }
}

HRESULT Win32WindowBackend::DropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect)
{
    try {
        if (effect == nullptr)
            return S_OK;
        // A zero keeps the effects remembered from an earlier callback.
        if (*effect != 0)
            m_allowedEffects = *effect;
        *effect = Deliver(1, point, keyState, m_allowedEffects, m_data);
        return S_OK;
    } catch (...) {
        // Unlike in DragEnter, the payload survives a failure here, so the later callbacks of this
        // drag still have it.
        StorePendingException(std::current_exception());
        if (effect != nullptr)
            *effect = DROPEFFECT_NONE;
        return E_FAIL;
    }
}

HRESULT Win32WindowBackend::DropTarget::DragLeave()
{
    try {
        // OLE passes no position when a drag leaves, so the cursor is asked. The effect Deliver
        // returns has no receiver and is dropped.
        POINT cursor {};
        GetCursorPos(&cursor);
        Deliver(2, POINTL { cursor.x, cursor.y }, 0, m_allowedEffects, m_data);
    } catch (...) {
        StorePendingException(std::current_exception());
    }
    // Reached after a throw as well, so no payload outlives the drag.
    Forget();
    return S_OK;
}

HRESULT Win32WindowBackend::DropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    try {
        // The payload is built anew from the dropped object, and the allowed effects are those OLE
        // passes now, not the remembered ones.
        m_data = TransferFromDataObject(data);
        if (effect != nullptr)
            *effect = Deliver(3, point, keyState, *effect, m_data);
        Forget();
        return S_OK;
    } catch (...) {
        StorePendingException(std::current_exception());
        Forget();
        if (effect != nullptr)
            *effect = DROPEFFECT_NONE;
        return E_FAIL;
    }
}

} // namespace Tovalin::Platform::Win32
