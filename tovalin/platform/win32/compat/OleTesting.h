#pragma once

// The layer's test interface for OLE drag and drop: a drag that another
// program runs over this process's windows, step by step. Not part of
// Win32; Win32Compat::Testing::ResetState() ends a foreign drag without
// calling any target.
//
// Targets are called on the calling thread, so call these on the thread that
// registered the targets (as OLE marshals a foreign source's calls to it).

#include "tovalin/platform/win32/compat/Ole2.h"

#include <optional>

namespace Win32Compat::Testing {

// Starts a foreign drag of `data` (a reference is taken until it ends) that
// allows `allowedEffects`. Ends any foreign drag still running first, as
// ForeignDragCancel does.
void BeginForeignDrag(IDataObject* data, DWORD allowedEffects);

// Moves the foreign drag to screen point `point` with the MK_* key state:
// DragLeave on a target it left, DragEnter on one it entered (with the data
// object), DragOver on the same one. The effect the target answered, masked
// with the allowed effects; none when no registered target is under the point
// or no drag runs.
std::optional<DWORD> ForeignDragMove(POINT point, DWORD keyState);

// Drops at `point`: moves there first, then Drop on the target under it.
// The effect the target answered (masked), none without a target; the drag
// ends either way.
std::optional<DWORD> ForeignDragDrop(POINT point, DWORD keyState);

// DragLeave on the current target, if any, and the drag ends.
void ForeignDragCancel();

// Ends a foreign drag without calling targets; part of ResetState().
void ResetOle();

} // namespace Win32Compat::Testing
