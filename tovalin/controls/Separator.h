#pragma once

#include "tovalin/controls/Border.h"
#include "tovalin/controls/Orientation.h"

namespace Tovalin {

// A thin divider line: a Border whose theme paints the line colour and sizes
// it across its orientation. It carries "horizontal" or "vertical" by its
// orientation, which the theme's rules select on.
class Separator : public Border {
public:
    Separator();
    ~Separator() override;

    static const StyledProperty<Tovalin::Orientation>& OrientationProperty();

    Tovalin::Orientation GetOrientation() const;
    void SetOrientation(Tovalin::Orientation value);

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

protected:
    ControlThemeKey GetStyleKey() const override;
    // Assistive technology is told where one group ends and the next begins.
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;

private:
    void UpdateOrientationPseudoClasses();
};

} // namespace Tovalin
