/*
 * Maps a pointer position into a visual's own coordinates, first carrying it from the event's
 * input root to the visual's input root when the two differ.
 */
#include "tovalin/input/PointerEventArgs.h"

#include "tovalin/input/IInputRoot.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/tree/Visual.h"

namespace Tovalin {

namespace {

// A popup's visuals take their input through the window that hosts the popup.
IInputRoot* InputRootOfVisual(const Visual& visual)
{
    IVisualRoot* root = visual.GetVisualRoot();
    if (root == nullptr)
        return nullptr;
    if (auto* inputRoot = dynamic_cast<IInputRoot*>(root))
        return inputRoot;
    return VisualTree::GetHostInputRoot(root);
}

} // namespace

Point PointerEventArgs::GetPosition(const Visual& visual) const
{
    IInputRoot* visualRoot = InputRootOfVisual(visual);
    Point mapped;
    if (m_inputRoot != nullptr && visualRoot != nullptr && visualRoot != m_inputRoot) {
        Point translated;
        if (m_inputRoot->TranslatePointToRoot(*visualRoot, m_position, translated)
            && visual.TryTransformPointFromRoot(translated, mapped)) {
            return mapped;
        }
    }
    // Also reached when the step between roots failed, so the untranslated position is tried next;
    // if the visual cannot map that either, the caller gets the input root's coordinates
    // unchanged.
    if (visual.TryTransformPointFromRoot(m_position, mapped))
        return mapped;
    return m_position;
}

} // namespace Tovalin
