#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/runtime/Utf8Validation.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Tovalin {

enum class TextWrapping : std::int32_t { NoWrap = 0, Wrap = 1 };
enum class TextTrimming : std::int32_t { None = 0 };
enum class TextAlignment : std::int32_t { Left = 0 };

struct TextCaretPosition {
    std::uint64_t Offset = 0;
    bool IsLeading = true;
};

struct TextEditHint {
    std::uint64_t Position = 0;
    std::uint64_t RemovedLength = 0;
    std::uint64_t InsertedLength = 0;
    bool operator==(const TextEditHint&) const = default;
};

struct TextPreeditSegment {
    std::int32_t Start = 0;
    std::int32_t Length = 0;
    std::int32_t Kind = 0;
};

// Shows an editor's text with caret and selection. This least form holds the
// values the editor pushes; the presenter work adds layout and drawing.
class TextPresenter : public Control {
public:
    static const StyledProperty<std::string>& TextProperty()
    {
        static const auto& p = *StyledProperty<std::string>::Register<TextPresenter>("Text",
            StyledPropertyMetadata<std::string>({}, MeasureAndRenderFlags).SetValidator([](const std::string& t) {
                return t.size() <= 2147483647u && IsWellFormedUtf8(t);
            }));
        return p;
    }
    static const StyledProperty<std::int32_t>& CaretIndexProperty() { return IntProperty<0>("CaretIndex"); }
    static const StyledProperty<std::int32_t>& SelectionStartProperty() { return IntProperty<1>("SelectionStart"); }
    static const StyledProperty<std::int32_t>& SelectionEndProperty() { return IntProperty<2>("SelectionEnd"); }
    static const StyledProperty<std::string>& PreeditTextProperty()
    {
        static const auto& p = *StyledProperty<std::string>::Register<TextPresenter>(
            "PreeditText", StyledPropertyMetadata<std::string>({}, MeasureAndRenderFlags));
        return p;
    }
    static const StyledProperty<bool>& IsCaretVisibleProperty()
    {
        static const auto& p = *StyledProperty<bool>::Register<TextPresenter>("IsCaretVisible", StyledPropertyMetadata<bool>(true));
        return p;
    }
    static const StyledProperty<std::shared_ptr<Brush>>& CaretBrushProperty() { return BrushProperty<0>("CaretBrush"); }
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionBackgroundProperty() { return BrushProperty<1>("SelectionBackground"); }
    static const StyledProperty<std::shared_ptr<Brush>>& SelectionForegroundProperty() { return BrushProperty<2>("SelectionForeground"); }
    static const StyledProperty<double>& LineHeightProperty()
    {
        static const auto& p = *StyledProperty<double>::Register<TextPresenter>("LineHeight", StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags));
        return p;
    }
    static const StyledProperty<TextWrapping>& TextWrappingProperty()
    {
        static const auto& p = *StyledProperty<TextWrapping>::Register<TextPresenter>("TextWrapping", StyledPropertyMetadata<TextWrapping>({}, MeasureAndRenderFlags));
        return p;
    }
    static const StyledProperty<TextTrimming>& TextTrimmingProperty()
    {
        static const auto& p = *StyledProperty<TextTrimming>::Register<TextPresenter>("TextTrimming", StyledPropertyMetadata<TextTrimming>({}, MeasureAndRenderFlags));
        return p;
    }
    static const StyledProperty<TextAlignment>& TextAlignmentProperty()
    {
        static const auto& p = *StyledProperty<TextAlignment>::Register<TextPresenter>("TextAlignment", StyledPropertyMetadata<TextAlignment>({}, MeasureAndRenderFlags));
        return p;
    }

    void SetText(std::string text) { SetValue(TextProperty(), std::move(text)); }
    void SetText(std::string text, const TextEditHint& hint)
    {
        m_hint = hint;
        try {
            SetValue(TextProperty(), std::move(text));
        } catch (...) {
            m_hint.reset();
            throw;
        }
        m_hint.reset();
    }
    void SetCaretPosition(TextCaretPosition position)
    {
        m_caretLeading = position.IsLeading;
        SetValue(CaretIndexProperty(), static_cast<std::int32_t>(std::min<std::uint64_t>(position.Offset, INT32_MAX)));
    }
    void SetSelectionStart(std::int32_t value) { SetValue(SelectionStartProperty(), value); }
    void SetSelectionEnd(std::int32_t value) { SetValue(SelectionEndProperty(), value); }
    void SetIsCaretVisible(bool value) { SetValue(IsCaretVisibleProperty(), value); }
    void SetPreeditText(std::string text) { SetValue(PreeditTextProperty(), std::move(text)); }
    void SetCaretBrush(std::shared_ptr<Brush> brush) { SetValue(CaretBrushProperty(), std::move(brush)); }
    void SetSelectionBackground(std::shared_ptr<Brush> brush) { SetValue(SelectionBackgroundProperty(), std::move(brush)); }
    void SetSelectionForeground(std::shared_ptr<Brush> brush) { SetValue(SelectionForegroundProperty(), std::move(brush)); }
    void SetLineHeight(double value) { SetValue(LineHeightProperty(), value); }
    void SetTextAlignment(TextAlignment value) { SetValue(TextAlignmentProperty(), value); }
    void SetTextTrimming(TextTrimming value) { SetValue(TextTrimmingProperty(), value); }
    void SetTextWrapping(TextWrapping value) { SetValue(TextWrappingProperty(), value); }
    void SetForeground(std::shared_ptr<Brush> brush) { TextElement::SetForeground(*this, std::move(brush)); }
    void SetFontStretch(FontStretch value) { TextElement::SetFontStretch(*this, value); }
    void SetFontFeatures(std::vector<FontFeature> value) { TextElement::SetFontFeatures(*this, std::move(value)); }
    void SetLetterSpacing(double value) { TextElement::SetLetterSpacing(*this, value); }

    Rect GetCaretBounds() const { return Rect { 0.0, 0.0, 1.0, 16.0 }; }
    Point TextViewOffset() const { return m_viewOffset; }
    void SetTextViewOffset(Point offset) { m_viewOffset = offset; }
    void ScrollCaretIntoView() {}
    Subscription SubscribeLayoutChanged(std::function<void(TextPresenter&)> callback)
    {
        return m_layoutChanged.Connect(std::move(callback));
    }

private:
    template <int N>
    static const StyledProperty<std::int32_t>& IntProperty(const char* name)
    {
        static const auto& p = *StyledProperty<std::int32_t>::Register<TextPresenter>(name, StyledPropertyMetadata<std::int32_t>(0));
        return p;
    }
    template <int N>
    static const StyledProperty<std::shared_ptr<Brush>>& BrushProperty(const char* name)
    {
        static const auto& p = *StyledProperty<std::shared_ptr<Brush>>::Register<TextPresenter>(
            name, StyledPropertyMetadata<std::shared_ptr<Brush>>({}, RenderFlags));
        return p;
    }

    std::optional<TextEditHint> m_hint;
    Point m_viewOffset {};
    bool m_caretLeading = true;
    Signal<TextPresenter&> m_layoutChanged;
};

} // namespace Tovalin
