#pragma once

#include "tovalin/input/Pointer.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// Raised before pointer capture moves from the old element to the new one
// (either may be empty); a handler cancels to keep the old capture. The
// references do not keep their elements alive.
class PointerCaptureChangingEventArgs : public RoutedEventArgs {
public:
    PointerCaptureChangingEventArgs() = default;
    PointerCaptureChangingEventArgs(Pointer* pointer, const ElementReference& oldElement,
        const ElementReference& newElement, PointerCaptureKind captureKind)
        : m_pointer(pointer), m_oldElement(oldElement), m_newElement(newElement), m_captureKind(captureKind)
    {
    }

    Pointer* GetPointer() const noexcept { return m_pointer; }
    const ElementReference& GetOldElement() const noexcept { return m_oldElement; }
    const ElementReference& GetNewElement() const noexcept { return m_newElement; }
    PointerCaptureKind GetCaptureKind() const noexcept { return m_captureKind; }
    bool GetCancel() const noexcept { return m_cancel; }
    void SetCancel(bool cancel) noexcept { m_cancel = cancel; }

private:
    Pointer* m_pointer = nullptr;
    ElementReference m_oldElement;
    ElementReference m_newElement;
    PointerCaptureKind m_captureKind = PointerCaptureKind::None;
    bool m_cancel = false;
};

} // namespace Tovalin
