#pragma once

#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/runtime/ThemeVariant.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/runtime/Color.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace Tovalin {
class Brush;
class DateFormat;
class TimeFormat;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

// A setter's reference to a named theme resource, one that follows later changes to it.
inline NamedResourceReference FluentThemeResource(std::string name)
{
    return NamedResourceReference { std::move(name), 1 };
}

// Writes each named resource three times: for Light, for Dark and without a
// variant, the last with the value of the variant being built. Elements that
// follow a theme variant find theirs; everything else finds the built one.
class ThemeResourceWriter {
public:
    explicit ThemeResourceWriter(const FluentThemeBuildContext& context) noexcept
        : m_target(&context.target.GetResources())
        , m_dark(context.dark)
    {
    }

    template <typename T>
    void AddThemed(std::string name, T light, T dark)
    {
        static_assert(std::is_same_v<T, double> || std::is_same_v<T, Color> || std::is_same_v<T, CornerRadius>
                || std::is_same_v<T, Thickness> || std::is_same_v<T, std::shared_ptr<Brush>>
                || std::is_same_v<T, std::string> || std::is_same_v<T, DateFormat> || std::is_same_v<T, TimeFormat>,
            "Theme resources are doubles, colours, corner radii, thicknesses, brushes, texts or date and time formats.");
        if (name.empty())
            throw std::invalid_argument("A named resource key cannot be empty.");
        const ResourceKey<T> key(name);
        const ThemeVariant lightVariant = ThemeVariant::Light();
        const ThemeVariant darkVariant = ThemeVariant::Dark();
        // Chosen before the moves; for brushes the variant-less entry shares the chosen object.
        T chosen = m_dark ? dark : light;
        m_target->Add(key, std::move(light), &lightVariant);
        m_target->Add(key, std::move(dark), &darkVariant);
        m_target->Add(key, std::move(chosen));
    }

    template <typename T>
    void Add(std::string name, T value)
    {
        T copy = value;
        AddThemed<T>(std::move(name), std::move(copy), std::move(value));
    }

private:
    ResourceDictionary* m_target;
    bool m_dark;
};

} // namespace Tovalin::Themes::Fluent
