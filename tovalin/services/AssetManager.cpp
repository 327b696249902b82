/*
 * Finds assets by package in a route table that is replaced whole and not edited once published.
 * Readers load the current table once and try its mounts in order, oldest first. Mount and Unmount
 * copy the table under writerLock, change the copy and publish it. Each mount also has its own
 * state holding the provider, which Unmount clears so that readers with an older table skip it.
 * Handles refer to the manager weakly: one that outlives it clears its provider and leaves the
 * table alone.
 */
#include "tovalin/services/AssetManager.h"

#include "tovalin/services/assets/CompiledAssetPackage.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace Tovalin {

namespace {

using RouteTable = Detail::AssetManagerState::RouteTable;

// The result points into the table, so the caller must hold its snapshot for as long as it uses
// the entries.
const std::vector<Detail::AssetRouteEntry>* ResolvePackage(const RouteTable& table, const std::string& identifier)
{
    const auto found = table.packages.find(identifier);
    return found == table.packages.end() ? nullptr : &found->second;
}

[[noreturn]] void ThrowInvalidEnumeration(const IAssetProvider& provider)
{
    throw AssetError("Asset provider for package '" + provider.PackageIdentifier()
        + "' returned an invalid enumeration result.");
}

// Accepts a file strictly below the directory, and without recursive only a direct child. For the
// directory path img, img/a.png leaves a.png and passes, images/a.png fails because the character
// after the prefix is not a slash, and img/icons/b.png passes only when recursive. An empty
// directory path stands for the package root, with no prefix to strip.
void CheckEnumerated(const IAssetProvider& provider, const AssetUri& directory, const AssetUri& listed, bool recursive)
{
    if (listed.PackageIdentifier() != directory.PackageIdentifier() || listed.IsDirectory())
        ThrowInvalidEnumeration(provider);
    const std::string& base = directory.Path();
    std::string_view rest = listed.Path();
    if (!base.empty()) {
        if (rest.size() <= base.size() || rest.compare(0, base.size(), base) != 0 || rest[base.size()] != '/')
            ThrowInvalidEnumeration(provider);
        rest.remove_prefix(base.size() + 1);
    }
    if (rest.empty() || (!recursive && rest.find('/') != std::string_view::npos))
        ThrowInvalidEnumeration(provider);
}

} // namespace

// Id 0 marks a handle without a mount, so ids start at 1; once the counter wraps to 0, further
// calls throw instead of reusing ids. Callers hold writerLock, except the constructor, whose state
// no other thread can reach yet.
std::uint64_t Detail::AssetManagerState::TakeMountId()
{
    if (nextMountId == 0)
        throw AssetError("Asset mount identifier space is exhausted.");
    return nextMountId++;
}

AssetMountHandle::AssetMountHandle(std::weak_ptr<Detail::AssetManagerState> state,
    std::weak_ptr<Detail::AssetMountState> mount, std::uint64_t mountId) noexcept
    : m_state(std::move(state))
    , m_mount(std::move(mount))
    , m_mountId(mountId)
{
}

