#pragma once

// The subset of Cryptography API: Next Generation (bcrypt.h) that the
// framework calls: SHA-256 hashing and ECDSA P-256 signature verification,
// with Windows' names, blob layouts and NTSTATUS results. OpenSSL's libcrypto
// does the arithmetic.

#include "tovalin/platform/win32/compat/WinTypes.h"

using PUCHAR = UCHAR*;
using PULONG = ULONG*;

using BCRYPT_HANDLE = PVOID;
using BCRYPT_ALG_HANDLE = PVOID;
using BCRYPT_HASH_HANDLE = PVOID;
using BCRYPT_KEY_HANDLE = PVOID;

constexpr bool BCRYPT_SUCCESS(NTSTATUS status) { return status >= 0; }

inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
inline constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
inline constexpr NTSTATUS STATUS_NOT_SUPPORTED = static_cast<NTSTATUS>(0xC00000BB);
inline constexpr NTSTATUS STATUS_INVALID_BUFFER_SIZE = static_cast<NTSTATUS>(0xC0000206);
inline constexpr NTSTATUS STATUS_NOT_FOUND = static_cast<NTSTATUS>(0xC0000225);
inline constexpr NTSTATUS STATUS_INVALID_SIGNATURE = static_cast<NTSTATUS>(0xC000A000);

inline constexpr LPCWSTR BCRYPT_SHA256_ALGORITHM = u"SHA256";
inline constexpr LPCWSTR BCRYPT_ECDSA_P256_ALGORITHM = u"ECDSA_P256";
inline constexpr LPCWSTR BCRYPT_OBJECT_LENGTH = u"ObjectLength";
inline constexpr LPCWSTR BCRYPT_HASH_LENGTH = u"HashDigestLength";
inline constexpr LPCWSTR BCRYPT_ECCPUBLIC_BLOB = u"ECCPUBLICBLOB";

inline constexpr ULONG BCRYPT_ECDSA_PUBLIC_P256_MAGIC = 0x31534345; // "ECS1"

// Followed by the X and Y coordinates, cbKey bytes each, big-endian.
struct BCRYPT_ECCKEY_BLOB {
    ULONG dwMagic;
    ULONG cbKey;
};

NTSTATUS BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algorithmId, LPCWSTR implementation,
    ULONG flags);
NTSTATUS BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags);
NTSTATUS BCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG outputSize,
    ULONG* resultSize, ULONG flags);

// The hash state lives in the caller's object buffer (ObjectLength bytes);
// a null buffer lets the provider allocate it.
NTSTATUS BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
    ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags);
NTSTATUS BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG flags);
NTSTATUS BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG flags);
NTSTATUS BCryptDestroyHash(BCRYPT_HASH_HANDLE hash);

// Imports an ECCPUBLICBLOB; a point that is not on the curve is refused.
NTSTATUS BCryptImportKeyPair(BCRYPT_ALG_HANDLE algorithm, BCRYPT_KEY_HANDLE importKey, LPCWSTR blobType,
    BCRYPT_KEY_HANDLE* key, PUCHAR input, ULONG inputSize, ULONG flags);
// The signature is the raw r followed by s (IEEE P1363), not DER.
NTSTATUS BCryptVerifySignature(BCRYPT_KEY_HANDLE key, PVOID paddingInfo, PUCHAR hash, ULONG hashSize,
    PUCHAR signature, ULONG signatureSize, ULONG flags);
NTSTATUS BCryptDestroyKey(BCRYPT_KEY_HANDLE key);
