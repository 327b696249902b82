/*
 * Translates Win32 error codes into the status values an OVERLAPPED record keeps, and back again.
 * Both directions search one table, and an error the table lacks is packed into a tagged range
 * from which the reverse call can unpack it.
 */
#include "tovalin/platform/win32/compat/OverlappedStatus.h"

#include "tovalin/platform/win32/compat/WinError.h"

namespace {

struct OverlappedStatusPair {
    DWORD error;
    ULONG_PTR status;
};
// Each error and each status appears once here, so the first match is the only one and both
// directions agree.
constexpr OverlappedStatusPair OverlappedStatusPairs[] = {
    {ERROR_SUCCESS, 0x00000000},
    {ERROR_NOTIFY_ENUM_DIR, 0x0000010C},    // STATUS_NOTIFY_ENUM_DIR
    {ERROR_MORE_DATA, 0x80000005},          // STATUS_BUFFER_OVERFLOW
    {ERROR_ACCESS_DENIED, 0xC0000022},      // STATUS_ACCESS_DENIED
    {ERROR_OPERATION_ABORTED, 0xC0000120},  // STATUS_CANCELLED
    {ERROR_BROKEN_PIPE, 0xC000014B},        // STATUS_PIPE_BROKEN
    {ERROR_PIPE_NOT_CONNECTED, 0xC00000B0}, // STATUS_PIPE_DISCONNECTED
    {ERROR_PIPE_LISTENING, 0xC00000B3},     // STATUS_PIPE_LISTENING
    {ERROR_NO_DATA, 0xC00000B1},            // STATUS_PIPE_CLOSING
};
// Other errors travel as customer-defined status values.
constexpr ULONG_PTR OverlappedCustomerStatus = 0xE0000000;

} // namespace

namespace Win32Compat::Internal {

ULONG_PTR OverlappedStatusFromError(DWORD error)
{
    for (const OverlappedStatusPair& pair : OverlappedStatusPairs) {
        if (pair.error == error)
            return pair.status;
    }
    // The mask keeps the error out of the four tag bits: error 87 becomes 0xE0000057, and the
    // reverse call returns 87.
    return OverlappedCustomerStatus | (error & 0x0FFFFFFF);
}

DWORD ErrorFromOverlappedStatus(ULONG_PTR status)
{
    for (const OverlappedStatusPair& pair : OverlappedStatusPairs) {
        if (pair.status == status)
            return pair.error;
    }
    if ((status & 0xF0000000) == OverlappedCustomerStatus)
        return static_cast<DWORD>(status & 0x0FFFFFFF);
    // A status that is neither in the table nor tagged carries no error to recover.
    return ERROR_IO_DEVICE;
}

} // namespace Win32Compat::Internal
