/*
 * Keeps a number and its editable text in step in both directions. An edit in the text box goes
 * into Text, where OnPropertyChanged marks it pending, and CommitText later parses it into Value.
 * A change of Value or DecimalPlaces runs the other way through UpdateTextFromValue, which formats
 * the number and pushes it into the box. m_updatingText and m_ownTextWrite tell the control's own
 * writes from edits, so one direction does not set off the other. Template parts can be null until
 * a template is applied, and subscriptions to them are made anew for each template.
 */
#include "tovalin/library/pickers/NumericUpDown.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/TemplatePartKey.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/properties/ReadOnlyPropertyKey.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/controls/FocusEventArgs.h"
#include "tovalin/tree/NameScope.h"

#include <cmath>
#include <ios>
#include <sstream>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr RoutingStrategies NumericUpDownPartHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;

bool NumericUpDownIsDecimalPlaces(const std::int32_t& value)
{
    // The cast turns a negative number into a huge unsigned one, so one comparison checks both
    // ends of 0 to 15: -1 becomes 4294967295 and is refused.
    return static_cast<std::uint32_t>(value) < 16u;
}

// The key is what allows writing the read-only property. It stays local to this file, and
// SetHasInvalidText is the one place that writes through it.
const ReadOnlyPropertyKey<bool>& NumericUpDownHasInvalidTextKey()
{
    static const ReadOnlyPropertyKey<bool> key(*StyledProperty<bool>::RegisterReadOnly<NumericUpDown>(
        "HasInvalidText", StyledPropertyMetadata<bool>(false, RenderFlags)));
    return key;
}

const TemplatePartKey& NumericUpDownTextBoxPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<TextBox>("PART_TextBox", true);
    return key;
}

const TemplatePartKey& NumericUpDownIncreaseButtonPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_IncreaseButton", false);
    return key;
}

const TemplatePartKey& NumericUpDownDecreaseButtonPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_DecreaseButton", false);
    return key;
}

bool NumericUpDownIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The rounded number a text stands for, or false when it is not one.
bool NumericUpDownParse(const std::string& text, std::int32_t decimalPlaces, double& result)
{
    if (text.empty())
        return false;
    double number = 0.0;
    std::size_t consumed = 0;
    try {
        // Leading blanks are skipped by stod, which throws both for text without a number and for
        // one outside the range of double, such as "1e999".
        number = std::stod(text, &consumed);
    } catch (const std::exception&) {
        return false;
    }
    // Whatever follows the number must be blank: "12.5 " is accepted and "12px" is not.
    for (std::size_t i = consumed; i < text.size(); ++i) {
        if (!NumericUpDownIsSpace(text[i]))
            return false;
    }
    const double factor = std::pow(10.0, decimalPlaces);
    // Halves round away from zero: with 0 places "2.5" gives 3, and with 2 places "2.346" goes
    // through 234.6 and 235 to 2.35.
    const double rounded = std::round(number * factor) / factor;
    // Refuses "inf" and "nan", which stod accepts, and numbers that overflow when scaled, such as
    // "1e308" with 2 places. The caller's result is untouched on every failure.
    if (!std::isfinite(rounded))
        return false;
    result = rounded;
    return true;
}

} // namespace

NumericUpDown::NumericUpDown()
{
    RegisterClassHandlers();
}

NumericUpDown::~NumericUpDown()
{
    // Done in this destructor body, while the members still exist and virtual calls still reach
    // this class's overrides.
    DetachTemplate();
}

// Properties

const StyledProperty<std::int32_t>& NumericUpDown::DecimalPlacesProperty()
{
    static const auto& property = *StyledProperty<std::int32_t>::Register<NumericUpDown>("DecimalPlaces",
        StyledPropertyMetadata<std::int32_t>(0, MeasureAndRenderFlags).SetValidator(&NumericUpDownIsDecimalPlaces));
    return property;
}

const StyledProperty<std::string>& NumericUpDown::TextProperty()
{
    // The default "0" is what FormatValue gives for zero with the default of no decimal places.
    static const auto& property = *StyledProperty<std::string>::Register<NumericUpDown>("Text",
        StyledPropertyMetadata<std::string>(
            "0", PropertyFlags { .AffectsMeasure = true, .AffectsRender = true, .DefaultBindingMode = 1 }));
    return property;
}

const StyledProperty<std::string>& NumericUpDown::PlaceholderTextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<NumericUpDown>(
        "PlaceholderText", StyledPropertyMetadata<std::string>(std::string()));
    return property;
}

