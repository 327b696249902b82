#pragma once

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/rendering/Geometry.h"
#include "tovalin/runtime/Color.h"

#include <memory>

namespace Tovalin {

// The base of icons: a templated control that carries the icon's foreground.
// The foreground is the inherited one of text, so an icon takes its
// container's until it sets its own.
class IconElement : public TemplatedControl {
public:
    ~IconElement() override;

    static const TextElement::Property<std::shared_ptr<Brush>>& ForegroundProperty();

    // A fully transparent colour stores no brush rather than a transparent one.
    void SetForeground(Color color);
};

// An icon that shows a vector geometry through its template: a uniform
// Viewbox around a Path ("PART_Path") bound to Data and Foreground. Data
// parsed with a square viewport scales the whole viewport box.
class PathIcon final : public IconElement {
public:
    // Automation reports this control type as an image.
    static constexpr AutomationControlType ImageControlType = AutomationControlType::Image;

    static const StyledProperty<std::shared_ptr<const Geometry>>& DataProperty();
    static const TemplatePartKey& PathPartKey();

    std::shared_ptr<const Geometry> GetData() const;
    void SetData(std::shared_ptr<const Geometry> data);

    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
};

} // namespace Tovalin
