#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>

namespace Tovalin {

class Control;

// Carried by "Control.GotFocus" and "Control.LostFocus". The same old and new
// focus references travel with all four focus events, whichever element the
// event is raised on.
class FocusEventArgs : public RoutedEventArgs {
public:
    FocusEventArgs(LogicalObject* oldFocus, LogicalObject* newFocus, std::int32_t navigationMethod,
        KeyModifiers keyModifiers);

    const ElementReference& GetOldFocus() const noexcept { return m_oldFocus; }
    const ElementReference& GetNewFocus() const noexcept { return m_newFocus; }
    // Null once the new focus died, left its place, or is not a control.
    Control* GetNewFocusedControl() const noexcept;
    std::int32_t GetNavigationMethod() const noexcept { return m_navigationMethod; }
    KeyModifiers GetKeyModifiers() const noexcept { return m_keyModifiers; }

protected:
    void SetNewFocus(LogicalObject* newFocus) { m_newFocus = ElementReference(newFocus); }

private:
    ElementReference m_oldFocus;
    ElementReference m_newFocus;
    std::int32_t m_navigationMethod = 0;
    KeyModifiers m_keyModifiers = 0;
};

// Carried by "Control.LosingFocus" and "Control.GettingFocus". The focus
// manager reads cancel and the new focus back after each of the two events,
// so handlers may refuse the change or redirect it.
class FocusChangingEventArgs : public FocusEventArgs {
public:
    FocusChangingEventArgs(LogicalObject* oldFocus, LogicalObject* newFocus, std::int32_t navigationMethod,
        KeyModifiers keyModifiers, bool canCancel);

    bool GetCanCancel() const noexcept { return m_canCancel; }
    bool GetCancel() const noexcept { return m_cancel; }
    void SetCancel(bool cancel) noexcept { m_cancel = cancel; }
    void RedirectNewFocus(LogicalObject* newFocus) { SetNewFocus(newFocus); }

private:
    bool m_canCancel = false;
    bool m_cancel = false;
};

} // namespace Tovalin
