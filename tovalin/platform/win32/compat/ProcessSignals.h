#pragma once

// How a request to end the program reaches it. On Windows the desktop asks a
// program to end by posting WM_CLOSE to its top-level windows (the task
// manager, taskkill without /F, a shutdown); here the same request arrives as
// SIGINT or SIGTERM. A program that asks for it gets that request as Windows
// delivers it: WM_CLOSE posted to each visible top-level window of the process.

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Win32Compat {

// From now on SIGINT and SIGTERM post WM_CLOSE to every visible top-level
// window of the process; when there is none, the calling thread gets WM_QUIT
// with exit code 0. The calling thread's message waits (GetMessageW,
// PeekMessageW, MsgWaitForMultipleObjectsEx) watch for the signals, so the
// posting happens on that thread, never inside the signal handler. A later
// call moves the watch to its own thread. FALSE when the handlers cannot be
// installed.
BOOL CloseWindowsOnTerminationSignals();

// The same watch, but a signal ends the calling thread's message loop at once
// (WM_QUIT, exit code 0) whatever its windows do with WM_CLOSE: for a program
// whose windows hide rather than close, as one that ends with the session.
BOOL QuitOnTerminationSignals();

} // namespace Win32Compat

namespace Win32Compat::Internal {

// Whether a termination signal waits to be turned into WM_CLOSE; costs one
// relaxed atomic load.
bool TerminationSignalPending();

// On the watching thread, with the window manager's lock NOT held: turns a
// pending termination signal into the posted messages. Other threads do nothing.
void DeliverTerminationSignal();

// Whether the thread of this id watches the signals: its message waits must
// poll its queue's descriptor, which the signal handler writes.
bool WatchesTerminationSignals(DWORD threadId);

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

// Puts back the signal dispositions that were there before the watch and forgets a pending signal.
void ResetTerminationSignals();

} // namespace Win32Compat::Testing
