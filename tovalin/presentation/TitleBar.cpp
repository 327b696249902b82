#include "tovalin/presentation/TitleBar.h"

#include "tovalin/controls/TemplatePartKey.h"
#include "tovalin/platform/WindowDecorations.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/tree/TemplateAppliedEventArgs.h"

#include <array>
#include <utility>

namespace Tovalin {

namespace {

struct TitleBarPartRole {
    const char* name;
    WindowChromeRole role;
};

constexpr std::array<TitleBarPartRole, 7> kTitleBarPartRoles { {
    { "PART_Root", WindowChromeRole::Caption },
    { "PART_TitleTextBlock", WindowChromeRole::Caption },
    { "PART_ContentPresenter", WindowChromeRole::Caption },
    { "PART_IconPresenter", WindowChromeRole::SystemMenu },
    { "PART_MinimizeButton", WindowChromeRole::MinimizeButton },
    { "PART_MaximizeButton", WindowChromeRole::MaximizeButton },
    { "PART_CloseButton", WindowChromeRole::CloseButton },
} };

const std::array<TemplatePartKey, kTitleBarPartRoles.size()>& TitleBarPartKeys()
{
    static const auto keys = [] {
        std::array<TemplatePartKey, kTitleBarPartRoles.size()> made;
        for (std::size_t index = 0; index < made.size(); ++index)
            made[index] = TemplatePartKey::Make<Visual>(kTitleBarPartRoles[index].name, false);
        return made;
    }();
    return keys;
}

} // namespace

void TitleBar::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    for (const TemplatePartKey& key : TitleBarPartKeys())
        visitor(key);
}

void TitleBar::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    TemplatedControl::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    if (scope == nullptr)
        return;
    for (std::size_t index = 0; index < kTitleBarPartRoles.size(); ++index) {
        if (const std::shared_ptr<Visual> part = TemplatePartKey::Find<Visual>(TitleBarPartKeys()[index], *scope))
            WindowChrome::SetRole(*part, kTitleBarPartRoles[index].role);
    }
}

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
