/*
 * Keeps a process-wide linked list of package descriptors and turns it into asset providers.
 * Registration objects link themselves in when constructed and out when destroyed.
 * CreateCompiledAssetProviders copies the descriptor pointers under the registry's lock and
 * validates each package after releasing it. A provider works only on validated data, and its
 * lookups rely on what validation established: entries in strictly ascending path order, each with
 * a byte range inside the payload.
 */
#include "tovalin/services/assets/CompiledAssetPackage.h"

#include "tovalin/services/assets/AssetErrors.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace Tovalin {

namespace {

// The list is intrusive: its nodes are the registration objects themselves, so linking one
// allocates nothing. The mutex guards head and the m_next links.
struct CompiledAssetRegistry {
    std::mutex mutex;
    CompiledAssetPackageRegistration* head = nullptr;
    // Set when a lock could not be taken, because the list may then lack a package or still hold a
    // destroyed registration. It is not cleared again.
    bool unsafe = false;
};

// Made on first use, so registrations in any translation unit find it ready
// and it outlives every one of them.
CompiledAssetRegistry& Registry()
{
    static CompiledAssetRegistry registry;
    return registry;
}

// Byte order, shorter first on a common prefix.
int ComparePaths(std::string_view a, std::string_view b) noexcept
{
    // Validation and the binary search must share this order, or lookups could miss entries. Bytes
    // compare as unsigned values, so '.' (0x2E) sorts before '/' (0x2F) and "a.txt" comes before
    // "a/b".
    return a.compare(b);
}

} // namespace

CompiledAssetPackageRegistration::CompiledAssetPackageRegistration(const CompiledAssetPackageDescriptor* descriptor) noexcept
    : m_descriptor(descriptor)
{
    CompiledAssetRegistry& registry = Registry();
    // Locking a std::mutex can throw std::system_error, and letting it leave this noexcept
    // constructor would terminate the process during static initialization.
    try {
        std::lock_guard lock(registry.mutex);
        m_next = registry.head;
        registry.head = this;
    } catch (const std::system_error&) {
        // A null descriptor tells the destructor that this object was not linked, so it leaves the
        // list alone.
        m_descriptor = nullptr;
        registry.unsafe = true;
    }
}

CompiledAssetPackageRegistration::~CompiledAssetPackageRegistration()
{
    if (m_descriptor == nullptr)
        return;
    CompiledAssetRegistry& registry = Registry();
    try {
        std::lock_guard lock(registry.mutex);
        // link holds the address of the pointer that leads to the current node, first head and
        // then each m_next, so removing the first node needs no special case. Removing B from A,
        // B, C stops with link at A's m_next and stores C there.
        for (CompiledAssetPackageRegistration** link = &registry.head; *link != nullptr; link = &(*link)->m_next) {
            if (*link == this) {
                *link = m_next;
                break;
            }
        }
        m_descriptor = nullptr;
        m_next = nullptr;
    } catch (const std::system_error&) {
        registry.unsafe = true;
    }
}

std::vector<std::shared_ptr<IAssetProvider>> CreateCompiledAssetProviders()
{
    // The pointers are copied out first so that validation, which allocates and can throw, runs
    // without the registry lock.
    std::vector<const CompiledAssetPackageDescriptor*> descriptors;
    {
        CompiledAssetRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        // Tested before the walk, since after a failed unlink the list may lead to a destroyed
        // registration.
        if (registry.unsafe)
            throw AssetError("The compiled asset catalog could not be initialized safely.");
        for (const CompiledAssetPackageRegistration* item = registry.head; item != nullptr; item = item->m_next)
            descriptors.push_back(item->m_descriptor);
    }
    std::vector<std::shared_ptr<IAssetProvider>> providers;
    providers.reserve(descriptors.size());
    // Nothing here catches a validation error, so one invalid package fails the whole call instead
    // of giving a partial list.
    for (const CompiledAssetPackageDescriptor* descriptor : descriptors)
        providers.push_back(std::make_shared<CompiledAssetProvider>(ValidateCompiledAssetPackage(*descriptor)));
    return providers;
}

