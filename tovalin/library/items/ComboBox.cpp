/*
 * Runs a drop-down selector that keeps three pairs in step: IsDropDownOpen with a popup, the
 * selected item with the selection box, and Text with an optional text box. Input handlers change
 * properties or the selection and move the focus; OnPropertyChanged then carries each change to
 * the template parts. Flags keep a write in one direction from echoing back in the other. The
 * parts exist only between OnApplyTemplate and OnTemplateChanging, so the code tests them for null
 * and OnApplyTemplate catches up on state set earlier.
 */
#include "tovalin/library/items/ComboBox.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/ManagedPseudoClasses.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/library/items/ItemsSourceView.h"
#include "tovalin/library/items/VirtualizingStackPanel.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/IOverlayHost.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/styling/TemplateInstance.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/controls/FocusEventArgs.h"
#include "tovalin/tree/NameScope.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <utility>

namespace Tovalin {

// The parts only an editable combo box needs, and the flags that break the
// loops between Text, the text box and the selection. Each flag is set for
// one write and restored afterwards.
struct ComboBoxEditableState {
    // Null until a template supplies the part, and emptied again when the template changes, while
    // the state object itself lives on.
    std::shared_ptr<TextBox> textBox;
    // Held weakly, so this reference does not keep the root alive; UpdatePseudoClasses locks it
    // and skips the root once it has gone.
    std::weak_ptr<Control> rootPart;
    // Set while SyncTextBox writes to the box, so that the TextChanged this raises is not taken
    // for typing.
    bool pushingToTextBox = false;
    // Set while the selected item's text is written to Text. The selection is the source then, so
    // it is not checked against Text again.
    bool writingTextFromSelection = false;
    // Set while the selection changes because of the text or a new items view.
    // UpdateTextFromSelection and ReconcileSelectionWithText both return early, which leaves the
    // typed text alone.
    bool applyingTextToSelection = false;
};

namespace {

constexpr RoutingStrategies kComboBoxHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
// The programmatic focus navigation method.
constexpr std::int32_t kComboBoxFocusMethod = 1;

// The values index the array in ComboBoxPartKeys, so a new part must take the same position in
// both, ahead of ComboBoxPartCount, which sizes the array.
enum ComboBoxPart : std::size_t {
    ComboBoxPopupPart,
    ComboBoxSelectionBoxPresenterPart,
    ComboBoxPlaceholderTextBlockPart,
    ComboBoxEditableTextBoxPart,
    ComboBoxRootPart,
    ComboBoxPartCount,
};

// All optional: a missing part only switches off what needs it.
const std::array<TemplatePartKey, ComboBoxPartCount>& ComboBoxPartKeys()
{
    static const std::array<TemplatePartKey, ComboBoxPartCount> keys {
        TemplatePartKey::Make<Popup>("PART_Popup", false),
        TemplatePartKey::Make<ContentPresenter>("PART_SelectionBoxPresenter", false),
        TemplatePartKey::Make<TextBlock>("PART_PlaceholderTextBlock", false),
        TemplatePartKey::Make<TextBox>("PART_EditableTextBox", false),
        TemplatePartKey::Make<Control>("PART_Root", false),
    };
    return keys;
}

template <class T>
std::shared_ptr<T> FindComboBoxPart(ComboBoxPart part, const NameScope* scope)
{
    return scope != nullptr ? TemplatePartKey::Find<T>(ComboBoxPartKeys()[part], *scope) : nullptr;
}

// The event's source while it is still alive.
const LogicalObject* ComboBoxLiveSource(const RoutedEventArgs& args)
{
    // The raw pointer is handed out only after its lifetime token proves unexpired. A null result
    // makes IsInsideTextBox answer false, so the event counts as the combo box's own.
    if (args.GetSourceLifetime().expired())
        return nullptr;
    return args.GetSource();
}

bool ComboBoxIsManagedPseudoClass(std::string_view name)
{
    return ManagedPseudoClasses(false, true).Contains(name);
}

} // namespace

ComboBox::ComboBox()
{
    RegisterClassHandlers();
    SetIsFocusable(true);
}

// The popup is closed without asking its listeners: a refused close would
// leave the drop-down of a dead combo box on screen.
ComboBox::~ComboBox()
{
    // The watch's callback captures this and would touch the parts released below, so it goes
    // first.
    m_selectionContentWatch.Reset();
    if (m_popup != nullptr) {
        // Cleared before the close; otherwise the Closed event would set properties on an object
        // already being destroyed.
        m_popupSubscriptions.Clear();
        try {
            if (IOverlayHost* host = m_popup->GetHost())
                host->ClosePopup(*m_popup, false);
        } catch (...) {
            // Nothing can report it from a destructor; the popup manager
            // forgets the popup when its owner leaves the tree.
        }
    }
    m_editableState.reset();
    m_placeholderBlock.reset();
    m_selectionBoxPresenter.reset();
    m_popup.reset();
}

// Properties and events

const StyledProperty<bool>& ComboBox::IsDropDownOpenProperty()
{
    // Registered on the first call and then returned by reference, so one address stands for the
    // property; OnPropertyChanged relies on that when it compares pointers.
    static const auto& property = *StyledProperty<bool>::Register<ComboBox>("IsDropDownOpen",
        StyledPropertyMetadata<bool>(
            false, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true, .DefaultBindingMode = 1 }));
    return property;
}

