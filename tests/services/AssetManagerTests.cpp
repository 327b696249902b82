/*
 * Checks how an asset manager answers URIs from the providers mounted on it. A lookup goes through
 * the mounts of the URI's package in mounting order, and a listing merges them; what a provider
 * returns is checked before it is passed on. An opened asset shares ownership of its bytes, so it
 * stays readable after its mount or its manager is gone. The constructor flag decides whether the
 * packages compiled into the program are served as well; tests that pass false see only what they
 * mount themselves.
 */
#include "tovalin/services/AssetManager.h"
#include "tovalin/services/network/SignatureVerification.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeAssetProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using Tovalin::Asset;
using Tovalin::AssetError;
using Tovalin::AssetManager;
using Tovalin::AssetUri;
using Tovalin::Testing::ExceptionMessageOf;
using Tovalin::Testing::FakeAssetProvider;

// Keeps the order of the input, so comparing the result also checks the order of a listing.
std::vector<std::string> Texts(const std::vector<AssetUri>& uris)
{
    std::vector<std::string> texts;
    for (const AssetUri& uri : uris)
        texts.push_back(uri.ToString());
    return texts;
}

std::string Bytes(const Asset& asset)
{
    // The size is passed explicitly, so a zero byte in the data does not cut the text short.
    return std::string(reinterpret_cast<const char*>(asset.Data()), asset.Size());
}

TEST(AssetManager, WithoutLinkingServesNothing)
{
    // False leaves out the compiled-in packages. The same b.txt can be opened in the test that
    // passes true.
    AssetManager manager(false);
    EXPECT_EQ(manager.TryOpen(AssetUri::Parse("asset://com.tovalin.tests/b.txt")), std::nullopt);
    EXPECT_TRUE(manager.Enumerate(AssetUri::Parse("asset://com.tovalin.tests/"), true).empty());
}

TEST(AssetManager, RefusesTheWrongKindOfUri)
{
    // Nothing is mounted, so these refusals depend on the form of the URI alone and not on whether
    // anything is found.
    AssetManager manager(false);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { manager.TryOpen(AssetUri::Parse("asset://a.b/x/")); }),
        "AssetManager::TryOpen requires an asset URI, not a directory URI.");
    // The message names TryOpen although Open was called: both share the one check.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { manager.Open(AssetUri::Parse("asset://a.b/")); }),
        "AssetManager::TryOpen requires an asset URI, not a directory URI.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { manager.Enumerate(AssetUri::Parse("asset://a.b/x"), false); }),
        "AssetManager::Enumerate requires a directory URI.");
}

TEST(AssetManager, OpenOfAMissingFileThrowsNotFoundWithTheUri)
{
    AssetManager manager(false);
    auto mount = manager.Mount(std::make_shared<FakeAssetProvider>("a.b", std::map<std::string, std::string> { { "x", "1" } }));
    // The path holds a real space once parsed; the message must show it escaped again.
    const AssetUri missing = AssetUri::Parse("asset://a.b/missing%20file");
    try {
        manager.Open(missing);
        FAIL() << "no exception";
    } catch (const Tovalin::AssetNotFoundError& error) {
        EXPECT_STREQ(error.what(), "Asset was not found: asset://a.b/missing%20file");
        EXPECT_EQ(error.Uri(), missing);
    }
    // A package without any mount is not an error for TryOpen or Enumerate: they give no asset and
    // an empty list.
    EXPECT_EQ(manager.TryOpen(AssetUri::Parse("asset://c.d/x")), std::nullopt);
    EXPECT_TRUE(manager.Enumerate(AssetUri::Parse("asset://c.d/"), true).empty());
}

