#pragma once

// Overlapped I/O records and their completion, as pipes use them.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

// What Internal holds while an operation is in flight.
inline constexpr ULONG_PTR STATUS_PENDING = 0x00000103;

struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
};

inline bool HasOverlappedIoCompleted(const OVERLAPPED* overlapped)
{
    return overlapped->Internal != STATUS_PENDING;
}

// With bWait FALSE, an operation still in flight fails with
// ERROR_IO_INCOMPLETE; with TRUE, the call waits for it. A cancelled
// operation reports ERROR_OPERATION_ABORTED, a message longer than the
// buffer ERROR_MORE_DATA (its bytes so far are counted).
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD numberOfBytesTransferred, BOOL wait);

// Cancels the pending operation of `overlapped` on `file` (every pending
// operation of the handle when null); ERROR_NOT_FOUND when there is none.
BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped);
