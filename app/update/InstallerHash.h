#pragma once

#include "tovalin/platform/win32/compat/Bcrypt.h"
#include "tovalin/services/network/SignatureVerification.h"

#include <cstdint>
#include <vector>

namespace ScrivletUpdate {

// A SHA-256 over the installer's bytes through CNG, fed block by block and
// released on every way out. Each step reports failure by returning false.
class InstallerHash {
public:
    InstallerHash() = default;
    InstallerHash(const InstallerHash&) = delete;
    InstallerHash& operator=(const InstallerHash&) = delete;
    ~InstallerHash();

    // False when the provider is unavailable ("Windows SHA-256 is unavailable").
    bool OpenProvider();
    // False when the hash object cannot be made ("could not initialize SHA-256").
    bool Create();
    bool Add(std::uint8_t* bytes, ULONG count);
    bool Finish(Tovalin::Sha256Digest& digest);

private:
    BCRYPT_ALG_HANDLE m_algorithm = nullptr;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
    std::vector<UCHAR> m_object;
};

} // namespace ScrivletUpdate
