/*
 * Raises the out_of_range errors for InlineVector's checked access, insertion and erasure. None of
 * these functions returns, so the code after a failed check in the header is not reached.
 */
#include "tovalin/runtime/InlineVector.h"

namespace Tovalin::Internal {

void ThrowInlineVectorIndexOutOfRange()
{
    throw std::out_of_range("InlineVector index is out of range.");
}

void ThrowInlineVectorInsertPositionOutOfRange()
{
    throw std::out_of_range("InlineVector insert position is out of range.");
}

void ThrowInlineVectorErasePositionOutOfRange()
{
    throw std::out_of_range("InlineVector erase position is out of range.");
}

void ThrowInlineVectorEraseRangeOutOfRange()
{
    throw std::out_of_range("InlineVector erase range is out of range.");
}

} // namespace Tovalin::Internal
