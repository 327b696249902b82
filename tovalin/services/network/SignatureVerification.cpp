/*
 * Computes SHA-256 digests and verifies ECDSA P-256 signatures through Windows CNG.
 * VerifyEcdsaP256Signature decodes both hexadecimal texts first, then VerifyDecoded hashes the
 * message, imports the key and checks the signature over the digest. Each step that can fail maps
 * to its own SignatureCheck value, so a bad input, a wrong signature and a machine that cannot
 * verify stay apart. Both public functions are noexcept and turn exceptions into a failure value.
 */
#include "tovalin/services/network/SignatureVerification.h"

#include "tovalin/platform/win32/compat/Bcrypt.h"
#include "tovalin/runtime/HexDigitValue.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace Tovalin {

namespace {

// Two 32-byte numbers: X and Y for a key, r and s for a signature.
constexpr std::size_t P256PointSize = 64;
constexpr std::size_t LargestHashFeed = 0xFFFFFFFFu;

// Each holder releases its CNG object on every way out of the caller.
struct AlgorithmProvider {
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~AlgorithmProvider()
    {
        if (handle != nullptr)
            BCryptCloseAlgorithmProvider(handle, 0);
    }
};

struct HashObject {
    BCRYPT_HASH_HANDLE handle = nullptr;
    ~HashObject()
    {
        if (handle != nullptr)
            BCryptDestroyHash(handle);
    }
};

struct KeyObject {
    BCRYPT_KEY_HANDLE handle = nullptr;
    ~KeyObject()
    {
        if (handle != nullptr)
            BCryptDestroyKey(handle);
    }
};

// Serves both keys and signatures, as they have the same size. A wrong length or a single
// non-hexadecimal digit refuses the whole text; there is no partial result.
std::optional<std::array<std::uint8_t, P256PointSize>> DecodePointHex(std::string_view text)
{
    if (text.size() != 2 * P256PointSize)
        return std::nullopt;
    std::array<std::uint8_t, P256PointSize> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = Internal::HexDigitValue(text[2 * i]);
        const int low = Internal::HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the upper half of the byte: "4a" gives 4 * 16 + 10 = 74.
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

// CNG expects a header with the key type and the size of one coordinate, here 32, directly
// followed by X and Y.
std::vector<UCHAR> MakeP256PublicKeyBlob(const std::array<std::uint8_t, P256PointSize>& point)
{
    const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, P256PointSize / 2};
    std::vector<UCHAR> blob(sizeof(header) + point.size());
    std::memcpy(blob.data(), &header, sizeof(header));
    std::memcpy(blob.data() + sizeof(header), point.data(), point.size());
    return blob;
}

// Takes the signature as non-const because the CNG call wants a mutable pointer. The message is
// hashed before the key is imported, so a hashing failure is reported even when the key is not a
// curve point.
SignatureCheck VerifyDecoded(std::span<const std::uint8_t> message, const std::array<std::uint8_t, P256PointSize>& key,
    std::array<std::uint8_t, P256PointSize>& signature)
{
    Sha256Digest digest{};
    if (!ComputeSha256(message.data(), message.size(), digest))
        return SignatureCheck::Unavailable;

    AlgorithmProvider provider;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider.handle, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
        return SignatureCheck::Unavailable;

    std::vector<UCHAR> blob = MakeP256PublicKeyBlob(key);
    // Declared after the provider, so the key is destroyed before the provider closes.
    KeyObject publicKey;
    // The text has already proved to be 64 bytes long, so a refusal here is put down to the key
    // itself.
    if (!BCRYPT_SUCCESS(BCryptImportKeyPair(provider.handle, nullptr, BCRYPT_ECCPUBLIC_BLOB, &publicKey.handle,
            blob.data(), static_cast<ULONG>(blob.size()), 0)))
        return SignatureCheck::Malformed;

    const NTSTATUS status = BCryptVerifySignature(publicKey.handle, nullptr, digest.data(),
        static_cast<ULONG>(digest.size()), signature.data(), static_cast<ULONG>(signature.size()), 0);
    // Any failure status of the verification call counts as a mismatch; only success gives Valid.
    return BCRYPT_SUCCESS(status) ? SignatureCheck::Valid : SignatureCheck::Mismatch;
}

} // namespace

bool ComputeSha256(const void* data, std::size_t size, Sha256Digest& digest) noexcept
{
    // A missing range must not pass for the digest of nothing.
    if (data == nullptr && size != 0)
        return false;
    try {
        AlgorithmProvider provider;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider.handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            return false;

        // The provider states how much working memory a hash object needs, and the caller supplies
        // it.
        ULONG objectLength = 0;
        ULONG written = 0;
        if (!BCRYPT_SUCCESS(BCryptGetProperty(provider.handle, BCRYPT_OBJECT_LENGTH,
                reinterpret_cast<PUCHAR>(&objectLength), sizeof(objectLength), &written, 0)))
            return false;
        auto hashObjectStorage = std::make_unique<UCHAR[]>(objectLength);

        HashObject hash; // declared after its storage, so destroyed before it
        if (!BCRYPT_SUCCESS(BCryptCreateHash(provider.handle, &hash.handle, hashObjectStorage.get(), objectLength,
                nullptr, 0, 0)))
            return false;

        // The call takes a 32-bit length, so larger ranges go in pieces.
        auto* bytes = static_cast<const UCHAR*>(data);
        std::size_t remaining = size;
        while (remaining > 0) {
            // A range of 5 GiB is fed as 4294967295 bytes and then 1073741825. An empty range
            // skips the loop and gives the digest of no data.
            const std::size_t piece = std::min(remaining, LargestHashFeed);
            if (!BCRYPT_SUCCESS(BCryptHashData(hash.handle, const_cast<PUCHAR>(bytes), static_cast<ULONG>(piece), 0)))
                return false;
            bytes += piece;
            remaining -= piece;
        }
        return BCRYPT_SUCCESS(BCryptFinishHash(hash.handle, digest.data(), static_cast<ULONG>(digest.size()), 0));
    } catch (...) {
        return false;
    }
}

SignatureCheck VerifyEcdsaP256Signature(std::span<const std::uint8_t> message, std::string_view publicKeyHex,
    std::string_view signatureHex) noexcept
{
    const auto key = DecodePointHex(publicKeyHex);
    if (!key)
        return SignatureCheck::Malformed;
    auto signature = DecodePointHex(signatureHex);
    if (!signature)
        return SignatureCheck::Malformed;
    // The blob is a vector whose allocation can throw; without the handler that would end the
    // process, as this function is noexcept.
    try {
        return VerifyDecoded(message, *key, *signature);
    } catch (...) {
        return SignatureCheck::Unavailable;
    }
}

} // namespace Tovalin
