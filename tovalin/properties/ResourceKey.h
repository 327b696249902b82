#pragma once

#include "tovalin/runtime/StringInterner.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace Tovalin {

enum class ResourceKeyKind : std::uint8_t {
    Invalid = 0,
    Named = 1,
    Type = 2,
};

// How theme code names a resource; mode 1 makes uses of it follow later changes.
struct NamedResourceReference {
    std::string name;
    std::uint8_t mode = 0;
};

namespace Detail {

// The fields every ResourceKey<T> shares; T only types the surface.
struct ResourceKeyFields {
    const std::type_info* type = nullptr;
    StringInternerId name = 0;
    ResourceKeyKind kind = ResourceKeyKind::Invalid;
};

ResourceKeyFields MakeNamedResourceKey(std::string_view name);
std::string ResourceKeyToString(const ResourceKeyFields& key);
std::uint64_t HashResourceKey(const ResourceKeyFields& key) noexcept;
bool ResourceKeysEqual(const ResourceKeyFields& a, const ResourceKeyFields& b) noexcept;

// The first three steps of the MurmurHash3 64-bit finaliser.
std::uint64_t MixResourceKeyHash(std::uint64_t hash) noexcept;

// Mixes a key hash into a slot of a power-of-two table.
std::size_t ResourceKeySlot(std::uint64_t hash, std::size_t capacity) noexcept;

} // namespace Detail

// Names a resource by an interned name or by a run-time type record. ResourceKey<>
// is the untyped form that dictionaries and lookups take; every typed key converts to it.
template <typename T = void>
class ResourceKey {
public:
    struct NamedReferenceKey {
        ResourceKey key;
        bool dynamic = false;
    };

    constexpr ResourceKey() noexcept = default;

    explicit ResourceKey(std::string_view name) : m_fields(Detail::MakeNamedResourceKey(name)) {}

    template <typename U>
        requires(!std::is_same_v<T, U>)
    constexpr explicit(!std::is_void_v<T>) ResourceKey(const ResourceKey<U>& other) noexcept
        : m_fields(other.GetFields())
    {
    }

    static constexpr ResourceKey ForType(const std::type_info& type) noexcept
    {
        ResourceKey key;
        key.m_fields = Detail::ResourceKeyFields { &type, 0, ResourceKeyKind::Type };
        return key;
    }

    static NamedReferenceKey FromNamedReference(const NamedResourceReference& reference)
    {
        return NamedReferenceKey { ResourceKey(reference.name), reference.mode == 1 };
    }

    constexpr const std::type_info* GetType() const noexcept { return m_fields.type; }
    constexpr StringInternerId GetName() const noexcept { return m_fields.name; }
    constexpr ResourceKeyKind GetKind() const noexcept { return m_fields.kind; }
    constexpr bool IsValid() const noexcept { return m_fields.kind != ResourceKeyKind::Invalid; }
    constexpr const Detail::ResourceKeyFields& GetFields() const noexcept { return m_fields; }

    std::string ToString() const { return Detail::ResourceKeyToString(m_fields); }
    std::uint64_t Hash() const noexcept { return Detail::HashResourceKey(m_fields); }

    template <typename U>
    friend bool operator==(const ResourceKey& a, const ResourceKey<U>& b) noexcept
    {
        return Detail::ResourceKeysEqual(a.m_fields, b.GetFields());
    }

private:
    Detail::ResourceKeyFields m_fields;
};

// A resource reference as styles and resource expressions carry it: the key,
// the expected value type and whether uses follow later changes of the resource.
struct StyleResourceReference {
    ResourceKey<> key;
    const std::type_info* valueType = nullptr;
    std::uint8_t dynamic = 0;

    template <typename T>
    static StyleResourceReference FromNamedReference(const NamedResourceReference& reference)
    {
        const auto named = ResourceKey<>::FromNamedReference(reference);
        return StyleResourceReference { named.key, &typeid(T), static_cast<std::uint8_t>(named.dynamic ? 1 : 0) };
    }
};

} // namespace Tovalin
