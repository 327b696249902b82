#pragma once

#include "tovalin/properties/AttachedProperty.h"

namespace Tovalin {

class Visual;

// Whether a visual takes drops. Inherited, so a container that allows drops
// allows them on its content; the drag-and-drop device raises drag events
// only on elements where it is true.
class DragDrop {
public:
    DragDrop() = delete;

    static const AttachedProperty<DragDrop, Visual, bool>& AllowDropProperty();
    static bool GetAllowDrop(const Visual& visual);
    static void SetAllowDrop(Visual& visual, bool allowDrop);
};

} // namespace Tovalin