const StyledProperty<bool>& NumericUpDown::IsReadOnlyProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<NumericUpDown>("IsReadOnly", StyledPropertyMetadata<bool>(false));
    return property;
}

const StyledProperty<bool>& NumericUpDown::HasInvalidTextProperty()
{
    return NumericUpDownHasInvalidTextKey().GetProperty();
}

std::int32_t NumericUpDown::GetDecimalPlaces() const { return GetValue<std::int32_t>(DecimalPlacesProperty()); }
std::string NumericUpDown::GetText() const { return GetValue<std::string>(TextProperty()); }
std::string NumericUpDown::GetPlaceholderText() const { return GetValue<std::string>(PlaceholderTextProperty()); }
bool NumericUpDown::GetIsReadOnly() const { return GetValue<bool>(IsReadOnlyProperty()); }
bool NumericUpDown::GetHasInvalidText() const { return GetValue<bool>(HasInvalidTextProperty()); }
void NumericUpDown::SetDecimalPlaces(std::int32_t value) { SetValue(DecimalPlacesProperty(), value); }

// Sets the property and the pseudo-class together, so that styles and code reading HasInvalidText
// agree.
void NumericUpDown::SetHasInvalidText(bool value)
{
    NumericUpDownHasInvalidTextKey().SetValue(*this, value);
    SetPseudoClass("invalidinput", value);
}

Control::ControlThemeKey NumericUpDown::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(NumericUpDown));
}

std::shared_ptr<AutomationPeer> NumericUpDown::OnCreateAutomationPeer()
{
    return CreateRangeAutomationPeer(*this, AutomationControlType::Custom, "NumericUpDown",
        [this] { return GetIsReadOnly(); }, &IsReadOnlyProperty());
}

// Text and value

std::string NumericUpDown::FormatValue(double value, std::int32_t decimalPlaces)
{
    std::ostringstream stream;
    // With std::fixed the precision counts digits after the point, so 5 with 2 places gives "5.00"
    // rather than "5".
    stream << std::fixed;
    stream.precision(decimalPlaces);
    stream << value;
    return stream.str();
}

bool NumericUpDown::CommitText()
{
    double value = 0.0;
    if (!NumericUpDownParse(GetText(), GetDecimalPlaces(), value)) {
        // Marked even when nothing was edited since the last commit, so that Escape can still
        // restore the text and leaving the box tries it again.
        m_textPending = true;
        SetHasInvalidText(true);
        return false;
    }
    SetCurrentValue(ValueProperty(), ValueBox::Box(value));
    // Called directly because Value may not have changed: with Value 5 and no decimal places,
    // "5.0" parses to the same 5 but must still be rewritten as "5". It also shows a clamped
    // result, such as "100" after "150" with a Maximum of 100.
    UpdateTextFromValue();
    return true;
}

// A nested change (a handler of the Text change moving Value, or a value of
// higher precedence holding Text) is detected by comparing afterwards rather
// than prevented, so the text always ends up describing what is in effect.
void NumericUpDown::UpdateTextFromValue()
{
    Internal::SetAndRestore updating(m_updatingText, true);
    const double value = GetValue();
    const std::int32_t decimalPlaces = GetDecimalPlaces();
    const std::string text = FormatValue(value, decimalPlaces);
    // Cleared before the write, so that a pending mark set by a nested call is not lost.
    m_textPending = false;

    // An exception thrown during the Text write is held until the box and the flags are settled,
    // then rethrown at the end.
    std::exception_ptr failure;
    // Expected only when the text really differs. An equal write announces no change, and a
    // leftover expectation could swallow a later edit of the same text.
    if (GetText() != text)
        m_ownTextWrite = text;
    Internal::CollectFirstException(failure, [&] { SetCurrentValue(TextProperty(), ValueBox::Box(text)); });
    if (GetText() != text)
        m_ownTextWrite.reset(); // held by a value of higher precedence: no change to recognise
    // The plain case is that nothing moved during the write. Otherwise, if Text already describes
    // the current Value, a nested update has done the work and nothing is left to do. The
    // remaining case is a Text that holds on to something else, say "7" while Value is 5: the box
    // shows the "7" and it counts as pending.
    if (GetValue() == value && GetDecimalPlaces() == decimalPlaces && GetText() == text) {
        Internal::CollectFirstException(failure, [&] { PushTextToTextBox(); });
        SetHasInvalidText(false);
    } else if (GetText() != FormatValue(GetValue(), GetDecimalPlaces())) {
        m_textPending = true;
        SetHasInvalidText(false);
        Internal::CollectFirstException(failure, [&] { PushTextToTextBox(); });
    }
    Internal::RethrowIfFailed(failure);
}

