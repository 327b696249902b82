#pragma once

#include "tovalin/controls/ContentControl.h"

#include <cstdint>

namespace Tovalin {

// The severities of a badge; the theme gives each its background.
enum class InfoBadgeSeverity : std::int32_t {
    Attention = 0,
    Informational = 1,
    Success = 2,
    Caution = 3,
    Critical = 4,
};

// A small status badge (its content: a number, an icon or nothing, a dot)
// coloured by its severity. A severity outside the table is kept and looks like Attention.
class InfoBadge : public ContentControl {
public:
    InfoBadge();
    ~InfoBadge() override;

    static const StyledProperty<InfoBadgeSeverity>& SeverityProperty();

    InfoBadgeSeverity GetSeverity() const;
    void SetSeverity(InfoBadgeSeverity value);

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
