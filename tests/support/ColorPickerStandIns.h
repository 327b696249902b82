#pragma once

#include "tests/support/FluentThemeWindow.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/ResourceKey.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <memory>

namespace Tovalin::Testing {

// The colour-picker family's resources that its surfaces, sliders and
// spectrum read, at a variant's values, put in the current application's
// own resources: the surfaces can be tested apart from the family's
// registration.
inline void AddColorPickerSurfaceResources(bool dark)
{
    ResourceDictionary& resources = FrameworkApplicationScope::CurrentOnThisThread()->GetResources();
    resources.Add(ResourceKey<std::shared_ptr<Brush>>("ColorPickerBorderBrush"),
        std::static_pointer_cast<Brush>(SolidColorBrush::Create(FluentTestArgb(dark ? 0x40FFFFFF : 0x40000000))));
    resources.Add(ResourceKey<double>("ColorPickerSliderTrackHeight"), 12.0);
    resources.Add(ResourceKey<double>("ColorPickerSpectrumHeight"), 180.0);
}

} // namespace Tovalin::Testing
