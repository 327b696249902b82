/*
 * Lists a folder's direct children, or walks the tree below it, and turns what it finds into
 * storage items with the properties asked for. Both ways step through a directory iterator, look
 * at each child, and keep going past children they cannot inspect. Those failures gather in
 * UnavailableEntries, and Finish turns them into a partial success at the end. The walk keeps the
 * folders it still has to read on a stack instead of recursing. Cancellation is checked before
 * each child and leaves as an exception, so no partial list is returned then.
 */
#include "tovalin/services/storage/StorageFolderEnumeration.h"

#include "tovalin/platform/win32/compat/InjectedFileErrors.h"
#include "tovalin/services/storage/LocalStorageItemHandle.h"
#include "tovalin/services/storage/StoragePathHelpers.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace Tovalin::Internal {

namespace {

namespace fs = std::filesystem;

// The item limit comes from the caller and may be huge, so the space reserved up front is capped;
// a longer listing grows as it goes.
constexpr std::uint64_t MaximumReservedEntries = 4096;

// Chooses between full and partial success by the failure count alone. Folders left unentered
// because of the depth are not counted there, so a depth-limited walk without failures still ends
// as a full success.
template <typename T>
StorageResult<T> Finish(T value, const UnavailableEntries& unavailable)
{
    if (unavailable.Count() == 0)
        return StorageResult<T>::Succeeded(std::move(value));
    return StorageResult<T>::PartiallySucceeded(unavailable.Message(), std::move(value));
}

// The child's kind, or nothing when it could not be inspected (recorded).
std::optional<StorageItemKind> InspectChild(const fs::path& child, UnavailableEntries& unavailable)
{
    fs::file_status status;
    if (std::error_code error = QueryLinkStatus(child, status)) {
        unavailable.RecordUnavailableEntry(child, error);
        return std::nullopt;
    }
    return KindOfStatus(status);
}

// Failures here are not recorded: a failed stat leaves size and time empty, and the child keeps
// its place in the listing. A property that does not fit the kind stays empty too, so a folder
// listed with includeSize alone gets properties that hold only its kind.
std::optional<StorageItemProperties> BuildEntryProperties(const fs::path& child, StorageItemKind kind,
    const StorageEntryOptions& options)
{
    if (!options.includeSize && !options.includeLastWriteTime && !options.includeLinkTarget)
        return std::nullopt;
    StorageItemProperties properties;
    properties.kind = kind;
    const bool wantsSize = options.includeSize && kind == StorageItemKind::File;
    const bool wantsTime =
        options.includeLastWriteTime && (kind == StorageItemKind::File || kind == StorageItemKind::Folder);
    // stat follows links, but only children already found to be files or folders get this far.
    if (wantsSize || wantsTime) {
        struct stat status {};
        if (::stat(child.c_str(), &status) == 0) {
            if (wantsSize)
                properties.size = static_cast<std::uint64_t>(status.st_size);
            if (wantsTime)
                properties.lastWriteTime = LastWriteNanoseconds(status);
        }
    }
    if (options.includeLinkTarget && kind == StorageItemKind::Link) {
        std::error_code ignored;
        properties.linkTarget = ReadLinkTarget(child, ignored);
    }
    return properties;
}

// A folder still to be read. entryIndex leads back to the folder's own entry when reading it
// fails; it is an index because a growing vector would invalidate a pointer. The root has no entry
// and so no index.
struct PendingFolder {
    fs::path path;
    std::string relativePath;
    std::uint64_t depth = 0;
    std::optional<std::size_t> entryIndex;
};

class Traversal {
public:
    Traversal(const StorageFolderTraversalOptions& options, const CancellationToken& cancellation)
        : m_options(options), m_cancellation(cancellation)
    {
    }

    // Takes folders from the back of m_pending until none are left. If the root holds folders a
    // and b, found in that order, both entries come first, then everything below b, then
    // everything below a.
    StorageResult<StorageFolderTraversalResult> Run(const fs::path& root)
    {
        m_cancellation.ThrowIfCancellationRequested();
        m_result.entries.reserve(static_cast<std::size_t>(std::min(m_options.itemLimit, MaximumReservedEntries)));
        m_pending.push_back({root, {}, 0, std::nullopt});
        while (!m_pending.empty()) {
            m_cancellation.ThrowIfCancellationRequested();
            PendingFolder folder = std::move(m_pending.back());
            m_pending.pop_back();
            fs::directory_iterator entries;
            if (std::error_code error = OpenEnumeration(folder.path, entries)) {
                // Without the root there is nothing to list, so the call fails. Any other
                // unreadable folder is marked incomplete and counted, and the walk goes on.
                if (!folder.entryIndex)
                    return StorageResult<StorageFolderTraversalResult>::FromError(error);
                MarkIncomplete(folder);
                RecordUnavailableEntry(folder.path, error);
                continue;
            }
            if (!ListFolder(folder, entries))
                return StorageResult<StorageFolderTraversalResult>::Failure(StorageStatus::LimitExceeded,
                    "Folder traversal exceeded the configured item limit.");
        }
        return Finish(std::move(m_result), m_unavailable);
    }

private:
    void RecordUnavailableEntry(const fs::path& path, const std::error_code& error)
    {
        m_unavailable.RecordUnavailableEntry(path, error);
        ++m_result.skippedCount;
    }