void NumericUpDown::PushTextToTextBox()
{
    if (m_textBox == nullptr)
        return;
    // Raised so that the TextChanged handler does not take this write for typing and send it back
    // into Text.
    Internal::SetAndRestore updating(m_updatingText, true);
    m_textBox->SetText(GetText());
    m_textBox->SetPlaceholderText(GetPlaceholderText());
}

// Runs when IsReadOnly changes and again for each new template, whose parts have not been told the
// current state.
void NumericUpDown::ApplyReadOnlyState()
{
    const bool readOnly = GetIsReadOnly();
    if (m_textBox != nullptr)
        m_textBox->SetIsReadOnly(readOnly);
    // Writable, the buttons inherit the box's enablement: a local true would
    // keep them live inside a disabled box.
    for (ButtonBase* button : { m_increaseButton.get(), m_decreaseButton.get() }) {
        if (button == nullptr)
            continue;
        if (readOnly)
            button->SetIsEnabled(false);
        else
            button->ClearValue(Control::IsEnabledProperty(), ValueSource::Local);
    }
}

void NumericUpDown::Increase()
{
    Step(1.0);
}

void NumericUpDown::Decrease()
{
    Step(-1.0);
}

void NumericUpDown::Step(double direction)
{
    if (!ComputeIsEffectivelyEnabled() || GetIsReadOnly())
        return;
    // A step starts from what was typed: with Value 5, "12" in the box and a small change of 1,
    // going up gives 13. If the text does not parse, the step starts from the old Value, and a
    // resulting change replaces the text.
    if (m_textPending)
        CommitText();
    double value = GetValue() + direction * GetSmallChange();
    // Two huge finite numbers can add up to infinity, which Value refuses;
    // the step is clamped anyway, so go to the end it was heading for.
    if (!std::isfinite(value))
        value = direction > 0.0 ? GetMaximum() : GetMinimum();
    SetCurrentValue(ValueProperty(), ValueBox::Box(value));
}

void NumericUpDown::OnValueChanged(RangeValueChangedEventArgs& args)
{
    // Comes before the base class handles the change, so that whatever it does finds Text already
    // matching Value.
    UpdateTextFromValue();
    RangeBase::OnValueChanged(args);
}

void NumericUpDown::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    RangeBase::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    if (property == &DecimalPlacesProperty()) {
        // Formats from Value, not from the shown text, so raising the places again brings back
        // digits that fewer places had hidden. An uncommitted edit is replaced.
        UpdateTextFromValue();
    } else if (property == &TextProperty()) {
        // Called before the flag is tested, because the expectation has to be used up even when
        // the flag alone would be enough to return.
        const bool ownWrite = TakeOwnTextWrite(args.newValue);
        if (m_updatingText || ownWrite)
            return;
        // From here on the change is an edit, typed or set from outside. It has not been parsed
        // yet, so an earlier invalid mark no longer applies.
        PushTextToTextBox();
        m_textPending = true;
        SetHasInvalidText(false);
    } else if (property == &PlaceholderTextProperty()) {
        if (m_textBox != nullptr)
            m_textBox->SetPlaceholderText(GetPlaceholderText());
    } else if (property == &IsReadOnlyProperty()) {
        ApplyReadOnlyState();
    }
}

// A change made while another change of this control is being announced is
// announced after it, when the updating-text flag is down again; the text the
// control wrote itself is recognised by its value then.
bool NumericUpDown::TakeOwnTextWrite(const ValueBox& newText)
{
    // Emptied whether or not it matches, so one write by the control excuses at most one change.
    const std::optional<std::string> expected = std::exchange(m_ownTextWrite, std::nullopt);
    const std::string* text = newText.TryUnbox<std::string>();
    return expected.has_value() && text != nullptr && *text == *expected;
}

// Input

// A tunnel handler, so the control sees the keys before the focused text box.
void NumericUpDown::RegisterClassHandlers()
{
    // A class handler serves every instance, so the static initialiser registers it once, however
    // many controls are created.
    static const bool registered = [] {
        Control::KeyDownEvent()->RegisterClassHandler<NumericUpDown>(
            [](NumericUpDown& control, KeyboardEventArgs& args) { control.OnKeyDown(args); }, RoutingStrategies::Tunnel);
        return true;
    }();
    (void)registered;
}

