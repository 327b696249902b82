/*
 * Makes, prints, hashes and compares the untyped fields behind every resource key, and turns a
 * hash into a table slot. Hashing and equality both switch on the kind and read only the field it
 * selects, so equal keys get equal hashes.
 */
#include "tovalin/properties/ResourceKey.h"

#include <stdexcept>

namespace Tovalin::Detail {

namespace {

constexpr std::uint64_t NamedHashSalt = 0x6E616D65; // "name"
constexpr std::uint64_t TypeHashSalt = 0x74797065; // "type"

} // namespace

ResourceKeyFields MakeNamedResourceKey(std::string_view name)
{
    if (name.empty())
        throw std::invalid_argument("A named resource key cannot be empty.");
    return ResourceKeyFields { nullptr, StringInterner::Intern(name), ResourceKeyKind::Named };
}

std::string ResourceKeyToString(const ResourceKeyFields& key)
{
    switch (key.kind) {
    case ResourceKeyKind::Named:
        return key.name == 0 ? std::string() : std::string(StringInterner::GetString(key.name));
    case ResourceKeyKind::Type:
        return std::string("type:") + (key.type != nullptr ? key.type->name() : "<invalid>");
    default:
        return "<invalid-resource-key>";
    }
}

std::uint64_t HashResourceKey(const ResourceKeyFields& key) noexcept
{
    switch (key.kind) {
    case ResourceKeyKind::Named:
        // The salts differ, so a name id and a type hash with the same number still give different
        // hashes.
        return key.name ^ NamedHashSalt;
    case ResourceKeyKind::Type:
        return key.type != nullptr ? (static_cast<std::uint64_t>(key.type->hash_code()) ^ TypeHashSalt) : TypeHashSalt;
    default:
        return 0;
    }
}

bool ResourceKeysEqual(const ResourceKeyFields& a, const ResourceKeyFields& b) noexcept
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case ResourceKeyKind::Named:
        return a.name == b.name;
    case ResourceKeyKind::Type:
        // One type can have several type_info objects across shared libraries, so differing
        // pointers still need the comparison by value.
        return a.type == b.type || (a.type != nullptr && b.type != nullptr && *a.type == *b.type);
    default:
        return true;
    }
}

std::uint64_t MixResourceKeyHash(std::uint64_t hash) noexcept
{
    const std::uint64_t mixed = (hash ^ (hash >> 33)) * 0xFF51AFD7ED558CCDull;
    return mixed ^ (mixed >> 33);
}

std::size_t ResourceKeySlot(std::uint64_t hash, std::size_t capacity) noexcept
{
    // A capacity of 16 gives the mask 15 and slots 0 to 15. The mask keeps only low bits, which is
    // why the mixing folds high bits into them first.
    return static_cast<std::size_t>(MixResourceKeyHash(hash) & (capacity - 1));
}

} // namespace Tovalin::Detail
