#include "tovalin/presentation/TitleBar.h"

#include "tovalin/platform/WindowDecorations.h"

#include <utility>

namespace Tovalin {

Control::ControlThemeKey TitleBar::ThemeKeyForStyle(std::int32_t style)
{
    if (style == PlatformWindowDecorationState::AdwaitaStyle)
        return ControlThemeKey(AdwaitaThemeKey);
    return ControlThemeKey::ForType(typeid(TitleBar));
}

Control::ControlThemeKey TitleBar::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(TitleBar));
}

void TitleBar::SetTitle(std::string title)
{
    if (title == m_title)
        return;
    m_title = std::move(title);
    InvalidateMeasure();
}

void TitleBar::SetIsMinimizeButtonVisible(bool visible)
{
    if (visible == m_isMinimizeButtonVisible)
        return;
    m_isMinimizeButtonVisible = visible;
    InvalidateMeasure();
}

void TitleBar::SetIsMaximizeButtonVisible(bool visible)
{
    if (visible == m_isMaximizeButtonVisible)
        return;
    m_isMaximizeButtonVisible = visible;
    InvalidateMeasure();
}

} // namespace Tovalin
