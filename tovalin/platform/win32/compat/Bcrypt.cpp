/*
 * Provides the part of the Windows CNG interface that hashes with SHA-256 and verifies ECDSA P-256
 * signatures, carried out by OpenSSL. A caller opens a provider, then either creates a hash, feeds
 * it and finishes it, or imports a public key and verifies a signature over a finished digest.
 * Handles are plain pointers to small structs marked with a number for their kind, which the calls
 * check before use. Hashes and keys keep no link to their provider, so it may be closed before
 * them. Two process-wide flags let tests make an algorithm unavailable.
 */
#include "tovalin/platform/win32/compat/Bcrypt.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string_view>

namespace {

enum class AlgorithmKind { Sha256, EcdsaP256 };

constexpr std::uint32_t AlgorithmMagic = 0x4F474C41; // "ALGO"
constexpr std::uint32_t HashMagic = 0x48534148;      // "HASH"
constexpr std::uint32_t KeyMagic = 0x5359454B;       // "KEYS"
constexpr ULONG Sha256DigestSize = 32;
constexpr ULONG P256CoordinateSize = 32;

// Read only when a provider is opened; providers that are already open go on working after a flag
// is cleared.
std::atomic<bool> sha256Available{true};
std::atomic<bool> ecdsaP256Available{true};

struct Algorithm {
    // The mark must stay the first member here, in HashState and in Key: the As functions read it
    // through an untyped handle before they know which struct it points to.
    std::uint32_t magic = AlgorithmMagic;
    AlgorithmKind kind;
};

// Placed in the caller's hash object buffer, or on the heap when none is given.
struct HashState {
    std::uint32_t magic = HashMagic;
    EVP_MD_CTX* context = nullptr;
    // Tells BCryptDestroyHash whether to free the struct or leave the memory to the caller.
    bool ownsStorage = false;
};

struct Key {
    std::uint32_t magic = KeyMagic;
    EVP_PKEY* publicKey = nullptr;
};

Algorithm* AsAlgorithm(BCRYPT_HANDLE handle)
{
    auto* algorithm = static_cast<Algorithm*>(handle);
    return algorithm != nullptr && algorithm->magic == AlgorithmMagic ? algorithm : nullptr;
}

HashState* AsHash(BCRYPT_HANDLE handle)
{
    auto* hash = static_cast<HashState*>(handle);
    return hash != nullptr && hash->magic == HashMagic ? hash : nullptr;
}

Key* AsKey(BCRYPT_HANDLE handle)
{
    auto* key = static_cast<Key*>(handle);
    return key != nullptr && key->magic == KeyMagic ? key : nullptr;
}

bool Equals(LPCWSTR text, std::u16string_view expected)
{
    return text != nullptr && std::u16string_view(text) == expected;
}

NTSTATUS WriteUlongProperty(ULONG value, PUCHAR output, ULONG outputSize, ULONG* resultSize)
{
    *resultSize = sizeof(ULONG);
    // A null output asks for the size only, and the size has been stored by then. A buffer that is
    // too small also learns the size but receives no data.
    if (output == nullptr)
        return STATUS_SUCCESS;
    if (outputSize < sizeof(ULONG))
        return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(output, &value, sizeof(ULONG));
    return STATUS_SUCCESS;
}

// An uncompressed SEC1 point (0x04, X, Y) as an EVP key on prime256v1, or
// null when the point is not on the curve.
EVP_PKEY* ImportP256PublicKey(const UCHAR* x, const UCHAR* y)
{
    // 65 bytes in all: the form byte at 0, X at 1 to 32 and Y at 33 to 64.
    unsigned char point[1 + 2 * P256CoordinateSize];
    point[0] = 0x04;
    std::memcpy(point + 1, x, P256CoordinateSize);
    std::memcpy(point + 1 + P256CoordinateSize, y, P256CoordinateSize);

    char groupName[] = "prime256v1";
    // The parameters point at groupName and point instead of copying them, so both arrays must
    // live until EVP_PKEY_fromdata returns.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, groupName, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point)),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    if (context == nullptr)
        return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata_init(context) <= 0 || EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) <= 0)
        key = nullptr;
    EVP_PKEY_CTX_free(context);
    if (key == nullptr)
        return nullptr;

    // Importing does not promise a check that the point lies on the curve.
    EVP_PKEY_CTX* checkContext = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    // A context that could not be created counts as a failed check, so no key is returned
    // unchecked.
    const bool valid = checkContext != nullptr && EVP_PKEY_public_check(checkContext) == 1;
    EVP_PKEY_CTX_free(checkContext);
    if (!valid) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

