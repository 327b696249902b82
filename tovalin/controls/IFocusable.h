#pragma once

#include "tovalin/controls/Cursor.h"

#include <optional>

namespace Tovalin {

// How focus, input and automation see a control without knowing its class.
class IFocusable {
public:
    virtual ~IFocusable() = default;

    virtual void SetIsFocusable(bool value) = 0;
    virtual bool GetIsFocusable() const = 0;
    virtual bool GetIsFocused() const = 0;
    virtual void SetIsEnabled(bool value) = 0;
    virtual bool GetIsEnabled() const = 0;
    // The enablement a user sees; subclasses may narrow it (a command that
    // cannot execute).
    virtual bool ComputeIsEffectivelyEnabled() const = 0;
    virtual void SetCursor(Cursor cursor) = 0;
    virtual void ClearCursor() = 0;
    virtual std::optional<Cursor> GetCursor() const = 0;
};

} // namespace Tovalin
