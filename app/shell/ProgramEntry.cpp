/*
 * Carries the program from its command line to its exit code. EnterWithCommandLine builds a UTF-8
 * argv and lends it to the entry, which leads through RunScrivlet to RunProgram; the strings live
 * in EnterWithCommandLine's frame, so they last for the whole run. RunProgram then creates, runs
 * and destroys the application, and turns an exception from creation or the run into a log entry,
 * a message and exit code 1.
 */
#include "app/shell/ProgramEntry.h"

#include "app/shell/ApplicationLog.h"
#include "app/shell/InkApplication.h"

#include "tovalin/platform/win32/compat/CommandLine.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/runtime/FatalErrorMessage.h"
#include "tovalin/tree/Visual.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

constexpr const char* UnknownStartupFailure = "Unknown startup failure.";

// CommandLineToArgvW returns the pointers and their strings as one block, so a single LocalFree
// releases them together.
struct ProgramArgumentListDeleter {
    void operator()(LPWSTR* arguments) const { LocalFree(arguments); }
};

// Strict: an argument with an unpaired surrogate would otherwise arrive as
// another text (a path naming a different file), so it arrives empty.
std::string ConvertProgramArgument(LPCWSTR argument)
{
    if (argument == nullptr)
        return {};
    // A length of -1 counts the terminator too: "ab" gives size 3 and an empty argument gives 1.
    // The final byte is therefore dropped when the string is built.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::vector<char> buffer(static_cast<std::size_t>(size));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument, -1, buffer.data(), size, nullptr, nullptr)
        != size)
        return {};
    return std::string(buffer.data(), buffer.size() - 1);
}

// The product's name is the title of the message and the prefix of its
// standard-error form.
void ReportFatalFailure(const std::string& message)
{
    const std::string product = BuildApplicationIdentity().productName;
    if (Tovalin::ShowFatalErrorMessage(product, message) == Tovalin::FatalErrorMessageStatus::Shown)
        return;
    std::fwrite(product.data(), 1, product.size(), stderr);
    std::fputs(": ", stderr);
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

int EnterWithCommandLine(const char16_t* commandLine, const ProgramMain& entry)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, ProgramArgumentListDeleter> wide(CommandLineToArgvW(commandLine, &count));
    if (!wide)
        count = 0;
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index)
        arguments.push_back(ConvertProgramArgument(wide.get()[index]));
    // These point into the strings' own buffers, so `arguments` must not change from here until
    // `entry` returns. The closing null is not counted: two arguments give argc 2 and three
    // pointers.
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return entry(static_cast<int>(arguments.size()), pointers.data());
}

int RunProgram(int argc, char** argv, const ApplicationFactory& createApplication)
{
    // Declared outside the try so that a failure during the run can still be logged through the
    // application itself.
    std::unique_ptr<InkApplication> application;
    std::string message;
    try {
        application = createApplication(argc, argv);
        const int exitCode = application->Run();
        application.reset();
        return exitCode;
    } catch (const std::exception& error) {
        // Copied, because the text may die with the exception once the handler ends.
        message = error.what();
    } catch (...) {
        message = UnknownStartupFailure;
    }
    // A failed constructor left no object: a logger of its own writes the entry.
    if (application)
        application->LogFatal(message);
    else
        WriteFatalLog(message);
    ReportFatalFailure(message);
    application.reset();
    return 1;
}

int RunProgram(int argc, char** argv)
{
    // `count` refers to the argc parameter of the RunProgram call that owns the application, so
    // the reference stays valid for the application's whole life.
    return RunProgram(argc, argv, [](int& count, char** arguments) {
        return std::make_unique<InkApplication>(count, arguments);
    });
}

void RegisterProgramVisualDefaults()
{
    static const bool registered = [] {
        const Tovalin::StyledProperty<bool>& clip = Tovalin::Visual::IsClipToBoundsEnabledProperty();
        // Changes the default to true and passes the property's existing flags on unchanged.
        clip.AddOwner<Tovalin::Visual>(Tovalin::StyledPropertyMetadata<bool>(true, clip.Flags()));
        return true;
    }();
    (void)registered;
}

} // namespace Scrivlet