// The identifier is copied, but the payload and entry table are kept as pointers, so both must
// outlive the returned data and the providers using it.
std::shared_ptr<const CompiledPackageData> ValidateCompiledAssetPackage(const CompiledAssetPackageDescriptor& descriptor)
{
    if (descriptor.version != CompiledAssetPackageVersion)
        throw std::invalid_argument("A compiled asset package uses an unsupported descriptor version.");
    if (descriptor.packageIdentifier == nullptr)
        throw std::invalid_argument("A compiled asset package requires a package identifier.");
    // A null payload is accepted only with size 0, and the range check below then admits only
    // entries with offset 0 and size 0.
    if (descriptor.payloadSize != 0 && descriptor.payload == nullptr)
        throw std::invalid_argument("A non-empty compiled asset package requires a payload pointer.");
    if (descriptor.entryCount != 0 && descriptor.entries == nullptr)
        throw std::invalid_argument("A compiled asset package with entries requires an entry table.");
    const std::string identifier = descriptor.packageIdentifier;
    // The URI is discarded; the call makes an identifier that FromParts refuses fail here even
    // when the table has no entries.
    AssetUri::FromParts(identifier, {});
    for (std::uint64_t i = 0; i < descriptor.entryCount; ++i) {
        const CompiledAssetEntry& entry = descriptor.entries[i];
        if (entry.path == nullptr)
            throw std::invalid_argument("A compiled asset entry requires a path.");
        // Subtracting after the offset test avoids the wrap that offset + size could have. With
        // payloadSize 100 and offset 90, size 10 passes and size 11 fails, since 100 - 90 < 11.
        if (entry.offset > descriptor.payloadSize || descriptor.payloadSize - entry.offset < entry.size)
            throw std::invalid_argument("A compiled asset entry lies outside its package payload.");
        if (AssetUri::FromParts(identifier, entry.path).IsDirectory())
            throw std::invalid_argument("A compiled asset entry path must identify a file.");
        if (i == 0)
            continue;
        // Comparing neighbours is enough, as strict ascent at each step leaves the whole table
        // sorted and free of duplicates. A repeat that is not adjacent shows up as an order error:
        // "a", "b", "a" fails at the third entry.
        const int order = ComparePaths(descriptor.entries[i - 1].path, entry.path);
        if (order == 0)
            throw AssetConflictError(
                "Compiled asset package '" + identifier + "' contains duplicate path '" + entry.path + "'.");
        if (order > 0)
            throw std::invalid_argument("A compiled asset package entry table must be sorted by path.");
    }
    return std::make_shared<const CompiledPackageData>(
        CompiledPackageData { identifier, descriptor.payload, descriptor.entries, descriptor.entryCount });
}

const CompiledAssetEntry* CompiledAssetProvider::FindEntry(const std::string& path) const noexcept
{
    const CompiledAssetEntry* first = m_data->entries;
    const CompiledAssetEntry* last = first + m_data->entryCount;
    const CompiledAssetEntry* found = std::lower_bound(first, last, path,
        [](const CompiledAssetEntry& entry, const std::string& wanted) { return ComparePaths(entry.path, wanted) < 0; });
    // lower_bound gives the first entry not less than the path, which may be a different one:
    // looking for "b" among "a" and "c" lands on "c". An empty table gives found == last.
    if (found == last || ComparePaths(found->path, path) != 0)
        return nullptr;
    return found;
}

bool CompiledAssetProvider::Exists(const AssetUri& uri) const
{
    if (uri.IsDirectory())
        throw std::invalid_argument("CompiledAssetProvider::Exists requires an asset URI, not a directory URI.");
    return uri.PackageIdentifier() == m_data->packageIdentifier && FindEntry(uri.Path()) != nullptr;
}

std::optional<Asset> CompiledAssetProvider::TryOpen(const AssetUri& uri) const
{
    if (uri.IsDirectory())
        throw std::invalid_argument("CompiledAssetProvider::TryOpen requires an asset URI, not a directory URI.");
    if (uri.PackageIdentifier() != m_data->packageIdentifier)
        return std::nullopt;
    const CompiledAssetEntry* entry = FindEntry(uri.Path());
    if (entry == nullptr)
        return std::nullopt;
    const std::uint8_t* data = m_data->payload == nullptr ? nullptr : m_data->payload + entry->offset;
    // A null media type or digest becomes an empty string, because building a std::string from a
    // null pointer is undefined.
    return Asset(uri, m_data, data, entry->size, entry->mediaType == nullptr ? std::string() : entry->mediaType,
        entry->sha256 == nullptr ? std::string() : entry->sha256);
}

std::vector<AssetUri> CompiledAssetProvider::Enumerate(const AssetUri& directory, bool recursive) const
{
    if (!directory.IsDirectory())
        throw std::invalid_argument("CompiledAssetProvider::Enumerate requires a directory URI.");
    if (directory.PackageIdentifier() != m_data->packageIdentifier)
        return {};
    const std::string& base = directory.Path();
    std::vector<AssetUri> result;
    for (std::uint64_t i = 0; i < m_data->entryCount; ++i) {
        std::string_view rest = m_data->entries[i].path;
        if (!base.empty()) {
            // The '/' test keeps the match on whole path segments: base "img" accepts "img/a.png"
            // but not "imgs/a.png" or "img" itself. The length test comes first so that indexing
            // at base.size() stays in range.
            if (rest.size() <= base.size() || rest.compare(0, base.size(), base) != 0 || rest[base.size()] != '/')
                continue;
            rest.remove_prefix(base.size() + 1);
        }
        // A slash left in the remainder means a deeper folder: below "img", "img/icons/a.png"
        // leaves "icons/a.png" and is listed only when recursive.
        if (rest.empty() || (!recursive && rest.find('/') != std::string_view::npos))
            continue;
        result.push_back(AssetUri::FromParts(m_data->packageIdentifier, m_data->entries[i].path));
    }
    return result;
}

} // namespace Tovalin
