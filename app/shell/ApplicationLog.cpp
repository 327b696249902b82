#include "app/shell/ApplicationLog.h"

#include "tovalin/runtime/PrivateFolders.h"
#include "tovalin/services/storage/NativeFileStream.h"

#include <cstdio>
#include <iostream>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace Scrivlet {
namespace {

constexpr std::size_t LogValueLimit = 16384;
constexpr std::string_view LogTruncationMarker = "...[truncated]";
constexpr std::string_view LogFileName = "Scrivlet.log";

std::string_view LogLevelWord(LogLevel level)
{
    switch (level) {
    case LogLevel::Warning:
        return "WARN";
    case LogLevel::Error:
        return "ERROR";
    case LogLevel::Info:
        break;
    }
    return "INFO";
}

// "2024-05-01T09:03:07.045Z": milliseconds cut, not rounded.
std::string FormatLogTimestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto day = floor<days>(milliseconds);
    const year_month_day date(day);
    const hh_mm_ss<std::chrono::milliseconds> clock(milliseconds - day);
    char text[64];
    const int length = std::snprintf(text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
        static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

bool LogPathExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string LogRefusalMessage(const std::filesystem::path& path, const std::error_code& openError)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    std::string message = "Logging is off: the log file \"" + path.string() + "\" ";
    if (std::filesystem::is_symlink(status))
        message += "is a link, and a link is never written through.";
    else if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        message += "is not a regular file.";
    else
        message += "cannot be opened: " + openError.message();
    return message;
}

} // namespace

std::string CleanLogText(std::string_view text)
{
    const std::string_view kept = text.substr(0, LogValueLimit);
    std::string cleaned;
    cleaned.reserve(kept.size() + LogTruncationMarker.size());
    for (const char byte : kept) {
        if (byte == '\n')
            cleaned += "\\n";
        else if (byte != '\r')
            cleaned += byte;
    }
    if (text.size() > LogValueLimit)
        cleaned += LogTruncationMarker;
    return cleaned;
}

std::string FormatLogLine(std::chrono::system_clock::time_point time, LogLevel level, std::string_view event,
    std::string_view fields)
{
    std::string line = "[";
    line += FormatLogTimestamp(time);
    line += "] [";
    line += LogLevelWord(level);
    line += "] [";
    line += CleanLogText(event);
    line += "]";
    if (!fields.empty()) {
        line += ' ';
        line += CleanLogText(fields);
    }
    return line;
}

ApplicationLog::ApplicationLog() : ApplicationLog(Clock {}) {}

ApplicationLog::ApplicationLog(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return std::chrono::system_clock::now(); };
}

ApplicationLog::~ApplicationLog()
{
    Close();
}

bool ApplicationLog::Open(const std::filesystem::path& folder, std::string_view version, ApplicationLogLimits limits)
{
    std::string line = FormatLogLine(m_clock(), LogLevel::Info, "process.start", {});
    line += " version=";
    line += version; // as given: the caller's own constant, not outside text
    line += '\n';

    const std::lock_guard lock(m_mutex);
    CloseStreamLocked();
    m_folder = folder;
    m_filePath = folder / LogFileName;
    m_maxBytes = limits.maxBytes == 0 ? 1 : limits.maxBytes;
    m_maxFiles = limits.maxFiles;

    if (Tovalin::Internal::CreatePrivateFolders(folder))
        return false;
    std::error_code error;
    // Only a plain file has a size worth rotating for; anything else is
    // refused when it is opened below.
    const std::filesystem::file_status status = std::filesystem::symlink_status(m_filePath, error);
    m_currentSize = 0;
    if (!error && std::filesystem::is_regular_file(status)) {
        const std::uintmax_t size = std::filesystem::file_size(m_filePath, error);
        m_currentSize = error ? 0 : size;
    }
    if (m_currentSize >= m_maxBytes && !RotateLocked())
        return false;
    if (!OpenStreamLocked())
        return false;
    // The first line goes in without the size check, so a fresh file always starts with it.
    if (!AppendLocked(line)) {
        CloseStreamLocked();
        return false;
    }
    m_currentSize += line.size();
    return true;
}

void ApplicationLog::Write(LogLevel level, std::string_view event, std::string_view fields)
{
    // Formatted before the lock, so lines of several threads may land out of time order.
    std::string line = FormatLogLine(m_clock(), level, event, fields);
    line += '\n';

    const std::lock_guard lock(m_mutex);
    if (!m_stream)
        return;
    if (m_maxBytes < m_currentSize + line.size()) {
        CloseStreamLocked();
        if (!RotateLocked() || !OpenStreamLocked())
            return;
    }
    if (AppendLocked(line))
        m_currentSize += line.size();
}

void ApplicationLog::Close()
{
    const std::lock_guard lock(m_mutex);
    CloseStreamLocked();
}

bool ApplicationLog::IsOpen() const
{
    const std::lock_guard lock(m_mutex);
    return m_stream != nullptr;
}

bool ApplicationLog::RotateLocked()
{
    std::error_code error;
    if (m_maxFiles == 0) {
        std::filesystem::remove(m_filePath, error);
        m_currentSize = 0;
        return !error;
    }
    std::filesystem::remove(BackupPath(m_maxFiles), error);
    if (error)
        return false;
    for (std::uint64_t number = m_maxFiles; number >= 2; --number) {
        // A gap in the numbers is skipped; the backups above it still move up.
        const std::filesystem::path older = BackupPath(number - 1);
        if (!LogPathExists(older))
            continue;
        std::filesystem::rename(older, BackupPath(number), error);
        if (error)
            return false;
    }
    const std::filesystem::file_status status = std::filesystem::symlink_status(m_filePath, error);
    if (error && error != std::errc::no_such_file_or_directory)
        return false;
    if (std::filesystem::exists(status)) {
        std::filesystem::rename(m_filePath, BackupPath(1), error);
        if (error)
            return false;
    }
    m_currentSize = 0;
    return true;
}

bool ApplicationLog::OpenStreamLocked()
{
    // Never through a link: the stream is opened on the file itself, shared
    // with readers and writers so the log can be tailed.
    const Tovalin::Internal::NativeFileOpening opening
        = Tovalin::Internal::OpenNativeFile(m_filePath.string(), true, Tovalin::StorageWriteMode::Append);
    if (opening.descriptor < 0) {
        // Once, not at every reopening: nothing else would tell that lines are lost.
        if (!m_refusalReported) {
            m_refusalReported = true;
            std::cerr << LogRefusalMessage(m_filePath, opening.error) << std::endl;
        }
        return false;
    }
    // The log is the user's own, whatever an earlier version made it.
    ::fchmod(opening.descriptor, 0600);
    m_stream = std::make_unique<Tovalin::NativeOutputFileStream>(opening.descriptor);
    return true;
}

void ApplicationLog::CloseStreamLocked()
{
    if (!m_stream)
        return;
    m_stream->flush();
    m_stream.reset();
}

bool ApplicationLog::AppendLocked(std::string_view line)
{
    // A failed stream stays failed: the rest of this opening is lost rather
    // than written after a hole.
    m_stream->write(line.data(), static_cast<std::streamsize>(line.size()));
    m_stream->flush();
    return !m_stream->fail();
}

std::filesystem::path ApplicationLog::BackupPath(std::uint64_t number) const
{
    return m_folder / ("Scrivlet." + std::to_string(number) + ".log");
}

} // namespace Scrivlet