TEST(AssetManager, FirstMountWinsAndTheAssetRetainsItsProvider)
{
    AssetManager manager(false);
    auto first = std::make_shared<FakeAssetProvider>("a.b", std::map<std::string, std::string> { { "x", "first" } });
    auto second = std::make_shared<FakeAssetProvider>(
        "a.b", std::map<std::string, std::string> { { "x", "second" }, { "y", "only second" } });
    // Watches the provider without keeping it alive.
    std::weak_ptr<FakeAssetProvider> watchFirst = first;
    // Moving gives up the test's own reference, so from here only the manager and opened assets
    // can keep the first provider alive.
    auto firstMount = manager.Mount(std::move(first));
    auto secondMount = manager.Mount(second);

    const Asset x = manager.Open(AssetUri::Parse("asset://a.b/x"));
    EXPECT_EQ(Bytes(x), "first");
    // The first provider has no y, so the search goes on to the second mount.
    EXPECT_EQ(Bytes(manager.Open(AssetUri::Parse("asset://a.b/y"))), "only second");
    // Both providers hold x, yet the merged listing names it once.
    EXPECT_EQ(Texts(manager.Enumerate(AssetUri::Parse("asset://a.b/"), false)),
        (std::vector<std::string> { "asset://a.b/x", "asset://a.b/y" }));

    // The asset's own owner is the provider already: nothing is wrapped.
    EXPECT_EQ(x.RetainedOwner().get(), static_cast<const void*>(watchFirst.lock().get()));

    firstMount.Unmount();
    EXPECT_FALSE(watchFirst.expired()) << "the asset keeps its provider alive";
    EXPECT_EQ(Bytes(x), "first");
    // The asset opened earlier still reads "first", while a new lookup now reaches the second
    // mount.
    EXPECT_EQ(Bytes(manager.Open(AssetUri::Parse("asset://a.b/x"))), "second");
    secondMount.Unmount();
    EXPECT_EQ(manager.TryOpen(AssetUri::Parse("asset://a.b/y")), std::nullopt);
}

// Providers are not taken at their word: each entry of a listing must be a file, in the package
// asked for, below the requested directory and, without recursion, directly inside it. One bad
// entry makes the whole call fail; it is not just left out.
TEST(AssetManager, RefusesAProviderThatBreaksItsContract)
{
    const std::string invalidListing = "Asset provider for package 'a.b' returned an invalid enumeration result.";
    struct Case {
        const char* listed;
        const char* directory;
        bool recursive;
    };
    const Case cases[] = {
        { "asset://a.b/dir/", "asset://a.b/dir/", true },    // the directory itself
        { "asset://a.b/dir/sub/", "asset://a.b/dir/", true }, // a directory URI
        { "asset://c.d/dir/x", "asset://a.b/dir/", true },   // another package
        { "asset://a.b/dir/sub/x", "asset://a.b/dir/", false }, // a grandchild
        { "asset://a.b/dirx/y", "asset://a.b/dir/", true },  // a sibling sharing the prefix
        { "asset://a.b/sub/x", "asset://a.b/", false },
    };
    for (const Case& c : cases) {
        // A new manager for each row, since providers mounted for the same package would otherwise
        // add up.
        AssetManager manager(false);
        auto provider = std::make_shared<FakeAssetProvider>("a.b");
        // For the rows that list dir/, the first entry is acceptable, so the refusal must come
        // from the second one.
        provider->listing = std::vector<AssetUri> { AssetUri::Parse("asset://a.b/dir/ok"), AssetUri::Parse(c.listed) };
        auto mount = manager.Mount(provider);
        EXPECT_EQ(ExceptionMessageOf<AssetError>(
                      [&] { manager.Enumerate(AssetUri::Parse(c.directory), c.recursive); }),
            invalidListing) << c.listed;
    }

    AssetManager manager(false);
    auto liar = std::make_shared<FakeAssetProvider>("a.b", std::map<std::string, std::string> { { "x", "1" } });
    // Asked for x, this provider hands back an asset labelled y, which the manager finds by
    // comparing the two URIs.
    liar->answerWithUri = AssetUri::Parse("asset://a.b/y");
    auto mount = manager.Mount(liar);
    EXPECT_EQ(ExceptionMessageOf<AssetError>([&] { manager.TryOpen(AssetUri::Parse("asset://a.b/x")); }),
        "Asset provider for package 'a.b' returned an asset with a different URI.");
}

