#pragma once

#include "tovalin/services/assets/IAssetProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {

// One row of a generated entry table; the table is sorted by path in byte order.
struct CompiledAssetEntry {
    const char* path;
    std::uint64_t offset;
    std::uint64_t size;
    const char* mediaType; // may be null
    const char* sha256;    // 64 lower-case hexadecimal digits, may be null
};

// The record the build step generates for one package.
struct CompiledAssetPackageDescriptor {
    std::uint64_t version;
    const char* packageIdentifier;
    const std::uint8_t* payload;
    std::uint64_t payloadSize;
    const CompiledAssetEntry* entries;
    std::uint64_t entryCount;
};

inline constexpr std::uint64_t CompiledAssetPackageVersion = 2;

// A static object per package that puts its descriptor on the process-wide list.
class CompiledAssetPackageRegistration {
public:
    explicit CompiledAssetPackageRegistration(const CompiledAssetPackageDescriptor* descriptor) noexcept;
    ~CompiledAssetPackageRegistration();
    CompiledAssetPackageRegistration(const CompiledAssetPackageRegistration&) = delete;
    CompiledAssetPackageRegistration& operator=(const CompiledAssetPackageRegistration&) = delete;

private:
    friend std::vector<std::shared_ptr<IAssetProvider>> CreateCompiledAssetProviders();

    const CompiledAssetPackageDescriptor* m_descriptor = nullptr;
    CompiledAssetPackageRegistration* m_next = nullptr;
};

// A validated package; its payload and table stay in the executable's constant data.
struct CompiledPackageData {
    std::string packageIdentifier;
    const std::uint8_t* payload = nullptr;
    const CompiledAssetEntry* entries = nullptr;
    std::uint64_t entryCount = 0;
};

// Throws std::invalid_argument, or AssetConflictError for a duplicate path.
std::shared_ptr<const CompiledPackageData> ValidateCompiledAssetPackage(const CompiledAssetPackageDescriptor& descriptor);

// One provider per registered package, the most recently registered first.
std::vector<std::shared_ptr<IAssetProvider>> CreateCompiledAssetProviders();

// Serves one compiled package without copying its bytes; immutable, so any thread may call it.
class CompiledAssetProvider final : public IAssetProvider {
public:
    explicit CompiledAssetProvider(std::shared_ptr<const CompiledPackageData> data) : m_data(std::move(data)) {}

    const std::string& PackageIdentifier() const override { return m_data->packageIdentifier; }
    bool Exists(const AssetUri& uri) const override;
    std::optional<Asset> TryOpen(const AssetUri& uri) const override;
    std::vector<AssetUri> Enumerate(const AssetUri& directory, bool recursive) const override;

private:
    const CompiledAssetEntry* FindEntry(const std::string& path) const noexcept;

    std::shared_ptr<const CompiledPackageData> m_data;
};

} // namespace Tovalin
