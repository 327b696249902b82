#pragma once

#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/platform/PointerType.h"
#include "tovalin/properties/Point.h"
#include "tovalin/tree/ElementReference.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class IInputRoot;
class Visual;

// The identity of a pointer.
struct PointerKey {
    std::int64_t deviceId = 0;
    InputDeviceHandle deviceHandle = nullptr;
    PointerType type = PointerType::Mouse;
    std::int32_t pointerId = 0;

    // The key of a pointer that raw input names: a device id of 0, a null
    // handle and a pointer id below 1 stand for 1, as pointers store them.
    static PointerKey FromRaw(std::uint64_t deviceId, InputDeviceHandle deviceHandle, PointerType type,
        std::int32_t pointerId) noexcept
    {
        return { deviceId == 0 ? 1 : static_cast<std::int64_t>(deviceId),
            deviceHandle != nullptr ? deviceHandle : reinterpret_cast<InputDeviceHandle>(std::uintptr_t { 1 }), type,
            pointerId < 1 ? 1 : pointerId };
    }

    bool operator==(const PointerKey&) const = default;
};

// What every capture operation hands to the capture gate.
struct PointerCaptureRequest {
    ElementReference target; // empty for a release
    PointerCaptureKind kind = PointerCaptureKind::Explicit;
    std::uint64_t token = 0; // nonzero only for implicit captures
    // A forced request cannot be vetoed, is accepted for an ending pointer and
    // announces the loss even to an element that left its tree.
    bool force = false;
};

// One input pointer as the framework tracks it: the mouse of a device, one
// touch contact or one pen. The pointer device manager owns pointers; event
// arguments refer to them without owning them.
//
// While an element holds capture, the pointer's events go to it. Every
// capture change passes one gate, may be vetoed by
// "Visual.PointerCaptureChanging", is mirrored to the platform window and is
// announced to the element that lost capture and to the roots involved. A
// request made while a change runs is dropped, except a forced release,
// which runs right after the running change and makes that change fail.
class Pointer {
public:
    // Raw ids of 0 mean the default device and a handle of null the default
    // handle; both are stored as 1 so that keys formed from them agree.
    Pointer(std::int64_t deviceId, InputDeviceHandle deviceHandle, std::int32_t pointerId, PointerType type,
        bool isPrimary) noexcept;
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;
    ~Pointer();

    std::int64_t GetDeviceId() const noexcept { return m_deviceId; }
    InputDeviceHandle GetDeviceHandle() const noexcept { return m_deviceHandle; }
    std::int32_t GetPointerId() const noexcept { return m_pointerId; }
    PointerType GetType() const noexcept { return m_type; }
    bool IsPrimary() const noexcept { return m_isPrimary; }
    PointerKey GetKey() const noexcept { return { m_deviceId, m_deviceHandle, m_type, m_pointerId }; }

    // Capture by controls.
    bool Capture(Visual* visual);
    bool ReleaseCapture();
    Visual* GetCaptured() const noexcept;
    PointerCaptureKind GetCaptureKind() const noexcept { return m_captureKind; }
    std::uint64_t GetCaptureGeneration() const noexcept { return m_captureGeneration; }
    bool IsChangingCapture() const noexcept { return m_changingCapture; }
    // The root of the captured element at the time of the capture, while it
    // lives, wherever it is now; null without capture.
    IInputRoot* GetCaptureRootIfAlive() const noexcept;

    // Capture by the pointer device manager and the input manager.
    std::uint64_t CaptureImplicit(Visual* element);
    void ReleaseImplicitCapture(std::uint64_t token);
    void ReleaseAnyImplicitCapture();
    bool CancelCapture();
    bool ReleaseCaptureWithin(const Visual& element);
    std::uint64_t GetImplicitCaptureToken() const noexcept { return m_implicitCaptureToken; }
    std::uint64_t GetPressCaptureToken() const noexcept { return m_pressCaptureToken; }
    void SetPressCaptureToken(std::uint64_t token) noexcept { m_pressCaptureToken = token; }
    void ClearPressCaptureToken() noexcept { m_pressCaptureToken = 0; }
    // The byte of the device manager that refuses new captures while the
    // input of a window is reset; null when there is none.
    void SetCaptureSuspendFlag(const bool* flag) noexcept { m_suspendFlag = flag; }
    // Test seam and restore point for the implicit token source.
    void SetTokenCounter(std::uint64_t counter) noexcept { m_tokenCounter = counter; }

    // State kept by the input manager and the device manager.
    std::uint8_t GetPressedButtons() const noexcept { return m_pressedButtons; }
    void SetPressedButtons(std::uint8_t buttons) noexcept { m_pressedButtons = buttons; }
    bool IsInContact() const noexcept { return m_inContact; }
    void SetInContact(bool inContact) noexcept { m_inContact = inContact; }
    bool IsSuppressed() const noexcept { return m_suppressed; }
    void SetSuppressed(bool suppressed) noexcept { m_suppressed = suppressed; }
    void SetPrimary(bool isPrimary) noexcept { m_isPrimary = isPrimary; }
    // The root the pointer was last dispatched to, or null when it is gone.
    IInputRoot* GetLastRoot() const noexcept;
    void SetLastRoot(IInputRoot* root);
    void ClearLastRoot() noexcept;

    // A non-mouse pointer ends with its last release, capture loss or cancel.
    void StoreEndPosition(Point position) noexcept;
    bool IsEnding() const noexcept { return m_ending; }
    Point GetEndPosition() const noexcept { return m_endPosition; }
    bool CanRemove() const noexcept;

    // The device manager's list of pointers waiting to be destroyed.
    std::unique_ptr<Pointer>& NextPending() noexcept { return m_nextPending; }

    // The gate every capture change passes.
    bool RequestCaptureChange(const PointerCaptureRequest& request);

private:
    bool ApplyCaptureChange(const PointerCaptureRequest& request);
    bool IsRefusedAsEnding(const PointerCaptureRequest& request) const noexcept;
    std::uint64_t NextImplicitToken() noexcept;

    std::int64_t m_deviceId;
    InputDeviceHandle m_deviceHandle;
    std::int32_t m_pointerId;
    PointerType m_type;
    bool m_isPrimary;
    std::uint8_t m_pressedButtons = 0;
    bool m_inContact = false;
    bool m_suppressed = false;
    ElementReference m_captured;
    ElementReference m_captureRoot;
    IInputRoot* m_lastRoot = nullptr;
    std::weak_ptr<void> m_lastRootLifetime;
    bool m_lastRootWatched = false;
    PointerCaptureKind m_captureKind = PointerCaptureKind::None;
    bool m_changingCapture = false;
    bool m_releasePending = false;
    std::uint64_t m_captureGeneration = 0;
    std::uint64_t m_tokenCounter = 0;
    std::uint64_t m_implicitCaptureToken = 0;
    std::uint64_t m_pressCaptureToken = 0;
    bool m_ending = false;
    Point m_endPosition;
    const bool* m_suspendFlag = nullptr;
    std::unique_ptr<Pointer> m_nextPending;
};

} // namespace Tovalin
