#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/text/TextFormattingTypes.h"
#include "tovalin/runtime/Color.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {

class ShapedTextCache;
class TextLayout;

// Read-only text in the inherited font and foreground. It keeps the layout it
// made last and makes another only when a property that shapes it changes,
// when the width matters and changes, or when the application's fonts change.
class TextBlock : public Control {
public:
    TextBlock();
    ~TextBlock() override;

    static const StyledProperty<std::string>& TextProperty();
    static const StyledProperty<Tovalin::TextAlignment>& TextAlignmentProperty();
    static const StyledProperty<Tovalin::TextTrimming>& TextTrimmingProperty();
    static const StyledProperty<Tovalin::TextWrapping>& TextWrappingProperty();
    static const StyledProperty<double>& LineHeightProperty();

    std::string GetText() const;
    void SetText(std::string text);
    Tovalin::TextAlignment GetTextAlignment() const;
    Tovalin::TextTrimming GetTextTrimming() const;
    void SetTextTrimming(Tovalin::TextTrimming trimming);
    Tovalin::TextWrapping GetTextWrapping() const;
    void SetTextWrapping(Tovalin::TextWrapping wrapping);
    double GetLineHeight() const;
    // A new solid brush of the colour as the inherited foreground.
    void SetForeground(Color color);

    // The layout for the width: the kept one when it still answers, else a new one.
    std::shared_ptr<const TextLayout> GetLayout(double width);
    // The cache this block shapes through without text services; null before its first layout.
    const ShapedTextCache* GetPrivateShapingCache() const noexcept;

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size constraint) override;
    // The text laid out and drawn; a subclass may show its text differently.
    virtual std::string GetLayoutText() const;
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;

private:
    struct LayoutState;

    std::unique_ptr<LayoutState> m_layoutState;
};

} // namespace Tovalin
