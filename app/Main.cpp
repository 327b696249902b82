// The program's way in and out. Linux enters at main, its C runtime handing
// the arguments over as UTF-8 already; the Windows entry converts them first.

#include "app/ProgramEntry.h"

#include "tovalin/platform/win32/compat/CommandLine.h"
#include "tovalin/platform/win32/compat/ProcessSignals.h"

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
    return RunScrivlet(argc, argv);
}
