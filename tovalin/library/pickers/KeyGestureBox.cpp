/*
 * Turns raw key presses into a KeyGesture through three states: idle, recording, and recording
 * with a pending gesture. Keys enter through FilterKey; a press picks the pending gesture and the
 * release of that same key commits it. Starting, stopping and clearing go through
 * SetRecordingState, which drops the pending gesture, moves a write counter and refreshes the
 * display. Property handlers can run inside these calls, so the commit and the clear check the
 * state again before they write "Gesture".
 */
#include "tovalin/library/pickers/KeyGestureBox.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <utility>

namespace Tovalin {

namespace {

const TemplatePartKey& KeyGestureBoxTextPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<TextBlock>("PART_Text", false);
    return key;
}

const TemplatePartKey& KeyGestureBoxClearButtonPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_ClearButton", false);
    return key;
}

// A range test that relies on the Key enum keeping the modifier keys together, from LeftShift to
// RightSuper. A key inserted between them would count as a modifier and could not be recorded by
// itself.
bool KeyGestureBoxIsModifierKey(Key key)
{
    return key >= Key::LeftShift && key <= Key::RightSuper;
}

// A box that holds no bool reads as false, which OnPropertyChanged then treats like a lost focus
// or a disabled control.
bool KeyGestureBoxBoolOf(const ValueBox& value)
{
    const bool* typed = value.TryUnbox<bool>();
    return typed != nullptr && *typed;
}

} // namespace

KeyGestureBox::KeyGestureBox()
{
    RegisterClassHandlers();
    SetIsFocusable(true);
}

KeyGestureBox::~KeyGestureBox() { DetachTemplate(); }

// ---- Properties ----

const StyledProperty<KeyGesture>& KeyGestureBox::GestureProperty()
{
    static const auto& property = *StyledProperty<KeyGesture>::Register<KeyGestureBox>(
        "Gesture", StyledPropertyMetadata<KeyGesture>(KeyGesture {}, PropertyFlags { .DefaultBindingMode = 1 }));
    return property;
}

const StyledProperty<KeyGestureMatchKind>& KeyGestureBox::MatchKindProperty()
{
    static const auto& property = *StyledProperty<KeyGestureMatchKind>::Register<KeyGestureBox>("MatchKind",
        StyledPropertyMetadata<KeyGestureMatchKind>(KeyGestureMatchKind::Logical).SetValidator([](KeyGestureMatchKind kind) {
            return kind == KeyGestureMatchKind::Logical || kind == KeyGestureMatchKind::Physical;
        }));
    return property;
}

const DirectProperty<KeyGestureBox, bool>& KeyGestureBox::IsRecordingProperty()
{
    // The getter reads the field directly, so nothing reports a change by itself;
    // SetRecordingState has to raise it.
    static const auto* property = DirectProperty<KeyGestureBox, bool>::Register("IsRecording", [](const KeyGestureBox& box) {
        VerifyOwnerThread(box);
        return box.m_recording;
    });
    return *property;
}

const StyledProperty<bool>& KeyGestureBox::IsClearEnabledProperty()
{
    static const auto& property =
        *StyledProperty<bool>::Register<KeyGestureBox>("IsClearEnabled", StyledPropertyMetadata<bool>(true));
    return property;
}

const StyledProperty<bool>& KeyGestureBox::IsReadOnlyProperty()
{
    static const auto& property =
        *StyledProperty<bool>::Register<KeyGestureBox>("IsReadOnly", StyledPropertyMetadata<bool>(false));
    return property;
}

const StyledProperty<std::string>& KeyGestureBox::PlaceholderTextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<KeyGestureBox>(
        "PlaceholderText", StyledPropertyMetadata<std::string>(std::string {}));
    return property;
}

const StyledProperty<std::string>& KeyGestureBox::RecordingTextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<KeyGestureBox>(
        "RecordingText", StyledPropertyMetadata<std::string>(std::string("Press shortcut")));
    return property;
}

