/*
 * Pins down the text form of asset URIs: which inputs are refused and with which message, and how
 * accepted ones are decoded and written back. Parse takes escaped text and FromParts takes a
 * literal path, and both lead to the same value made of a package identifier, a decoded path and a
 * directory flag. ToString gives the one canonical spelling, which must parse back to an equal
 * value. Most checks are tables, where a row is an input with its expected result or exact
 * exception message.
 */
#include "tovalin/services/assets/AssetUri.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Tovalin::AssetUri;
using Tovalin::Testing::ExceptionMessageOf;

// Messages expected by several rows are kept here. Some tables store c_str() pointers into them,
// which stay valid because these strings are constant and outlive the tests.
const std::string IdentifierCharacters =
    "An asset package identifier may contain only lowercase ASCII letters, digits, '-' and '.'.";
const std::string MalformedLabel = "An asset package identifier contains an empty or malformed label.";
const std::string EmptySegment = "A canonical asset path cannot contain an empty segment.";

TEST(AssetPackageIdentifier, AppliesTheReverseDnsRules)
{
    struct Case {
        const char* identifier;
        std::string message; // empty: valid
    };
    // A label may begin with a digit and have '-' inside. A '-' at its end counts as malformed,
    // while one at its start has a message of its own. "ab" uses only allowed characters and fails
    // for the missing '.'.
    const Case cases[] = {
        { "com.dovrendal.scrivlet", "" },
        { "a1.b-c", "" },
        { "1a.2b", "" },
        { "", "An asset package identifier cannot be empty." },
        { "ab", "An asset package identifier must be a reverse-DNS name containing at least one '.'." },
        { "a..b", MalformedLabel },
        { "a-.b", MalformedLabel },
        { ".a", MalformedLabel },
        { "a.b.", MalformedLabel },
        { "a.b-", MalformedLabel },
        { "a.-b", "An asset package label cannot begin with '-'." },
        { "-a.b", "An asset package label cannot begin with '-'." },
        { "A.b", IdentifierCharacters },
        { "a_b.c", IdentifierCharacters },
        { "a.\xC3\xA9", IdentifierCharacters },
    };
    for (const Case& c : cases) {
        const std::string message = ExceptionMessageOf<std::invalid_argument>(
            [&] { Tovalin::ValidateAssetPackageIdentifier(c.identifier); });
        // ExceptionMessageOf returns "<no exception>" when nothing was thrown, so an empty
        // expected message is turned into that text.
        EXPECT_EQ(message, c.message.empty() ? "<no exception>" : c.message) << c.identifier;
    }
}

TEST(AssetUri, ParseRefusesMalformedTextWithItsRule)
{
    struct Case {
        // A std::string rather than a pointer, because one row contains a NUL. Its length of 15 is
        // given explicitly: 13 characters up to x, the NUL and y.
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        { "asset:/", "An absolute asset URI must begin with 'asset://'." },
        { "file://a.b/x", "An absolute asset URI must begin with 'asset://'." },
        { "asset://com.dovrendal.scrivlet", "An asset URI must contain a '/' after its package identifier." },
        { "asset://", "An asset URI must contain a '/' after its package identifier." },
        { "asset:///x", "An asset package identifier cannot be empty." },
        { "asset://Com.dovrendal.scrivlet/x", IdentifierCharacters.c_str() },
        { "asset://a.b//x", EmptySegment.c_str() },
        { "asset://a.b/x//", EmptySegment.c_str() },
        { "asset://a.b/%2E/x", "A canonical asset path cannot contain a '.' segment." },
        { "asset://a.b/x/..", "A canonical asset path cannot contain a '..' segment." },
        { "asset://a.b/x%2Fy", "An asset URI path cannot contain an encoded path separator." },
        { "asset://a.b/x%5Cy", "An asset URI path cannot contain an encoded path separator." },
        { "asset://a.b/x%2", "An asset URI path contains an incomplete percent escape." },
        { "asset://a.b/x%G1", "An asset URI path contains an invalid percent escape." },
        { "asset://a.b/%00", "An asset URI path cannot contain NUL." },
        { "asset://a.b/%09", "An asset URI path cannot contain control characters." },
        { "asset://a.b/%7F", "An asset URI path cannot contain control characters." },
        { "asset://a.b/x y", "An asset URI path contains an unescaped control or whitespace character." },
        { std::string("asset://a.b/x\0y", 15), "An asset URI path contains an unescaped control or whitespace character." },
        { "asset://a.b/x?y", "Asset URI query strings and fragments are not supported." },
        { "asset://a.b/x#y", "Asset URI query strings and fragments are not supported." },
        { "asset://a.b/x\\y", "An asset URI path cannot contain a backslash." },
        { "asset://a.b/%C3%28", "An asset URI path must contain valid UTF-8." },
        { "asset://a.b/%C0%AF", "An asset URI path must contain valid UTF-8." },  // overlong "/"
        { "asset://a.b/%ED%A0%80", "An asset URI path must contain valid UTF-8." }, // surrogate
        { "asset://a.b/%F4%90%80%80", "An asset URI path must contain valid UTF-8." }, // above U+10FFFF
        // The first offending byte decides, before the UTF-8 test runs.
        { "asset://a.b/%C3?", "Asset URI query strings and fragments are not supported." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { AssetUri::Parse(c.text); }), c.message) << c.text;
}

