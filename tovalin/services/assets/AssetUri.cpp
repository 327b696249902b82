/*
 * Checks and builds asset URIs, so that an AssetUri holds a valid package identifier and a
 * canonical path. Parse takes URI text, decodes its percent escapes and only then splits the path
 * into segments; FromParts takes a plain path and does its own byte checks. Both then go through
 * CanonicalizeAssetPath to the private constructor, which formats the text form once. Input that
 * breaks a rule throws std::invalid_argument, so no partly valid object is created.
 */
#include "tovalin/services/assets/AssetUri.h"

#include "tovalin/runtime/HexDigitValue.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr std::string_view Scheme = "asset://";

constexpr const char* MalformedLabel = "An asset package identifier contains an empty or malformed label.";

bool IsIdentifierByte(unsigned char byte) noexcept
{
    return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.';
}

// Bytes from 0x80 up do not count as controls, which lets UTF-8 sequences through to their own
// check.
bool IsControl(unsigned char byte) noexcept
{
    return byte < 0x20 || byte == 0x7F;
}

// RFC 3629: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsWellFormedUriUtf8(std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The allowed range of the second byte, narrowed below for four leads. E0 needs at least
        // A0 and F0 at least 90, or the form would be overlong; ED stops at 9F, before the
        // surrogates, and F4 at 8F, which ends at U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms of ASCII.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Must come before the reads below, since a sequence may be cut off by the end of the
        // text.
        if (text.size() - i < length)
            return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < 0x80 || next > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

std::string DecodeUriPath(std::string_view encoded)
{
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(encoded[i]);
        if (byte == '\\')
            throw std::invalid_argument("An asset URI path cannot contain a backslash.");
        if (byte == '?' || byte == '#')
            throw std::invalid_argument("Asset URI query strings and fragments are not supported.");
        // Only a raw space is refused here; written as %20 it passes, because IsControl starts
        // below 0x20.
        if (byte <= 0x20 || byte == 0x7F)
            throw std::invalid_argument("An asset URI path contains an unescaped control or whitespace character.");
        if (byte != '%') {
            decoded.push_back(static_cast<char>(byte));
            continue;
        }
        // The escape needs three bytes, '%' and two digits, counted from i.
        if (encoded.size() - i < 3)
            throw std::invalid_argument("An asset URI path contains an incomplete percent escape.");
        const int high = Internal::HexDigitValue(static_cast<unsigned char>(encoded[i + 1]));
        const int low = Internal::HexDigitValue(static_cast<unsigned char>(encoded[i + 2]));
        if (high < 0 || low < 0)
            throw std::invalid_argument("An asset URI path contains an invalid percent escape.");
        const auto value = static_cast<unsigned char>(high * 16 + low);
        if (value == 0)
            throw std::invalid_argument("An asset URI path cannot contain NUL.");
        // Once decoded, an escaped slash would look like a real separator and change how the path
        // splits into segments.
        if (value == '/' || value == '\\')
            throw std::invalid_argument("An asset URI path cannot contain an encoded path separator.");
        if (IsControl(value))
            throw std::invalid_argument("An asset URI path cannot contain control characters.");
        decoded.push_back(static_cast<char>(value));
        // Skips the two digits, and the loop's own step skips the '%'. Decoding is done once:
        // %2541 becomes the text %41 and stays so.
        i += 2;
    }
    // Checked on the decoded bytes, because one character may be spread over several escapes:
    // %C3%A9 is valid only as a pair.
    if (!IsWellFormedUriUtf8(decoded))
        throw std::invalid_argument("An asset URI path must contain valid UTF-8.");
    return decoded;
}

struct CanonicalPath {
    std::string path;
    bool isDirectory = false;
};

// Splits at '/' and joins the segments again without a trailing slash, which survives only as
// isDirectory. "a/b/" gives "a/b" and true, "a/b" gives the same path and false, and an empty path
// is the package root, a directory.
CanonicalPath CanonicalizeAssetPath(std::string_view path)
{
    CanonicalPath result;
    result.isDirectory = path.empty() || path.back() == '/';
    result.path.reserve(path.size());
    std::size_t start = 0;
    // The bound is inclusive so that the empty segment after a trailing slash is visited too; it
    // is the only empty one allowed. In "a//b" or "/a" the empty segment is not last, so both
    // throw.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == ".")
            throw std::invalid_argument("A canonical asset path cannot contain a '.' segment.");
        if (segment == "..")
            throw std::invalid_argument("A canonical asset path cannot contain a '..' segment.");
        if (segment.empty() && !last)
            throw std::invalid_argument("A canonical asset path cannot contain an empty segment.");
        if (!segment.empty()) {
            if (!result.path.empty())
                result.path.push_back('/');
            result.path.append(segment);
        }
        start = end + 1;
    }
    if (result.path.empty())
        result.isDirectory = true;
    return result;
}

bool IsUnreservedPathByte(unsigned char byte) noexcept
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '.' || byte == '_' || byte == '~' || byte == '/';
}