// The key grants write access and stays private; UpdateDisplayText writes through it, while
// outside code gets the read-only property.
const ReadOnlyPropertyKey<std::string>& KeyGestureBox::DisplayTextPropertyKey()
{
    static const ReadOnlyPropertyKey<std::string> key(*StyledProperty<std::string>::RegisterReadOnly<KeyGestureBox>(
        "DisplayText", StyledPropertyMetadata<std::string>(std::string {})));
    return key;
}

const StyledProperty<std::string>& KeyGestureBox::DisplayTextProperty() { return DisplayTextPropertyKey().GetProperty(); }

StringInternerId KeyGestureBox::TextPartName() { return KeyGestureBoxTextPartKey().name; }
StringInternerId KeyGestureBox::ClearButtonPartName() { return KeyGestureBoxClearButtonPartKey().name; }

KeyGesture KeyGestureBox::GetGesture() const { return GetValue<KeyGesture>(GestureProperty()); }
void KeyGestureBox::SetGesture(const KeyGesture& value) { SetValue(GestureProperty(), value); }
KeyGestureMatchKind KeyGestureBox::GetMatchKind() const { return GetValue<KeyGestureMatchKind>(MatchKindProperty()); }
void KeyGestureBox::SetMatchKind(KeyGestureMatchKind value) { SetValue(MatchKindProperty(), value); }
bool KeyGestureBox::GetIsClearEnabled() const { return GetValue<bool>(IsClearEnabledProperty()); }
void KeyGestureBox::SetIsClearEnabled(bool value) { SetValue(IsClearEnabledProperty(), value); }
bool KeyGestureBox::GetIsReadOnly() const { return GetValue<bool>(IsReadOnlyProperty()); }
void KeyGestureBox::SetIsReadOnly(bool value) { SetValue(IsReadOnlyProperty(), value); }
std::string KeyGestureBox::GetPlaceholderText() const { return GetValue<std::string>(PlaceholderTextProperty()); }
void KeyGestureBox::SetPlaceholderText(std::string value) { SetValue(PlaceholderTextProperty(), std::move(value)); }
std::string KeyGestureBox::GetRecordingText() const { return GetValue<std::string>(RecordingTextProperty()); }
void KeyGestureBox::SetRecordingText(std::string value) { SetValue(RecordingTextProperty(), std::move(value)); }
std::string KeyGestureBox::GetDisplayText() const { return GetValue<std::string>(DisplayTextProperty()); }

bool KeyGestureBox::GetIsRecording() const
{
    VerifyOwnerThread(*this);
    return m_recording;
}

// ---- Recording ----

std::shared_ptr<KeyGestureBox> KeyGestureBox::HoldSelf()
{
    // Yields null when no shared_ptr owns the box, as during construction or destruction. Callers
    // use the result only to keep the box alive, so null does no harm to them.
    return std::static_pointer_cast<KeyGestureBox>(weak_from_this().lock());
}

bool KeyGestureBox::AcceptsInput() const { return !GetIsReadOnly() && ComputeIsEffectivelyEnabled(); }

// True means the key is consumed, false lets it travel on. A read-only or disabled box consumes
// nothing.
bool KeyGestureBox::FilterKey(bool keyUp, KeyboardEventArgs& args)
{
    VerifyOwnerThread(*this);
    // Held to the end of the call, because a handler run further down may drop the last outside
    // reference to the box.
    const std::shared_ptr<KeyGestureBox> hold = HoldSelf();
    if (!AcceptsInput())
        return false;
    return keyUp ? FilterKeyRelease(args) : FilterKeyPress(args);
}