    void MarkIncomplete(const PendingFolder& folder)
    {
        if (folder.entryIndex)
            m_result.entries[*folder.entryIndex].complete = false;
    }

    // False when the item limit is exceeded.
    bool ListFolder(const PendingFolder& folder, fs::directory_iterator& entries)
    {
        while (entries != fs::directory_iterator()) {
            m_cancellation.ThrowIfCancellationRequested();
            // The path is copied because advancing the iterator replaces its entry. An advance
            // error is held back until this child has been listed, so the child is not lost with
            // the rest.
            const fs::path child = entries->path();
            std::error_code advanceError;
            entries.increment(advanceError);
            fs::file_status status;
            if (std::error_code error = QueryLinkStatus(child, status)) {
                RecordUnavailableEntry(child, error);
            } else {
                // Tested before adding: with a limit of 3, three entries pass and a fourth child
                // fails the whole walk. Children that could not be inspected do not use up the
                // limit.
                if (m_result.entries.size() >= m_options.itemLimit)
                    return false;
                AddEntry(folder, child, KindOfStatus(status));
            }
            if (advanceError) {
                MarkIncomplete(folder);
                RecordUnavailableEntry(folder.path, advanceError);
                break;
            }
        }
        return true;
    }

    void AddEntry(const PendingFolder& folder, const fs::path& child, StorageItemKind kind)
    {
        const std::string name = ItemDisplayName(child.native());
        StorageFolderTraversalEntry entry;
        entry.item = MakeLocalStorageItem(child.native(), kind);
        entry.relativePath = folder.relativePath.empty() ? name : folder.relativePath + "/" + name;
        entry.properties = BuildEntryProperties(child, kind, m_options.entryOptions);
        m_result.entries.push_back(std::move(entry));
        if (kind != StorageItemKind::Folder)
            return;
        // With maxDepth 1, the root at depth 0 queues its folders at depth 1. Folders found inside
        // those fail the test 1 < 1, so they are listed but not entered.
        if (folder.depth < m_options.maxDepth) {
            m_pending.push_back(
                {child, m_result.entries.back().relativePath, folder.depth + 1, m_result.entries.size() - 1});
            return;
        }
        m_result.entries.back().complete = false;
        ++m_result.skippedCount;
    }

    // The options and the token are held by reference and must outlive the traversal.
    const StorageFolderTraversalOptions& m_options;
    const CancellationToken& m_cancellation;
    StorageFolderTraversalResult m_result;
    std::vector<PendingFolder> m_pending;
    UnavailableEntries m_unavailable;
};

} // namespace

void UnavailableEntries::RecordUnavailableEntry(const fs::path& path, const std::error_code& error)
{
    ++m_count;
    if (m_firstMessage.empty())
        m_firstMessage = "Unable to inspect '" + ItemDisplayName(path.native()) + "': " + error.message();
}

std::string UnavailableEntries::Message() const
{
    if (m_count == 0)
        return {};
    return std::to_string(m_count)
        + (m_count == 1 ? " directory entry was unavailable. " : " directory entries were unavailable. ")
        + m_firstMessage;
}

StorageResult<std::vector<StorageFolderEntry>> GetEntriesWork(const LocalStorageItemHandle& handle,
    const StorageEntryOptions& options, const CancellationToken& cancellation)
{
    using Entries = std::vector<StorageFolderEntry>;
    cancellation.ThrowIfCancellationRequested();
    const fs::path folder = ToFileSystemPath(handle.Snapshot().path);
    fs::directory_iterator entries;
    if (std::error_code error = OpenEnumeration(folder, entries))
        return StorageResult<Entries>::FromError(error);

    Entries result;
    UnavailableEntries unavailable;
    while (entries != fs::directory_iterator()) {
        cancellation.ThrowIfCancellationRequested();
        const fs::path child = entries->path();
        std::error_code advanceError;
        entries.increment(advanceError);
        if (const std::optional<StorageItemKind> kind = InspectChild(child, unavailable))
            result.push_back({MakeLocalStorageItem(child.native(), *kind), BuildEntryProperties(child, *kind, options)});
        if (advanceError) {
            unavailable.RecordUnavailableEntry(folder, advanceError);
            break;
        }
    }
    return Finish(std::move(result), unavailable);
}

StorageResult<StorageFolderTraversalResult> TraverseWork(const LocalStorageItemHandle& handle,
    const StorageFolderTraversalOptions& options, const CancellationToken& cancellation)
{
    if (options.itemLimit == 0)
        return StorageResult<StorageFolderTraversalResult>::Failure(StorageStatus::LimitExceeded,
            "The traversal item limit must be greater than zero.");
    const fs::path root = ToFileSystemPath(handle.Snapshot().path);
    return Traversal(options, cancellation).Run(root);
}

} // namespace Tovalin::Internal
