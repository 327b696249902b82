#include "tovalin/services/network/SignatureVerification.h"

#include "tovalin/platform/win32/compat/Bcrypt.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"

#include "tests/support/EcdsaTestSigner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

std::vector<std::uint8_t> BytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Flips the low bit of the hexadecimal digit at `index`.
std::string FlipHexDigit(std::string text, std::size_t index)
{
    const char digit = static_cast<char>(std::tolower(static_cast<unsigned char>(text[index])));
    const int value = digit <= '9' ? digit - '0' : digit - 'a' + 10;
    text[index] = "0123456789abcdef"[value ^ 1];
    return text;
}

// `text` with the characters from `at` on replaced by `replacement`, same length.
std::string Replaced(std::string text, std::size_t at, std::string_view replacement)
{
    for (std::size_t i = 0; i < replacement.size(); ++i)
        text[at + i] = replacement[i];
    return text;
}

class SignatureVerification : public testing::Test {
protected:
    void TearDown() override { Win32Compat::Testing::ResetState(); }
};

TEST(ComputeSha256, MatchesPublishedVectors)
{
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        Sha256Digest digest{};
        ASSERT_TRUE(ComputeSha256(c.input.data(), c.input.size(), digest));
        EXPECT_EQ(Testing::LowerHex(digest.data(), digest.size()), c.digest) << c.input.substr(0, 20);
    }
}

TEST_F(SignatureVerification, ComputeSha256FailsWithoutTheHashProviderOrTheData)
{
    Sha256Digest digest{};
    EXPECT_TRUE(ComputeSha256(nullptr, 0, digest));
    EXPECT_FALSE(ComputeSha256(nullptr, 3, digest));
    Win32Compat::Testing::SetCryptoAlgorithmAvailable(BCRYPT_SHA256_ALGORITHM, false);
    EXPECT_FALSE(ComputeSha256("abc", 3, digest));
}

// RFC 6979, A.2.5: ECDSA on P-256 with SHA-256, deterministic k.
constexpr std::string_view Rfc6979PublicKey =
    "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
    "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299";
constexpr std::string_view Rfc6979SampleSignature =
    "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"
    "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8";
constexpr std::string_view Rfc6979TestSignature =
    "F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367"
    "019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083";

TEST_F(SignatureVerification, PublishedVectorVerifiesAndAnyFlippedDigitBreaksIt)
{
    const auto sample = BytesOf("sample");
    EXPECT_EQ(VerifyEcdsaP256Signature(sample, Rfc6979PublicKey, Rfc6979SampleSignature), SignatureCheck::Valid);
    EXPECT_EQ(VerifyEcdsaP256Signature(BytesOf("test"), Rfc6979PublicKey, Rfc6979TestSignature),
        SignatureCheck::Valid);
    EXPECT_EQ(VerifyEcdsaP256Signature(BytesOf("test"), Rfc6979PublicKey, Rfc6979SampleSignature),
        SignatureCheck::Mismatch);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> message;
        std::string key;
        std::string signature;
        SignatureCheck expected;
    };
    auto flippedMessage = sample;
    flippedMessage[3] ^= 0x01;
    const std::string key(Rfc6979PublicKey);
    const std::string signature(Rfc6979SampleSignature);
    const std::string swapped = signature.substr(64) + signature.substr(0, 64);
    const Case cases[] = {
        {"message bit", flippedMessage, key, signature, SignatureCheck::Mismatch},
        {"first bit of r", sample, key, FlipHexDigit(signature, 1), SignatureCheck::Mismatch},
        {"last bit of s", sample, key, FlipHexDigit(signature, 127), SignatureCheck::Mismatch},
        {"r and s swapped", sample, key, swapped, SignatureCheck::Mismatch},
        // A changed coordinate leaves the curve, so the key does not import.
        {"bit of X", sample, FlipHexDigit(key, 63), signature, SignatureCheck::Malformed},
        {"bit of Y", sample, FlipHexDigit(key, 127), signature, SignatureCheck::Malformed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerifyEcdsaP256Signature(c.message, c.key, c.signature), c.expected) << c.name;
}

TEST_F(SignatureVerification, GeneratedKeyPairsVerifyInEitherCase)
{
    for (int round = 0; round < 3; ++round) {
        Testing::EcdsaTestSigner signer;
        const auto message = BytesOf("update feed " + std::to_string(round));
        const std::string key = signer.PublicKeyHex();
        const std::string signature = signer.SignHex(message);
        std::string upperKey = key;
        for (char& c : upperKey)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(VerifyEcdsaP256Signature(message, key, signature), SignatureCheck::Valid);
        EXPECT_EQ(VerifyEcdsaP256Signature(message, upperKey, signature), SignatureCheck::Valid);
        EXPECT_EQ(VerifyEcdsaP256Signature(message, Testing::EcdsaTestSigner().PublicKeyHex(), signature),
            SignatureCheck::Mismatch);
    }
}

TEST_F(SignatureVerification, MalformedTextsAreRefusedBeforeHashing)
{
    const std::string key(Rfc6979PublicKey);
    const std::string signature(Rfc6979SampleSignature);
    struct Case {
        const char* name;
        std::string key;
        std::string signature;
    };
    const Case cases[] = {
        {"key of 127 digits", key.substr(1), signature},
        {"key of 129 digits", key + "0", signature},
        {"key with g", Replaced(key, 0, "g"), signature},
        {"key with a space", Replaced(key, 0, " "), signature},
        {"key with 0x prefix", Replaced(key, 0, "0x"), signature},
        {"signature of 127 digits", key, signature.substr(1)},
        {"signature with g", key, Replaced(signature, 127, "g")},
        {"empty key", "", signature},
    };
    // Without a hash provider a well-formed call is unavailable, so a 1 here
    // shows the texts were judged first.
    Win32Compat::Testing::SetCryptoAlgorithmAvailable(BCRYPT_SHA256_ALGORITHM, false);
    for (const Case& c : cases)
        EXPECT_EQ(VerifyEcdsaP256Signature(BytesOf("sample"), c.key, c.signature), SignatureCheck::Malformed) << c.name;
    EXPECT_EQ(VerifyEcdsaP256Signature(BytesOf("sample"), key, signature), SignatureCheck::Unavailable);
}

TEST_F(SignatureVerification, MissingEcdsaProviderIsUnavailableButMalformedStaysMalformed)
{
    Win32Compat::Testing::SetCryptoAlgorithmAvailable(BCRYPT_ECDSA_P256_ALGORITHM, false);
    EXPECT_EQ(VerifyEcdsaP256Signature(BytesOf("sample"), Rfc6979PublicKey, Rfc6979SampleSignature),
        SignatureCheck::Unavailable);
    EXPECT_EQ(VerifyEcdsaP256Signature(BytesOf("sample"), Rfc6979PublicKey.substr(1), Rfc6979SampleSignature),
        SignatureCheck::Malformed);
}

} // namespace
} // namespace Tovalin
