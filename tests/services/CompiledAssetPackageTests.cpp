/*
 * Checks compiled asset packages, which are descriptors pointing at a payload and a table of
 * paths, offsets and sizes. ValidateCompiledAssetPackage is tried first on broken descriptors and
 * entries; its result then feeds a CompiledAssetProvider, whose listing, opening and lookup are
 * tested. The last test registers a descriptor and looks for it among the providers made by
 * CreateCompiledAssetProviders. Descriptors hold raw pointers, so the payload and the entry
 * vectors must outlive whatever uses them.
 */
#include "tovalin/services/assets/CompiledAssetPackage.h"

#include "tovalin/services/assets/AssetErrors.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tovalin::AssetUri;
using Tovalin::CompiledAssetEntry;
using Tovalin::CompiledAssetPackageDescriptor;
using Tovalin::CompiledAssetProvider;
using Tovalin::Testing::ExceptionMessageOf;

const std::uint8_t Payload[] = { 'a', 'b', 'c', 'd' };

// Uses version 2, which the tests expect to be accepted, and the four-byte Payload, so entry
// ranges are measured against 4.
CompiledAssetPackageDescriptor Package(const std::vector<CompiledAssetEntry>& entries, const char* identifier = "a.b")
{
    return CompiledAssetPackageDescriptor { 2, identifier, Payload, sizeof Payload, entries.data(), entries.size() };
}

std::string ValidationError(const CompiledAssetPackageDescriptor& descriptor)
{
    return ExceptionMessageOf<std::exception>([&] { Tovalin::ValidateCompiledAssetPackage(descriptor); });
}