// Every release is consumed: a release that belongs to a key the box took
// must not reach anyone else.
bool KeyGestureBox::FilterKeyRelease(const KeyboardEventArgs& args)
{
    // With nothing pending there is nothing to commit. This covers the release of the Enter or
    // Space that started the recording.
    if (!m_recording || !m_pendingGesture.has_value())
        return true;
    // The physical key is compared when the press had one, since the logical key can differ at
    // release if the layout changed in between.
    const bool releasesPendingKey = m_pendingPhysicalKey != PhysicalKey::None
        ? args.GetPhysicalKey() == m_pendingPhysicalKey
        : args.GetKey() == m_pendingKey;
    // Releasing a modifier first changes nothing: with Ctrl+S pending, letting go of Ctrl leaves
    // it pending, and the release of S commits it with the modifiers captured at the press.
    if (!releasesPendingKey)
        return true;
    // Copied out first, because SetRecordingState empties m_pendingGesture.
    const KeyGesture gesture = *m_pendingGesture;
    const std::uint64_t writes = m_recordingStateWrites;
    SetRecordingState(false);
    // The stop adds exactly one write. If the counter was 7, 8 means no handler interfered; a
    // handler that started recording again makes it 9, and the gesture is dropped in favour of the
    // new recording.
    if (m_recordingStateWrites == writes + 1 && !m_recording && AcceptsInput())
        SetCurrentValue(GestureProperty(), ValueBox::Box(KeyGesture(gesture)));
    return true;
}

bool KeyGestureBox::FilterKeyPress(const KeyboardEventArgs& args)
{
    const Key key = args.GetKey();
    const KeyModifiers modifiers = args.GetModifiers();
    // Must come before the Tab test. If Ctrl+Tab is pending and Ctrl is released first, the
    // repeats arrive as plain Tab and would otherwise cancel the recording.
    if (args.IsRepeat() && m_pendingGesture.has_value())
        return true;
    // Tab keeps moving focus, so the box never traps keyboard users.
    if (key == Key::Tab && (modifiers == KeyModifier::None || modifiers == KeyModifier::Shift)) {
        SetRecordingState(false);
        return false;
    }
    // Placed after the Tab test so a held Tab keeps moving focus. Without it, holding the Enter
    // that started recording would record Enter as the gesture.
    if (args.IsRepeat())
        return true;
    if (key == Key::Escape && modifiers == KeyModifier::None) {
        // Idle, Escape belongs to the window (a dialog's cancel button).
        if (!m_recording)
            return false;
        SetRecordingState(false);
        return true;
    }
    // Applies both idle and recording, so these two keys cannot be recorded without a modifier,
    // while Ctrl+Delete can. The key is consumed even when Clear refuses.
    if ((key == Key::Delete || key == Key::Backspace) && modifiers == KeyModifier::None) {
        Clear();
        return true;
    }
    // While idle, keys that reach this point are swallowed whether or not they start a recording.
    if (!m_recording) {
        if ((key == Key::Enter || key == Key::Space) && modifiers == KeyModifier::None)
            StartRecording();
        return true;
    }
    // A modifier alone waits for a main key, and once a gesture is pending further keys are
    // ignored, so the first one wins.
    if (KeyGestureBoxIsModifierKey(key) || m_pendingGesture.has_value())
        return true;
    TakePendingGesture(args);
    return true;
}

// Builds the gesture from the physical or the logical key, as "MatchKind" asks. There is no
// fallback between them: under Physical, a press without a physical key is ignored even if its
// logical key is known.
void KeyGestureBox::TakePendingGesture(const KeyboardEventArgs& args)
{
    const KeyModifiers modifiers = args.GetModifiers();
    std::optional<KeyGesture> gesture;
    if (GetMatchKind() == KeyGestureMatchKind::Physical) {
        if (args.GetPhysicalKey() != PhysicalKey::None)
            gesture = KeyGesture(args.GetPhysicalKey(), modifiers);
    } else if (args.GetKey() != Key::None) {
        gesture = KeyGesture(args.GetKey(), modifiers);
    }
    // A key that makes no gesture is swallowed; recording goes on.
    if (!gesture.has_value())
        return;
    // Both key codes are kept whatever the match kind, so FilterKeyRelease can recognise the
    // release. "Gesture" stays untouched until then; only the display shows the new combination.
    m_pendingGesture = gesture;
    m_pendingKey = args.GetKey();
    m_pendingPhysicalKey = args.GetPhysicalKey();
    UpdateDisplayText();
}

