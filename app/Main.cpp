// The program's way in and out: create the one application, run it, destroy
// it. The C runtime of this platform hands the arguments over as UTF-8
// already, so main is the entry itself.

#include "app/InkApplication.h"

#include "tovalin/platform/win32/compat/ProcessSignals.h"
#include "tovalin/runtime/FatalErrorMessage.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

void ReportFatalFailure(const std::string& message)
{
    if (Tovalin::ShowFatalErrorMessage("Scrivlet", message) == Tovalin::FatalErrorMessageStatus::Shown)
        return;
    std::fputs("Scrivlet: ", stderr);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

int main(int argc, char** argv)
{
    // A request to end the program reaches its windows as WM_CLOSE, so it
    // ends as when the user closes them.
    Win32Compat::CloseWindowsOnTerminationSignals();
    std::unique_ptr<Scrivlet::InkApplication> application;
    std::string message;
    try {
        application = std::make_unique<Scrivlet::InkApplication>(argc, argv);
        const int exitCode = application->Run();
        application.reset();
        return exitCode;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown startup failure.";
    }
    ReportFatalFailure(message);
    application.reset();
    return 1;
}
