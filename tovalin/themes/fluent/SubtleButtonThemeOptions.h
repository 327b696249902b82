#pragma once

#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"

namespace Tovalin::Themes::Fluent {

// How a subtle button looks: resource names (static text of the caller; null
// leaves that setter or rule out) and fixed values.
struct SubtleButtonThemeOptions {
    const char* background = nullptr;
    const char* pointerOverBackground = nullptr;
    const char* pressedBackground = nullptr;
    const char* disabledBackground = nullptr;
    // When null, `cornerRadius` is used.
    const char* cornerRadiusKey = nullptr;
    CornerRadius cornerRadius;
    Thickness padding;
    double disabledOpacity = 0.4;
    // Given to the template's root Border; null or empty gives none.
    const char* rootClass = nullptr;
};

} // namespace Tovalin::Themes::Fluent
