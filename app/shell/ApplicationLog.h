#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Tovalin {
class NativeOutputFileStream;
} // namespace Tovalin

namespace Scrivlet {

// Any value other than these three is written as INFO.
enum class LogLevel : std::int32_t {
    Info = 0,
    Warning = 1,
    Error = 2,
};

struct ApplicationLogLimits {
    std::uint64_t maxBytes = 0; // 0 is taken as 1
    std::uint64_t maxFiles = 0; // numbered backups kept; 0 deletes a full file
};

// The application's text log "Scrivlet.log": one line per event, flushed at
// once, rotated into numbered backups (Scrivlet.1.log the newest) when a line
// would take it past maxBytes. Every operation may be called from any thread;
// none throws for a file-system failure: a line that cannot be written is lost.
class ApplicationLog {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    ApplicationLog();
    // Tests give a clock of their own; an empty one means the system clock.
    explicit ApplicationLog(Clock clock);
    ~ApplicationLog();

    ApplicationLog(const ApplicationLog&) = delete;
    ApplicationLog& operator=(const ApplicationLog&) = delete;

    // Opens (or reopens) the log in `folder`, creating the folder, and writes
    // the "process.start" line. False when the folder cannot be made, a
    // needed rotation fails, "Scrivlet.log" is a link or cannot be opened, or
    // the first line cannot be written. With nowhere else to say it, a log
    // file that cannot be opened is reported once on standard error.
    bool Open(const std::filesystem::path& folder, std::string_view version, ApplicationLogLimits limits);
    // Both texts are UTF-8; an empty fields text is allowed. Does nothing
    // while the log is closed.
    void Write(LogLevel level, std::string_view event, std::string_view fields);
    void Close();
    bool IsOpen() const;

private:
    bool RotateLocked();
    bool OpenStreamLocked();
    void CloseStreamLocked();
    // Writes and flushes; false once the stream has failed.
    bool AppendLocked(std::string_view line);
    std::filesystem::path BackupPath(std::uint64_t number) const;

    Clock m_clock;
    mutable std::mutex m_mutex;
    std::filesystem::path m_folder;
    std::filesystem::path m_filePath;
    std::unique_ptr<Tovalin::NativeOutputFileStream> m_stream;
    std::uint64_t m_maxBytes = 1;
    std::uint64_t m_maxFiles = 0;
    std::uint64_t m_currentSize = 0;
    bool m_refusalReported = false;
};

// One log line without its line feed: "[time] [LEVEL] [event]" and, when
// fields is not empty, a space and the fields. Both texts are cleaned.
std::string FormatLogLine(std::chrono::system_clock::time_point time, LogLevel level, std::string_view event,
    std::string_view fields);

// A line feed becomes backslash and 'n', a carriage return is dropped; only
// the first 16384 input bytes are kept, then "...[truncated]" follows.
std::string CleanLogText(std::string_view text);

// Writes one "application.fatal" entry through a logger of its own, for when
// no application object exists. Never throws.
void WriteFatalLog(std::string_view message) noexcept;

} // namespace Scrivlet
