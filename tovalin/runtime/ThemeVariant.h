#pragma once

#include "tovalin/runtime/StringInterner.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace Tovalin {

// A registered theme variant id; 0 means that no variant is given.
class ThemeVariant {
public:
    constexpr ThemeVariant() noexcept = default;
    constexpr explicit ThemeVariant(std::uint32_t id) noexcept : m_id(id) {}

    static constexpr ThemeVariant Default() noexcept { return ThemeVariant(1); }
    static constexpr ThemeVariant Light() noexcept { return ThemeVariant(2); }
    static constexpr ThemeVariant Dark() noexcept { return ThemeVariant(3); }
    static constexpr ThemeVariant HighContrast() noexcept { return ThemeVariant(4); }

    constexpr std::uint32_t GetId() const noexcept { return m_id; }

    // True when the requested variant is this one, one of its bases, or Default.
    bool Matches(ThemeVariant requested) const;

    friend constexpr bool operator==(ThemeVariant, ThemeVariant) noexcept = default;

private:
    std::uint32_t m_id = 0;
};

class ThemeVariantRegistry {
public:
    struct Entry {
        StringInternerId name = 0;
        std::uint32_t base = 0; // 0 for none
    };

    static ThemeVariantRegistry& Instance();

    Entry GetEntry(std::uint32_t id) const;
    std::optional<ThemeVariant> GetBaseVariant(ThemeVariant variant) const;
    bool Matches(ThemeVariant variant, ThemeVariant requested) const;

    // Adds a variant that falls back to its base in resource lookups.
    ThemeVariant Register(std::string_view name, std::optional<ThemeVariant> base);

private:
    ThemeVariantRegistry();

    const Entry& EntryLocked(std::uint32_t id) const;

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace Tovalin
