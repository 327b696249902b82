/*
 * Gives the cancellation exception its fixed message, which what() returns.
 */
#include "tovalin/runtime/OperationCancelledException.h"

namespace Tovalin {

OperationCancelledException::OperationCancelledException()
    : std::runtime_error("The asynchronous operation was cancelled.")
{
}

} // namespace Tovalin
