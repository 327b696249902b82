/*
 * Holds the property, template and focus side of an editable text control. Changes arrive in
 * OnPropertyChanged, which marks the text or the visuals dirty, and SyncPresenter hands the dirty
 * parts to the presenter found in the template. Writes made inside the box's own change scope are
 * only noted, and the end of that scope reports them. Steps that may throw run one after another
 * with the first exception held back and rethrown at the end, so a failing listener does not leave
 * the later steps undone.
 */
#include "tovalin/text/TextBox.h"

#include "tovalin/runtime/Utf8Validation.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/IScrollViewerPart.h"
#include "tovalin/controls/ManagedPseudoClasses.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/text/CaretBlinkController.h"
#include "tovalin/text/ITextInputHost.h"
#include "tovalin/text/PlainTextDocument.h"
#include "tovalin/text/TextEditingHelpers.h"
#include "tovalin/controls/FocusEventArgs.h"
#include "tovalin/tree/RoutedEventArgs.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <array>
#include <cmath>
#include <utility>

namespace Tovalin {
namespace {

// These values index the array in TextBoxPartKeys, so both must keep the same order.
enum TextBoxPart : std::size_t {
    TextBoxTextPresenterPart,
    TextBoxInnerRightContentPresenterPart,
    TextBoxRootPart,
    TextBoxScrollViewerPart,
    TextBoxPartCount,
};

// In the order VisitTemplatePartNames reports them. The scroll viewer ranks
// above text, so its part is any control that offers IScrollViewerPart.
const std::array<TemplatePartKey, TextBoxPartCount>& TextBoxPartKeys()
{
    static const std::array<TemplatePartKey, TextBoxPartCount> keys {
        TemplatePartKey::Make<TextPresenter>("PART_TextPresenter", true),
        TemplatePartKey::Make<ContentPresenter>("PART_InnerRightContentPresenter", false),
        TemplatePartKey::Make<Control>("PART_Root", false),
        TemplatePartKey::Make<Control>("PART_ScrollViewer", false),
    };
    return keys;
}

std::shared_ptr<Brush> TextBoxSolidBrush(Color color)
{
    return SolidColorBrush::Create(color);
}

bool TextBoxIsValidTextValue(const std::string& text)
{
    return IsValidTextValue(text);
}

// A box that holds no string counts as empty, which keeps the callers free of a failing unbox.
bool IsEmptyText(const ValueBox& box)
{
    const std::string* text = box.TryUnbox<std::string>();
    return text == nullptr || text->empty();
}

template <class T>
const StyledProperty<T>& RegisterTextBoxProperty(const char* name, StyledPropertyMetadata<T> metadata,
    PropertyBase::DependencyList dependencies = {})
{
    return *StyledProperty<T>::template Register<TextBox>(name, std::move(metadata), std::move(dependencies));
}

// The caret and both selection ends are coerced against the text, so they are registered as
// depending on it and on the flow direction. Without that, a shorter text could leave them beyond
// its end.
PropertyBase::DependencyList TextBoxCaretDependencies()
{
    PropertyBase::DependencyList list;
    list.push_back(&TextBox::TextProperty());
    list.push_back(&Visual::FlowDirectionProperty());
    return list;
}

// Compares by address, which identifies a property because each accessor returns one static
// object.
bool IsOneOf(const PropertyBase* property, std::initializer_list<const PropertyBase*> list)
{
    for (const PropertyBase* candidate : list) {
        if (candidate == property)
            return true;
    }
    return false;
}

} // namespace

// ---- Properties ----

const StyledProperty<std::string>& TextBox::TextProperty()
{
    static const auto& property = RegisterTextBoxProperty<std::string>(
        "Text", StyledPropertyMetadata<std::string>({}, MeasureAndRenderFlags).SetValidator(&TextBoxIsValidTextValue));
    return property;
}

// The caret and the selection always lie on caret stops of the current Text,
// whoever writes them.
const StyledProperty<std::int32_t>& TextBox::CaretIndexProperty()
{
    static const auto& property = RegisterTextBoxProperty<std::int32_t>("CaretIndex",
        StyledPropertyMetadata<std::int32_t>(0, RenderFlags).SetCoercer([](const PropertyObject& object, std::int32_t value) {
            // The cast holds because the property is registered for TextBox. Snap moves the value
            // to a caret stop, so a writer may read back another index than it wrote.
            return static_cast<const TextBox&>(object).Snap(value);
        }),
        TextBoxCaretDependencies());
    return property;
}

const StyledProperty<std::int32_t>& TextBox::SelectionStartProperty()
{
    static const auto& property = RegisterTextBoxProperty<std::int32_t>("SelectionStart",
        StyledPropertyMetadata<std::int32_t>(0, RenderFlags).SetCoercer([](const PropertyObject& object, std::int32_t value) {
            return static_cast<const TextBox&>(object).Snap(value);
        }),
        TextBoxCaretDependencies());
    return property;
}

const StyledProperty<std::int32_t>& TextBox::SelectionEndProperty()
{
    static const auto& property = RegisterTextBoxProperty<std::int32_t>("SelectionEnd",
        StyledPropertyMetadata<std::int32_t>(0, RenderFlags).SetCoercer([](const PropertyObject& object, std::int32_t value) {
            return static_cast<const TextBox&>(object).Snap(value);
        }),
        TextBoxCaretDependencies());
    return property;
}

const StyledProperty<bool>& TextBox::IsReadOnlyProperty()
{
    static const auto& property = RegisterTextBoxProperty<bool>("IsReadOnly", StyledPropertyMetadata<bool>(false, RenderFlags));
    return property;
}

const StyledProperty<bool>& TextBox::AcceptsReturnProperty()
{
    static const auto& property = RegisterTextBoxProperty<bool>("AcceptsReturn", StyledPropertyMetadata<bool>(false, RenderFlags));
    return property;
}

const StyledProperty<bool>& TextBox::AcceptsTabProperty()
{
    static const auto& property = RegisterTextBoxProperty<bool>("AcceptsTab", StyledPropertyMetadata<bool>(false, RenderFlags));
    return property;
}

const StyledProperty<std::int32_t>& TextBox::MaxLengthProperty()
{
    // Zero is the default and is accepted; negative lengths are refused.
    static const auto& property = RegisterTextBoxProperty<std::int32_t>("MaxLength",
        StyledPropertyMetadata<std::int32_t>(0, RenderFlags).SetValidator([](const std::int32_t& value) { return value >= 0; }));
    return property;
}

const StyledProperty<std::string>& TextBox::PlaceholderTextProperty()
{
    static const auto& property = RegisterTextBoxProperty<std::string>(
        "PlaceholderText", StyledPropertyMetadata<std::string>({}, RenderFlags).SetValidator(&TextBoxIsValidTextValue));
    return property;
}

// The platform keeps its input method off for 4 and 6, which a text box
// never asks for.
const StyledProperty<TextInputType>& TextBox::TextInputTypeProperty()
{
    static const auto& property = RegisterTextBoxProperty<TextInputType>("TextInputType",
        StyledPropertyMetadata<TextInputType>(TextInputType::Text, RenderFlags).SetValidator([](const TextInputType& value) {
            const auto raw = static_cast<std::uint32_t>(value);
            return raw != 4 && raw != 6;
        }));
    return property;
}

const StyledProperty<bool>& TextBox::IsAutoCorrectEnabledProperty()
{
    static const auto& property = RegisterTextBoxProperty<bool>("IsAutoCorrectEnabled", StyledPropertyMetadata<bool>(true));
    return property;
}

const StyledProperty<bool>& TextBox::IsSpellCheckEnabledProperty()
{
    static const auto& property = RegisterTextBoxProperty<bool>("IsSpellCheckEnabled", StyledPropertyMetadata<bool>(true));
    return property;
}

const StyledProperty<TextInputAutoCapitalization>& TextBox::AutoCapitalizationProperty()
{
    static const auto& property = RegisterTextBoxProperty<TextInputAutoCapitalization>(
        "AutoCapitalization", StyledPropertyMetadata<TextInputAutoCapitalization>(TextInputAutoCapitalization::Sentences));
    return property;
}

const StyledProperty<TextInputReturnKeyType>& TextBox::ReturnKeyTypeProperty()
{
    static const auto& property = RegisterTextBoxProperty<TextInputReturnKeyType>(
        "ReturnKeyType", StyledPropertyMetadata<TextInputReturnKeyType>(TextInputReturnKeyType::Default));
    return property;
}

const StyledProperty<ContentValue>& TextBox::InnerRightContentProperty()
{
    static const auto& property
        = RegisterTextBoxProperty<ContentValue>("InnerRightContent", StyledPropertyMetadata<ContentValue>({}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& TextBox::SelectionBackgroundProperty()
{
    // The default brush is made once with the registration and shared by all boxes that set none.
    // The value inherits, so an ancestor can give it to the boxes below.
    static const auto& property = RegisterTextBoxProperty<std::shared_ptr<Brush>>("SelectionBackground",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(
            TextBoxSolidBrush(Color::FromArgb(0xFF, 0x00, 0x78, 0xD7)), PropertyFlags { .Inherits = true, .AffectsRender = true }));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& TextBox::SelectionForegroundProperty()
{
    static const auto& property = RegisterTextBoxProperty<std::shared_ptr<Brush>>("SelectionForeground",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(
            TextBoxSolidBrush(Color::FromArgb(0xFF, 0xFF, 0xFF, 0xFF)), PropertyFlags { .Inherits = true, .AffectsRender = true }));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& TextBox::PlaceholderForegroundProperty()
{
    static const auto& property = RegisterTextBoxProperty<std::shared_ptr<Brush>>("PlaceholderForeground",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(
            TextBoxSolidBrush(Color::FromArgb(0xFF, 0x60, 0x60, 0x60)), PropertyFlags { .Inherits = true, .AffectsRender = true }));
    return property;
}

const StyledProperty<std::shared_ptr<Brush>>& TextBox::CaretBrushProperty()
{
    static const auto& property = RegisterTextBoxProperty<std::shared_ptr<Brush>>("CaretBrush",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(
            TextBoxSolidBrush(Color::FromArgb(0xFF, 0, 0, 0)), PropertyFlags { .Inherits = true, .AffectsRender = true }));
    return property;
}

const StyledProperty<std::int32_t>& TextBox::CaretBlinkIntervalProperty()
{
    static const auto& property = RegisterTextBoxProperty<std::int32_t>("CaretBlinkInterval",
        StyledPropertyMetadata<std::int32_t>(500, RenderFlags).SetValidator([](const std::int32_t& value) { return value >= 0; }));
    return property;
}

const StyledProperty<TextWrapping>& TextBox::TextWrappingProperty()
{
    // The empty braces give the enumerator whose value is zero.
    static const auto& property
        = RegisterTextBoxProperty<TextWrapping>("TextWrapping", StyledPropertyMetadata<TextWrapping>({}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<TextTrimming>& TextBox::TextTrimmingProperty()
{
    static const auto& property
        = RegisterTextBoxProperty<TextTrimming>("TextTrimming", StyledPropertyMetadata<TextTrimming>({}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<TextAlignment>& TextBox::TextAlignmentProperty()
{
    static const auto& property
        = RegisterTextBoxProperty<TextAlignment>("TextAlignment", StyledPropertyMetadata<TextAlignment>({}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<double>& TextBox::LineHeightProperty()
{
    // Infinity would pass the comparison alone, so finiteness is tested as well; zero is the
    // default.
    static const auto& property = RegisterTextBoxProperty<double>("LineHeight",
        StyledPropertyMetadata<double>(0.0, MeasureAndRenderFlags).SetValidator([](const double& value) {
            return std::isfinite(value) && value >= 0.0;
        }));
    return property;
}

// A wrapping box has nothing to scroll sideways, whatever the local value says.
const StyledProperty<ScrollBarVisibility>& TextBox::HorizontalScrollBarVisibilityProperty()
{
    static const auto& property = []() -> const StyledProperty<ScrollBarVisibility>& {
        PropertyBase::DependencyList dependencies;
        // The coercer reads the wrapping, so it is named as a dependency: a change of wrapping
        // must coerce this value again.
        dependencies.push_back(&TextWrappingProperty());
        return RegisterTextBoxProperty<ScrollBarVisibility>("HorizontalScrollBarVisibility",
            StyledPropertyMetadata<ScrollBarVisibility>(ScrollBarVisibility::Hidden, PropertyFlags { .AffectsMeasure = true })
                .SetCoercer([](const PropertyObject& object, ScrollBarVisibility value) {
                    // With wrapping on, a value of Auto reads as Disabled; with NoWrap the same
                    // value reads as Auto again, as the coercer hands it through.
                    const auto& box = static_cast<const TextBox&>(object);
                    return box.GetValue<TextWrapping>(TextWrappingProperty()) != TextWrapping::NoWrap ? ScrollBarVisibility::Disabled
                                                                                                    : value;
                }),
            std::move(dependencies));
    }();
    return property;
}

const StyledProperty<ScrollBarVisibility>& TextBox::VerticalScrollBarVisibilityProperty()
{
    static const auto& property = RegisterTextBoxProperty<ScrollBarVisibility>("VerticalScrollBarVisibility",
        StyledPropertyMetadata<ScrollBarVisibility>(ScrollBarVisibility::Auto, PropertyFlags { .AffectsMeasure = true }));
    return property;
}

// Forwards to the property of TextElement instead of registering another, so a foreground set on
// an ancestor reaches the box.
const TextElement::Property<std::shared_ptr<Brush>>& TextBox::ForegroundProperty() { return TextElement::ForegroundProperty(); }

RoutedEvent<TextBox, RoutedEventArgs>* TextBox::TextChangedEvent()
{
    static auto* const event = RoutedEvent<TextBox, RoutedEventArgs>::Register("TextBox.TextChanged", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<TextBox, RoutedEventArgs>* TextBox::SelectionChangedEvent()
{
    static auto* const event
        = RoutedEvent<TextBox, RoutedEventArgs>::Register("TextBox.SelectionChanged", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<TextBox, RoutedEventArgs>* TextBox::PasteTruncatedEvent()
{
    static auto* const event
        = RoutedEvent<TextBox, RoutedEventArgs>::Register("TextBox.PasteTruncated", RoutingStrategies::Bubble);
    return event;
}

// ---- Accessors ----

std::string TextBox::Text() const { return GetValue<std::string>(TextProperty()); }
std::int32_t TextBox::CaretIndex() const { return GetValue<std::int32_t>(CaretIndexProperty()); }
std::int32_t TextBox::SelectionStart() const { return GetValue<std::int32_t>(SelectionStartProperty()); }
std::int32_t TextBox::SelectionEnd() const { return GetValue<std::int32_t>(SelectionEndProperty()); }
bool TextBox::IsReadOnly() const { return GetValue<bool>(IsReadOnlyProperty()); }
std::string TextBox::PlaceholderText() const { return GetValue<std::string>(PlaceholderTextProperty()); }
void TextBox::SetText(std::string text) { SetValue(TextProperty(), std::move(text)); }
void TextBox::SetPlaceholderText(std::string text) { SetValue(PlaceholderTextProperty(), std::move(text)); }
void TextBox::SetAcceptsReturn(bool value) { SetValue(AcceptsReturnProperty(), value); }
void TextBox::SetIsReadOnly(bool value) { SetValue(IsReadOnlyProperty(), value); }
void TextBox::SetMaxLength(std::int32_t value) { SetValue(MaxLengthProperty(), value); }
void TextBox::SetTextWrapping(TextWrapping value) { SetValue(TextWrappingProperty(), value); }
void TextBox::SetTextInputType(TextInputType value) { SetValue(TextInputTypeProperty(), value); }
void TextBox::SetHorizontalScrollBarVisibility(ScrollBarVisibility value) { SetValue(HorizontalScrollBarVisibilityProperty(), value); }
void TextBox::SetVerticalScrollBarVisibility(ScrollBarVisibility value) { SetValue(VerticalScrollBarVisibilityProperty(), value); }
void TextBox::SetInnerRightContent(ContentValue value) { SetValue(InnerRightContentProperty(), std::move(value)); }
void TextBox::SetCaretBrush(Color color) { SetValue(CaretBrushProperty(), TextBoxSolidBrush(color)); }
void TextBox::SetForeground(Color color) { TextElement::SetForeground(*this, TextBoxSolidBrush(color)); }

// ---- Construction ----

TextBox::TextBox()
{
    // The class handlers go in with the first box; later boxes find them registered.
    RegisterClassHandlers();
    SetIsFocusable(true);
    // No property has changed yet, so nothing else would set the starting state, such as "empty"
    // for a new box.
    UpdatePseudoClasses();
}

// The window's input method must not keep a client that is going away.
TextBox::~TextBox()
{
    // The template goes first, so its parts no longer report to a box that is being taken down.
    DetachTemplate();
    m_textPresenter.reset();
    // The blink callback captures the box, so it is stopped before the controller is released.
    if (m_caretBlink != nullptr)
        m_caretBlink->Stop();
    m_caretBlink.reset();
    // An exception leaving a destructor would end the program, so one raised while leaving the
    // host is dropped.
    try {
        DetachFromTextInputHost();
    } catch (...) {
    }
    ResetUndoHistory();
}

void TextBox::RegisterClassHandlers()
{
    // The static makes this run once for the whole program rather than per box. Each handler
    // receives the box concerned and forwards to its member function.
    static const bool registered = [] {
        Control::GotFocusEvent()->RegisterClassHandler<TextBox>(
            [](TextBox& box, FocusEventArgs& args) { box.OnGotFocus(args); }, RoutingStrategies::Direct | RoutingStrategies::Bubble);
        Control::LostFocusEvent()->RegisterClassHandler<TextBox>(
            [](TextBox& box, FocusEventArgs& args) { box.OnLostFocus(args); }, RoutingStrategies::Direct | RoutingStrategies::Bubble);
        RegisterInputClassHandlers();
        return true;
    }();
    (void)registered;
}

Control::ControlThemeKey TextBox::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TextBox)); }

std::shared_ptr<AutomationPeer> TextBox::OnCreateAutomationPeer() { return CreateTextBoxAutomationPeer(*this); }

// ---- Property changes ----

void TextBox::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    const PropertyBase* property = args.property;
    const bool isText = property == &TextProperty();
    const bool isCaret = property == &CaretIndexProperty();
    const bool isSelection = property == &SelectionStartProperty() || property == &SelectionEndProperty();
    // Each marker is taken and cleared in one step, so it covers exactly one notification. Left
    // set, it would make the next write from outside look like the box's own.
    bool internalWrite = false;
    if (isCaret)
        internalWrite = std::exchange(m_caretIndexInternalWrite, false);
    else if (property == &SelectionStartProperty())
        internalWrite = std::exchange(m_selectionStartInternalWrite, false);
    else if (property == &SelectionEndProperty())
        internalWrite = std::exchange(m_selectionEndInternalWrite, false);
    else if (isText)
        internalWrite = std::exchange(m_textInternalWrite, false);
    // Done before the early returns below, so the line document is handled inside a change scope
    // as well. After the box's own edit it can follow the change; a text from elsewhere makes it
    // useless.
    if (isText) {
        if (internalWrite)
            FollowTextInLineDocument(args);
        else
            m_lineDocument.reset();
    }

    if (isText || isCaret || isSelection) {
        // Inside the box's own edit the end of the scope reports the change.
        if (m_changeScopeDepth > 0) {
            // Only a Text write from outside is marked here, with the emptiness before and after
            // it. A Text write of the box's own passes through without being marked.
            if (isText && !internalWrite)
                MarkTextChanged(IsEmptyText(args.oldValue), IsEmptyText(args.newValue));
            else if (isCaret)
                m_caretChanged = true;
            else if (isSelection)
                m_selectionChanged = true;
            // The base class still hears of the change; everything below is skipped.
            TemplatedControl::OnPropertyChanged(args);
            return;
        }
        // A write of the box's own that the property system handed over after
        // its scope had ended: that scope has already reported it.
        if (internalWrite) {
            TemplatedControl::OnPropertyChanged(args);
            return;
        }
    }

    std::exception_ptr held;
    // Writing one of the three from inside the synchronization enters this method again, and the
    // flag keeps that nested call from starting another round. An exception is held rather than
    // thrown, so the flag is cleared either way.
    if ((isCaret || isSelection) && !m_synchronizing) {
        m_synchronizing = true;
        Internal::CollectFirstException(held, [&] { SynchronizeCaretAndSelection(*property); });
        m_synchronizing = false;
    }

    TemplatedControl::OnPropertyChanged(args);

    const bool isPlaceholderText = property == &PlaceholderTextProperty();
    const bool isFocused = property == &IsFocusedProperty();
    if (isText) {
        m_caretLeading = true;
        m_textDirty = true;
        // The placeholder has its own foreground, so the visuals are pushed again only when the
        // change swaps it with the text. Going from "a" to "ab" leaves the text empty neither
        // before nor after, and costs no visual update.
        if (PlaceholderRuleDiffers(IsEmptyText(args.oldValue), IsEmptyText(args.newValue)))
            m_visualsDirty = true;
    } else if (isPlaceholderText || isFocused) {
        // Either may decide whether the placeholder or the text is shown, so both the string and
        // its foreground are pushed.
        m_textDirty = true;
        m_visualsDirty = true;
    }
    if (isText || property == &FlowDirectionProperty())
        AdvanceTextGeneration();
    // A text set from outside does not continue the recorded edits, so the undo history is
    // dropped, and the hint along with it, as it describes an edit of the box's own.
    if (isText && !m_committing) {
        ResetUndoHistory();
        m_pendingEditHint.reset();
    } else if ((isCaret || isSelection) && !m_committing) {
        // A caret or selection moved from outside a commit ends the current run of typing.
        m_typingMerge = false;
    }

    // A property that SyncPresenter copies under the visuals flag has to be listed here too, or
    // its change reaches the presenter only with some later one. Focus is in the list because the
    // foreground depends on whether the placeholder shows.
    const bool isVisual = IsOneOf(property,
        { &TextElement::ForegroundProperty(), &SelectionBackgroundProperty(), &SelectionForegroundProperty(),
            &PlaceholderForegroundProperty(), &CaretBrushProperty(), &CaretBlinkIntervalProperty(), &TextWrappingProperty(),
            &TextTrimmingProperty(), &FlowDirectionProperty(), &TextAlignmentProperty(), &LineHeightProperty(),
            &IsFocusedProperty(), &TextElement::FontFamilyProperty(), &TextElement::FontSizeProperty(),
            &TextElement::TextScaleFactorProperty(), &TextElement::FontStyleProperty(), &TextElement::FontWeightProperty(),
            &TextElement::FontStretchProperty(), &TextElement::FontFeaturesProperty(), &TextElement::LetterSpacingProperty() });
    if (isVisual)
        m_visualsDirty = true;
    // The presenter is brought up to date before the caret is scrolled into view, as the scrolling
    // uses the presenter's caret bounds.
    if (isText || isCaret || isSelection || isPlaceholderText || isVisual)
        Internal::CollectFirstException(held, [&] { SyncPresenter(); });
    // While the pointer selects, the box does not scroll after the caret from here.
    if ((isText || isCaret) && !m_pointerSelecting)
        Internal::CollectFirstException(held, [&] { BringCaretIntoView(); });

    const bool isInputConfiguration = IsOneOf(property,
        { &TextInputTypeProperty(), &AcceptsReturnProperty(), &IsAutoCorrectEnabledProperty(), &IsSpellCheckEnabledProperty(),
            &AutoCapitalizationProperty(), &ReturnKeyTypeProperty() });
    // Whatever can move or resize the caret rectangle, plus the input configuration. The fonts
    // count because they change the line height and the advance of the text before the caret.
    const bool movesCaretBounds = isText || isCaret || isSelection || isInputConfiguration
        || IsOneOf(property,
            { &TextWrappingProperty(), &TextTrimmingProperty(), &FlowDirectionProperty(), &TextAlignmentProperty(),
                &LineHeightProperty(), &IsFocusedProperty(), &TextElement::FontFamilyProperty(), &TextElement::FontSizeProperty(),
                &TextElement::TextScaleFactorProperty(), &TextElement::FontStyleProperty(), &TextElement::FontWeightProperty(),
                &TextElement::FontStretchProperty(), &TextElement::FontFeaturesProperty(), &TextElement::LetterSpacingProperty() });
    // The notices keep an order: first the text, then its surroundings and the selection, and the
    // caret bounds last, when the presenter has been synchronized and scrolled.
    if (isText)
        Internal::CollectFirstException(held, [&] { NotifyTextChanged(); });
    if (isCaret || isSelection)
        Internal::CollectFirstException(held, [&] { NotifySurroundingTextChanged(); });
    if (isSelection)
        Internal::CollectFirstException(held, [&] { NotifySelectionChanged(); });
    if (movesCaretBounds)
        Internal::CollectFirstException(held, [&] { NotifyCaretBoundsChanged(); });
    if (isText || isCaret || isSelection || isFocused || property == &CaretBlinkIntervalProperty())
        Internal::CollectFirstException(held, [&] { UpdateCaretBlink(); });
    if (isText) {
        // Set before the event is raised, so a handler of TextChanged finds the "empty" state
        // already matching the new text.
        Internal::CollectFirstException(held, [&] { UpdatePseudoClasses(); });
        Internal::CollectFirstException(held, [&] {
            RoutedEventArgs changed;
            RaiseEvent(TextChangedEvent(), changed);
        });
    }
    if (isSelection) {
        Internal::CollectFirstException(held, [&] {
            RoutedEventArgs changed;
            RaiseEvent(SelectionChangedEvent(), changed);
        });
        // During a pointer selection each movement changes the selection, and none of these steps
        // is published from here.
        if (!m_pointerSelecting)
            Internal::CollectFirstException(held, [&] { PublishSelectionToPrimary(); });
    }
    if (isInputConfiguration)
        Internal::CollectFirstException(held, [&] { NotifyInputConfigurationChanged(); });
    if (property == &InnerRightContentProperty())
        Internal::CollectFirstException(held, [&] { UpdateInnerRightContentVisibility(); });
    if (property == &AcceptsReturnProperty())
        Internal::CollectFirstException(held, [&] { UpdatePseudoClasses(); });
    if (property == &IsReadOnlyProperty())
        Internal::CollectFirstException(held, [&] { OnIsReadOnlyChanged(); });
    // Only the first exception is passed on, and only after all the steps above have had their
    // turn.
    if (held)
        std::rethrow_exception(held);
}

// A box turned read-only leaves the window's text input and gives up a running composition. One
// turned writable joins only if it has the focus; otherwise OnGotFocus attaches it later.
void TextBox::OnIsReadOnlyChanged()
{
    std::exception_ptr held;
    Internal::CollectFirstException(held, [&] { UpdatePseudoClasses(); });
    if (IsReadOnly()) {
        Internal::CollectFirstException(held, [&] { DetachFromTextInputHost(); });
        Internal::CollectFirstException(held, [&] { CancelComposition(); });
    } else if (GetIsFocused()) {
        Internal::CollectFirstException(held, [&] { AttachToTextInputHost(); });
    }
    Internal::CollectFirstException(held, [&] { UpdateCaretBlink(); });
    if (held)
        std::rethrow_exception(held);
}

void TextBox::AdvanceTextGeneration() noexcept
{
    // Wraps from the highest value to 1, so advancing never yields 0.
    m_textGeneration = m_textGeneration == UINT64_MAX ? 1 : m_textGeneration + 1;
}

// ---- The presenter ----

bool TextBox::IsPlaceholderShown() const
{
    return IsPlaceholderVisible(
        TextValue().Unbox<std::string>().empty(), GetValue<std::string>(PlaceholderTextProperty()), GetIsFocused());
}

// Whether the placeholder shows for one emptiness of Text and not the other.
bool TextBox::PlaceholderRuleDiffers(bool wasEmpty, bool isEmpty) const
{
    // When both flags are equal the two calls get the same arguments and the answer is false. Only
    // a change between empty and not empty can differ.
    const std::string placeholder = PlaceholderText();
    const bool focused = GetIsFocused();
    return IsPlaceholderVisible(wasEmpty, placeholder, focused) != IsPlaceholderVisible(isEmpty, placeholder, focused);
}

void TextBox::SyncPresenter()
{
    // The local pointer keeps the presenter alive even if one of the setters leads to a new
    // template that clears the member.
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    if (presenter == nullptr) {
        // Nobody is there to use the hint, and it would not fit the text a later presenter starts
        // from.
        m_pendingEditHint.reset();
        return;
    }
    const bool placeholder = IsPlaceholderShown();
    if (m_textDirty) {
        // Taken out of the member, so the hint serves one update. It describes a change of Text
        // and is therefore not passed along with a placeholder.
        std::optional<TextEditHint> hint = std::exchange(m_pendingEditHint, std::nullopt);
        // The presenter shares the stored string: a long text is not copied per edit.
        const ValueBox shown = placeholder ? PropertyObject::GetValue(PlaceholderTextProperty()).value : TextValue();
        presenter->SetText(shown, placeholder ? std::nullopt : hint);
        // Cleared only after SetText has returned: if that throws, the text stays dirty and the
        // next call tries again.
        m_textDirty = false;
    }
    // The caret and the selection are indexes into Text, not into the placeholder, so the
    // presenter gets the start and an empty selection instead.
    if (placeholder) {
        presenter->SetCaretPosition(TextCaretPosition { 0, true });
        presenter->SetSelectionStart(0);
        presenter->SetSelectionEnd(0);
    } else {
        // Sent on each call without a dirty flag, and after the text, so that the indexes refer to
        // the string the presenter now holds.
        presenter->SetCaretPosition(TextCaretPosition { static_cast<std::uint64_t>(CaretIndex()), m_caretLeading });
        presenter->SetSelectionStart(SelectionStart());
        presenter->SetSelectionEnd(SelectionEnd());
    }
    // Properties are copied as one group, so a single changed one sends them all. The flag is
    // cleared at the end and stays set if a setter throws.
    if (m_visualsDirty) {
        presenter->SetForeground(placeholder ? GetValue<std::shared_ptr<Brush>>(PlaceholderForegroundProperty()) : GetForeground());
        presenter->SetSelectionBackground(GetValue<std::shared_ptr<Brush>>(SelectionBackgroundProperty()));
        presenter->SetSelectionForeground(GetValue<std::shared_ptr<Brush>>(SelectionForegroundProperty()));
        presenter->SetCaretBrush(GetValue<std::shared_ptr<Brush>>(CaretBrushProperty()));
        presenter->SetTextWrapping(GetValue<TextWrapping>(TextWrappingProperty()));
        presenter->SetTextTrimming(GetValue<TextTrimming>(TextTrimmingProperty()));
        presenter->SetFlowDirection(GetFlowDirection());
        presenter->SetTextAlignment(GetValue<TextAlignment>(TextAlignmentProperty()));
        presenter->SetLineHeight(GetValue<double>(LineHeightProperty()));
        TextElement::SetFontFamily(*presenter, GetFontFamily());
        // The presenter scales by its own inherited TextScaleFactor.
        TextElement::SetFontSize(*presenter, GetFontSize());
        TextElement::SetFontStyle(*presenter, GetFontStyle());
        TextElement::SetFontWeight(*presenter, GetFontWeight());
        presenter->SetFontStretch(GetFontStretch());
        presenter->SetFontFeatures(GetFontFeatures());
        presenter->SetLetterSpacing(GetLetterSpacing());
        m_visualsDirty = false;
    }
    // The placeholder may have come or gone, and the caret is hidden while it shows.
    UpdateCaretVisibility();
}

void TextBox::UpdateCaretVisibility()
{
    if (m_textPresenter == nullptr)
        return;
    // Without a controller the caret counts as being in its visible phase, so focus and the
    // placeholder alone decide.
    const bool blinkVisible = m_caretBlink == nullptr || m_caretBlink->IsCaretVisible();
    m_textPresenter->SetIsCaretVisible(GetIsFocused() && !IsPlaceholderShown() && blinkVisible);
}

void TextBox::UpdateCaretBlink()
{
    // Losing the focus releases the controller; the next call with the focus makes a new one.
    if (!GetIsFocused()) {
        StopCaretBlink();
        return;
    }
    if (m_caretBlink == nullptr)
        m_caretBlink = std::make_unique<CaretBlinkController>();
    // An interval no value source has set follows the platform's.
    const bool followPlatform = GetValueKind(CaretBlinkIntervalProperty()) == ValueKind::Default;
    // The callback captures the box, so the controller has to be stopped before the box goes;
    // StopCaretBlink and the destructor both see to that. The platform's interval is asked for
    // only while the property still has its default value.
    m_caretBlink->Start(this, true, GetValue<std::int32_t>(CaretBlinkIntervalProperty()), followPlatform, ElementReference(this),
        [this] { UpdateCaretVisibility(); });
    UpdateCaretVisibility();
}

void TextBox::StopCaretBlink()
{
    if (m_caretBlink == nullptr) {
        UpdateCaretVisibility();
        return;
    }
    // Moved out of the member first, so code that runs during Stop already finds no controller.
    // The local owner releases it at the end of the function.
    const std::unique_ptr<CaretBlinkController> blink = std::move(m_caretBlink);
    blink->Stop();
    UpdateCaretVisibility();
}

void TextBox::BringCaretIntoView()
{
    const std::shared_ptr<TextPresenter> presenter = m_textPresenter;
    if (presenter == nullptr)
        return;
    // The presenter's coordinates are the scroll viewer's content coordinates.
    if (const std::shared_ptr<IScrollViewerPart> viewer = m_scrollViewer) {
        // Nothing is shown before the first layout: scrolling then would keep
        // a new box scrolled. The viewer's first report brings the caret in.
        // Nor is a text the layout pass lays out anew (an edit, a paste into
        // a box that then grows) scrolled before the presenter is arranged:
        // asking for the caret before would lay the whole text out at the
        // size it had, about to change (for a new note a few pixels wide, a
        // line per character), and scroll by it. Its new layout brings it in.
        const Size viewport = viewer->GetViewport();
        // Both sides must be positive, so a viewport of 300 by 0 still waits. A presenter whose
        // layout is current goes ahead even when its measure or arrange is not valid.
        m_caretIntoViewPending = !(viewport.width > 0 && viewport.height > 0)
            || (!presenter->HasCurrentLayout() && (!presenter->IsMeasureValid() || !presenter->IsArrangeValid()));
        if (m_caretIntoViewPending)
            return;
        // With the padding round it, so that the first and the last line show
        // their margins when the caret reaches them.
        const Rect caret = presenter->GetCaretBounds();
        const Thickness padding = presenter->GetPadding();
        // A caret at 10, 20 of size 1 by 16 with a padding of 4 on each side asks for 6, 16 with
        // size 9 by 24.
        const Rect wanted { caret.x - padding.left, caret.y - padding.top, caret.width + padding.left + padding.right,
            caret.height + padding.top + padding.bottom };
        // The caret bounds are announced only when the viewer answers that the request had an
        // effect.
        if (viewer->BringIntoView(wanted))
            NotifyCaretBoundsChanged();
        return;
    }
    // Without a scroll viewer part the presenter scrolls its own text. Comparing the offsets tells
    // whether the caret really moved on the screen.
    const Point before = presenter->TextViewOffset();
    presenter->ScrollCaretIntoView();
    const Point after = presenter->TextViewOffset();
    if (before.x != after.x || before.y != after.y)
        NotifyCaretBoundsChanged();
}

// Scrolled text moves the caret on the screen; a caret that waited for the
// first layout is brought into view now.
void TextBox::OnScrollViewerChanged()
{
    // BringCaretIntoView sets the waiting flag afresh, so a caret that still cannot be shown goes
    // on waiting for the next report.
    if (m_caretIntoViewPending && !m_pointerSelecting)
        BringCaretIntoView();
    else
        NotifyCaretBoundsChanged();
}

// ---- Template ----

void TextBox::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    for (const TemplatePartKey& key : TextBoxPartKeys())
        visitor(key.CheckedByControl());
}

void TextBox::OnTemplateChanging()
{
    // The parts belong to the template that is going, so the box lets go of them here; the methods
    // that use them accept null until the new template is applied. A waiting scroll request
    // concerned the old presenter and ends with it.
    TemplatedControl::OnTemplateChanging();
    m_textPresenter.reset();
    m_innerRightPresenter.reset();
    m_scrollViewer.reset();
    m_caretIntoViewPending = false;
    m_rootPart.reset();
}

void TextBox::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    TemplatedControl::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    const std::array<TemplatePartKey, TextBoxPartCount>& keys = TextBoxPartKeys();
    // A missing name scope gives null parts here and so ends in the exception below.
    m_rootPart = scope != nullptr ? TemplatePartKey::Find<Control>(keys[TextBoxRootPart], *scope) : nullptr;
    m_textPresenter = scope != nullptr ? TemplatePartKey::Find<TextPresenter>(keys[TextBoxTextPresenterPart], *scope) : nullptr;
    // The presenter is the one part the box cannot do without; the others may be absent.
    if (m_textPresenter == nullptr)
        throw std::logic_error("Required template part is missing or has a different type: PART_TextPresenter");
    // With no scope the exception above has already been thrown, so it can be dereferenced from
    // here on.
    m_innerRightPresenter = TemplatePartKey::Find<ContentPresenter>(keys[TextBoxInnerRightContentPresenterPart], *scope);
    const std::shared_ptr<Control> viewer = TemplatePartKey::Find<Control>(keys[TextBoxScrollViewerPart], *scope);
    auto* scrolling = dynamic_cast<IScrollViewerPart*>(viewer.get());
    // The pointer shares ownership with the control but points at its scroll interface. A control
    // without that interface gives null, and the presenter then scrolls by itself.
    m_scrollViewer = scrolling != nullptr ? std::shared_ptr<IScrollViewerPart>(viewer, scrolling) : nullptr;
    // The callback captures the box, so the subscription is handed over to end with the template
    // rather than being left to itself.
    if (m_scrollViewer != nullptr)
        OwnTemplateSubscription(m_scrollViewer->SubscribeScrollChanged([this] { OnScrollViewerChanged(); }));

    OwnTemplateSubscription(m_textPresenter->SubscribeLayoutChanged([this](TextPresenter& presenter) {
        OnPresenterLayoutChanged(presenter);
    }));
    // A new presenter has seen nothing yet. A hint would describe a change to a text it never had,
    // so it is dropped and everything is sent in full.
    m_pendingEditHint.reset();
    m_textDirty = true;
    m_visualsDirty = true;

    std::exception_ptr held;
    // The presenter must have its text and caret before the caret can be brought into view, and
    // the caret bounds are announced only after both.
    Internal::CollectFirstException(held, [&] { SyncPresenter(); });
    Internal::CollectFirstException(held, [&] { BringCaretIntoView(); });
    Internal::CollectFirstException(held, [&] { UpdateInnerRightContentVisibility(); });
    Internal::CollectFirstException(held, [&] { NotifyTextVisualChanged(); });
    Internal::CollectFirstException(held, [&] { NotifyCaretBoundsChanged(); });
    Internal::CollectFirstException(held, [&] { UpdateRootVisualState(); });
    // A box that already has the focus when its template arrives will get no focus event for it,
    // so it attaches here.
    if (GetIsFocused())
        Internal::CollectFirstException(held, [&] { AttachToTextInputHost(); });
    if (held)
        std::rethrow_exception(held);
}

void TextBox::UpdateInnerRightContentVisibility()
{
    // Empty content hides the part. It is checked both when a template is applied and when the
    // content changes, and a template may leave the part out.
    if (m_innerRightPresenter != nullptr)
        m_innerRightPresenter->SetIsVisible(!GetValue<ContentValue>(InnerRightContentProperty()).IsEmpty());
}

// ---- Pseudo-classes and the root part ----

void TextBox::UpdatePseudoClasses()
{
    // Runs at construction and after changes of Text, AcceptsReturn and IsReadOnly; the root part
    // is updated last so that it mirrors the finished state.
    SetPseudoClass("empty", TextValue().Unbox<std::string>().empty());
    SetReadOnlyPseudoClass(IsReadOnly());
    SetPseudoClass("acceptsreturn", GetValue<bool>(AcceptsReturnProperty()));
    UpdateRootVisualState();
}

void TextBox::UpdateRootVisualState()
{
    // The box holds its root part weakly, so the part may be gone; there is then nothing to
    // mirror.
    const std::shared_ptr<Control> root = m_rootPart.lock();
    if (root == nullptr)
        return;
    ManagedPseudoClasses flags(false, true);
    flags.pressedManaged = 0;
    root->UpdateManagedPseudoClasses(*this, flags);
    root->SetReadOnlyPseudoClass(IsReadOnly());
}

void TextBox::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    TemplatedControl::OnPseudoClassChanged(name, isSet);
    // Only these states are mirrored on the root part, so a change of "empty" or "acceptsreturn"
    // does not touch it.
    if (name == "readonly" || name == "pointerover" || name == "focus" || name == "focusvisible" || name == "disabled")
        UpdateRootVisualState();
}

// ---- Focus and the window's text input ----

ITextInputHost* TextBox::FindTextInputHost() const
{
    // Looks at the outermost root, as a box may sit in a root nested inside another. The answer is
    // null for a box outside any tree or under a root that offers no text input.
    IVisualRoot* root = VisualTree::GetOutermostRoot(GetVisualRoot());
    return root != nullptr ? dynamic_cast<ITextInputHost*>(root) : nullptr;
}

void TextBox::AttachToTextInputHost()
{
    // Without a host this does nothing, and the box can still hold the focus.
    if (ITextInputHost* host = FindTextInputHost())
        host->SetFocusedTextInputClient(this);
}

void TextBox::DetachFromTextInputHost()
{
    ITextInputHost* host = FindTextInputHost();
    // Another client may have taken the place in the meantime, so the box removes only itself.
    if (host != nullptr && host->GetFocusedTextInputClient() == this)
        host->SetFocusedTextInputClient(nullptr);
}

void TextBox::OnGotFocus(FocusEventArgs& args)
{
    // Focus events bubble, so those of controls inside the box arrive here as well; only the box's
    // own count.
    if (args.GetSource() != this)
        return;
    std::exception_ptr held;
    Internal::CollectFirstException(held, [&] { AttachToTextInputHost(); });
    // Whether the placeholder shows depends on the focus, so the presenter is updated before the
    // caret is scrolled to.
    Internal::CollectFirstException(held, [&] { SyncPresenter(); });
    // A click places the caret itself; scrolling first would move the text under the pointer.
    if (args.GetNavigationMethod() != 2)
        Internal::CollectFirstException(held, [&] { BringCaretIntoView(); });
    Internal::CollectFirstException(held, [&] { UpdateCaretBlink(); });
    if (held)
        std::rethrow_exception(held);
}

void TextBox::OnLostFocus(FocusEventArgs& args)
{
    // As with gaining the focus, events bubbling up from inside the box are ignored.
    if (args.GetSource() != this)
        return;
    std::exception_ptr held;
    Internal::CollectFirstException(held, [&] { StopCaretBlink(); });
    Internal::CollectFirstException(held, [&] { DetachFromTextInputHost(); });
    // Cancelling can still change what is shown, so the presenter is synchronized after it.
    Internal::CollectFirstException(held, [&] { CancelComposition(); });
    Internal::CollectFirstException(held, [&] { SyncPresenter(); });
    if (held)
        std::rethrow_exception(held);
}

} // namespace Tovalin