// DER form of a raw r||s signature, as OpenSSL verifies it; empty on failure.
int EncodeSignatureAsDer(const UCHAR* raw, ULONG halfSize, unsigned char** der)
{
    ECDSA_SIG* signature = ECDSA_SIG_new();
    // Both halves are unsigned big-endian numbers: for a half size of 32, r is bytes 0 to 31 and s
    // is bytes 32 to 63.
    BIGNUM* r = BN_bin2bn(raw, static_cast<int>(halfSize), nullptr);
    BIGNUM* s = BN_bin2bn(raw + halfSize, static_cast<int>(halfSize), nullptr);
    // ECDSA_SIG_set0 takes over r and s only when it succeeds. Until then all three are freed one
    // by one; afterwards freeing the signature frees the numbers as well, and a separate BN_free
    // would free them twice.
    if (signature == nullptr || r == nullptr || s == nullptr || ECDSA_SIG_set0(signature, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        ECDSA_SIG_free(signature);
        return 0;
    }
    // `*der` must be null on entry, which makes OpenSSL allocate the buffer; the caller releases
    // it with OPENSSL_free.
    const int length = i2d_ECDSA_SIG(signature, der);
    ECDSA_SIG_free(signature);
    return length > 0 ? length : 0;
}

} // namespace

NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algorithmId, LPCWSTR implementation,
    ULONG flags)
{
    if (algorithm == nullptr || algorithmId == nullptr)
        return STATUS_INVALID_PARAMETER;
    *algorithm = nullptr;
    if (implementation != nullptr || flags != 0)
        return STATUS_NOT_FOUND;
    AlgorithmKind kind;
    // An algorithm switched off by a test gives the same STATUS_NOT_FOUND as an unknown name.
    if (Equals(algorithmId, BCRYPT_SHA256_ALGORITHM) && sha256Available.load())
        kind = AlgorithmKind::Sha256;
    else if (Equals(algorithmId, BCRYPT_ECDSA_P256_ALGORITHM) && ecdsaP256Available.load())
        kind = AlgorithmKind::EcdsaP256;
    else
        return STATUS_NOT_FOUND;
    auto* opened = new (std::nothrow) Algorithm{AlgorithmMagic, kind};
    if (opened == nullptr)
        return STATUS_NO_MEMORY;
    *algorithm = opened;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG)
{
    Algorithm* opened = AsAlgorithm(algorithm);
    if (opened == nullptr)
        return STATUS_INVALID_HANDLE;
    opened->magic = 0;
    delete opened;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG outputSize,
    ULONG* resultSize, ULONG)
{
    if (property == nullptr || resultSize == nullptr)
        return STATUS_INVALID_PARAMETER;
    Algorithm* algorithm = AsAlgorithm(object);
    if (algorithm == nullptr)
        return STATUS_INVALID_HANDLE;
    if (algorithm->kind != AlgorithmKind::Sha256)
        return STATUS_NOT_SUPPORTED;
    // This is the size BCryptCreateHash asks of a caller's buffer, so both must go on using
    // sizeof(HashState).
    if (Equals(property, BCRYPT_OBJECT_LENGTH))
        return WriteUlongProperty(sizeof(HashState), output, outputSize, resultSize);
    if (Equals(property, BCRYPT_HASH_LENGTH))
        return WriteUlongProperty(Sha256DigestSize, output, outputSize, resultSize);
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
    ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags)
{
    if (hash == nullptr)
        return STATUS_INVALID_PARAMETER;
    *hash = nullptr;
    Algorithm* opened = AsAlgorithm(algorithm);
    if (opened == nullptr)
        return STATUS_INVALID_HANDLE;
    // A secret would ask for a keyed hash, which is refused rather than computed as a plain one.
    if (opened->kind != AlgorithmKind::Sha256 || secret != nullptr || secretSize != 0 || flags != 0)
        return STATUS_INVALID_PARAMETER;
    if (hashObject != nullptr && hashObjectSize < sizeof(HashState))
        return STATUS_BUFFER_TOO_SMALL;
    // The struct is built directly in the caller's bytes, so their address must suit its
    // alignment.
    if (hashObject != nullptr && reinterpret_cast<std::uintptr_t>(hashObject) % alignof(HashState) != 0)
        return STATUS_INVALID_PARAMETER;

    // The OpenSSL context is made before the struct, so a failure here leaves the caller's buffer
    // untouched.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr)
        return STATUS_NO_MEMORY;
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return STATUS_NO_MEMORY;
    }
    // The caller's buffer must outlive the hash, since the handle is then a pointer into it.
    HashState* state = hashObject != nullptr ? new (hashObject) HashState{} : new (std::nothrow) HashState{};
    if (state == nullptr) {
        EVP_MD_CTX_free(context);
        return STATUS_NO_MEMORY;
    }
    state->context = context;
    state->ownsStorage = hashObject == nullptr;
    *hash = state;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG)
{
    HashState* state = AsHash(hash);
    if (state == nullptr)
        return STATUS_INVALID_HANDLE;
    if (input == nullptr && inputSize != 0)
        return STATUS_INVALID_PARAMETER;
    // Empty input succeeds without reaching OpenSSL, so a null pointer with size 0 is allowed.
    if (inputSize != 0 && EVP_DigestUpdate(state->context, input, inputSize) != 1)
        return STATUS_INVALID_PARAMETER;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG)
{
    HashState* state = AsHash(hash);
    if (state == nullptr)
        return STATUS_INVALID_HANDLE;
    // The size must be exactly 32; a larger buffer is refused as well.
    if (output == nullptr || outputSize != Sha256DigestSize)
        return STATUS_INVALID_PARAMETER;
    unsigned int written = 0;
    // OpenSSL takes no more data after the final step without a new start, so a finished hash is
    // only good for BCryptDestroyHash.
    if (EVP_DigestFinal_ex(state->context, output, &written) != 1 || written != Sha256DigestSize)
        return STATUS_INVALID_PARAMETER;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptDestroyHash(BCRYPT_HASH_HANDLE hash)
{
    HashState* state = AsHash(hash);
    if (state == nullptr)
        return STATUS_INVALID_HANDLE;
    EVP_MD_CTX_free(state->context);
    state->magic = 0;
    // The OpenSSL context is always ours to free, but the struct's memory is only when it came
    // from the heap; in a caller's buffer just the destructor runs.
    if (state->ownsStorage)
        delete state;
    else
        state->~HashState();
    return STATUS_SUCCESS;
}

NTSTATUS BCryptImportKeyPair(BCRYPT_ALG_HANDLE algorithm, BCRYPT_KEY_HANDLE importKey, LPCWSTR blobType,
    BCRYPT_KEY_HANDLE* key, PUCHAR input, ULONG inputSize, ULONG flags)
{
    if (key == nullptr || blobType == nullptr || input == nullptr)
        return STATUS_INVALID_PARAMETER;
    *key = nullptr;
    Algorithm* opened = AsAlgorithm(algorithm);
    if (opened == nullptr)
        return STATUS_INVALID_HANDLE;
    if (opened->kind != AlgorithmKind::EcdsaP256 || importKey != nullptr || flags != 0)
        return STATUS_INVALID_PARAMETER;
    if (!Equals(blobType, BCRYPT_ECCPUBLIC_BLOB))
        return STATUS_NOT_SUPPORTED;

    BCRYPT_ECCKEY_BLOB header;
    if (inputSize < sizeof(header))
        return STATUS_INVALID_PARAMETER;
    // Copied out because the input bytes need not be aligned for the header struct.
    std::memcpy(&header, input, sizeof(header));
    // The total must match exactly: the header plus 64 bytes of coordinates, with neither missing
    // nor trailing bytes. This check keeps the pointers passed below inside the input.
    if (header.dwMagic != BCRYPT_ECDSA_PUBLIC_P256_MAGIC || header.cbKey != P256CoordinateSize
        || inputSize != sizeof(header) + 2 * P256CoordinateSize)
        return STATUS_INVALID_PARAMETER;

    EVP_PKEY* publicKey = ImportP256PublicKey(input + sizeof(header), input + sizeof(header) + P256CoordinateSize);
    if (publicKey == nullptr)
        return STATUS_INVALID_PARAMETER;
    // From here on the Key owns publicKey, and BCryptDestroyKey frees it.
    auto* imported = new (std::nothrow) Key{KeyMagic, publicKey};
    if (imported == nullptr) {
        EVP_PKEY_free(publicKey);
        return STATUS_NO_MEMORY;
    }
    *key = imported;
    return STATUS_SUCCESS;
}

NTSTATUS BCryptVerifySignature(BCRYPT_KEY_HANDLE key, PVOID paddingInfo, PUCHAR hash, ULONG hashSize,
    PUCHAR signature, ULONG signatureSize, ULONG flags)
{
    Key* imported = AsKey(key);
    if (imported == nullptr)
        return STATUS_INVALID_HANDLE;
    if (paddingInfo != nullptr || flags != 0 || hash == nullptr || hashSize == 0 || signature == nullptr)
        return STATUS_INVALID_PARAMETER;
    // A wrong length is reported as a bad signature, not as a bad parameter. The encoder below
    // reads 64 bytes without a check of its own.
    if (signatureSize != 2 * P256CoordinateSize)
        return STATUS_INVALID_SIGNATURE;

    unsigned char* der = nullptr;
    const int derSize = EncodeSignatureAsDer(signature, P256CoordinateSize, &der);
    if (derSize == 0)
        return STATUS_NO_MEMORY;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, imported->publicKey, nullptr);
    // Starts as a failure, so a missing context or a failed setup ends as
    // STATUS_INVALID_SIGNATURE.
    int verified = -1;
    // `hash` is used as the finished digest; nothing is hashed here.
    if (context != nullptr && EVP_PKEY_verify_init(context) == 1)
        verified = EVP_PKEY_verify(context, der, static_cast<size_t>(derSize), hash, hashSize);
    EVP_PKEY_CTX_free(context);
    OPENSSL_free(der);
    // OpenSSL returns 1 for a match, 0 for a mismatch and a negative number for an error, so
    // testing for anything but zero would accept errors.
    return verified == 1 ? STATUS_SUCCESS : STATUS_INVALID_SIGNATURE;
}

NTSTATUS BCryptDestroyKey(BCRYPT_KEY_HANDLE key)
{
    Key* imported = AsKey(key);
    if (imported == nullptr)
        return STATUS_INVALID_HANDLE;
    EVP_PKEY_free(imported->publicKey);
    imported->magic = 0;
    delete imported;
    return STATUS_SUCCESS;
}

namespace Win32Compat::Testing {

// The setting holds for the whole process until it is changed again, so a test that clears it has
// to set it back. Other algorithm names are ignored.
void SetCryptoAlgorithmAvailable(std::u16string_view algorithmId, bool available)
{
    if (algorithmId == BCRYPT_SHA256_ALGORITHM)
        sha256Available.store(available);
    else if (algorithmId == BCRYPT_ECDSA_P256_ALGORITHM)
        ecdsaP256Available.store(available);
}

} // namespace Win32Compat::Testing