// The source keeps id 0, so its destructor unmounts nothing.
AssetMountHandle::AssetMountHandle(AssetMountHandle&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_mount(std::move(other.m_mount))
    , m_mountId(std::exchange(other.m_mountId, 0))
{
}

AssetMountHandle& AssetMountHandle::operator=(AssetMountHandle&& other) noexcept
{
    if (this != &other) {
        // The mount held so far ends here; the self-check keeps a self-move from ending its own.
        Unmount();
        m_state = std::move(other.m_state);
        m_mount = std::move(other.m_mount);
        m_mountId = std::exchange(other.m_mountId, 0);
    }
    return *this;
}

void AssetMountHandle::Unmount() noexcept
{
    if (m_mountId == 0)
        return;
    const std::shared_ptr<Detail::AssetManagerState> state = m_state.lock();
    const std::shared_ptr<Detail::AssetMountState> mount = m_mount.lock();
    const std::uint64_t mountId = std::exchange(m_mountId, 0);
    m_state.reset();
    m_mount.reset();
    // Comes before the table change and works without the manager: it reaches readers that still
    // hold an older table. A reader that already loaded the provider finishes with its own
    // reference.
    if (mount != nullptr)
        mount->provider.Store(nullptr);
    if (state == nullptr)
        return;
    // Two unmounts must not lose each other's change: the copy and the publication happen under the writer lock.
    std::lock_guard lock(state->writerLock);
    const std::shared_ptr<const RouteTable> current = state->routes.Load();
    auto next = std::make_shared<RouteTable>(*current);
    bool removed = false;
    // The handle does not know its package, so all lists are searched. A list left empty is
    // erased, so that lookups report the package as absent.
    for (auto it = next->packages.begin(); it != next->packages.end();) {
        auto& entries = it->second;
        const auto before = entries.size();
        std::erase_if(entries, [&](const Detail::AssetRouteEntry& entry) { return entry.mountId == mountId; });
        removed = removed || entries.size() != before;
        it = entries.empty() ? next->packages.erase(it) : std::next(it);
    }
    // Nothing is removed when the constructor throws on a duplicate package: its handles are
    // destroyed before any table with their entries was published.
    if (removed)
        state->routes.Store(std::move(next));
}

AssetManager::AssetManager(bool linkCompiledPackages) : m_state(std::make_shared<Detail::AssetManagerState>())
{
    if (!linkCompiledPackages)
        return;
    std::vector<std::shared_ptr<IAssetProvider>> providers = CreateCompiledAssetProviders();
    if (providers.empty())
        return;
    // Built aside and published once, so a throw in the loop leaves the empty table in place.
    // Unlike Mount, this refuses a second provider for a package.
    auto table = std::make_shared<RouteTable>();
    std::vector<AssetMountHandle> handles;
    handles.reserve(providers.size());
    for (std::shared_ptr<IAssetProvider>& provider : providers) {
        const std::string& identifier = provider->PackageIdentifier();
        ValidateAssetPackageIdentifier(identifier);
        if (table->packages.contains(identifier))
            throw AssetConflictError("Compiled asset package '" + identifier + "' is linked more than once.");
        const std::uint64_t mountId = m_state->TakeMountId();
        auto mount = std::make_shared<Detail::AssetMountState>(provider);
        table->packages[identifier].push_back(Detail::AssetRouteEntry { mountId, mount });
        handles.emplace_back(m_state, mount, mountId);
    }
    m_state->routes.Store(std::move(table));
    m_compiledMounts = std::move(handles);
}

AssetManager::~AssetManager()
{
    // Without the state the handles only clear their providers; assets handed
    // out earlier stay valid through their retained owners.
    m_state.reset();
    m_compiledMounts.clear();
}

AssetMountHandle AssetManager::Mount(std::shared_ptr<IAssetProvider> provider)
{
    if (provider == nullptr)
        throw std::invalid_argument("An asset provider cannot be null.");
    // A copy, because provider is moved into the mount state before the identifier is used for the
    // table.
    const std::string identifier = provider->PackageIdentifier();
    ValidateAssetPackageIdentifier(identifier);
    std::lock_guard lock(m_state->writerLock);
    const std::uint64_t mountId = m_state->TakeMountId();
    auto mount = std::make_shared<Detail::AssetMountState>(std::move(provider));
    auto next = std::make_shared<RouteTable>(*m_state->routes.Load());
    next->packages[identifier].push_back(Detail::AssetRouteEntry { mountId, mount });
    m_state->routes.Store(std::move(next));
    return AssetMountHandle(m_state, mount, mountId);
}

std::optional<Asset> AssetManager::TryOpen(const AssetUri& uri) const
{
    if (uri.IsDirectory())
        throw std::invalid_argument("AssetManager::TryOpen requires an asset URI, not a directory URI.");
    const std::shared_ptr<const RouteTable> table = m_state->routes.Load();
    const auto* entries = ResolvePackage(*table, uri.PackageIdentifier());
    if (entries == nullptr)
        return std::nullopt;
    for (const Detail::AssetRouteEntry& entry : *entries) {
        // Loaded per entry and held through the call, so a concurrent unmount cannot destroy the
        // provider while it is in use.
        const std::shared_ptr<IAssetProvider> provider = entry.mount->provider.Load();
        if (provider == nullptr)
            continue;
        std::optional<Asset> asset = provider->TryOpen(uri);
        if (!asset)
            continue;
        if (!(asset->Uri() == uri))
            throw AssetError("Asset provider for package '" + provider->PackageIdentifier()
                + "' returned an asset with a different URI.");
        // Ties the asset to its provider, so that it remains usable after an unmount.
        return asset->Retaining(provider);
    }
    return std::nullopt;
}

Asset AssetManager::Open(const AssetUri& uri) const
{
    std::optional<Asset> asset = TryOpen(uri);
    if (!asset)
        throw AssetNotFoundError(uri);
    return std::move(*asset);
}

std::vector<AssetUri> AssetManager::Enumerate(const AssetUri& directory, bool recursive) const
{
    if (!directory.IsDirectory())
        throw std::invalid_argument("AssetManager::Enumerate requires a directory URI.");
    const std::shared_ptr<const RouteTable> table = m_state->routes.Load();
    const auto* entries = ResolvePackage(*table, directory.PackageIdentifier());
    if (entries == nullptr)
        return {};
    std::vector<AssetUri> result;
    std::unordered_set<std::string> seen;
    for (const Detail::AssetRouteEntry& entry : *entries) {
        const std::shared_ptr<IAssetProvider> provider = entry.mount->provider.Load();
        if (provider == nullptr)
            continue;
        std::vector<AssetUri> listed = provider->Enumerate(directory, recursive);
        for (const AssetUri& uri : listed)
            CheckEnumerated(*provider, directory, uri, recursive);
        for (AssetUri& uri : listed) {
            // Mounts listing a, b and then b, c give a, b, c, with b from the older mount.
            if (seen.insert(uri.ToString()).second)
                result.push_back(std::move(uri));
        }
    }
    std::sort(result.begin(), result.end(),
        [](const AssetUri& a, const AssetUri& b) { return a.ToString() < b.ToString(); });
    return result;
}

} // namespace Tovalin
