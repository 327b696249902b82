#pragma once

#include "tovalin/properties/Rect.h"
#include "tovalin/rendering/cairo/CairoReference.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tovalin {
class Brush;
}

namespace Tovalin::Rendering::Cairo {

// 64-bit FNV-1a over the bytes of a value, in memory order.
std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t seed = 14695981039346656037ull) noexcept;

// A least-recently-used map bounded by an entry count and a total cost.
template <typename Key, typename Entry, typename Hash>
class LruCache {
public:
    LruCache(std::size_t maxEntries, std::uint64_t maxCost) noexcept
        : m_maxEntries(maxEntries)
        , m_maxCost(maxCost)
    {
    }

    // Marks the entry most recently used; the caller validates it.
    Entry* Find(const Key& key)
    {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        m_order.splice(m_order.end(), m_order, found->second);
        return &found->second->entry;
    }

    // False, storing nothing, when the entry could never fit.
    bool Insert(const Key& key, Entry entry, std::uint64_t cost)
    {
        if (m_maxEntries == 0 || cost > m_maxCost)
            return false;
        Erase(key);
        while (!m_order.empty() && (m_order.size() + 1 > m_maxEntries || m_totalCost + cost > m_maxCost))
            EraseNode(m_order.begin());
        m_order.push_back(Node { key, std::move(entry), cost });
        m_index.emplace(key, std::prev(m_order.end()));
        m_totalCost += cost;
        return true;
    }

    void Erase(const Key& key)
    {
        const auto found = m_index.find(key);
        if (found != m_index.end())
            EraseNode(found->second);
    }

    template <typename Predicate>
    void EraseIf(Predicate&& expired)
    {
        for (auto node = m_order.begin(); node != m_order.end();) {
            const auto next = std::next(node);
            if (expired(node->entry))
                EraseNode(node);
            node = next;
        }
    }

    void Clear() noexcept
    {
        m_index.clear();
        m_order.clear();
        m_totalCost = 0;
    }

    std::size_t Count() const noexcept { return m_order.size(); }
    std::uint64_t TotalCost() const noexcept { return m_totalCost; }

private:
    struct Node {
        Key key;
        Entry entry;
        std::uint64_t cost;
    };
    using NodeIterator = typename std::list<Node>::iterator;

    void EraseNode(NodeIterator node)
    {
        m_totalCost -= node->cost;
        m_index.erase(node->key);
        m_order.erase(node);
    }

    std::size_t m_maxEntries;
    std::uint64_t m_maxCost;
    std::uint64_t m_totalCost = 0;
    std::list<Node> m_order; // oldest first
    std::unordered_map<Key, NodeIterator, Hash> m_index;
};

struct AddressHash {
    std::size_t operator()(const void* address) const noexcept { return HashBytes(&address, sizeof address); }
};

struct IdHash {
    std::size_t operator()(std::uint64_t id) const noexcept { return HashBytes(&id, sizeof id); }
};

struct GradientKey {
    const void* brush = nullptr;
    Rect box;
    friend bool operator==(const GradientKey&, const GradientKey&) = default;
};

struct GradientKeyHash {
    std::size_t operator()(const GradientKey& key) const noexcept;
};

struct BitmapImageEntry {
    std::weak_ptr<const void> token;
    CairoSurfaceRef image;
};

struct ImageTileEntry {
    std::weak_ptr<const Brush> brush;
    Rect box;
    Rect tile;
    CairoSurfaceRef image;
};

struct GradientEntry {
    std::weak_ptr<const Brush> brush;
    CairoPatternRef pattern;
};

// A converted path in the geometry's own units, replayed with cairo_append_path.
struct GeometryPathEntry {
    std::vector<cairo_path_data_t> data;
    cairo_fill_rule_t fillRule = CAIRO_FILL_RULE_WINDING;
};

// What a drawing context turns framework objects into, kept across frames.
// Entries hold framework objects only weakly.
struct RenderCaches {
    static constexpr std::uint64_t MaxBitmapBytes = 64ull * 1024 * 1024;
    static constexpr std::uint64_t MaxTileBytes = 16ull * 1024 * 1024;
    static constexpr std::uint64_t MaxPathBytes = 2ull * 1024 * 1024;
    static constexpr std::uint64_t MaxCachedPathBytes = 512ull * 1024;
    static constexpr std::uint64_t PathTrimThreshold = 1024ull * 1024;

    LruCache<const void*, BitmapImageEntry, AddressHash> bitmaps { 1024, MaxBitmapBytes };
    LruCache<const void*, ImageTileEntry, AddressHash> tiles { 256, MaxTileBytes };
    LruCache<GradientKey, GradientEntry, GradientKeyHash> gradients { 64, 64 };
    LruCache<std::uint64_t, GeometryPathEntry, IdHash> paths { 256, MaxPathBytes };

    // Drops entries whose framework object is gone.
    void PurgeExpired();
    // 0 drops dead entries; 1 and 2 release more (2 also the bitmap images).
    void Trim(std::uint8_t level);
};

} // namespace Tovalin::Rendering::Cairo
