#pragma once

// I/O completion ports. A port is a kernel handle: CloseHandle closes it and
// wakes every thread waiting on it (ERROR_ABANDONED_WAIT_0). Overlapped
// completions of an associated handle (directory-change reads) are queued to
// the port with the handle's completion key, unless the OVERLAPPED's hEvent
// has its low-order bit set. The concurrency value is kept but not
// enforced: the layer cannot see a dequeuing thread block elsewhere, so
// every waiting thread may take a packet. Waiters are served last in, first
// out, as on Windows.

#include "tovalin/platform/win32/compat/IoApi.h"
#include "tovalin/platform/win32/compat/KernelObjects.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

using PULONG_PTR = ULONG_PTR*;
using PULONG = ULONG*;

struct OVERLAPPED_ENTRY {
    ULONG_PTR lpCompletionKey;
    LPOVERLAPPED lpOverlapped;
    ULONG_PTR Internal;
    DWORD dwNumberOfBytesTransferred;
};
using LPOVERLAPPED_ENTRY = OVERLAPPED_ENTRY*;

// INVALID_HANDLE_VALUE and no existing port: a new port (the key is ignored).
// A handle and no existing port: a new port with the handle associated.
// A handle and a port: the handle associated with that port, which is
// returned. A handle is associated with one port at most
// (ERROR_INVALID_PARAMETER for a second). NULL on failure.
HANDLE CreateIoCompletionPort(HANDLE fileHandle, HANDLE existingCompletionPort, ULONG_PTR completionKey,
    DWORD numberOfConcurrentThreads);

// Dequeues one packet, oldest first. TRUE for a successful operation or a
// posted packet; FALSE with *overlapped set for a failed operation (its
// error in GetLastError); FALSE with *overlapped NULL for a time-out
// (WAIT_TIMEOUT), a port closed during the wait (ERROR_ABANDONED_WAIT_0) or
// a bad handle.
BOOL GetQueuedCompletionStatus(HANDLE completionPort, LPDWORD numberOfBytesTransferred, PULONG_PTR completionKey,
    LPOVERLAPPED* overlapped, DWORD milliseconds);

// Dequeues up to `count` packets at once; an entry's Internal holds the
// operation's status. Alertable waits run no APCs here (there are none).
BOOL GetQueuedCompletionStatusEx(HANDLE completionPort, LPOVERLAPPED_ENTRY completionPortEntries, ULONG count,
    PULONG numEntriesRemoved, DWORD milliseconds, BOOL alertable);

// Queues a packet carrying the three values unchanged; the OVERLAPPED
// pointer is never touched.
BOOL PostQueuedCompletionStatus(HANDLE completionPort, DWORD numberOfBytesTransferred, ULONG_PTR completionKey,
    LPOVERLAPPED overlapped);
