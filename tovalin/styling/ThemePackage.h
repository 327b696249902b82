#pragma once

#include "tovalin/runtime/DataTemplateCollection.h"
#include "tovalin/styling/ThemeVariant.h"
#include "tovalin/styling/DeferredThemeGroup.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/StyleSheet.h"

#include <memory>
#include <string>
#include <vector>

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

    // Seals the resources, the styles and the data templates; a second call does nothing.
    void Publish();
    bool IsPublished() const noexcept { return m_published; }

    // Declares resources that `factory` produces into a fresh package when one
    // of them (an exact key, or a named key starting with a prefix) is first asked for.
    void AddDeferredGroup(std::vector<ResourceKey<>> exactKeys, std::vector<std::string> prefixes,
        DeferredThemeGroup::Factory factory);
    // Runs the factory of the group that owns the key; false when no pending group does.
    bool MaterializeDeferredGroup(const ResourceKey<>& key);

    // True while a deferred theme group is being built into the package.
    bool IsMaterializing() const noexcept { return m_materializingDepth != 0; }
    std::int32_t GetMaterializingDepth() const noexcept { return m_materializingDepth; }
    const DeferredThemeGroupTable* GetDeferredGroups() const noexcept { return m_deferredGroups.get(); }

    std::uint32_t GetOwnerThreadId() const noexcept { return m_resources.GetOwnerThreadId(); }

private:
    friend class DeferredMaterializationScope;

    void VerifyDeferredKeys(const std::vector<ResourceKey<>>& exactKeys) const;
    void VerifyDeferredPrefixes(const std::vector<std::string>& prefixes) const;
    std::optional<std::size_t> FindDeferredGroup(const ResourceKey<>& key, bool& byPrefix) const;
    void RunDeferredGroup(std::size_t group);
    void VerifyMaterializedGroup(const DeferredThemeGroup& group, const ThemePackage& produced) const;
    void EndDeferredMaterialization(std::size_t group, bool committed) noexcept;

    ResourceDictionary m_resources;
    StyleSheet m_styles;
    DataTemplateCollection m_dataTemplates;
    std::unique_ptr<DeferredThemeGroupTable> m_deferredGroups;
    ThemeVariant m_themeVariant = ThemeVariant::Light();
    std::int32_t m_materializingDepth = 0;
    bool m_published = false;
};

} // namespace Tovalin
