/*
 * Turns a left press followed by a left release over the element into a click, with one flag
 * carrying the state between the two calls.
 */
#include "tovalin/controls/PointerClickTracker.h"

#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

void PointerClickTracker::OnPressed(PointerEventArgs& args, bool enabled)
{
    if (args.IsHandled() || args.GetButton() != PointerButton::Left || !enabled)
        return;
    m_pressed = true;
    args.SetHandled();
}

bool PointerClickTracker::OnReleased(PointerEventArgs& args, const Visual& element)
{
    if (!m_pressed || args.GetButton() != PointerButton::Left)
        return false;
    // Cleared before the hit test, so a release outside the element ends the attempt too.
    m_pressed = false;
    Point local;
    if (!element.TryTransformPointFromRoot(args.GetPosition(), local) || !element.GetLocalBounds().Contains(local))
        return false;
    args.SetHandled();
    return true;
}

} // namespace Tovalin
