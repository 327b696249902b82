/*
 * Refuses an empty completion callback before the column's Attach function sees it, and forwards a
 * cancellation if a handler for it is set.
 */
#include "tovalin/library/items/DataGridEditResult.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

void DataGridPendingEdit::OnCompleted(CompletionCallback callback)
{
    if (!callback)
        throw std::invalid_argument("A pending DataGrid edit requires a completion callback.");
    Attach(std::move(callback));
}

void DataGridPendingEdit::Cancel()
{
    if (CancelHandler)
        CancelHandler();
}

} // namespace Tovalin