const StyledProperty<bool>& ComboBox::IsEditableProperty()
{
    static const auto& property
        = *StyledProperty<bool>::Register<ComboBox>("IsEditable", StyledPropertyMetadata<bool>(false, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<double>& ComboBox::MaxDropDownHeightProperty()
{
    static const auto& property = *StyledProperty<double>::Register<ComboBox>("MaxDropDownHeight",
        StyledPropertyMetadata<double>(504.0, MeasureAndRenderFlags).SetCoercer([](const PropertyObject&, double value) {
            // Negative heights become 0 and NaN passes through: -20 gives 0, 300 stays 300. The
            // explicit NaN test keeps that result from depending on the argument order of
            // std::max, which returns its first argument when a comparison with NaN fails.
            return std::isnan(value) ? value : std::max(value, 0.0);
        }));
    return property;
}

const ReadOnlyPropertyKey<double>& ComboBox::DropDownContentWidthPropertyKey()
{
    // NaN means that no width has been arranged yet; ArrangeOverride replaces it. Writing needs
    // this key, while DropDownContentWidthProperty hands out the property alone.
    static const ReadOnlyPropertyKey<double> key(*StyledProperty<double>::RegisterReadOnly<ComboBox>(
        "DropDownContentWidth", StyledPropertyMetadata<double>(std::numeric_limits<double>::quiet_NaN())));
    return key;
}

const StyledProperty<double>& ComboBox::DropDownContentWidthProperty()
{
    return DropDownContentWidthPropertyKey().GetProperty();
}

const StyledProperty<std::string>& ComboBox::PlaceholderTextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<ComboBox>(
        "PlaceholderText", StyledPropertyMetadata<std::string>(std::string(), MeasureAndRenderFlags));
    return property;
}

const StyledProperty<std::string>& ComboBox::TextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<ComboBox>("Text",
        StyledPropertyMetadata<std::string>(
            std::string(), PropertyFlags { .AffectsMeasure = true, .AffectsRender = true, .DefaultBindingMode = 1 }));
    return property;
}

const ReadOnlyPropertyKey<ContentValue>& ComboBox::SelectionBoxItemPropertyKey()
{
    static const ReadOnlyPropertyKey<ContentValue> key(
        *StyledProperty<ContentValue>::RegisterReadOnly<ComboBox>("SelectionBoxItem", StyledPropertyMetadata<ContentValue>()));
    return key;
}

const StyledProperty<ContentValue>& ComboBox::SelectionBoxItemProperty()
{
    return SelectionBoxItemPropertyKey().GetProperty();
}

RoutedEvent<ComboBox, RoutedEventArgs>* ComboBox::DropDownOpenedEvent()
{
    static auto* const event
        = RoutedEvent<ComboBox, RoutedEventArgs>::Register("ComboBox.DropDownOpened", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<ComboBox, RoutedEventArgs>* ComboBox::DropDownClosedEvent()
{
    static auto* const event
        = RoutedEvent<ComboBox, RoutedEventArgs>::Register("ComboBox.DropDownClosed", RoutingStrategies::Bubble);
    return event;
}

bool ComboBox::GetIsDropDownOpen() const { return GetValue<bool>(IsDropDownOpenProperty()); }
void ComboBox::SetIsDropDownOpen(bool value) { SetValue(IsDropDownOpenProperty(), value); }
bool ComboBox::GetIsEditable() const { return GetValue<bool>(IsEditableProperty()); }
void ComboBox::SetIsEditable(bool value) { SetValue(IsEditableProperty(), value); }
double ComboBox::GetMaxDropDownHeight() const { return GetValue<double>(MaxDropDownHeightProperty()); }
void ComboBox::SetMaxDropDownHeight(double value) { SetValue(MaxDropDownHeightProperty(), value); }
double ComboBox::GetDropDownContentWidth() const { return GetValue<double>(DropDownContentWidthProperty()); }
std::string ComboBox::GetPlaceholderText() const { return GetValue<std::string>(PlaceholderTextProperty()); }
void ComboBox::SetPlaceholderText(std::string value) { SetValue(PlaceholderTextProperty(), std::move(value)); }
std::string ComboBox::GetText() const { return GetValue<std::string>(TextProperty()); }
void ComboBox::SetText(std::string value) { SetValue(TextProperty(), std::move(value)); }
ContentValue ComboBox::GetSelectionBoxItem() const { return GetValue<ContentValue>(SelectionBoxItemProperty()); }

// These three only write the property; OnPropertyChanged then drives the popup through SyncPopup.
// Without a popup part the value still changes and the drop-down events are still raised.
void ComboBox::OpenDropDown() { SetCurrentValue(IsDropDownOpenProperty(), ValueBox::Box(true)); }
void ComboBox::CloseDropDown() { SetCurrentValue(IsDropDownOpenProperty(), ValueBox::Box(false)); }
void ComboBox::ToggleDropDown() { SetCurrentValue(IsDropDownOpenProperty(), ValueBox::Box(!GetIsDropDownOpen())); }

std::shared_ptr<TextBox> ComboBox::GetEditableTextBox() const noexcept
{
    return m_editableState != nullptr ? m_editableState->textBox : nullptr;
}

// Creates the state on first need, which is why readers elsewhere test m_editableState for null.
// OnTemplateChanging empties the object instead of freeing it, so a flag held by a SetAndRestore
// further up the stack stays valid across a template change.
ComboBoxEditableState& ComboBox::EnsureEditableState()
{
    if (m_editableState == nullptr)
        m_editableState = std::make_unique<ComboBoxEditableState>();
    return *m_editableState;
}

// Input

void ComboBox::RegisterClassHandlers()
{
    // A function-local static is initialized once, so the handlers are registered by the first
    // combo box built and shared by those that follow. Registering per instance would run each
    // handler several times for one event.
    static const bool registered = [] {
        Visual::PointerPressedEvent()->RegisterClassHandler<ComboBox>(
            [](ComboBox& combo, PointerEventArgs& args) { combo.OnPointerPressed(args); }, kComboBoxHandlerPhases);
        Control::KeyDownEvent()->RegisterClassHandler<ComboBox>(
            [](ComboBox& combo, KeyboardEventArgs& args) { combo.OnKeyDown(args); }, kComboBoxHandlerPhases);
        Control::GotFocusEvent()->RegisterClassHandler<ComboBox>(
            [](ComboBox& combo, FocusEventArgs& args) { combo.OnGotFocus(args); }, kComboBoxHandlerPhases);
        Control::LostFocusEvent()->RegisterClassHandler<ComboBox>(
            [](ComboBox& combo, FocusEventArgs& args) { combo.OnLostFocus(args); }, kComboBoxHandlerPhases);
        return true;
    }();
    (void)registered;
}

void ComboBox::OnPointerPressed(PointerEventArgs& args)
{
    if (args.GetButton() != PointerButton::Left || !ComputeIsEffectivelyEnabled())
        return;
    // A press in the editable text box is left unhandled and does not toggle the list, so clicking
    // into the text to edit it leaves the drop-down as it is.
    if (GetIsEditable() && IsInsideTextBox(ComboBoxLiveSource(args)))
        return;
    // The press that light-dismissed the drop-down must not open it again.
    if (!args.GetDismissedPopup()) {
        // Focus is taken before the toggle, so that the arrow keys reach the combo box once the
        // list shows. In editable mode OnGotFocus passes the focus on to the text box.
        if (IInputRoot* root = VisualTree::GetHostInputRoot(GetVisualRoot())) {
            if (FocusManager* focus = root->GetFocusManager())
                focus->Focus(this, kComboBoxFocusMethod, KeyModifier::None);
        }
        ToggleDropDown();
    }
    // Handled even when the press only dismissed the popup, so it does not act on an ancestor as
    // well.
    args.SetHandled();
}

void ComboBox::OnKeyDown(KeyboardEventArgs& args)
{
    // The source decides what a key means: Space toggles the drop-down when it comes from the
    // combo box itself but is plain text when it comes from the box. A key that neither method
    // uses, such as Escape with the list closed, stays unhandled for ancestors.
    const bool fromTextBox = GetIsEditable() && IsInsideTextBox(ComboBoxLiveSource(args));
    if (fromTextBox ? HandleTextBoxKey(args.GetKey()) : HandleOwnKey(args.GetKey()))
        args.SetHandled();
}

// Keys typed into the editable text box: Space, Home, End and text stay with it.
bool ComboBox::HandleTextBoxKey(Key key)
{
    switch (key) {
    case Key::Enter:
        // Enter commits the typed text: a matching item becomes selected, while without a match
        // the selection is cleared and the text stays.
        SelectItemMatchingText();
        if (GetIsDropDownOpen())
            CloseDropDown();
        return true;
    case Key::Escape:
        if (!GetIsDropDownOpen())
            return false;
        CloseDropDown();
        return true;
    case Key::Up:
    case Key::Down:
        // With the list closed, the first arrow only opens it; the selection moves from the next
        // one on.
        if (GetIsDropDownOpen())
            return MoveSelection(key == Key::Up ? -1 : 1);
        OpenDropDown();
        return true;
    case Key::F4:
        ToggleDropDown();
        return true;
    default:
        return false;
    }
}

bool ComboBox::HandleOwnKey(Key key)
{
    switch (key) {
    case Key::Enter:
    case Key::Space:
    case Key::F4:
        ToggleDropDown();
        return true;
    case Key::Escape:
        if (!GetIsDropDownOpen())
            return false;
        CloseDropDown();
        return true;
    case Key::Home:
        if (!GetHasItems())
            return false;
        SelectIndex(0);
        return true;
    case Key::End: {
        if (!GetHasItems())
            return false;
        const std::uint64_t count = GetItemCount();
        // The GetHasItems test above keeps count - 1 from wrapping round at zero. The cap keeps
        // the cast within int: 5 items give index 4, and a count beyond 2^31 gives INT_MAX.
        SelectIndex(static_cast<int>(std::min<std::uint64_t>(count - 1, INT_MAX)));
        return true;
    }
    case Key::Up:
    case Key::Down:
        if (GetIsDropDownOpen())
            return MoveSelection(key == Key::Up ? -1 : 1);
        OpenDropDown();
        return true;
    default:
        return false;
    }
}

void ComboBox::OnGotFocus(FocusEventArgs& args)
{
    // Only focus that lands on the combo box itself is passed on; focus on a list item or already
    // in the text box stays where it is.
    if (GetIsEditable() && args.GetNewFocusedControl() == this)
        FocusEditableTextBox();
    UpdatePseudoClasses();
}

// Focus that stays within the combo box, its drop-down or its text box
// commits nothing.
void ComboBox::OnLostFocus(FocusEventArgs& args)
{
    if (!GetIsEditable())
        return;
    const Control* next = args.GetNewFocusedControl();
    // Both trees are asked because the popup is a logical child, added in OnApplyTemplate, whose
    // content need not sit below the combo box visually. A null target, with the focus gone
    // altogether, goes on to commit the text.
    if (next != nullptr
        && (StyledObject::IsLogicalAncestorOrSelf(this, next) || Visual::IsVisualAncestorOrSelf(this, next)
            || IsInsideTextBox(next)))
        return;
    SelectItemMatchingText();
    UpdatePseudoClasses();
}

bool ComboBox::IsInsideTextBox(const LogicalObject* element) const
{
    const std::shared_ptr<TextBox> textBox = GetEditableTextBox();
    if (textBox == nullptr)
        return false;
    // Climbs the visual parents, so an element inside the text box's own template counts as well.
    // Meeting the combo box first proves that the element lies outside the box and ends the walk
    // early. A null or non-visual element gives false.
    for (const Visual* visual = dynamic_cast<const Visual*>(element); visual != nullptr; visual = visual->GetVisualParent()) {
        if (visual == textBox.get())
            return true;
        if (visual == this)
            return false;
    }
    return false;
}

// Does nothing unless the combo box is editable, enabled and under an input root and its template
// has the text box. OnApplyTemplate therefore tries again when the combo box already had the focus
// before its parts arrived.
void ComboBox::FocusEditableTextBox()
{
    const std::shared_ptr<TextBox> textBox = GetEditableTextBox();
    if (!GetIsEditable() || textBox == nullptr || !ComputeIsEffectivelyEnabled())
        return;
    IInputRoot* root = VisualTree::GetHostInputRoot(GetVisualRoot());
    if (root == nullptr)
        return;
    if (FocusManager* focus = root->GetFocusManager())
        focus->Focus(textBox.get(), kComboBoxFocusMethod, KeyModifier::None);
}

FocusManager* ComboBox::GetHostFocusManager() const
{
    IInputRoot* root = VisualTree::GetHostInputRoot(GetVisualRoot());
    return root != nullptr ? root->GetFocusManager() : nullptr;
}

// Whether an element of the combo box other than itself and its text box, an
// item of its list, has the focus.
bool ComboBox::DropDownHoldsFocus() const
{
    const FocusManager* focus = GetHostFocusManager();
    const Control* focused = focus != nullptr ? focus->GetFocusedElement() : nullptr;
    return focused != nullptr && focused != this && StyledObject::IsLogicalAncestorOrSelf(this, focused)
        && !IsInsideTextBox(focused);
}

// Selection and text

bool ComboBox::MoveSelection(int delta)
{
    if (!GetHasItems())
        return false;
    const std::int64_t last = static_cast<std::int64_t>(std::min<std::uint64_t>(GetItemCount() - 1, INT_MAX));
    const std::int64_t selected = GetSelectedIndex();
    // With nothing selected, Up starts at the last item and Down at the first. Otherwise the step
    // stops at the ends and does not wrap: with 5 items, 2 and +1 gives 3, 4 and +1 stays 4, 0 and
    // -1 stays 0. The 64-bit type keeps INT_MAX + 1 from overflowing before the clamp.
    const std::int64_t target = selected < 0 ? (delta < 0 ? last : 0) : std::clamp<std::int64_t>(selected + delta, 0, last);
    SelectIndex(static_cast<int>(target));
    // True even when the selection is already at an end, so the arrow key is still consumed by the
    // combo box.
    return true;
}

bool ComboBox::GetItemText(const ContentValue& item, std::string& text) const
{
    // The string is left untouched when no candidate turns up, so callers must go by the result
    // and not by whether the text is empty: an item's text may itself be empty.
    bool found = false;
    MatchItemText(item, GetItemTextProvider(), [&](std::string_view candidate) {
        text.assign(candidate);
        found = true;
        return true;
    });
    return found;
}

bool ComboBox::SelectIndexFromText(int index)
{
    // A changed selection normally writes the item's text to Text. Here the text is the cause, so
    // the flag holds that write back until the selection call returns; ClearSelectionFromText does
    // the same.
    const Internal::SetAndRestore<bool> applying(EnsureEditableState().applyingTextToSelection, true);
    return SelectIndex(index);
}

bool ComboBox::ClearSelectionFromText()
{
    const Internal::SetAndRestore<bool> applying(EnsureEditableState().applyingTextToSelection, true);
    return ClearSelection();
}

// Item texts may come from a provider, which may change anything; every
// read is checked against the items, the selection and Text noted first.
bool ComboBox::SelectItemMatchingText()
{
    const std::uint64_t version = GetItemsView().GetVersion();
    const int selected = GetSelectedIndex();
    const std::string text = GetText();
    // At most 2^31 entries are scanned, so the last index tried is 2147483647 and the casts to int
    // stay in range.
    const std::uint64_t count = std::min<std::uint64_t>(GetItemCount(), std::uint64_t(1) << 31);
    for (std::uint64_t index = 0; index < count; ++index) {
        if (!IsValidIndex(static_cast<int>(index)))
            continue;
        const ContentValue item = GetItemAt(index);
        // This false leaves the selection as it is, because index and item may no longer belong
        // together. The false at the end of the method differs: it comes after the whole scan
        // found no match and the selection was cleared.
        if (GetItemsView().GetVersion() != version)
            return false;
        std::string itemText;
        const bool hasText = GetItemText(item, itemText);
        if (GetItemsView().GetVersion() != version || GetSelectedIndex() != selected || GetText() != text)
            return false;
        // The comparison is exact, so "apple" does not match "Apple", and among items with equal
        // texts the first one wins. An empty Text matches only an item that provides an empty
        // text.
        if (hasText && itemText == text) {
            SelectIndexFromText(static_cast<int>(index));
            return true;
        }
    }
    ClearSelectionFromText();
    return false;
}

// Drops a selection that Text no longer names, without looking for another match; that is left to
// SelectItemMatchingText. If "Red" is selected and the user deletes the last letter, the selection
// is cleared and Text stays "Re".
void ComboBox::ReconcileSelectionWithText()
{
    if (!GetIsEditable() || (m_editableState != nullptr && m_editableState->applyingTextToSelection))
        return;
    const int selected = GetSelectedIndex();
    if (selected < 0)
        return;
    const std::uint64_t version = GetItemsView().GetVersion();
    const std::string text = GetText();
    std::string itemText;
    const bool hasText = GetItemText(GetSelectedItem(), itemText);
    if (GetItemsView().GetVersion() != version || GetSelectedIndex() != selected || GetText() != text)
        return;
    if (hasText && itemText == text)
        return;
    ClearSelectionFromText();
}

void ComboBox::UpdateTextFromSelection()
{
    if (!GetIsEditable() || (m_editableState != nullptr && m_editableState->applyingTextToSelection))
        return;
    const int selected = GetSelectedIndex();
    // Without a selection Text is kept, so clearing the selection does not erase what the user
    // typed. The same holds below for an item that provides no text.
    if (selected < 0)
        return;
    const std::uint64_t version = GetItemsView().GetVersion();
    std::string itemText;
    if (!GetItemText(GetSelectedItem(), itemText))
        return;
    // Text is not compared here, unlike in SelectItemMatchingText, because it is about to be
    // overwritten. Only a changed list or selection makes the text just read out of date.
    if (GetItemsView().GetVersion() != version || GetSelectedIndex() != selected)
        return;
    const Internal::SetAndRestore<bool> writing(EnsureEditableState().writingTextFromSelection, true);
    SetCurrentValue(TextProperty(), ValueBox::Box(std::move(itemText)));
}

void ComboBox::SyncTextBox()
{
    // The local copy keeps the box alive through both writes, even if a handler they set off
    // replaces the template.
    const std::shared_ptr<TextBox> textBox = GetEditableTextBox();
    if (textBox == nullptr)
        return;
    // A text box was found, and it can only come from m_editableState, so the state needs no null
    // check of its own.
    const Internal::SetAndRestore<bool> pushing(m_editableState->pushingToTextBox, true);
    textBox->SetText(GetText());
    textBox->SetPlaceholderText(GetPlaceholderText());
}

void ComboBox::OnTextBoxTextChanged(const LogicalObject* changed)
{
    // Comparing the source with the current box keeps out TextChanged events that reach the
    // handler from another element.
    if (m_editableState == nullptr || m_editableState->pushingToTextBox || m_editableState->textBox == nullptr
        || changed != m_editableState->textBox.get())
        return;
    // Typed text enters Text here. OnPropertyChanged then calls SyncTextBox, whose write back to
    // the box is ignored through pushingToTextBox, and afterwards checks the selection against the
    // new text.
    SetCurrentValue(TextProperty(), ValueBox::Box(m_editableState->textBox->Text()));
}

// Presentation

void ComboBox::UpdateSelectionBox()
{
    // The old watch may follow an item that is no longer selected, so it is dropped before the
    // selection is read. A new one is made only if the selected item is a content control.
    m_selectionContentWatch.Reset();
    ContentValue display;
    const int selected = GetSelectedIndex();
    // An index at or past the end of the items leaves the display empty, the same as no selection.
    if (selected >= 0 && static_cast<std::uint64_t>(selected) < GetItemCount())
        display = GetItemsView().GetAt(static_cast<std::uint64_t>(selected));
    // A container given as an item shows its content, followed as it changes.
    if (auto* content = dynamic_cast<ContentControl*>(display.GetElement().get())) {
        display = content->GetContent();
        m_selectionContentWatch = content->SubscribePropertyChanged(
            ContentControl::ContentProperty(), [this](const PropertyChangedEventArgs&) { UpdateSelectionBox(); });
    }
    // An element already has its place in the tree; it cannot be shown twice.
    const bool usable = !display.IsEmpty() && display.GetElement() == nullptr;
    const bool editable = GetIsEditable();
    SelectionBoxItemPropertyKey().SetValue(*this, usable ? display : ContentValue());
    // Outside editable mode either the presenter shows the value or, when there is no usable one,
    // the placeholder block shows a non-empty placeholder. In editable mode both are hidden, since
    // the text box shows the text and the placeholder itself.
    if (m_selectionBoxPresenter != nullptr) {
        m_selectionBoxPresenter->SetContentTemplate(GetItemTemplate());
        m_selectionBoxPresenter->SetContent(usable ? ContentValue(display) : ContentValue());
        m_selectionBoxPresenter->SetIsVisible(!editable && usable);
    }
    if (m_placeholderBlock != nullptr) {
        std::string placeholder = GetPlaceholderText();
        // Worked out before the string is moved into the block, because its emptiness can no
        // longer be relied on afterwards.
        const bool showPlaceholder = !usable && !editable && !placeholder.empty();
        m_placeholderBlock->SetText(std::move(placeholder));
        m_placeholderBlock->SetIsVisible(showPlaceholder);
    }
    if (const std::shared_ptr<TextBox> textBox = GetEditableTextBox())
        textBox->SetIsVisible(editable);
}

void ComboBox::UpdatePseudoClasses()
{
    const bool open = GetIsDropDownOpen();
    const std::shared_ptr<Control> root = m_editableState != nullptr ? m_editableState->rootPart.lock() : nullptr;
    if (root != nullptr) {
        root->UpdateDropDownPseudoClasses(*this, open, ManagedPseudoClasses(open, true));
        const std::shared_ptr<TextBox> textBox = GetEditableTextBox();
        // In editable mode the text box holds the focus in place of the combo box, so its focus
        // state is copied to the root part; the frame would otherwise not show it.
        if (textBox != nullptr && textBox->GetIsFocused()) {
            root->SetFocusPseudoClass(true);
            root->SetFocusVisiblePseudoClass(textBox->GetIsFocusVisible());
        }
    }
    SetDropDownOpenPseudoClass(open);
}

void ComboBox::RaiseDropDownEvent(bool open)
{
    RoutedEvent<ComboBox, RoutedEventArgs>* event = open ? DropDownOpenedEvent() : DropDownClosedEvent();
    // An unobserved change builds no route.
    if (!HasEventHandlers(event))
        return;
    RoutedEventArgs args;
    RaiseEvent(event, args);
}

// Drop-down

void ComboBox::SyncPopup()
{
    // While the flag is set the popup has already made the change itself, so there is nothing to
    // pass on to it. Without a popup the property simply keeps its value, and OnApplyTemplate
    // calls this method again once the parts are known.
    if (m_popup == nullptr || m_syncingFromPopup)
        return;
    // Opening or closing can run handlers that replace the template and release m_popup; the local
    // copy keeps this popup alive until the method ends.
    const std::shared_ptr<Popup> popup = m_popup;
    if (GetIsDropDownOpen() && ComputeIsEffectivelyEnabled()) {
        IOverlayHost* host = VisualTree::GetOverlayHost(this);
        if (host == nullptr)
            return;
        // A popup that is already open is not opened twice, but the selected item is still
        // scrolled into view below.
        if (!popup->GetIsOpen())
            host->OpenPopup(std::shared_ptr<Popup>(popup), this);
        const int selected = GetSelectedIndex();
        if (selected >= 0)
            ScrollIntoView(static_cast<std::uint64_t>(selected));
        return;
    }
    // The popup's own listeners may refuse; IsDropDownOpen then follows the
    // popup again when it closes.
    if (IOverlayHost* host = popup->GetHost())
        host->ClosePopup(*popup, true);
}

void ComboBox::SetIsDropDownOpenFromPopup(bool open)
{
    // When SyncPopup opened or closed the popup, the property already has the new value and the
    // call ends here. It goes on when the popup changed by itself, for example when a press
    // outside dismissed it.
    if (GetIsDropDownOpen() == open)
        return;
    {
        // The inner block restores the flag before the check that follows; with the flag still
        // set, SyncPopup would return at once and the popup would stay out of step.
        const Internal::SetAndRestore<bool> syncing(m_syncingFromPopup, true);
        SetCurrentValue(IsDropDownOpenProperty(), ValueBox::Box(open));
    }
    // A DropDownOpened or DropDownClosed handler that turned the value round
    // found the flag set and left the popup as it was.
    if (GetIsDropDownOpen() != open)
        SyncPopup();
}

// A popup of a replaced template is closed without asking, for the same
// reason as in the destructor: nothing would ever close it later.
void ComboBox::ReleasePopup()
{
    if (m_popup == nullptr)
        return;
    // Cleared before the close, so the Closed event does not set IsDropDownOpen to false. The
    // value survives the template change, and SyncPopup can open the new template's popup from it.
    m_popupSubscriptions.Clear();
    // The move leaves m_popup null before the close runs, so code reached from there finds no
    // popup and cannot release it a second time.
    const std::shared_ptr<Popup> popup = std::move(m_popup);
    if (IOverlayHost* host = popup->GetHost())
        host->ClosePopup(*popup, false);
    if (popup->GetLogicalParent() == this)
        RemoveLogicalChild(popup.get());
    PropagateTemplatedParent(*popup, nullptr);
}

// Change handling

void ComboBox::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    SelectingItemsControl::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    if (property == &IsDropDownOpenProperty()) {
        // An item pressed in the list took the focus; with the list gone the
        // keys would go to an element no longer shown.
        const bool refocus = !GetIsDropDownOpen() && DropDownHoldsFocus();
        SyncPopup();
        if (refocus && ComputeIsEffectivelyEnabled()) {
            if (FocusManager* focus = GetHostFocusManager())
                focus->Focus(this, kComboBoxFocusMethod, KeyModifier::None);
        }
        UpdatePseudoClasses();
        // Raised last, so that listeners run after the popup, the focus and the pseudo classes
        // have been dealt with.
        RaiseDropDownEvent(GetIsDropDownOpen());
    } else if (property == &SelectedItemProperty()) {
        const int selected = GetSelectedIndex();
        if (GetIsDropDownOpen() && selected >= 0)
            ScrollIntoView(static_cast<std::uint64_t>(selected));
        // The box is refreshed whether or not the combo box is editable; UpdateTextFromSelection
        // checks that itself and returns when there is nothing to write.
        UpdateSelectionBox();
        UpdateTextFromSelection();
    } else if (property == &TextProperty()) {
        SyncTextBox();
        // A text that came from the selected item agrees with it already, so only typed or
        // externally set text is checked.
        if (m_editableState == nullptr || !m_editableState->writingTextFromSelection)
            ReconcileSelectionWithText();
    } else if (property == &IsEditableProperty()) {
        const bool editable = GetIsEditable();
        // Leaving editable mode commits the text like Enter does: text that names an item selects
        // it, and any other text clears the selection.
        if (!editable)
            SelectItemMatchingText();
        SetPseudoClass("editable", editable);
        if (editable) {
            // Entering editable mode starts from the selected item's text; with no selection, the
            // existing Text is kept.
            UpdateTextFromSelection();
            FocusEditableTextBox();
        }
        UpdateSelectionBox();
        SyncTextBox();
    } else if (property == &PlaceholderTextProperty()) {
        UpdateSelectionBox();
        // The text box shows the placeholder too; it would keep an old one
        // until Text next changed.
        SyncTextBox();
    } else if (property == &ItemTemplateProperty()) {
        UpdateSelectionBox();
    } else if (property == &IsEnabledProperty() || property == &IsEffectivelyEnabledProperty()) {
        // Enablement also goes when an ancestor is disabled.
        if (!ComputeIsEffectivelyEnabled() && GetIsDropDownOpen())
            CloseDropDown();
        UpdatePseudoClasses();
    }
}

void ComboBox::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    SelectingItemsControl::OnPseudoClassChanged(name, isSet);
    if (ComboBoxIsManagedPseudoClass(name))
        UpdatePseudoClasses();
}

void ComboBox::ArrangeOverride(const Rect& finalRect)
{
    SelectingItemsControl::ArrangeOverride(finalRect);
    // A negative arranged width is stored as 0. The write is skipped when the width is unchanged,
    // so repeated layout passes raise no needless property changes.
    const double width = std::max(0.0, finalRect.width);
    const double current = GetDropDownContentWidth();
    if (std::isnan(current) || current != width)
        DropDownContentWidthPropertyKey().SetValue(*this, width);
}

// Template

void ComboBox::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    SelectingItemsControl::VisitTemplatePartNames(visitor);
    for (const TemplatePartKey& key : ComboBoxPartKeys())
        visitor(key.CheckedByControl());
}

