#pragma once

// Message-mode named pipes ("\\.\pipe\name") between the processes of this
// user, over Unix-domain sequenced-packet sockets in the user's private
// kernel-object folder. Both ends accept only a peer of the same user.
// Byte-type pipes, nonblocking mode and remote clients do not exist here:
// every pipe carries messages (read in message or byte-read mode), and
// PIPE_REJECT_REMOTE_CLIENTS is what every pipe does anyway.
//
// CreateFileW opens the client end of a pipe name, ReadFile and WriteFile
// move messages, and CloseHandle closes either end.

#include "tovalin/platform/win32/compat/IoApi.h"
#include "tovalin/platform/win32/compat/KernelObjects.h"

using PULONG = ULONG*;

inline constexpr DWORD PIPE_ACCESS_INBOUND = 0x00000001;
inline constexpr DWORD PIPE_ACCESS_OUTBOUND = 0x00000002;
inline constexpr DWORD PIPE_ACCESS_DUPLEX = 0x00000003;
inline constexpr DWORD FILE_FLAG_FIRST_PIPE_INSTANCE = 0x00080000;

inline constexpr DWORD PIPE_TYPE_BYTE = 0x00000000;
inline constexpr DWORD PIPE_TYPE_MESSAGE = 0x00000004;
inline constexpr DWORD PIPE_READMODE_BYTE = 0x00000000;
inline constexpr DWORD PIPE_READMODE_MESSAGE = 0x00000002;
inline constexpr DWORD PIPE_WAIT = 0x00000000;
inline constexpr DWORD PIPE_NOWAIT = 0x00000001;
inline constexpr DWORD PIPE_ACCEPT_REMOTE_CLIENTS = 0x00000000;
inline constexpr DWORD PIPE_REJECT_REMOTE_CLIENTS = 0x00000008;
inline constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;

inline constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0x00000000;
inline constexpr DWORD NMPWAIT_NOWAIT = 0x00000001;
inline constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFF;

// FILE_FLAG_FIRST_PIPE_INSTANCE fails with ERROR_ACCESS_DENIED when any
// process already has an instance of the name; beyond `maxInstances` live
// instances the call fails with ERROR_PIPE_BUSY. PIPE_TYPE_BYTE and
// PIPE_NOWAIT fail with ERROR_INVALID_PARAMETER. Buffer sizes are advisory,
// as on Windows: the kernel's socket buffers stand in for them.
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
    DWORD inBufferSize, DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES securityAttributes);

// Overlapped: ERROR_IO_PENDING, and the record's event is signalled when a
// client connects; ERROR_PIPE_CONNECTED when a client connected before the
// call. Without an OVERLAPPED record the call waits for a client.
BOOL ConnectNamedPipe(HANDLE namedPipe, LPOVERLAPPED overlapped);

// Sets the read mode of either end (a client end starts in byte-read mode):
// PIPE_READMODE_MESSAGE or PIPE_READMODE_BYTE; PIPE_NOWAIT and the collection
// settings (for remote pipes) fail with ERROR_INVALID_PARAMETER.
BOOL SetNamedPipeHandleState(HANDLE namedPipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout);

// Drops the client (its reads and writes fail with ERROR_BROKEN_PIPE or
// ERROR_PIPE_NOT_CONNECTED) and cancels pending operations; the instance
// takes a client again after the next ConnectNamedPipe.
BOOL DisconnectNamedPipe(HANDLE namedPipe);

// Waits until an instance of the pipe can take a client: ERROR_SEM_TIMEOUT
// when none can within the time, ERROR_FILE_NOT_FOUND when no instance exists.
BOOL WaitNamedPipeW(LPCWSTR namedPipeName, DWORD timeOut);

// The peer's and this end's processes and Terminal Services sessions, as the
// kernel reported the peer when it connected.
BOOL GetNamedPipeClientProcessId(HANDLE pipe, PULONG clientProcessId);
BOOL GetNamedPipeServerProcessId(HANDLE pipe, PULONG serverProcessId);
BOOL GetNamedPipeClientSessionId(HANDLE pipe, PULONG clientSessionId);
BOOL GetNamedPipeServerSessionId(HANDLE pipe, PULONG serverSessionId);

namespace Win32Compat::Internal {

// Whether a CreateFileW name is a pipe name ("\\.\pipe\" first, any case).
bool IsPipeName(LPCWSTR fileName);

// CreateFileW on a pipe name: the client end. ERROR_FILE_NOT_FOUND when no
// instance exists, ERROR_PIPE_BUSY when every instance has a client,
// ERROR_ACCESS_DENIED when the server is another user's.
HANDLE OpenPipeClient(LPCWSTR fileName, DWORD desiredAccess, DWORD flagsAndAttributes);

// ReadFile and WriteFile on either end of a pipe.
bool IsPipeHandle(HANDLE handle);
BOOL ReadPipe(HANDLE pipe, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead,
    LPOVERLAPPED overlapped);
BOOL WritePipe(HANDLE pipe, LPCVOID buffer, DWORD numberOfBytesToWrite, LPDWORD numberOfBytesWritten,
    LPOVERLAPPED overlapped);

} // namespace Win32Compat::Internal
