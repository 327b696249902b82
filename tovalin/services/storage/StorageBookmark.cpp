/*
 * Packs an item's kind and path into a byte token and turns such a token back into an item.
 * Parsing checks only the bytes; OpenBookmarkWork then also compares the kind with what is at the
 * path now. OpenBookmark runs that second form on the storage item queue and hands the result to
 * the callback.
 */
#include "tovalin/services/storage/StorageBookmark.h"

#include "tovalin/services/storage/StoragePathHelpers.h"
#include "tovalin/services/storage/StoragePipeline.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace Tovalin {

namespace {

// The text and its terminating zero: a token that differs here is not ours.
constexpr std::string_view BookmarkMagic {"Tovalin.LocalStorage.v2\0", 24};
// The parser's upper bound for the kind byte; a kind numbered above Other would be refused when
// read back.
constexpr std::uint8_t HighestKind = static_cast<std::uint8_t>(StorageItemKind::Other);

} // namespace

StorageBookmark MakeStorageBookmark(const std::string& path, StorageItemKind kind)
{
    StorageBookmark bookmark;
    // The magic takes 24 bytes, the kind sits at index 24 and the path starts at 25, so "/a" gives
    // 27 bytes. The path has no terminator; it runs to the end of the token.
    bookmark.bytes.resize(BookmarkMagic.size() + 1 + path.size());
    auto next = std::copy(BookmarkMagic.begin(), BookmarkMagic.end(), bookmark.bytes.begin());
    *next++ = static_cast<std::uint8_t>(kind);
    std::copy(path.begin(), path.end(), next);
    return bookmark;
}

StorageResult<StorageItem> ParseStorageBookmark(const std::vector<std::uint8_t>& token)
{
    const std::size_t kindOffset = BookmarkMagic.size();
    // The size test comes first, because the comparison and the kind lookup read 25 bytes
    // unchecked. A token of exactly 25 bytes has an empty path and is refused.
    if (token.size() <= kindOffset + 1 || !std::equal(BookmarkMagic.begin(), BookmarkMagic.end(), token.begin(),
            [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; }))
        return StorageResult<StorageItem>::FromError(std::errc::invalid_argument);
    // Checked before the cast below, so a number beyond the known kinds never becomes a
    // StorageItemKind.
    if (token[kindOffset] > HighestKind)
        return StorageResult<StorageItem>::FromError(std::errc::invalid_argument);
    std::string path(token.begin() + static_cast<std::ptrdiff_t>(kindOffset + 1), token.end());
    // The system reads a path only up to a NUL: "victim.conf\0.png" would name
    // one file and act on another.
    if (path.find('\0') != std::string::npos)
        return StorageResult<StorageItem>::FromError(std::errc::invalid_argument);
    return StorageResult<StorageItem>::Succeeded(
        MakeLocalStorageItem(std::move(path), static_cast<StorageItemKind>(token[kindOffset])));
}

namespace Internal {

StorageResult<StorageItem> OpenBookmarkWork(const std::vector<std::uint8_t>& token)
{
    StorageResult<StorageItem> parsed = ParseStorageBookmark(token);
    // A malformed token ends here, before the file system is asked.
    if (!parsed.value)
        return parsed;
    std::filesystem::file_status status;
    if (const std::error_code error = QueryLinkStatus(ToFileSystemPath(*parsed.value->TryGetNativePath()), status))
        return StorageResult<StorageItem>::FromError(error);
    // Something of another kind in its place counts as gone.
    if (KindOfStatus(status) != parsed.value->GetKind())
        return StorageResult<StorageItem>::FromError(std::errc::no_such_file_or_directory);
    return parsed;
}

} // namespace Internal

AsyncOperation OpenBookmark(const DispatcherHandle& dispatcher, std::vector<std::uint8_t> token,
    std::function<void(StorageResult<StorageItem>)> callback)
{
    // The work runs later on the queue, so the lambda owns the token instead of referring to the
    // caller's.
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [token = std::move(token)](const CancellationToken&) { return Internal::OpenBookmarkWork(token); },
        std::move(callback));
}

} // namespace Tovalin
