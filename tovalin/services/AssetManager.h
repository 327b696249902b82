#pragma once

#include "tovalin/services/assets/Asset.h"
#include "tovalin/services/assets/AssetErrors.h"
#include "tovalin/services/assets/AssetUri.h"
#include "tovalin/services/assets/IAssetProvider.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tovalin {

namespace Detail {

// A shared pointer that is only loaded and stored whole. A lock private to
// these two operations keeps a load from seeing a half-replaced pointer; it is
// never held while anything else runs.
template <typename T>
class AtomicSharedPointer {
public:
    explicit AtomicSharedPointer(std::shared_ptr<T> value) : m_value(std::move(value)) {}

    std::shared_ptr<T> Load() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void Store(std::shared_ptr<T> value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_value.swap(value);
        }
        // The old value is released outside the lock: its destructor may run anything.
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<T> m_value;
};

struct AssetMountState {
    explicit AssetMountState(std::shared_ptr<IAssetProvider> mounted) : provider(std::move(mounted)) {}

    // Empty once unmounted; readers that still hold the route entry skip it.
    AtomicSharedPointer<IAssetProvider> provider;
};

struct AssetRouteEntry {
    std::uint64_t mountId = 0;
    std::shared_ptr<AssetMountState> mount;
};

struct AssetManagerState {
    // Published tables are never changed: a change builds and publishes a new one.
    struct RouteTable {
        std::unordered_map<std::string, std::vector<AssetRouteEntry>> packages; // oldest mount first
    };

    AssetManagerState() : routes(std::make_shared<const RouteTable>()) {}

    std::uint64_t TakeMountId();

    std::mutex writerLock;
    AtomicSharedPointer<const RouteTable> routes;
    std::uint64_t nextMountId = 1;
};

} // namespace Detail

// Ends one mount when destroyed.
class AssetMountHandle {
public:
    AssetMountHandle() noexcept = default;
    AssetMountHandle(std::weak_ptr<Detail::AssetManagerState> state, std::weak_ptr<Detail::AssetMountState> mount,
        std::uint64_t mountId) noexcept;
    AssetMountHandle(AssetMountHandle&& other) noexcept;
    AssetMountHandle& operator=(AssetMountHandle&& other) noexcept;
    AssetMountHandle(const AssetMountHandle&) = delete;
    AssetMountHandle& operator=(const AssetMountHandle&) = delete;
    ~AssetMountHandle() { Unmount(); }

    void Unmount() noexcept;
    std::uint64_t MountId() const noexcept { return m_mountId; }

private:
    std::weak_ptr<Detail::AssetManagerState> m_state;
    std::weak_ptr<Detail::AssetMountState> m_mount;
    std::uint64_t m_mountId = 0;
};

// Serves assets by URI through the providers mounted for each package. Readers
// take one atomic snapshot of the route table and never wait for writers, so
// every reading operation may be called from any thread.
class AssetManager {
public:
    // linkCompiledPackages: serve the asset packages compiled into the program.
    explicit AssetManager(bool linkCompiledPackages);
    virtual ~AssetManager();
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    std::optional<Asset> TryOpen(const AssetUri& uri) const;
    // Throws AssetNotFoundError when no mount has the file.
    Asset Open(const AssetUri& uri) const;
    // Sorted by URI text in byte order; the first mount's copy of a file wins.
    std::vector<AssetUri> Enumerate(const AssetUri& directory, bool recursive) const;

    // Mounts one more provider after those of its package; the mount ends with the handle.
    AssetMountHandle Mount(std::shared_ptr<IAssetProvider> provider);

private:
    std::shared_ptr<Detail::AssetManagerState> m_state;
    std::vector<AssetMountHandle> m_compiledMounts;
};

} // namespace Tovalin
