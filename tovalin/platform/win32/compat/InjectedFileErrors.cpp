/*
 * Lets tests make file operations fail: InjectFileError queues errors, and TakeInjectedFileError
 * answers the errno value to report for an operation on a path, or 0 for none. A separate list
 * under its own lock collects the paths recorded as synced until TakeSyncedFiles empties it.
 */
#include "tovalin/platform/win32/compat/InjectedFileErrors.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> anyArmed {false};
std::mutex injectionsMutex;
std::vector<Win32Compat::Testing::InjectedFileError> injections;
std::mutex syncedFilesMutex;
std::vector<std::string> syncedFiles;

bool Matches(const Win32Compat::Testing::InjectedFileError& injection, Win32Compat::FileOperation operation,
    std::string_view path)
{
    // An empty `pathContains` matches every path.
    return injection.operation == operation
        && (injection.pathContains.empty() || path.find(injection.pathContains) != std::string_view::npos);
}

} // namespace

namespace Win32Compat {

int TakeInjectedFileError(FileOperation operation, std::string_view path) noexcept
{
    // Spares calls the lock while nothing is queued. The flag is only a hint; the list itself is
    // read under the mutex.
    if (!anyArmed.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard lock(injectionsMutex);
    for (auto entry = injections.begin(); entry != injections.end(); ++entry) {
        if (!Matches(*entry, operation, path))
            continue;
        // A skipped entry does not end the search, so a later one may still answer this call.
        if (entry->skip > 0) {
            --entry->skip;
            continue;
        }
        // Read before the erase, which invalidates `entry`. A count that starts at 0 never runs
        // out.
        const int error = entry->errnoValue;
        if (entry->count > 0 && --entry->count == 0)
            injections.erase(entry);
        anyArmed.store(!injections.empty(), std::memory_order_relaxed);
        return error;
    }
    return 0;
}

void RecordFileSynced(std::string_view path)
{
    std::lock_guard lock(syncedFilesMutex);
    syncedFiles.emplace_back(path);
}

} // namespace Win32Compat

namespace Win32Compat::Testing {

void InjectFileError(InjectedFileError injection)
{
    std::lock_guard lock(injectionsMutex);
    injections.push_back(std::move(injection));
    anyArmed.store(true, std::memory_order_relaxed);
}

std::vector<std::string> TakeSyncedFiles()
{
    std::lock_guard lock(syncedFilesMutex);
    return std::exchange(syncedFiles, {});
}

void ClearInjectedFileErrors()
{
    std::lock_guard lock(injectionsMutex);
    injections.clear();
    anyArmed.store(false, std::memory_order_relaxed);
}

} // namespace Win32Compat::Testing
