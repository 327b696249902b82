// The program's way in and out. Linux enters at main, its C runtime handing
// the arguments over as UTF-8 already; the Windows entry converts them first.

#include "app/ProgramEntry.h"

#include "tovalin/platform/win32/compat/CommandLine.h"
#include "tovalin/platform/win32/compat/ProcessSignals.h"

namespace {

int RunScrivlet(int argc, char** argv)
{
    // A request to end the program reaches its windows as WM_CLOSE, so it
    // ends as when the user closes them.
    Win32Compat::CloseWindowsOnTerminationSignals();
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