TEST(AssetManager, LinksTheCompiledPackagesInByteOrder)
{
    AssetManager manager(true);
    const AssetUri root = AssetUri::Parse("asset://com.tovalin.tests/");
    // Byte order puts capitals before lowercase letters, so A/x.txt comes ahead of a%20b.txt.
    EXPECT_EQ(Texts(manager.Enumerate(root, true)),
        (std::vector<std::string> {
            "asset://com.tovalin.tests/A/x.txt",
            "asset://com.tovalin.tests/a%20b.txt",
            "asset://com.tovalin.tests/b.txt",
            "asset://com.tovalin.tests/empty.bin",
            "asset://com.tovalin.tests/i18n/de.json",
            "asset://com.tovalin.tests/i18n/en.json",
            "asset://com.tovalin.tests/i18n/fr-broken.json",
        }));
    // Without recursion the files under A/ and i18n/ drop out, and the directories are not listed
    // in their place.
    EXPECT_EQ(Texts(manager.Enumerate(root, false)),
        (std::vector<std::string> {
            "asset://com.tovalin.tests/a%20b.txt",
            "asset://com.tovalin.tests/b.txt",
            "asset://com.tovalin.tests/empty.bin",
        }));
    const Asset bee = manager.Open(AssetUri::Parse("asset://com.tovalin.tests/b.txt"));
    EXPECT_EQ(Bytes(bee), "bee");
    EXPECT_EQ(bee.MediaType(), "text/plain");
    // printf 'bee' | sha256sum
    EXPECT_EQ(bee.Sha256(), "62cb81b5904a262ffaeed02abef36bfc540b09f964b8b0b636662f77ffce6714");
    EXPECT_TRUE(manager.Open(AssetUri::Parse("asset://com.tovalin.tests/empty.bin")).IsEmpty());

    // Every entry carries the digest of its own bytes.
    for (const AssetUri& uri : manager.Enumerate(root, true)) {
        const Asset asset = manager.Open(uri);
        Tovalin::Sha256Digest digest {};
        // Stops the test on failure, since the digest would not be worth comparing. The empty file
        // passes through here too, with size 0.
        ASSERT_TRUE(Tovalin::ComputeSha256(asset.Data(), asset.Size(), digest));
        std::string hex;
        for (const std::uint8_t byte : digest) {
            static constexpr char Digits[] = "0123456789abcdef";
            // High half of the byte first, then the low half: 0x62 gives '6' and then '2', the way
            // the digest of "bee" above begins.
            hex += Digits[byte >> 4];
            hex += Digits[byte & 0x0F];
        }
        EXPECT_EQ(asset.Sha256(), hex) << uri.ToString();
    }
}

TEST(AssetManager, AssetsOutliveTheirManager)
{
    // Declared outside the scope so that the asset is read only after its manager has been
    // destroyed.
    std::optional<Asset> kept;
    {
        AssetManager manager(true);
        kept = manager.Open(AssetUri::Parse("asset://com.tovalin.tests/A/x.txt"));
    }
    EXPECT_EQ(Bytes(*kept), "x");
}

TEST(AssetManager, ReadersRunBesideUnmounting)
{
    AssetManager manager(false);
    auto provider = std::make_shared<FakeAssetProvider>("a.b", std::map<std::string, std::string> { { "x", "1" } });
    std::vector<Tovalin::AssetMountHandle> mounts;
    // The same provider is mounted eight times, so x can be found until the last mount is gone and
    // the reader has many unmounts to run into.
    for (int i = 0; i < 8; ++i)
        mounts.push_back(manager.Mount(provider));
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            // Both outcomes are valid while mounts disappear, but an asset that was found must
            // still hold its bytes.
            if (auto asset = manager.TryOpen(AssetUri::Parse("asset://a.b/x"))) {
                EXPECT_EQ(Bytes(*asset), "1");
            }
            // The result varies with timing and is not checked. An exception here would leave the
            // thread function and end the process.
            manager.Enumerate(AssetUri::Parse("asset://a.b/"), true);
        }
    });
    std::thread unmounter([&] {
        for (auto& mount : mounts)
            mount.Unmount();
    });
    // Both threads use the manager and the mounts by reference, so they must be joined before
    // those go out of scope.
    reader.join();
    unmounter.join();
    EXPECT_EQ(manager.TryOpen(AssetUri::Parse("asset://a.b/x")), std::nullopt);
}

TEST(Asset, ChecksItsDataAndOwner)
{
    const AssetUri file = AssetUri::Parse("asset://a.b/x");
    auto owner = std::make_shared<int>(0);
    const std::uint8_t byte = 1;
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                  [&] { Asset(AssetUri::Parse("asset://a.b/x/"), owner, &byte, 1, {}, {}); }),
        "An Asset URI must identify a file, not a directory.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { Asset(file, owner, nullptr, 1, {}, {}); }),
        "A non-empty Asset requires a valid data pointer.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { Asset(file, nullptr, &byte, 1, {}, {}); }),
        "A non-empty Asset requires an owner that keeps its data alive.");
    // With size 0 neither a data pointer nor an owner is needed.
    const Asset empty(file, nullptr, nullptr, 0, {}, {});
    EXPECT_TRUE(empty.IsEmpty());

    // A different earlier owner is kept beside the provider.
    const Asset retained = Asset(file, owner, &byte, 1, {}, {}).Retaining(owner).Retaining(std::make_shared<int>(2));
    // The second Retaining call brings a different owner, so both are held in a
    // RetainedAssetOwners. The cast does not check the type and is valid only because of that.
    EXPECT_NE(std::static_pointer_cast<const Tovalin::RetainedAssetOwners>(retained.RetainedOwner())->earlier, nullptr);
}

} // namespace
