/*
 * Drops the templated parent without calling anything or creating sparse state.
 */
#include "tovalin/tree/LogicalObject.h"

namespace Tovalin {

void LogicalObject::ClearTemplatedParentQuietly() noexcept
{
    if (m_sparseState)
        m_sparseState->templatedParent = nullptr;
}

} // namespace Tovalin