TEST(AssetUri, ParseDecodesAndFormatsCanonically)
{
    struct Case {
        const char* text;
        const char* package;
        const char* path;
        bool directory;
        const char* canonical;
    };
    // The scheme is accepted in any case and written in lowercase. A trailing '/' is not part of
    // the path: "x/" gives path "x" with the directory flag set, and the package root is an empty
    // path that is a directory. Escapes that are not needed disappear, so %41/%7e becomes A/~,
    // while '%', '#' and '?' stay escaped because they would otherwise be read as syntax.
    const Case cases[] = {
        { "ASSET://com.dovrendal.scrivlet/x", "com.dovrendal.scrivlet", "x", false, "asset://com.dovrendal.scrivlet/x" },
        { "Asset://a.b/x", "a.b", "x", false, "asset://a.b/x" },
        { "asset://a.b/", "a.b", "", true, "asset://a.b/" },
        { "asset://a.b/x/", "a.b", "x", true, "asset://a.b/x/" },
        { "asset://a.b/x%20y", "a.b", "x y", false, "asset://a.b/x%20y" },
        { "asset://a.b/%c3%a9", "a.b", "\xC3\xA9", false, "asset://a.b/%C3%A9" },
        { "asset://a.b/%41/%7e", "a.b", "A/~", false, "asset://a.b/A/~" },
        { "asset://a.b/%25%23%3F", "a.b", "%#?", false, "asset://a.b/%25%23%3F" },
        { "asset://a.b/i18n/en.json", "a.b", "i18n/en.json", false, "asset://a.b/i18n/en.json" },
        { "asset://a.b/\xC3\xA9", "a.b", "\xC3\xA9", false, "asset://a.b/%C3%A9" },
    };
    for (const Case& c : cases) {
        const AssetUri uri = AssetUri::Parse(c.text);
        EXPECT_EQ(uri.PackageIdentifier(), c.package) << c.text;
        EXPECT_EQ(uri.Path(), c.path) << c.text;
        EXPECT_EQ(uri.IsDirectory(), c.directory) << c.text;
        // Hex digits come out in uppercase, and raw UTF-8 bytes are escaped, so %c3%a9 and the two
        // raw bytes end in the same text.
        EXPECT_EQ(uri.ToString(), c.canonical) << c.text;
        // Compares values, not only text: writing and parsing again must lose nothing.
        EXPECT_EQ(AssetUri::Parse(uri.ToString()), uri) << c.text;
    }
}

TEST(AssetUri, FromPartsTakesThePathLiterally)
{
    struct Case {
        const char* package;
        // Holds an embedded NUL in one row, with the length 3 given so that the text is not cut
        // off after x.
        std::string path;
        const char* text; // or the message when it fails
        bool fails;
    };
    // A '%' is an ordinary character here, so "100%?" becomes 100%25%3F and is never read as an
    // escape. A trailing '/' marks a directory and an empty path is the package root, but a
    // leading '/' is refused. The segment, UTF-8 and package rules match those of Parse, though
    // some messages are worded for a path.
    const Case cases[] = {
        { "com.dovrendal.scrivlet", "", "asset://com.dovrendal.scrivlet/", false },
        { "com.dovrendal.scrivlet", "i18n/", "asset://com.dovrendal.scrivlet/i18n/", false },
        { "com.dovrendal.scrivlet", "i18n/en.json", "asset://com.dovrendal.scrivlet/i18n/en.json", false },
        { "a1.b-c", "a b#c", "asset://a1.b-c/a%20b%23c", false },
        { "a.b", "100%?", "asset://a.b/100%25%3F", false },
        { "a.b", "/x", "An asset path passed to FromParts must be package-relative.", true },
        { "a.b", "x\\y", "An asset path cannot contain a backslash.", true },
        { "a.b", std::string("x\0y", 3), "An asset path cannot contain NUL or control characters.", true },
        { "a.b", "x\ty", "An asset path cannot contain NUL or control characters.", true },
        { "a.b", "\xC3", "An asset path must contain valid UTF-8.", true },
        { "a.b", "x/./y", "A canonical asset path cannot contain a '.' segment.", true },
        { "a.b", "x//y", EmptySegment.c_str(), true },
        { "ab", "x", "An asset package identifier must be a reverse-DNS name containing at least one '.'.", true },
    };
    for (const Case& c : cases) {
        // The flag decides how text is read: as the expected message for a failing row, otherwise
        // as the canonical URI.
        if (c.fails) {
            EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { AssetUri::FromParts(c.package, c.path); }),
                c.text) << c.path;
            continue;
        }
        const AssetUri uri = AssetUri::FromParts(c.package, c.path);
        EXPECT_EQ(uri.ToString(), c.text);
        // Parsing the escaped text must give back the literal path that was passed in.
        EXPECT_EQ(AssetUri::Parse(uri.ToString()), uri) << c.text;
    }
}

TEST(AssetUri, EqualityIgnoresNothingButTheThreeMembers)
{
    // The spelling of the scheme is not stored, so it cannot make two URIs differ, and it does not
    // matter which function built them.
    EXPECT_EQ(AssetUri::Parse("ASSET://a.b/x"), AssetUri::FromParts("a.b", "x"));
    // Package and path are equal here; only the directory flag differs.
    EXPECT_FALSE(AssetUri::Parse("asset://a.b/x") == AssetUri::Parse("asset://a.b/x/"));
    EXPECT_FALSE(AssetUri::Parse("asset://a.b/x") == AssetUri::Parse("asset://a.c/x"));
    AssetUri first = AssetUri::Parse("asset://a.b/x");
    AssetUri second = AssetUri::Parse("asset://c.d/y/");
    // Called without a namespace, so it is found through the argument type. The two URIs differ in
    // package, path and directory flag, so a member left unswapped would show in the texts below.
    swap(first, second);
    EXPECT_EQ(first.ToString(), "asset://c.d/y/");
    EXPECT_EQ(second.ToString(), "asset://a.b/x");
}

} // namespace
