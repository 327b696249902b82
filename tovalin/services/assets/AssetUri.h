#pragma once

#include <string>
#include <string_view>

namespace Tovalin {

// Throws std::invalid_argument on the first byte that breaks the reverse-DNS package rules.
void ValidateAssetPackageIdentifier(std::string_view identifier);

// Names one file or directory inside an asset package: "asset://", the package
// identifier, "/" and a canonical package-relative path. Immutable once built.
class AssetUri {
public:
    // Parses URI text; the path is percent-decoded and made canonical.
    static AssetUri Parse(std::string_view text);
    // Builds from a plain (not percent-encoded) package-relative path.
    static AssetUri FromParts(std::string_view packageIdentifier, std::string_view path);

    const std::string& PackageIdentifier() const noexcept { return m_packageIdentifier; }
    const std::string& Path() const noexcept { return m_path; }
    bool IsDirectory() const noexcept { return m_isDirectory; }
    const std::string& ToString() const noexcept { return m_text; }

    void swap(AssetUri& other) noexcept;
    friend void swap(AssetUri& a, AssetUri& b) noexcept { a.swap(b); }

    friend bool operator==(const AssetUri& a, const AssetUri& b) noexcept
    {
        return a.m_isDirectory == b.m_isDirectory && a.m_packageIdentifier == b.m_packageIdentifier
            && a.m_path == b.m_path;
    }

private:
    AssetUri(std::string packageIdentifier, std::string path, bool isDirectory);

    std::string m_packageIdentifier;
    std::string m_path;
    std::string m_text;
    bool m_isDirectory = false;
};

} // namespace Tovalin
