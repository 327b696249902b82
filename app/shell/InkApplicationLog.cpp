#include "app/shell/InkApplication.h"

#include "app/windows/ApplicationVersion.h"

#include "tovalin/runtime/ApplicationPaths.h"

#include <filesystem>

namespace Scrivlet {
namespace {

// 1 MiB a file and three backups: at most four files.
constexpr ApplicationLogLimits ApplicationLogFileLimits { 1048576, 3 };
constexpr std::string_view FatalLogEvent = "application.fatal";

// Creates the local data folder when missing; throws what
// EnsureApplicationDataFolder throws.
std::filesystem::path ApplicationLogFolder(const Tovalin::ApplicationPaths& paths)
{
    return Tovalin::EnsureApplicationDataFolder(paths) / "Logs";
}

} // namespace

void InkApplication::OpenLog()
{
    if (m_logger.IsOpen())
        return;
    std::filesystem::path folder;
    try {
        folder = ApplicationLogFolder(m_paths);
    } catch (const std::filesystem::filesystem_error&) {
        // A log that cannot be kept must not stop the program.
        return;
    }
    m_logger.Open(folder, ApplicationVersion, ApplicationLogFileLimits);
}

void InkApplication::LogFatal(std::string_view message)
{
    // Called while a failure is being reported: nothing may escape.
    try {
        OpenLog();
        m_logger.Write(LogLevel::Error, FatalLogEvent, message);
    } catch (...) {
    }
}

void WriteFatalLog(std::string_view message) noexcept
{
    try {
        const Tovalin::ApplicationPaths paths = Tovalin::ApplicationPaths::Create(BuildApplicationIdentity());
        ApplicationLog logger;
        if (logger.Open(ApplicationLogFolder(paths), ApplicationVersion, ApplicationLogFileLimits))
            logger.Write(LogLevel::Error, FatalLogEvent, message);
        logger.Close();
    } catch (...) {
    }
}

} // namespace Scrivlet
