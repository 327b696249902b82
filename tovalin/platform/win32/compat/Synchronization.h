#pragma once

// Events and mutexes, unnamed or named. Named objects ("Local\..." or a bare
// name for this session, "Global\..." for every session) are shared by the
// processes of this user only: their state lives in the user's private
// kernel-object folder, never in a place another user can reach.

#include "tovalin/platform/win32/compat/KernelObjects.h"
#include "tovalin/platform/win32/compat/KernelWait.h"

inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// A name that already names an event gives that event, with
// ERROR_ALREADY_EXISTS (the reset type and initial state asked for are then
// ignored); a name of another kind of object fails with ERROR_INVALID_HANDLE.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES eventAttributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// An existing name gives that mutex with ERROR_ALREADY_EXISTS, and
// `initialOwner` is then not honoured. The owning thread may wait on its
// mutex again (recursively) and must release it as often. A mutex whose
// owning thread or process ends without releasing it is abandoned: the next
// wait that gets it reports WAIT_ABANDONED (+ its index).
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES mutexAttributes, BOOL initialOwner, LPCWSTR name);

// ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// Events, mutexes and the events of pending overlapped operations are
// waitable; waiting never polls on a timer. Any handle that is not a
// waitable object fails the wait with WAIT_FAILED and ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// 1 to MAXIMUM_WAIT_OBJECTS handles (else ERROR_INVALID_PARAMETER). With
// waitAll FALSE, the lowest index of the signalled objects wins; with TRUE,
// the wait ends when every object is signalled at once, and then takes
// every one of them (WAIT_ABANDONED_0 when one of them was an abandoned mutex).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
