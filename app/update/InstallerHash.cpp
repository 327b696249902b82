#include "app/update/InstallerHash.h"

namespace ScrivletUpdate {

InstallerHash::~InstallerHash()
{
    if (m_hash != nullptr)
        BCryptDestroyHash(m_hash);
    if (m_algorithm != nullptr)
        BCryptCloseAlgorithmProvider(m_algorithm, 0);
}

bool InstallerHash::OpenProvider()
{
    return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&m_algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
}

bool InstallerHash::Create()
{
    ULONG objectLength = 0;
    ULONG written = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(m_algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
            sizeof(objectLength), &written, 0))
        || written != sizeof(objectLength))
        return false;
    m_object.assign(objectLength, 0);
    return BCRYPT_SUCCESS(
        BCryptCreateHash(m_algorithm, &m_hash, m_object.data(), static_cast<ULONG>(m_object.size()), nullptr, 0, 0));
}

bool InstallerHash::Add(std::uint8_t* bytes, ULONG count)
{
    return BCRYPT_SUCCESS(BCryptHashData(m_hash, bytes, count, 0));
}

bool InstallerHash::Finish(Tovalin::Sha256Digest& digest)
{
    return BCRYPT_SUCCESS(BCryptFinishHash(m_hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
}

} // namespace ScrivletUpdate
