#pragma once

#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/ThemeVariant.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace Tovalin::Themes::Fluent {

// Writes each named resource three times: for Light, for Dark and without a
// variant, the last with the value of the variant being built. Elements that
// follow a theme variant find theirs; everything else finds the built one.
class ThemeResourceWriter {
public:
    ThemeResourceWriter(ResourceDictionary& target, bool dark) noexcept
        : m_target(&target)
        , m_dark(dark)
    {
    }
    explicit ThemeResourceWriter(const FluentThemeBuildContext& context) noexcept
        : ThemeResourceWriter(context.target.GetResources(), context.dark)
    {
    }

    template <typename T>
    void AddThemed(std::string name, T light, T dark)
    {
        if (name.empty())
            throw std::invalid_argument("A named resource key cannot be empty.");
        const ResourceKey<T> key(name);
        const ThemeVariant lightVariant = ThemeVariant::Light();
        const ThemeVariant darkVariant = ThemeVariant::Dark();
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
