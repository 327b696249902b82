#pragma once

#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/styling/DeferredThemeGroup.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/runtime/ThemeVariant.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace Tovalin {

// What a theme builder produces: the theme's resources, its style rules, its data
// templates and the variant it stands for. Immutable once published, except that
// deferred groups still materialize into it on first use.
class ThemePackage {
public:
    ThemePackage();
    ~ThemePackage();
    ThemePackage(const ThemePackage&) = delete;
    ThemePackage& operator=(const ThemePackage&) = delete;

    ResourceDictionary& GetResources() noexcept { return m_resources; }
    const ResourceDictionary& GetResources() const noexcept { return m_resources; }
    StyleSheet& GetStyles() noexcept { return m_styles; }
    const StyleSheet& GetStyles() const noexcept { return m_styles; }
    DataTemplateCollection& GetDataTemplates() noexcept { return m_dataTemplates; }
    const DataTemplateCollection& GetDataTemplates() const noexcept { return m_dataTemplates; }

    ThemeVariant GetThemeVariant() const noexcept { return m_themeVariant; }
    void SetThemeVariant(ThemeVariant variant);

    // Seals every control theme in the resources, the resources, the styles and
    // the data templates; a second call does nothing.
    void Publish();
    bool IsPublished() const noexcept { return m_published; }

    // Declares resources that `factory` produces into a fresh package when one
    // of them (an exact key, or a named key starting with a prefix) is first asked for.
    void AddDeferredGroup(std::span<const ResourceKey<>> exactKeys, std::span<const std::string_view> prefixes,
        DeferredThemeGroup::Factory factory);
    // Whether a group declared exactly this key; prefixes do not count.
    bool IsDeferredKey(const ResourceKey<>& key) const;
    // Runs the group that covers the key; true when this call materialized a group.
    bool MaterializeDeferred(const ResourceKey<>& key);

    // True while a deferred group's factory runs; the application refuses to
    // replace the package then.
    bool IsMaterializing() const noexcept { return m_materializingCount != 0; }
    const DeferredGroupRegistry* GetDeferredGroups() const noexcept { return m_deferredRegistry.get(); }

    std::uint32_t GetOwnerThreadId() const noexcept { return m_resources.GetOwnerThreadId(); }

private:
    class MaterializationScope;

    void VerifyDeferredKeys(std::span<const ResourceKey<>> exactKeys) const;
    void VerifyDeferredPrefixes(std::span<const std::string_view> prefixes) const;
    std::optional<std::size_t> FindDeferredGroup(const ResourceKey<>& key, bool& exact) const;
    void MaterializeGroup(std::size_t index);
    void VerifyFactoryOutcome(ThemePackage& produced, std::uint64_t styleOrderBase) const;
    void VerifyProducedKeys(const DeferredThemeGroup& group, const ResourceDictionary& produced) const;

    ResourceDictionary m_resources;
    StyleSheet m_styles;
    DataTemplateCollection m_dataTemplates;
    std::unique_ptr<DeferredGroupRegistry> m_deferredRegistry;
    ThemeVariant m_themeVariant = ThemeVariant::Light();
    std::int32_t m_materializingCount = 0;
    bool m_published = false;
};

} // namespace Tovalin
