/*
 * Keeps the list of theme variants, each with an optional base to fall back to. An id is the
 * position in the list plus one, and matching follows the bases from a variant towards the
 * requested one. The registry's lookups and Register take its mutex; EntryLocked expects it to be
 * held already.
 */
#include "tovalin/runtime/ThemeVariant.h"

#include <stdexcept>

namespace Tovalin {

bool ThemeVariant::Matches(ThemeVariant requested) const
{
    return ThemeVariantRegistry::Instance().Matches(*this, requested);
}

ThemeVariantRegistry::ThemeVariantRegistry()
{
    // The order matters: it yields ids 1 to 4, which ThemeVariant's named constants have built in.
    for (std::string_view name : { "Default", "Light", "Dark", "HighContrast" })
        m_entries.push_back(Entry { StringInterner::Intern(name), 0 });
}

ThemeVariantRegistry& ThemeVariantRegistry::Instance()
{
    static ThemeVariantRegistry* registry = new ThemeVariantRegistry();
    return *registry;
}

ThemeVariantRegistry::Entry ThemeVariantRegistry::GetEntry(std::uint32_t id) const
{
    std::lock_guard lock(m_mutex);
    return EntryLocked(id);
}

std::optional<ThemeVariant> ThemeVariantRegistry::GetBaseVariant(ThemeVariant variant) const
{
    std::lock_guard lock(m_mutex);
    const std::uint32_t base = EntryLocked(variant.GetId()).base;
    if (base == 0)
        return std::nullopt;
    return ThemeVariant(base);
}

bool ThemeVariantRegistry::Matches(ThemeVariant variant, ThemeVariant requested) const
{
    std::lock_guard lock(m_mutex);
    // The walk ends because a base must be registered before its variant, so ids fall along the
    // chain.
    for (std::uint32_t id = variant.GetId(); id != 0; id = m_entries[id - 1].base) {
        if (id == requested.GetId())
            return true;
        // An unregistered id matches only itself, not even Default.
        if (id - 1 >= m_entries.size())
            return false;
    }
    return requested == ThemeVariant::Default();
}

ThemeVariant ThemeVariantRegistry::Register(std::string_view name, std::optional<ThemeVariant> base)
{
    const StringInternerId nameId = StringInterner::Intern(name);
    std::lock_guard lock(m_mutex);
    // Called only for its exception, so an unknown base is refused before the list changes.
    if (base)
        EntryLocked(base->GetId());
    m_entries.push_back(Entry { nameId, base ? base->GetId() : 0 });
    return ThemeVariant(static_cast<std::uint32_t>(m_entries.size()));
}

const ThemeVariantRegistry::Entry& ThemeVariantRegistry::EntryLocked(std::uint32_t id) const
{
    if (id == 0 || id > m_entries.size())
        throw std::out_of_range("ThemeVariant id is not registered.");
    return m_entries[id - 1];
}

} // namespace Tovalin