void ComboBox::OnTemplateChanging()
{
    ReleasePopup();
    m_selectionBoxPresenter.reset();
    m_placeholderBlock.reset();
    if (m_editableState != nullptr) {
        m_editableState->textBox.reset();
        m_editableState->rootPart.reset();
    }
    SelectingItemsControl::OnTemplateChanging();
}

void ComboBox::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    SelectingItemsControl::OnApplyTemplate(args);
    const NameScope* scope = args.GetNameScope().get();
    m_popup = FindComboBoxPart<Popup>(ComboBoxPopupPart, scope);
    m_selectionBoxPresenter = FindComboBoxPart<ContentPresenter>(ComboBoxSelectionBoxPresenterPart, scope);
    m_placeholderBlock = FindComboBoxPart<TextBlock>(ComboBoxPlaceholderTextBlockPart, scope);
    std::shared_ptr<TextBox> textBox = FindComboBoxPart<TextBox>(ComboBoxEditableTextBoxPart, scope);
    std::shared_ptr<Control> root = FindComboBoxPart<Control>(ComboBoxRootPart, scope);
    if (m_popup != nullptr) {
        m_popup->SetRole(PopupRole::DropDown);
        // The combo box keeps the keyboard while its list shows and moves the
        // selection itself; a list that became the focus scope would have the
        // arrows steered into it as focus moves instead.
        if (!m_popup->GetIsOpen())
            m_popup->SetFocusPolicy(Popup::FocusPolicyNone);
    }
    // A template with neither part creates no state here, and state left from an earlier template
    // was already emptied in OnTemplateChanging.
    if (textBox != nullptr || root != nullptr) {
        ComboBoxEditableState& state = EnsureEditableState();
        state.textBox = std::move(textBox);
        state.rootPart = root;
    }
    if (const std::shared_ptr<TextBox> editableTextBox = GetEditableTextBox()) {
        OwnTemplateSubscription(editableTextBox->SubscribeHandler(TextBox::TextChangedEvent(),
            [this](LogicalObject&, RoutedEventArgs& changed) { OnTextBoxTextChanged(changed.GetSource()); }));
    }
    // The popup's handlers have a list of their own so that ReleasePopup and the destructor can
    // drop them before they close the popup. They are attached ahead of SyncPopup below, which may
    // open it at once.
    if (m_popup != nullptr) {
        PropagateTemplatedParent(*m_popup, this);
        AddLogicalChild(m_popup);
        // Events of popups opened inside the drop-down bubble through it too.
        m_popupSubscriptions.Add(m_popup->SubscribeHandler(Popup::OpenedEvent(), [this](LogicalObject&, RoutedEventArgs& opened) {
            if (opened.GetSource() == m_popup.get())
                SetIsDropDownOpenFromPopup(true);
        }));
        m_popupSubscriptions.Add(m_popup->SubscribeHandler(Popup::ClosedEvent(), [this](LogicalObject&, RoutedEventArgs& closed) {
            if (closed.GetSource() == m_popup.get())
                SetIsDropDownOpenFromPopup(false);
        }));
    }
    // Brings the new parts up to date with values set before they existed. An IsDropDownOpen set
    // to true before the template arrived, for example, opens the popup here through SyncPopup.
    UpdateSelectionBox();
    SyncTextBox();
    SyncPopup();
    UpdatePseudoClasses();
    if (GetIsEditable() && GetIsFocused())
        FocusEditableTextBox();
}

