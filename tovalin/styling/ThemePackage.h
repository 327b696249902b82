#pragma once

#include "tovalin/runtime/DataTemplateCollection.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemeVariant.h"

namespace Tovalin {

// What a theme builder produces: the theme's resources, its style rules, its data
// templates and the variant it stands for. Immutable once published.
class ThemePackage {
public:
    ThemePackage();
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

    // True while a deferred theme group is being built into the package.
    bool IsMaterializing() const noexcept { return m_materializingCount != 0; }

    std::uint32_t GetOwnerThreadId() const noexcept { return m_resources.GetOwnerThreadId(); }

private:
    ResourceDictionary m_resources;
    StyleSheet m_styles;
    DataTemplateCollection m_dataTemplates;
    ThemeVariant m_themeVariant = ThemeVariant::Light();
    std::int32_t m_materializingCount = 0;
    bool m_published = false;
};

} // namespace Tovalin
