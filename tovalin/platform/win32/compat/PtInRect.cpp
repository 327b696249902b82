#include "tovalin/platform/win32/compat/WinUserHooks.h"

BOOL PtInRect(const RECT* rect, POINT point)
{
    if (rect == nullptr)
        return FALSE;
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}
