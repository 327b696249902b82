// The program's way in and out. Linux enters at main, its C runtime handing
// the arguments over as UTF-8 already; the Windows entry converts them first.

#include "app/shell/ProgramEntry.h"

#include "tovalin/platform/win32/compat/CommandLine.h"
#include "tovalin/platform/win32/compat/ProcessSignals.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Before main: no visual may have read the property yet.
[[maybe_unused]] const bool ScrivletVisualDefaultsRegistered = [] {
    Scrivlet::RegisterProgramVisualDefaults();
    return true;
}();

int RunScrivlet(int argc, char** argv)
{
    // The windows hide rather than close and only an explicit request ends
    // the run, so a request to end the program ends its loop: OnExit still
    // runs and the exit code is 0.
    Win32Compat::QuitOnTerminationSignals();
    return Scrivlet::RunProgram(argc, argv);
}

} // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return Scrivlet::EnterWithCommandLine(GetCommandLineW(), RunScrivlet);
}

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // Large blocks (frames, ink layers, captures) get mappings of their own
    // and go back to the system when freed, as the Windows heap does with
    // them. Left to itself, glibc raises this bound to the largest block
    // freed so far, and a frame given back while the program idles would
    // stay resident in the heap.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
#endif
    return RunScrivlet(argc, argv);
}
