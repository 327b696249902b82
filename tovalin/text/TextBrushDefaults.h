#pragma once

#include "tovalin/runtime/Color.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <memory>

namespace Tovalin::Detail {

// The defaults the text controls share for their caret, selection and preedit brushes.
inline constexpr Color kTextCaretColor = Color::FromArgb(0xFF, 0x00, 0x00, 0x00);
inline constexpr Color kTextSelectionBackgroundColor = Color::FromArgb(0xFF, 0x00, 0x78, 0xD7);
inline constexpr Color kTextSelectionForegroundColor = Color::FromArgb(0xFF, 0xFF, 0xFF, 0xFF);

inline std::shared_ptr<Brush> MakeTextDefaultBrush(Color color)
{
    return SolidColorBrush::Create(color);
}

} // namespace Tovalin::Detail