std::string FormatAssetUri(std::string_view packageIdentifier, std::string_view path, bool isDirectory)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    // Room for the worst case: each path byte becomes three characters, plus the slash after the
    // identifier and a closing one.
    text.reserve(Scheme.size() + packageIdentifier.size() + 2 + path.size() * 3);
    text.append(Scheme).append(packageIdentifier).push_back('/');
    for (const char c : path) {
        // Unsigned, because a negative char would give a negative index into Digits below.
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreservedPathByte(byte)) {
            text.push_back(c);
            continue;
        }
        // '%' itself is escaped as well, so parsing the text again gives back the same path. "a
        // b%" becomes "a%20b%25".
        text.push_back('%');
        text.push_back(Digits[byte >> 4]);
        text.push_back(Digits[byte & 0x0F]);
    }
    // The root already ends in the slash after the identifier, so it gets no second one.
    if (isDirectory && !path.empty())
        text.push_back('/');
    return text;
}

bool HasSchemeIgnoringCase(std::string_view text) noexcept
{
    if (text.size() < Scheme.size())
        return false;
    for (std::size_t i = 0; i < Scheme.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != Scheme[i])
            return false;
    }
    return true;
}

} // namespace

void ValidateAssetPackageIdentifier(std::string_view identifier)
{
    if (identifier.empty())
        throw std::invalid_argument("An asset package identifier cannot be empty.");
    bool labelStart = true;
    bool sawDot = false;
    char previous = '\0';
    for (const char c : identifier) {
        if (!IsIdentifierByte(static_cast<unsigned char>(c)))
            throw std::invalid_argument(
                "An asset package identifier may contain only lowercase ASCII letters, digits, '-' and '.'.");
        if (c == '.') {
            // A dot closes the label before it, which may be neither empty nor end in '-'. This
            // refuses ".com", "com..x" and "com-.x".
            if (labelStart || previous == '-')
                throw std::invalid_argument(MalformedLabel);
            sawDot = true;
            labelStart = true;
        } else {
            if (labelStart && c == '-')
                throw std::invalid_argument("An asset package label cannot begin with '-'.");
            labelStart = false;
        }
        previous = c;
    }
    // The last label has no dot after it to trigger the check in the loop, so "com.x-" and "com."
    // are caught here.
    if (previous == '.' || previous == '-')
        throw std::invalid_argument(MalformedLabel);
    if (!sawDot)
        throw std::invalid_argument("An asset package identifier must be a reverse-DNS name containing at least one '.'.");
}

// The text is formatted from the members, as the parameters have been moved from by then. This
// relies on m_text being declared after m_packageIdentifier and m_path.
AssetUri::AssetUri(std::string packageIdentifier, std::string path, bool isDirectory)
    : m_packageIdentifier(std::move(packageIdentifier))
    , m_path(std::move(path))
    , m_text(FormatAssetUri(m_packageIdentifier, m_path, isDirectory))
    , m_isDirectory(isDirectory)
{
}

AssetUri AssetUri::Parse(std::string_view text)
{
    if (!HasSchemeIgnoringCase(text))
        throw std::invalid_argument("An absolute asset URI must begin with 'asset://'.");
    const std::string_view rest = text.substr(Scheme.size());
    const std::size_t separator = rest.find('/');
    if (separator == std::string_view::npos)
        throw std::invalid_argument("An asset URI must contain a '/' after its package identifier.");
    const std::string_view identifier = rest.substr(0, separator);
    ValidateAssetPackageIdentifier(identifier);
    // Decoding comes first so that an escaped dot segment such as %2E%2E is seen as ".." and
    // refused.
    CanonicalPath canonical = CanonicalizeAssetPath(DecodeUriPath(rest.substr(separator + 1)));
    return AssetUri(std::string(identifier), std::move(canonical.path), canonical.isDirectory);
}

// The path is taken literally, so '%', '?', '#' and spaces are ordinary characters here and are
// escaped only in the text form: "100%.png" is written as "100%25.png".
AssetUri AssetUri::FromParts(std::string_view packageIdentifier, std::string_view path)
{
    ValidateAssetPackageIdentifier(packageIdentifier);
    if (!path.empty() && path.front() == '/')
        throw std::invalid_argument("An asset path passed to FromParts must be package-relative.");
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControl(byte))
            throw std::invalid_argument("An asset path cannot contain NUL or control characters.");
        if (byte == '\\')
            throw std::invalid_argument("An asset path cannot contain a backslash.");
    }
    if (!IsWellFormedUriUtf8(path))
        throw std::invalid_argument("An asset path must contain valid UTF-8.");
    CanonicalPath canonical = CanonicalizeAssetPath(path);
    return AssetUri(std::string(packageIdentifier), std::move(canonical.path), canonical.isDirectory);
}

// The text is derived from the other three members, so all four must change hands together.
void AssetUri::swap(AssetUri& other) noexcept
{
    m_packageIdentifier.swap(other.m_packageIdentifier);
    m_path.swap(other.m_path);
    m_text.swap(other.m_text);
    std::swap(m_isDirectory, other.m_isDirectory);
}

} // namespace Tovalin