TEST(ValidateCompiledAssetPackage, RefusesEachBrokenDescriptor)
{
    const std::vector<CompiledAssetEntry> none;
    struct Case {
        const char* name;
        CompiledAssetPackageDescriptor descriptor;
        const char* message;
    };
    // The version 1 row also lacks an identifier yet expects the version message, so the version
    // has to be checked first. The other rows break one rule each.
    const Case cases[] = {
        { "version 1", { 1, nullptr, nullptr, 0, nullptr, 0 },
            "A compiled asset package uses an unsupported descriptor version." },
        { "version 3", { 3, "a.b", Payload, 4, nullptr, 0 },
            "A compiled asset package uses an unsupported descriptor version." },
        { "no identifier", { 2, nullptr, Payload, 4, nullptr, 0 }, "A compiled asset package requires a package identifier." },
        { "no payload", { 2, "a.b", nullptr, 4, nullptr, 0 },
            "A non-empty compiled asset package requires a payload pointer." },
        { "no table", { 2, "a.b", Payload, 4, nullptr, 1 },
            "A compiled asset package with entries requires an entry table." },
        { "bad identifier", { 2, "ab", Payload, 4, nullptr, 0 },
            "An asset package identifier must be a reverse-DNS name containing at least one '.'." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidationError(c.descriptor), c.message) << c.name;
}

TEST(ValidateCompiledAssetPackage, ChecksEveryEntryInTableOrder)
{
    struct Case {
        std::vector<CompiledAssetEntry> entries;
        const char* message; // empty: valid
    };
    // The numbers are offset and size. Offset 4 with size 0 is allowed at the very end of the
    // payload, while 5 is outside even when empty. With offset 1 and size UINT64_MAX the sum wraps
    // to 0, so a check that merely adds the two would pass it. Paths are compared with case:
    // 'A.txt' sorts before 'a.txt' and is no duplicate of it.
    const Case cases[] = {
        { { { "a", 4, 0, nullptr, nullptr } }, "" },
        { { { "a", 4, 1, nullptr, nullptr } }, "A compiled asset entry lies outside its package payload." },
        { { { "a", 5, 0, nullptr, nullptr } }, "A compiled asset entry lies outside its package payload." },
        { { { "a", 1, UINT64_MAX, nullptr, nullptr } }, "A compiled asset entry lies outside its package payload." },
        { { { nullptr, 0, 0, nullptr, nullptr } }, "A compiled asset entry requires a path." },
        { { { "a.txt", 0, 1, nullptr, nullptr }, { "a.txt", 1, 1, nullptr, nullptr } },
            "Compiled asset package 'a.b' contains duplicate path 'a.txt'." },
        { { { "b.txt", 0, 1, nullptr, nullptr }, { "a.txt", 1, 1, nullptr, nullptr } },
            "A compiled asset package entry table must be sorted by path." },
        { { { "a", 0, 1, nullptr, nullptr }, { "a.txt", 1, 1, nullptr, nullptr } }, "" },
        { { { "A.txt", 0, 1, nullptr, nullptr }, { "a.txt", 1, 1, nullptr, nullptr } }, "" },
        { { { "dir/", 0, 1, nullptr, nullptr } }, "A compiled asset entry path must identify a file." },
        { { { "/a", 0, 1, nullptr, nullptr } }, "An asset path passed to FromParts must be package-relative." },
        { { { "a//b", 0, 1, nullptr, nullptr } }, "A canonical asset path cannot contain an empty segment." },
    };
    for (const Case& c : cases) {
        const std::string expected = *c.message == '\0' ? "<no exception>" : c.message;
        // One row has a null path, which must not be streamed as a string, so its label falls back
        // to "null".
        EXPECT_EQ(ValidationError(Package(c.entries)), expected) << (c.entries[0].path ? c.entries[0].path : "null");
    }
    // The table compares messages through std::exception, so the concrete type of the duplicate
    // error is checked separately. The temporary vector lives until the whole expression ends.
    EXPECT_THROW(Tovalin::ValidateCompiledAssetPackage(Package({ { "a", 0, 1, nullptr, nullptr }, { "a", 1, 1, nullptr, nullptr } })),
        Tovalin::AssetConflictError);
}

TEST(CompiledAssetProvider, OpensListsAndFindsWithoutCopying)
{
    // Sorted by path as the validator demands: 'B' comes before 'i', and icon-128 before icon-16
    // because '2' is less than '6'.
    const std::vector<CompiledAssetEntry> entries = {
        { "Brand/icon-128.png", 0, 1, "image/png", nullptr },
        { "Brand/icon-16.png", 1, 1, "image/png", nullptr },
        { "i18n/de.json", 2, 1, "application/json", "00" },
        { "i18n/sub/x.json", 3, 1, nullptr, nullptr },
    };
    const CompiledAssetProvider provider(Tovalin::ValidateCompiledAssetPackage(Package(entries)));
    auto list = [&](const char* directory, bool recursive) {
        std::vector<std::string> texts;
        for (const AssetUri& uri : provider.Enumerate(AssetUri::Parse(directory), recursive))
            texts.push_back(uri.Path());
        return texts;
    };
    // The files all sit in subdirectories, so a flat listing of the root is empty; directories are
    // not reported. A URI of another package gives an empty list, not an exception.
    EXPECT_TRUE(list("asset://a.b/", false).empty());
    EXPECT_EQ(list("asset://a.b/", true).size(), 4u);
    EXPECT_EQ(list("asset://a.b/i18n/", false), std::vector<std::string> { "i18n/de.json" });
    EXPECT_EQ(list("asset://a.b/Brand/", false), (std::vector<std::string> { "Brand/icon-128.png", "Brand/icon-16.png" }));
    EXPECT_TRUE(list("asset://c.d/", true).empty());

    const auto asset = provider.TryOpen(AssetUri::Parse("asset://a.b/i18n/de.json"));
    ASSERT_TRUE(asset);
    // Comparing pointers shows that the asset refers to the payload itself, at the entry's offset
    // of 2.
    EXPECT_EQ(asset->Data(), Payload + 2);
    EXPECT_EQ(asset->MediaType(), "application/json");
    EXPECT_EQ(asset->Sha256(), "00");
    EXPECT_EQ(provider.TryOpen(AssetUri::Parse("asset://a.b/i18n/sub/x.json"))->MediaType(), "");
    EXPECT_FALSE(provider.TryOpen(AssetUri::Parse("asset://a.b/i18n/missing.json")));
    EXPECT_FALSE(provider.TryOpen(AssetUri::Parse("asset://c.d/i18n/de.json")));
    EXPECT_TRUE(provider.Exists(AssetUri::Parse("asset://a.b/Brand/icon-16.png")));
    // 'Brand/icon' begins two stored paths, but only a full match counts.
    EXPECT_FALSE(provider.Exists(AssetUri::Parse("asset://a.b/Brand/icon")));

    // A URI of the wrong kind is the caller's mistake and throws, unlike a missing file, which
    // yields an empty result.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { provider.TryOpen(AssetUri::Parse("asset://a.b/Brand/")); }),
        "CompiledAssetProvider::TryOpen requires an asset URI, not a directory URI.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { provider.Exists(AssetUri::Parse("asset://a.b/")); }),
        "CompiledAssetProvider::Exists requires an asset URI, not a directory URI.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { provider.Enumerate(AssetUri::Parse("asset://a.b/x"), true); }),
        "CompiledAssetProvider::Enumerate requires a directory URI.");
}

TEST(CompiledAssetProvider, AnEmptyPackageIsValidAndServesNothing)
{
    // Null pointers are accepted here because both counts are 0; with a nonzero count the same
    // nulls are refused.
    const CompiledAssetProvider provider(Tovalin::ValidateCompiledAssetPackage({ 2, "a.b", nullptr, 0, nullptr, 0 }));
    EXPECT_TRUE(provider.Enumerate(AssetUri::Parse("asset://a.b/"), true).empty());
    EXPECT_FALSE(provider.TryOpen(AssetUri::Parse("asset://a.b/x")));
}

TEST(CompiledAssetPackageRegistration, ListsTheNewestPackageFirstUntilItEnds)
{
    const std::vector<CompiledAssetEntry> entries = { { "x", 0, 1, nullptr, nullptr } };
    const CompiledAssetPackageDescriptor descriptor = Package(entries, "z.registered");
    auto identifiers = [] {
        std::vector<std::string> found;
        for (const auto& provider : Tovalin::CreateCompiledAssetProviders())
            found.push_back(provider->PackageIdentifier());
        return found;
    };
    {
        const Tovalin::CompiledAssetPackageRegistration registration(&descriptor);
        // The test asks for the front of the list and not its length, so other registered packages
        // do not disturb it.
        const std::vector<std::string> listed = identifiers();
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(listed.front(), "z.registered");
    }
    // Leaving the block destroyed the registration, which must take the package out of later
    // listings. An empty list passes as well.
    for (const std::string& identifier : identifiers())
        EXPECT_NE(identifier, "z.registered");
}

} // namespace
