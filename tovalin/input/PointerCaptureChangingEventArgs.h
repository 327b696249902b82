#pragma once

#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// Raised before pointer capture moves; a handler cancels to keep the old capture.
class PointerCaptureChangingEventArgs : public RoutedEventArgs {
public:
    bool GetCancel() const noexcept { return m_cancel; }
    void SetCancel(bool cancel) noexcept { m_cancel = cancel; }

private:
    bool m_cancel = false;
};

} // namespace Tovalin
