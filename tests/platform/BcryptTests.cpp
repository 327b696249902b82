#include "tovalin/platform/win32/compat/Bcrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// RFC 6979, A.2.5: a P-256 public key, X then Y.
constexpr std::string_view Rfc6979PublicKey =
    "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
    "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299";

TEST(BCryptImportKeyPair, RefusesBlobsThatAreNotP256PublicPoints)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
    struct Case {
        const char* name;
        ULONG magic;
        ULONG keySize;
        std::size_t blobSize;
        NTSTATUS expected;
    };
    const Case cases[] = {
        {"valid", BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32, 72, STATUS_SUCCESS},
        {"private-key magic", 0x32534345, 32, 72, STATUS_INVALID_PARAMETER},
        {"wrong key size", BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 48, 72, STATUS_INVALID_PARAMETER},
        {"short blob", BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32, 71, STATUS_INVALID_PARAMETER},
        {"point off the curve", BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32, 0, STATUS_INVALID_PARAMETER},
    };
    std::vector<UCHAR> point(64);
    for (std::size_t i = 0; i < 64; ++i) {
        const auto pair = Rfc6979PublicKey.substr(2 * i, 2);
        point[i] = static_cast<UCHAR>(std::stoi(std::string(pair), nullptr, 16));
    }
    for (const Case& c : cases) {
        std::vector<UCHAR> blob(8 + point.size());
        std::memcpy(blob.data(), &c.magic, 4);
        std::memcpy(blob.data() + 4, &c.keySize, 4);
        std::memcpy(blob.data() + 8, point.data(), point.size());
        if (c.blobSize == 0)
            blob.back() ^= 0x01;
        else
            blob.resize(c.blobSize);
        BCRYPT_KEY_HANDLE key = nullptr;
        EXPECT_EQ(BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, blob.data(),
                      static_cast<ULONG>(blob.size()), 0),
            c.expected)
            << c.name;
        if (key != nullptr)
            BCryptDestroyKey(key);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
}

TEST(BCryptFinishHash, NeedsTheDigestSizeAndHashesInPieces)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
    BCRYPT_HASH_HANDLE hash = nullptr;
    ASSERT_EQ(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), STATUS_SUCCESS);
    UCHAR a[] = {'a'};
    UCHAR bc[] = {'b', 'c'};
    EXPECT_EQ(BCryptHashData(hash, a, 1, 0), STATUS_SUCCESS);
    EXPECT_EQ(BCryptHashData(hash, bc, 2, 0), STATUS_SUCCESS);
    UCHAR digest[32];
    EXPECT_EQ(BCryptFinishHash(hash, digest, 31, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(BCryptFinishHash(hash, digest, 32, 0), STATUS_SUCCESS);
    EXPECT_EQ(digest[0], 0xba);
    EXPECT_EQ(digest[31], 0xad);
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
    BCRYPT_ALG_HANDLE missing = nullptr;
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&missing, u"MD5", nullptr, 0), STATUS_NOT_FOUND);
    EXPECT_EQ(BCryptCloseAlgorithmProvider(algorithm, 0), STATUS_SUCCESS);
}

} // namespace