// Items

std::shared_ptr<Panel> ComboBox::CreateItemsPanel() { return std::make_shared<VirtualizingStackPanel>(); }

bool ComboBox::GetContainerTypeForItem(const ContentValue& item, std::uint64_t, ContainerPolicy& policy)
{
    // An item that is a ComboBoxItem already serves as its own container, so no type is named and
    // the result is false. Anything else, including other elements, gets a ComboBoxItem, the type
    // CreateContainerForItem builds.
    if (dynamic_cast<const ComboBoxItem*>(item.GetElement().get()) != nullptr) {
        policy = ContainerPolicy { nullptr, 0 };
        return false;
    }
    policy = ContainerPolicy { &typeid(ComboBoxItem), 0 };
    return true;
}

std::shared_ptr<Control> ComboBox::CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&)
{
    return std::make_shared<ComboBoxItem>();
}

void ComboBox::PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t)
{
    auto* comboBoxItem = dynamic_cast<ComboBoxItem*>(&container);
    // When the item is the container itself, setting it as content would make it its own child.
    if (comboBoxItem != nullptr && item.GetElement().get() != comboBoxItem)
        comboBoxItem->SetContent(ContentValue(item));
}

// A new items source keeps the typed text: the selection follows the text,
// not the other way round.
void ComboBox::OnItemsViewChanged()
{
    if (GetIsEditable()) {
        // Noted before the base class reacts to the new items, since the selection change or its
        // handlers could alter Text. If "Red" was typed and the new list has "Red" at index 2,
        // index 2 ends up selected; if no item matches, the selection is cleared and "Red" stays.
        std::string text = GetText();
        {
            const Internal::SetAndRestore<bool> applying(EnsureEditableState().applyingTextToSelection, true);
            SelectingItemsControl::OnItemsViewChanged();
        }
        SetCurrentValue(TextProperty(), ValueBox::Box(std::move(text)));
        SelectItemMatchingText();
    } else {
        SelectingItemsControl::OnItemsViewChanged();
    }
    // Needed even if the selected index stays the same, because another item may now stand at that
    // index.
    UpdateSelectionBox();
}

void ComboBox::OnSelectedItemRefreshed()
{
    // Refreshes the presenter directly and leaves its content and the content watch in place. The
    // item's text may have changed as well, so Text is read from it again.
    if (m_selectionBoxPresenter != nullptr)
        m_selectionBoxPresenter->RefreshPresenter();
    UpdateTextFromSelection();
}

// Passes through the same early returns as a SelectedItem change, so a selection made from the
// typed text does not write back over it.
void ComboBox::OnSelectionStateChanged() { UpdateTextFromSelection(); }

// Style and peer

Control::ControlThemeKey ComboBox::GetStyleKey() const { return ControlThemeKey::ForType(typeid(ComboBox)); }

std::shared_ptr<AutomationPeer> ComboBox::OnCreateAutomationPeer() { return CreateComboBoxAutomationPeer(*this); }

} // namespace Tovalin