// Calling this during a recording begins it afresh: SetRecordingState drops the pending gesture
// but raises no "IsRecording" change.
bool KeyGestureBox::StartRecording()
{
    VerifyOwnerThread(*this);
    const std::shared_ptr<KeyGestureBox> hold = HoldSelf();
    if (!AcceptsInput())
        return false;
    IInputRoot* inputRoot = VisualTree::GetHostInputRoot(GetVisualRoot());
    FocusManager* focus = inputRoot != nullptr ? inputRoot->GetFocusManager() : nullptr;
    // Recording needs an active window with a focus manager, so a box outside a visual tree
    // refuses.
    if (focus == nullptr || !focus->IsWindowActive())
        return false;
    // A box that has the keyboard already (Enter or Space started it) keeps
    // its focus as it shows: asking again would hide the focus ring.
    if (!GetIsFocused() && !focus->Focus(this, NavigationMethod::Pointer, KeyModifier::None))
        return false;
    // Focus handlers run in between and may have changed any of these.
    if (!GetIsFocused() || !AcceptsInput())
        return false;
    SetRecordingState(true);
    // Returns the field and not true, since a handler of the "IsRecording" change may have stopped
    // the recording already.
    return m_recording;
}

bool KeyGestureBox::Clear()
{
    VerifyOwnerThread(*this);
    const std::shared_ptr<KeyGestureBox> hold = HoldSelf();
    if (!AcceptsInput() || !GetIsClearEnabled())
        return false;
    const std::uint64_t writes = m_recordingStateWrites;
    // Runs even when the box is idle, so the counter moves by one in either case and the check
    // below works the same way.
    SetRecordingState(false);
    // A handler of the stop that recorded again wins over the clear.
    if (m_recordingStateWrites != writes + 1 || m_recording || !AcceptsInput() || !GetIsClearEnabled())
        return false;
    // An empty gesture still counts as cleared. When the value does change, OnPropertyChanged
    // refreshes the text and hides the clear button.
    SetCurrentValue(GestureProperty(), ValueBox::Box(KeyGesture {}));
    return true;
}

// The single place that writes m_recording after construction. The pending fields, the counter and
// the flag are set before anything is announced, so a handler that calls back in finds a
// consistent state. The counter moves even when the state stays the same, but the change is raised
// only on a real transition.
void KeyGestureBox::SetRecordingState(bool recording)
{
    const std::shared_ptr<KeyGestureBox> hold = HoldSelf();
    m_pendingGesture.reset();
    m_pendingKey = Key::None;
    m_pendingPhysicalKey = PhysicalKey::None;
    ++m_recordingStateWrites;
    const bool wasRecording = m_recording;
    m_recording = recording;
    SetPseudoClass("recording", recording);
    if (wasRecording != recording)
        RaiseDirectPropertyChanged(IsRecordingProperty(), ValueBox::Box(bool(wasRecording)), ValueBox::Box(bool(recording)));
    // Works from the fields and not from the parameter, so it still shows the right text after a
    // handler has changed the state.
    UpdateDisplayText();
}

// Picks the text by priority: the pending gesture, the recording prompt, the committed gesture,
// then the placeholder. Then it brings the template parts in line; either part may be absent.
void KeyGestureBox::UpdateDisplayText()
{
    const std::shared_ptr<KeyGestureBox> hold = HoldSelf();
    std::string text;
    if (m_pendingGesture.has_value()) {
        text = m_pendingGesture->ToString();
    } else if (m_recording) {
        text = GetRecordingText();
    } else {
        const KeyGesture gesture = GetGesture();
        text = gesture.IsEmpty() ? GetPlaceholderText() : gesture.ToString();
    }
    DisplayTextPropertyKey().SetValue(*this, std::move(text));
    // Reads the property back because text has been moved from, and because a handler of that
    // write may have updated the display again.
    if (const std::shared_ptr<TextBlock> textPart = m_textPart.lock())
        textPart->SetText(GetDisplayText());
    if (const std::shared_ptr<ButtonBase> clearButton = m_clearButtonPart.lock())
        clearButton->SetIsVisible(GetIsClearEnabled() && !GetIsReadOnly() && !GetGesture().IsEmpty());
}

// ---- Control overrides ----

