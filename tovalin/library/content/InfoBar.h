#pragma once

#include "tovalin/library/content/HeaderedContentControl.h"

#include <cstdint>

namespace Tovalin {

// The severities of a message bar; the theme gives each its background and
// its icon's background.
enum class InfoBarSeverity : std::int32_t {
    Informational = 0,
    Success = 1,
    Warning = 2,
    Error = 3,
};

// An inline message bar: its header is the title and its content the
// message, beside an icon and a close button, coloured by its
// severity. A severity outside the table is kept and looks like
// Informational.
class InfoBar : public HeaderedContentControl {
public:
    InfoBar();
    ~InfoBar() override;

    static const StyledProperty<InfoBarSeverity>& SeverityProperty();

    static const TemplatePartKey& RootPartName();
    static const TemplatePartKey& IconRootPartName();
    static const TemplatePartKey& IconGlyphPartName();
    static const TemplatePartKey& CloseButtonPartName();

    InfoBarSeverity GetSeverity() const;
    void SetSeverity(InfoBarSeverity value);

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
};

} // namespace Tovalin
