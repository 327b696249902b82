#include "tovalin/text/PlainTextEditor.h"

#include "tovalin/text/TextBrushDefaults.h"

#include <typeinfo>

namespace Tovalin {

namespace {

constexpr PropertyFlags kPlainTextEditorBrushFlags { .Inherits = true, .AffectsRender = true };
constexpr PropertyFlags kPlainTextEditorMeasureFlags { .AffectsMeasure = true };

const StyledProperty<std::shared_ptr<Brush>>& RegisterPlainTextEditorBrush(const char* name, Color color)
{
    return *StyledProperty<std::shared_ptr<Brush>>::Register<PlainTextEditor>(
        name, StyledPropertyMetadata<std::shared_ptr<Brush>>(Detail::MakeTextDefaultBrush(color), kPlainTextEditorBrushFlags));
}

ScrollBarVisibility CoerceHorizontalScrollBarVisibility(const PropertyObject& object, ScrollBarVisibility requested)
{
    const TextWrapping wrapping = object.GetValue<TextWrapping>(PlainTextEditor::TextWrappingProperty());
    return wrapping == TextWrapping::Wrap ? ScrollBarVisibility::Disabled : requested;
}

} // namespace

PlainTextEditor::PlainTextEditor() = default;
PlainTextEditor::~PlainTextEditor() = default;

const StyledProperty<std::shared_ptr<Brush>>& PlainTextEditor::CaretBrushProperty()
{
    static const auto& property = RegisterPlainTextEditorBrush("CaretBrush", Detail::kTextCaretColor);
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& PlainTextEditor::SelectionBackgroundProperty()
{
    static const auto& property = RegisterPlainTextEditorBrush("SelectionBackground", Detail::kTextSelectionBackgroundColor);
    return property;
}

const StyledProperty<TextWrapping>& PlainTextEditor::TextWrappingProperty()
{
    static const auto& property = *StyledProperty<TextWrapping>::Register<PlainTextEditor>(
        "TextWrapping", StyledPropertyMetadata<TextWrapping>(TextWrapping::NoWrap, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<ScrollBarVisibility>& PlainTextEditor::HorizontalScrollBarVisibilityProperty()
{
    static const auto& property = []() -> const StyledProperty<ScrollBarVisibility>& {
        PropertyBase::DependencyList dependencies;
        dependencies.push_back(&TextWrappingProperty());
        return *StyledProperty<ScrollBarVisibility>::Register<PlainTextEditor>("HorizontalScrollBarVisibility",
            StyledPropertyMetadata<ScrollBarVisibility>(ScrollBarVisibility::Auto, kPlainTextEditorMeasureFlags)
                .SetCoercer(&CoerceHorizontalScrollBarVisibility),
            std::move(dependencies));
    }();
    return property;
}

const StyledProperty<ScrollBarVisibility>& PlainTextEditor::VerticalScrollBarVisibilityProperty()
{
    static const auto& property = *StyledProperty<ScrollBarVisibility>::Register<PlainTextEditor>(
        "VerticalScrollBarVisibility",
        StyledPropertyMetadata<ScrollBarVisibility>(ScrollBarVisibility::Auto, kPlainTextEditorMeasureFlags));
    return property;
}

Control::ControlThemeKey PlainTextEditor::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(PlainTextEditor));
}

} // namespace Tovalin
