#pragma once

// An in-memory asset provider for one package; a test can make it break the
// provider contract on purpose.

#include "tovalin/services/assets/IAssetProvider.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Testing {

class FakeAssetProvider final : public IAssetProvider, public std::enable_shared_from_this<FakeAssetProvider> {
public:
    explicit FakeAssetProvider(std::string identifier, std::map<std::string, std::string> files = {})
        : m_identifier(std::move(identifier))
        , m_files(std::move(files))
    {
    }

    const std::string& PackageIdentifier() const override { return m_identifier; }

    bool Exists(const AssetUri& uri) const override
    {
        return uri.PackageIdentifier() == m_identifier && m_files.contains(uri.Path());
    }

    std::optional<Asset> TryOpen(const AssetUri& uri) const override
    {
        if (uri.PackageIdentifier() != m_identifier)
            return std::nullopt;
        const auto found = m_files.find(uri.Path());
        if (found == m_files.end())
            return std::nullopt;
        const AssetUri served = answerWithUri ? *answerWithUri : uri;
        const auto* data = reinterpret_cast<const std::uint8_t*>(found->second.data());
        return Asset(served, shared_from_this(), data, found->second.size(), "text/plain", {});
    }

    std::vector<AssetUri> Enumerate(const AssetUri& directory, bool recursive) const override
    {
        if (listing)
            return *listing;
        std::vector<AssetUri> result;
        const std::string prefix = directory.Path().empty() ? std::string() : directory.Path() + "/";
        for (const auto& [path, bytes] : m_files) {
            if (path.compare(0, prefix.size(), prefix) != 0)
                continue;
            if (!recursive && path.find('/', prefix.size()) != std::string::npos)
                continue;
            result.push_back(AssetUri::FromParts(m_identifier, path));
        }
        return result;
    }

    std::optional<std::vector<AssetUri>> listing; // answered for every directory when set
    std::optional<AssetUri> answerWithUri;         // the URI every opened asset claims when set

private:
    std::string m_identifier;
    std::map<std::string, std::string> m_files;
};

} // namespace Tovalin::Testing