void KeyGestureBox::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    TemplatedControl::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    // Only a loss of focus or of the enabled state matters; gaining either leaves the box idle.
    if (property == &IsFocusedProperty() || property == &IsEffectivelyEnabledProperty()) {
        if (!KeyGestureBoxBoolOf(args.newValue))
            SetRecordingState(false);
        return;
    }
    // Leaving read-only needs just a refresh, as the clear button may become visible again.
    if (property == &IsReadOnlyProperty()) {
        if (KeyGestureBoxBoolOf(args.newValue))
            SetRecordingState(false);
        else
            UpdateDisplayText();
        return;
    }
    // A new gesture or match kind during a recording abandons it, pending key included. A commit
    // passes here as well: the recording has stopped by then, and this second call brings the new
    // gesture onto the display.
    if (property == &GestureProperty() || property == &MatchKindProperty()) {
        SetRecordingState(false);
        return;
    }
    if (property == &PlaceholderTextProperty() || property == &RecordingTextProperty()
        || property == &IsClearEnabledProperty())
        UpdateDisplayText();
}

void KeyGestureBox::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    // Stops before the base class handles the detach, so no recording or pending gesture survives
    // a move to another tree.
    SetRecordingState(false);
    TemplatedControl::OnDetachedFromVisualTree(args);
}

Control::ControlThemeKey KeyGestureBox::GetStyleKey() const { return ControlThemeKey::ForType(typeid(KeyGestureBox)); }

std::shared_ptr<AutomationPeer> KeyGestureBox::OnCreateAutomationPeer()
{
    return CreateKeyGestureBoxAutomationPeer(*this);
}

void KeyGestureBox::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    visitor(KeyGestureBoxTextPartKey().CheckedByControl());
    visitor(KeyGestureBoxClearButtonPartKey().CheckedByControl());
}

void KeyGestureBox::OnTemplateChanging()
{
    TemplatedControl::OnTemplateChanging();
    // The parts are dropped before the stop, so the display update inside SetRecordingState does
    // not touch controls of the outgoing template.
    m_textPart.reset();
    m_clearButtonPart.reset();
    SetRecordingState(false);
}

void KeyGestureBox::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    TemplatedControl::OnApplyTemplate(args);
    // Without a name scope both parts stay empty, and the box still records and keeps
    // "DisplayText" up to date.
    if (const std::shared_ptr<NameScope> scope = args.GetNameScope()) {
        m_textPart = TemplatePartKey::Find<TextBlock>(KeyGestureBoxTextPartKey(), *scope);
        m_clearButtonPart = TemplatePartKey::Find<ButtonBase>(KeyGestureBoxClearButtonPartKey(), *scope);
    }
    if (const std::shared_ptr<ButtonBase> clearButton = m_clearButtonPart.lock()) {
        // The handler captures a bare this, so the subscription must not outlive the box.
        OwnTemplateSubscription(clearButton->SubscribeHandler(
            ButtonBase::ClickEvent(),
            [this](LogicalObject&, RoutedEventArgs& click) {
                // The click is marked handled even if Clear refuses, so it does not go on as an
                // unhandled click.
                Clear();
                click.SetHandled();
            },
            nullptr, RoutingStrategies::Bubble, false));
    }
    // New parts start with the template's own content; this gives them the current text and
    // visibility.
    UpdateDisplayText();
}

void KeyGestureBox::RegisterClassHandlers()
{
    // A static local is initialised once per process, so the handler is registered a single time
    // however many boxes are constructed.
    static const bool registered = [] {
        Visual::PointerPressedEvent()->RegisterClassHandler<KeyGestureBox>(
            [](KeyGestureBox& box, PointerEventArgs& args) {
                if (args.GetButton() != PointerButton::Left)
                    return;
                // A press that cannot start recording, for example on a read-only box, stays
                // unhandled and continues along its route.
                if (box.StartRecording())
                    args.SetHandled();
            },
            RoutingStrategies::Direct | RoutingStrategies::Bubble);
        return true;
    }();
    (void)registered;
}

} // namespace Tovalin
