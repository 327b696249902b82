#pragma once

#include "tovalin/controls/TemplatedControl.h"

#include <string>
#include <string_view>

namespace Tovalin {

// The caption row of a client-drawn window frame: the window's title and its
// caption buttons. Least form: the state the client decoration feeds it, and
// the chrome roles it gives its template's parts.
class TitleBar : public TemplatedControl {
public:
    // The control theme of the alternative (Adwaita) frame style.
    static constexpr std::string_view AdwaitaThemeKey = "Tovalin.TitleBar.Adwaita";

    TitleBar() = default;
    ~TitleBar() override = default;

    // The type's own key, or the Adwaita key, for the given frame style.
    static ControlThemeKey ThemeKeyForStyle(std::int32_t style);

    const std::string& GetTitle() const noexcept { return m_title; }
    void SetTitle(std::string title);
    bool GetIsMinimizeButtonVisible() const noexcept { return m_isMinimizeButtonVisible; }
    void SetIsMinimizeButtonVisible(bool visible);
    bool GetIsMaximizeButtonVisible() const noexcept { return m_isMaximizeButtonVisible; }
    void SetIsMaximizeButtonVisible(bool visible);

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    // Marks each part that exists with its WindowChrome role.
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    std::string m_title;
    bool m_isMinimizeButtonVisible = true;
    bool m_isMaximizeButtonVisible = true;
};

} // namespace Tovalin
