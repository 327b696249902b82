/*
 * Pins down how a resource key behaves: it holds an interned name or a runtime type, and that kind
 * decides its text, equality and hash. Most tests go through the public class; those needing a
 * state such as a type key without a type fill Detail::ResourceKeyFields by hand. Hashes are
 * compared with salts spelled out in the test, so a change to the salts or the slot mixing shows
 * up here.
 */
#include "tovalin/properties/ResourceKey.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tovalin::ResourceKeyTesting {
namespace {

struct Button {};
struct Slider {};

TEST(ResourceKey, NamedKeysInternTheirNameAndRefuseAnEmptyOne)
{
    const ResourceKey<double> key("ResourceKeyTests.Width");
    EXPECT_EQ(key.GetKind(), ResourceKeyKind::Named);
    // The lookup runs after the constructor has interned the name; the key carries the interner's
    // id, not the text.
    EXPECT_EQ(key.GetName(), StringInterner::TryFind("ResourceKeyTests.Width"));
    EXPECT_EQ(key.GetType(), nullptr);

    try {
        ResourceKey<> empty("");
        ADD_FAILURE();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "A named resource key cannot be empty.");
    }
}

TEST(ResourceKey, FromNamedReferenceCarriesTheDynamicMode)
{
    // The second member of the reference picks the mode: 1 yields a dynamic key, 2 does not.
    const auto dynamicKey = ResourceKey<>::FromNamedReference({ "ResourceKeyTests.Brush", 1 });
    EXPECT_TRUE(dynamicKey.dynamic);
    EXPECT_EQ(dynamicKey.key, ResourceKey<>("ResourceKeyTests.Brush"));
    EXPECT_FALSE(ResourceKey<>::FromNamedReference({ "ResourceKeyTests.Brush", 2 }).dynamic);
    EXPECT_THROW(ResourceKey<>::FromNamedReference({ "", 1 }), std::invalid_argument);
}

TEST(ResourceKey, TextForms)
{
    EXPECT_EQ(ResourceKey<>("ResourceKeyTests.Accent").ToString(), "ResourceKeyTests.Accent");
    EXPECT_EQ(ResourceKey<>::ForType(typeid(Button)).ToString(), std::string("type:") + typeid(Button).name());
    EXPECT_EQ(ResourceKey<>().ToString(), "<invalid-resource-key>");
    Detail::ResourceKeyFields nullType { nullptr, 0, ResourceKeyKind::Type };
    EXPECT_EQ(Detail::ResourceKeyToString(nullType), "type:<invalid>");
}

TEST(ResourceKey, EqualityComparesByKind)
{
    const ResourceKey<> named("ResourceKeyTests.Equal");
    EXPECT_EQ(named, ResourceKey<int>("ResourceKeyTests.Equal")) << "typed and untyped views of one key";
    EXPECT_NE(named, ResourceKey<>("ResourceKeyTests.Other"));
    EXPECT_EQ(ResourceKey<>::ForType(typeid(Button)), ResourceKey<>::ForType(typeid(Button)));
    EXPECT_NE(ResourceKey<>::ForType(typeid(Button)), ResourceKey<>::ForType(typeid(Slider)));
    EXPECT_EQ(ResourceKey<>(), ResourceKey<double>());

    // A named and a type key whose fields would hash alike still differ.
    Detail::ResourceKeyFields namedFields { nullptr, 7, ResourceKeyKind::Named };
    // Pointer and number match on purpose, which leaves the kind as the one thing that can tell
    // the two apart.
    Detail::ResourceKeyFields typeFields { nullptr, 7, ResourceKeyKind::Type };
    EXPECT_FALSE(Detail::ResourceKeysEqual(namedFields, typeFields));
    Detail::ResourceKeyFields nullTypeA { nullptr, 0, ResourceKeyKind::Type };
    Detail::ResourceKeyFields buttonType { &typeid(Button), 0, ResourceKeyKind::Type };
    EXPECT_TRUE(Detail::ResourceKeysEqual(nullTypeA, nullTypeA));
    EXPECT_FALSE(Detail::ResourceKeysEqual(nullTypeA, buttonType));
}

TEST(ResourceKey, HashesSaltTheNameOrTypeAndMixIntoASlot)
{
    const ResourceKey<> named("ResourceKeyTests.Hash");
    // The salt is XORed in, so an id of 5 would hash to 0x6E616D60. Names and types use different
    // salts, which keeps equal raw numbers from hashing alike.
    EXPECT_EQ(named.Hash(), static_cast<std::uint64_t>(named.GetName()) ^ 0x6E616D65u);
    EXPECT_EQ(ResourceKey<>::ForType(typeid(Button)).Hash(), typeid(Button).hash_code() ^ 0x74797065u);
    EXPECT_EQ(ResourceKey<>().Hash(), 0u);
    EXPECT_EQ(Detail::HashResourceKey({ nullptr, 0, ResourceKeyKind::Type }), 0x74797065u);

    // Worked out independently: m = (h ^ h >> 33) * 0xFF51AFD7ED558CCD, slot = (m ^ m >> 33) & (c - 1).
    EXPECT_EQ(Detail::ResourceKeySlot(1, 1u << 20), 0xd5b26u);
    // Here h >> 33 is 128, so the multiplier sees 2^40 + 131: high bits reach the low ones before
    // the mask cuts them off. The mask c - 1 needs a power-of-two slot count.
    EXPECT_EQ(Detail::ResourceKeySlot((1ull << 40) + 3, 1u << 16), 0xe8d8u);
    EXPECT_EQ(Detail::ResourceKeySlot(0, 8), 0u);
}

TEST(ResourceKey, TypedKeysFitInSixteenBytes)
{
    static_assert(sizeof(ResourceKey<double>) == 16);
    static_assert(std::is_trivially_copyable_v<ResourceKey<double>>);
    static_assert(std::is_convertible_v<ResourceKey<double>, ResourceKey<>>);
    static_assert(!std::is_convertible_v<ResourceKey<>, ResourceKey<double>>, "retyping a key is explicit");
    SUCCEED();
}

} // namespace
} // namespace Tovalin::ResourceKeyTesting
