#pragma once

#include "tovalin/runtime/PlatformColorValues.h"

#include <optional>

namespace Tovalin {

class ThemePackage;

// Produces a theme into a package; the application owns one and rebuilds whenever the theme is (re)applied.
class ThemeBuilder {
public:
    virtual ~ThemeBuilder() = default;

    // Fills an empty package; the platform's colours are absent when the platform has reported none.
    virtual void Build(const std::optional<PlatformColorValues>& platformColors, ThemePackage& package) = 0;
    // Whether the platform's new colours require a rebuild.
    virtual bool DependsOnPlatformColors(const PlatformColorValues& values) const
    {
        (void)values;
        return false;
    }
};

} // namespace Tovalin