void NumericUpDown::OnKeyDown(KeyboardEventArgs& args)
{
    // Returning leaves the key unhandled, so it travels on to the text box; a break below ends in
    // SetHandled. Enter is consumed even when the text does not parse.
    if (!ComputeIsEffectivelyEnabled() || GetIsReadOnly())
        return;
    switch (args.GetKey()) {
    case Key::Enter:
        CommitText();
        break;
    case Key::Escape:
        // With nothing to undo, Escape stays available to whatever encloses the control.
        if (!m_textPending)
            return;
        UpdateTextFromValue();
        break;
    case Key::Up:
        Increase();
        break;
    case Key::Down:
        Decrease();
        break;
    default:
        return;
    }
    args.SetHandled();
}

// Template

void NumericUpDown::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    visitor(NumericUpDownTextBoxPartKey().CheckedByControl());
    visitor(NumericUpDownIncreaseButtonPartKey().CheckedByControl());
    visitor(NumericUpDownDecreaseButtonPartKey().CheckedByControl());
}

void NumericUpDown::OnTemplateChanging()
{
    RangeBase::OnTemplateChanging();
    // Dropping the old parts makes PushTextToTextBox and ApplyReadOnlyState skip them until the
    // next template is applied.
    m_textBox.reset();
    m_increaseButton.reset();
    m_decreaseButton.reset();
}

void NumericUpDown::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    RangeBase::OnApplyTemplate(args);
    m_textBox = GetTemplatePart<TextBox>(args, NumericUpDownTextBoxPartKey());
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    m_increaseButton = TemplatePartKey::Find<ButtonBase>(NumericUpDownIncreaseButtonPartKey(), *scope);
    m_decreaseButton = TemplatePartKey::Find<ButtonBase>(NumericUpDownDecreaseButtonPartKey(), *scope);
    SubscribeTemplateParts();
    // The handlers are already attached here; the updating flag raised inside keeps them from
    // reacting to this first text.
    PushTextToTextBox();
    ApplyReadOnlyState();
    SetPseudoClass("invalidinput", GetHasInvalidText());
}

void NumericUpDown::SubscribeTemplateParts()
{
    const auto subscribeClick = [this](const std::shared_ptr<ButtonBase>& button, double direction) {
        if (button == nullptr)
            return;
        // The handler keeps a raw pointer to the button, since a shared one stored in the button's
        // own handler would keep it alive.
        OwnTemplateSubscription(button->SubscribeHandler(
            ButtonBase::ClickEvent(),
            [this, direction, part = button.get()](LogicalObject& sender, RoutedEventArgs& click) {
                // Bubbling also brings clicks from controls nested inside the button, and those
                // must not step the value.
                if (&sender != static_cast<LogicalObject*>(part))
                    return;
                Step(direction);
                click.SetHandled();
            },
            nullptr, NumericUpDownPartHandlerPhases, false));
    };
    subscribeClick(m_increaseButton, 1.0);
    subscribeClick(m_decreaseButton, -1.0);

    TextBox* textBox = m_textBox.get();
    OwnTemplateSubscription(m_textBox->SubscribeHandler(
        TextBox::TextChangedEvent(),
        [this, textBox](LogicalObject& sender, RoutedEventArgs&) {
            if (m_updatingText || &sender != static_cast<LogicalObject*>(textBox))
                return;
            // Only records the edit. The Text change then marks it pending, and parsing waits for
            // a commit, so half-typed input such as "-" is not flagged.
            SetCurrentValue(TextProperty(), ValueBox::Box(textBox->GetText()));
        },
        nullptr, NumericUpDownPartHandlerPhases, false));
    OwnTemplateSubscription(m_textBox->SubscribeHandler(
        Control::LostFocusEvent(),
        [this, textBox](LogicalObject& sender, RoutedEventArgs&) {
            // Without a pending edit, leaving the box does not parse the displayed text, which
            // would round Value to the shown digits.
            if (GetIsReadOnly() || &sender != static_cast<LogicalObject*>(textBox) || !m_textPending)
                return;
            CommitText();
        },
        nullptr, NumericUpDownPartHandlerPhases, false));
}

} // namespace Tovalin
