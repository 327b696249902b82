#pragma once

#include "tovalin/controls/Control.h"

#include <memory>
#include <string>

namespace Tovalin {

class TextLayout;

// One run of read-only text in the inherited font and foreground, laid out on
// one line per paragraph.
class TextBlock : public Control {
public:
    TextBlock();
    ~TextBlock() override;

    static const StyledProperty<std::string>& TextProperty();

    std::string GetText() const;
    void SetText(std::string text);

    void Render(DrawingContext& context) override;
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

protected:
    Size MeasureOverride(Size constraint) override;
    ControlThemeKey GetStyleKey() const override;

private:
    const TextLayout* EnsureLayout();

    std::unique_ptr<TextLayout> m_layout;
};

} // namespace Tovalin
