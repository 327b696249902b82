/*
 * Measures and draws a block of text through one kept layout. MeasureOverride and Render both ask
 * GetLayout for a width; it returns the kept layout while that still holds, and otherwise builds a
 * request from the current property values. OnPropertyChanged drops the layout, and where needed
 * the shaped text, when a property they depend on changes. With text services on the thread,
 * shaping and layouts go through the shared caches; without them the block uses a small cache of
 * its own.
 */
#include "tovalin/text/TextBlock.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/ITextServices.h"
#include "tovalin/runtime/Utf8Validation.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextLayout.h"
#include "tovalin/text/TextLayoutCache.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cmath>
#include <limits>
#include <utility>

namespace Tovalin {
namespace {

// The two limits bound what a single block keeps in its private cache, by number of entries and by
// bytes.
constexpr std::size_t TextBlockCacheEntryLimit = 32;
constexpr std::size_t TextBlockCacheByteLimit = 256 * 1024;
constexpr AutomationControlType TextBlockControlType = AutomationControlType::Text;
// No font generation equals it, so a new state always starts by clearing.
constexpr std::uint64_t TextBlockNoGeneration = std::numeric_limits<std::uint64_t>::max();

// The size is checked first, so a text that is too long is refused without being scanned.
bool IsValidTextBlockText(const std::string& text)
{
    return text.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) && IsWellFormedUtf8(text);
}

// Zero, the default, is accepted. Infinity would pass the comparison alone, which is why
// finiteness is tested too.
bool IsValidLineHeight(const double& value)
{
    return std::isfinite(value) && value >= 0.0;
}

// For properties that need no validator; a change to any of them asks for a new measure and a new
// render.
template <class T>
const StyledProperty<T>* RegisterTextBlockProperty(const char* name, T defaultValue)
{
    return StyledProperty<T>::template Register<TextBlock>(
        name, StyledPropertyMetadata<T>(std::move(defaultValue), MeasureAndRenderFlags));
}

// The owner default of the clip has to be in place before any visual first
// reads the property, so it is registered when the program loads rather than
// with the first text block.
[[maybe_unused]] const bool TextBlockClipsToBounds = [] {
    // Named as deriving from Visual, so that it still wins when a program
    // gives Visual an owner default of its own.
    Visual::IsClipToBoundsEnabledProperty().AddOwner<TextBlock>(
        StyledPropertyMetadata<bool>(true, RenderFlags), &typeid(Visual));
    return true;
}();

// Properties whose change makes the formatted lines of the private cache useless.
bool ChangesShaping(const PropertyBase* property)
{
    // Properties are compared by address, which identifies them because each accessor returns one
    // static object. Alignment, trimming, wrapping and line height are absent on purpose: they
    // change the layout but not the shaped text, so the private cache survives them.
    for (const PropertyBase* shaping : std::initializer_list<const PropertyBase*> { &TextBlock::TextProperty(),
             &Visual::FlowDirectionProperty(), &TextElement::FontFamilyProperty(), &TextElement::FontSizeProperty(),
             &TextElement::TextScaleFactorProperty(), &TextElement::FontStyleProperty(),
             &TextElement::FontWeightProperty(), &TextElement::FontStretchProperty(),
             &TextElement::FontFeaturesProperty(), &TextElement::LetterSpacingProperty() }) {
        if (property == shaping)
            return true;
    }
    return false;
}

} // namespace

// Made by the first GetLayout, so a block that was never laid out carries only a null pointer.
// `layout` was built for, or is known to hold for, `width`, and everything here belongs to the
// font `generation`.
struct TextBlock::LayoutState {
    ShapedTextCache privateCache;
    double width = 0.0;
    std::shared_ptr<const TextLayout> layout;
    std::uint64_t generation = TextBlockNoGeneration;
};

TextBlock::TextBlock() = default;

// Defined here because destroying the owning pointer needs the complete LayoutState, which the
// header only declares.
TextBlock::~TextBlock() = default;

const StyledProperty<std::string>& TextBlock::TextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<TextBlock>(
        "Text", StyledPropertyMetadata<std::string>(std::string {}, MeasureAndRenderFlags).SetValidator(&IsValidTextBlockText));
    return property;
}

const StyledProperty<TextAlignment>& TextBlock::TextAlignmentProperty()
{
    static const auto& property = *RegisterTextBlockProperty("TextAlignment", TextAlignment::Left);
    return property;
}

const StyledProperty<TextTrimming>& TextBlock::TextTrimmingProperty()
{
    static const auto& property = *RegisterTextBlockProperty("TextTrimming", TextTrimming::None);
    return property;
}

const StyledProperty<TextWrapping>& TextBlock::TextWrappingProperty()
{
    static const auto& property = *RegisterTextBlockProperty("TextWrapping", TextWrapping::NoWrap);
    return property;
}

const StyledProperty<double>& TextBlock::LineHeightProperty()
{
    static const auto& property = *StyledProperty<double>::Register<TextBlock>(
        "LineHeight", StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator(&IsValidLineHeight));
    return property;
}

std::string TextBlock::GetText() const { return GetValue<std::string>(TextProperty()); }

void TextBlock::SetText(std::string text) { SetValue(TextProperty(), std::move(text)); }

TextAlignment TextBlock::GetTextAlignment() const { return GetValue<TextAlignment>(TextAlignmentProperty()); }

TextTrimming TextBlock::GetTextTrimming() const { return GetValue<TextTrimming>(TextTrimmingProperty()); }

void TextBlock::SetTextTrimming(TextTrimming trimming) { SetValue(TextTrimmingProperty(), trimming); }

