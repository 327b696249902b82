#include "tovalin/text/TextBlock.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/text/TextLayout.h"

#include <utility>

namespace Tovalin {

TextBlock::TextBlock() = default;

TextBlock::~TextBlock() = default;

const StyledProperty<std::string>& TextBlock::TextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<TextBlock>(
        "Text", StyledPropertyMetadata<std::string>(std::string {}, MeasureAndRenderFlags));
    return property;
}

std::string TextBlock::GetText() const { return GetValue<std::string>(TextProperty()); }

void TextBlock::SetText(std::string text) { SetValue(TextProperty(), std::move(text)); }

void TextBlock::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    // Any inherited font change may alter the layout, so every change that
    // re-measures also drops it.
    const PropertyBase* property = args.property;
    if (property == &TextProperty() || property == &TextElement::FontSizeProperty()
        || property == &TextElement::FontFamilyProperty() || property == &TextElement::FontWeightProperty()
        || property == &TextElement::FontStyleProperty() || property == &TextElement::TextScaleFactorProperty())
        m_layout.reset();
}

const TextLayout* TextBlock::EnsureLayout()
{
    if (m_layout == nullptr) {
        TextLayoutRequest request;
        request.text = GetText();
        request.fontSize = TextElement::GetEffectiveFontSize(*this);
        request.typeface = TextElement::GetTypeface(*this);
        request.flowDirection = static_cast<std::int32_t>(GetFlowDirection());
        m_layout = TextLayout::Create(std::move(request));
    }
    return m_layout.get();
}

Size TextBlock::MeasureOverride(Size)
{
    if (GetText().empty())
        return Size {};
    const TextLayout* layout = EnsureLayout();
    return layout != nullptr ? layout->GetSize() : Size {};
}

void TextBlock::Render(DrawingContext& context)
{
    if (GetText().empty())
        return;
    const std::shared_ptr<Brush> foreground = TextElement::GetForeground(*this);
    const TextLayout* layout = EnsureLayout();
    if (foreground == nullptr || layout == nullptr)
        return;
    TextLayout::Draw(context, *layout, Point {}, foreground);
}

Control::ControlThemeKey TextBlock::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(TextBlock));
}

} // namespace Tovalin