TextWrapping TextBlock::GetTextWrapping() const { return GetValue<TextWrapping>(TextWrappingProperty()); }

void TextBlock::SetTextWrapping(TextWrapping wrapping) { SetValue(TextWrappingProperty(), wrapping); }

double TextBlock::GetLineHeight() const { return GetValue<double>(LineHeightProperty()); }

void TextBlock::SetForeground(Color color) { TextElement::SetForeground(*this, SolidColorBrush::Create(color)); }

const ShapedTextCache* TextBlock::GetPrivateShapingCache() const noexcept
{
    return m_layoutState ? &m_layoutState->privateCache : nullptr;
}

std::shared_ptr<const TextLayout> TextBlock::GetLayout(double width)
{
    if (!m_layoutState) {
        m_layoutState = std::make_unique<LayoutState>();
        m_layoutState->privateCache.SetMaxEntries(TextBlockCacheEntryLimit);
        m_layoutState->privateCache.SetMaxBytes(TextBlockCacheByteLimit);
    }
    LayoutState& state = *m_layoutState;
    // This comes before any reuse: after a font change both the kept layout and the shaped text
    // would describe the old fonts.
    const std::uint64_t generation = TextServicesScope::Generation();
    if (generation != state.generation) {
        state.layout.reset();
        state.width = 0.0;
        state.privateCache.Clear();
        state.generation = generation;
    }
    const TextAlignment alignment = GetTextAlignment();
    const TextTrimming trimming = GetTextTrimming();
    const TextWrapping wrapping = GetTextWrapping();
    if (state.layout) {
        // An exact comparison is enough, since a repeated pass hands in the same value; an
        // infinite width equals itself too.
        if (width == state.width)
            return state.layout;
        // Without alignment, trimming or wrapping the width changes nothing.
        if (alignment == TextAlignment::Left && trimming == TextTrimming::None && wrapping == TextWrapping::NoWrap) {
            // The new width is remembered, so the next call with it returns at the first test.
            state.width = width;
            return state.layout;
        }
    }

    ITextServices* services = TextServicesScope::CurrentOnThisThread();
    TextLayoutRequest request;
    request.text = GetLayoutText();
    request.fontSize = TextElement::GetEffectiveFontSize(*this);
    request.maxWidth = width;
    request.wrapping = wrapping;
    request.flowDirection = static_cast<std::int32_t>(GetFlowDirection());
    request.alignment = alignment;
    request.lineHeight = GetLineHeight();
    request.trimming = trimming;
    // The layout keeps to one source of shaped text: the shared cache when the thread has text
    // services, else the block's own.
    request.shapingCache = services != nullptr ? &services->GetShapedTextCache() : &state.privateCache;
    request.typeface = TextElement::GetTypeface(*this);
    request.features = TextElement::GetFontFeatures(*this);
    request.letterSpacing = TextElement::GetLetterSpacing(*this);
    // The request is moved away here and must not be read afterwards. Through the services an
    // equal request may be answered with an existing layout; without them a new one is always
    // made.
    state.layout = services != nullptr ? services->GetTextLayoutCache().GetOrCreateLayout(std::move(request))
                                       : std::shared_ptr<const TextLayout>(TextLayout::Create(std::move(request)));
    state.width = width;
    return state.layout;
}

void TextBlock::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    // Nothing is kept before the first layout, so there is nothing to drop.
    if (!m_layoutState)
        return;
    const std::optional<PropertyFlags> flags = args.property->FindApplicableOwnerFlags(*this);
    // This covers the properties that need a new layout but no new shaping, such as wrapping or
    // line height. The flags are those that apply to this object, as an owner may have its own.
    if (flags && flags->AffectsMeasure)
        m_layoutState->layout.reset();
    if (!ChangesShaping(args.property))
        return;
    m_layoutState->privateCache.Clear();
    // The flow direction re-renders without re-measuring, and would otherwise
    // draw the layout of the old direction.
    m_layoutState->layout.reset();
}

Size TextBlock::MeasureOverride(Size constraint)
{
    // The desired size never exceeds the constraint: a layout of 120 by 40 measured in 100 by
    // infinity asks for 100 by 40.
    const Size size = GetLayout(constraint.width)->GetSize();
    return Size { std::min(constraint.width, size.width), std::min(constraint.height, size.height) };
}

void TextBlock::Render(DrawingContext& context)
{
    const Rect bounds = GetLocalBounds();
    // The arranged width can differ from the measured one. Aligned, trimmed or wrapped text is
    // then laid out again for the final width.
    const std::shared_ptr<const TextLayout> layout = GetLayout(bounds.width);
    const std::shared_ptr<Brush> foreground = TextElement::GetForeground(*this);
    // Without a foreground nothing is drawn, though the layout has been brought up to date.
    if (foreground == nullptr)
        return;
    TextLayout::Draw(context, *layout, Point { bounds.x, bounds.y }, foreground);
}

// GetLayout does not compare texts. An override whose result depends on more than Text shows its
// new result only once the kept layout has been dropped.
std::string TextBlock::GetLayoutText() const
{
    return GetText();
}

Control::ControlThemeKey TextBlock::GetStyleKey() const
{
    // Names TextBlock rather than the dynamic type, so a subclass that does not override this uses
    // the same theme key.
    return ControlThemeKey::ForType(typeid(TextBlock));
}

std::shared_ptr<AutomationPeer> TextBlock::OnCreateAutomationPeer()
{
    return CreateRoleAutomationPeer(*this, TextBlockControlType, "TextBlock");
}

} // namespace Tovalin
