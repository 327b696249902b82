/*
 * Shows a dialog as the centred content of a window-covering overlay and records which button
 * ended it. ShowAt lists the dialog as open, raises Opening, opens the overlay, prepares and
 * focuses the buttons, then raises Opened. Button clicks and Enter meet in PressButton, which runs
 * the command and calls TryClose; closes begun elsewhere arrive through OnOverlayCloseRequested.
 * Both routes ask Closing handlers first and end in FinishClose, which stores the result and
 * raises Closed. The host, weak overlay pointer, subscriptions and open-list entry belong to one
 * showing, and ForgetShowing drops them together.
 */
#include "tovalin/library/content/ContentDialog.h"

#include "tovalin/controls/Grid.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/IOverlayHost.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/tree/NameScope.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Tovalin {

namespace {

// With bubbling, a key press reaches the dialog after the focused element inside it, which may
// have handled the key by then.
constexpr RoutingStrategies kContentDialogHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
constexpr PropertyFlags kContentDialogMeasureFlags { .AffectsMeasure = true };
constexpr const char* kContentDialogAccentClass = "fluent-contentdialog-accent";
constexpr const char* kContentDialogAccentRootClass = "fluent-contentdialog-accent-root";
constexpr const char* kContentDialogAlreadyOpenMessage = "A ContentDialog is already open on this overlay host.";
// The order matters twice: UpdateButtonLayout pairs these entries with its texts by index, and
// FocusInitialButton takes the first available one as its fallback.
constexpr std::array<ContentDialogButton, 3> kContentDialogButtons { ContentDialogButton::Primary,
    ContentDialogButton::Secondary, ContentDialogButton::Close };

// The dialogs open (or opening) on this thread, in opening order. Both sides
// are non-owning: a dialog leaves the list before it is destroyed.
struct ContentDialogOpenEntry {
    IOverlayHost* host;
    ContentDialog* dialog;
};

std::vector<ContentDialogOpenEntry>& ContentDialogOpenList()
{
    // One list per thread needs no lock. ShowAt and TryClose verify the owner thread before they
    // touch a showing, so a dialog's entry stays in the list of its own thread.
    thread_local std::vector<ContentDialogOpenEntry> list;
    return list;
}

void ContentDialogRemoveFromOpenList(const ContentDialog& dialog) noexcept
{
    // Removing a dialog that is not listed does nothing, so the cleanup can run twice, or for a
    // dialog that was never shown.
    std::erase_if(ContentDialogOpenList(), [&dialog](const ContentDialogOpenEntry& entry) { return entry.dialog == &dialog; });
}

// A missing or mistyped part is judged by OnApplyTemplate: the layout root
// with the dialog's own message, the buttons counting as absent.
TemplatePartKey ContentDialogPartKey(std::string_view name)
{
    return TemplatePartKey::Make<Visual>(name, false).CheckedByControl();
}

const TemplatePartKey& ContentDialogLayoutRootKey()
{
    static const TemplatePartKey key = ContentDialogPartKey("PART_LayoutRoot");
    return key;
}

const TemplatePartKey& ContentDialogPrimaryButtonKey()
{
    static const TemplatePartKey key = ContentDialogPartKey("PART_PrimaryButton");
    return key;
}

const TemplatePartKey& ContentDialogSecondaryButtonKey()
{
    static const TemplatePartKey key = ContentDialogPartKey("PART_SecondaryButton");
    return key;
}

const TemplatePartKey& ContentDialogCloseButtonKey()
{
    static const TemplatePartKey key = ContentDialogPartKey("PART_CloseButton");
    return key;
}

StringInternerId ContentDialogCommandSpaceName()
{
    // Not a part key like the others: OnApplyTemplate looks this name up directly and accepts a
    // template without it.
    static const StringInternerId name = StringInterner::Intern("PART_CommandSpace");
    return name;
}

const ResourceKey<>& ContentDialogSmokeFillKey()
{
    static const ResourceKey<> key("ContentDialogSmokeFill");
    return key;
}

template <class T>
const StyledProperty<T>& RegisterContentDialogProperty(const char* name, T defaultValue, PropertyFlags flags = {})
{
    // A call registers the property anew, so each caller keeps the result in a function-local
    // static.
    return *StyledProperty<T>::template Register<ContentDialog>(name, StyledPropertyMetadata<T>(std::move(defaultValue), flags));
}

} // namespace

ContentDialog::ContentDialog()
{
    RegisterClassHandlers();
    // The dialog never takes focus itself; its buttons do.
    SetIsFocusable(false);
    SetIsTabStop(false);
}

ContentDialog::~ContentDialog()
{
    // Set for good, so that the overlay's close below finishes nothing and
    // raises neither Closing nor Closed.
    m_finishing = true;
    // For a dialog that is not showing, the weak pointer yields null and there is nothing to
    // close.
    if (const std::shared_ptr<Overlay> overlay = m_overlay.lock()) {
        if (IOverlayHost* host = overlay->GetHost()) {
            try {
                host->CloseOverlay(*overlay, false);
            } catch (...) {
                // A destructor cannot report it; the showing is forgotten below.
            }
        }
    }
    // The subscriptions capture a raw this and the open list holds a raw pointer to the dialog, so
    // both must go before the object does.
    ForgetShowing();
    m_layoutRoot.reset();
    m_commandSpace.reset();
    m_primaryButton.reset();
    m_secondaryButton.reset();
    m_closeButton.reset();
}

// ---- Properties and events ----

const StyledProperty<std::string>& ContentDialog::PrimaryButtonTextProperty()
{
    // The text doubles as the switch for showing the button: with the empty default it stays
    // hidden, and it appears once it is given a text. The secondary and close buttons work the
    // same way.
    static const auto& property
        = RegisterContentDialogProperty<std::string>("PrimaryButtonText", {}, kContentDialogMeasureFlags);
    return property;
}

const StyledProperty<std::string>& ContentDialog::SecondaryButtonTextProperty()
{
    static const auto& property
        = RegisterContentDialogProperty<std::string>("SecondaryButtonText", {}, kContentDialogMeasureFlags);
    return property;
}

const StyledProperty<std::string>& ContentDialog::CloseButtonTextProperty()
{
    static const auto& property
        = RegisterContentDialogProperty<std::string>("CloseButtonText", {}, kContentDialogMeasureFlags);
    return property;
}

const StyledProperty<std::shared_ptr<ICommand>>& ContentDialog::PrimaryButtonCommandProperty()
{
    // With the null default, a click raises its event and closes the dialog without running
    // anything.
    static const auto& property = RegisterContentDialogProperty<std::shared_ptr<ICommand>>("PrimaryButtonCommand", nullptr);
    return property;
}

const StyledProperty<std::shared_ptr<ICommand>>& ContentDialog::SecondaryButtonCommandProperty()
{
    static const auto& property
        = RegisterContentDialogProperty<std::shared_ptr<ICommand>>("SecondaryButtonCommand", nullptr);
    return property;
}

const StyledProperty<std::shared_ptr<ICommand>>& ContentDialog::CloseButtonCommandProperty()
{
    static const auto& property = RegisterContentDialogProperty<std::shared_ptr<ICommand>>("CloseButtonCommand", nullptr);
    return property;
}

const StyledProperty<CommandParameter>& ContentDialog::PrimaryButtonCommandParameterProperty()
{
    static const auto& property = RegisterContentDialogProperty<CommandParameter>("PrimaryButtonCommandParameter", {});
    return property;
}

const StyledProperty<CommandParameter>& ContentDialog::SecondaryButtonCommandParameterProperty()
{
    static const auto& property = RegisterContentDialogProperty<CommandParameter>("SecondaryButtonCommandParameter", {});
    return property;
}

const StyledProperty<CommandParameter>& ContentDialog::CloseButtonCommandParameterProperty()
{
    static const auto& property = RegisterContentDialogProperty<CommandParameter>("CloseButtonCommandParameter", {});
    return property;
}

const StyledProperty<bool>& ContentDialog::IsPrimaryButtonEnabledProperty()
{
    static const auto& property = RegisterContentDialogProperty<bool>("IsPrimaryButtonEnabled", true);
    return property;
}

const StyledProperty<bool>& ContentDialog::IsSecondaryButtonEnabledProperty()
{
    static const auto& property = RegisterContentDialogProperty<bool>("IsSecondaryButtonEnabled", true);
    return property;
}

const StyledProperty<ContentDialogButton>& ContentDialog::DefaultButtonProperty()
{
    // With the default of None, Enter presses nothing and the first available button gets the
    // initial focus.
    static const auto& property
        = RegisterContentDialogProperty<ContentDialogButton>("DefaultButton", ContentDialogButton::None, RenderFlags);
    return property;
}

RoutedEvent<ContentDialog, RoutedEventArgs>* ContentDialog::OpeningEvent()
{
    static auto* const event
        = RoutedEvent<ContentDialog, RoutedEventArgs>::Register("ContentDialog.Opening", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<ContentDialog, RoutedEventArgs>* ContentDialog::OpenedEvent()
{
    static auto* const event
        = RoutedEvent<ContentDialog, RoutedEventArgs>::Register("ContentDialog.Opened", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<ContentDialog, ContentDialogButtonClickEventArgs>* ContentDialog::PrimaryButtonClickEvent()
{
    static auto* const event = RoutedEvent<ContentDialog, ContentDialogButtonClickEventArgs>::Register(
        "ContentDialog.PrimaryButtonClick", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<ContentDialog, ContentDialogButtonClickEventArgs>* ContentDialog::SecondaryButtonClickEvent()
{
    static auto* const event = RoutedEvent<ContentDialog, ContentDialogButtonClickEventArgs>::Register(
        "ContentDialog.SecondaryButtonClick", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<ContentDialog, ContentDialogButtonClickEventArgs>* ContentDialog::CloseButtonClickEvent()
{
    static auto* const event = RoutedEvent<ContentDialog, ContentDialogButtonClickEventArgs>::Register(
        "ContentDialog.CloseButtonClick", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<ContentDialog, ContentDialogClosingEventArgs>* ContentDialog::ClosingEvent()
{
    static auto* const event = RoutedEvent<ContentDialog, ContentDialogClosingEventArgs>::Register(
        "ContentDialog.Closing", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<ContentDialog, ContentDialogClosedEventArgs>* ContentDialog::ClosedEvent()
{
    static auto* const event = RoutedEvent<ContentDialog, ContentDialogClosedEventArgs>::Register(
        "ContentDialog.Closed", RoutingStrategies::Bubble);
    return event;
}

std::string ContentDialog::GetPrimaryButtonText() const { return GetValue<std::string>(PrimaryButtonTextProperty()); }
void ContentDialog::SetPrimaryButtonText(std::string value) { SetValue(PrimaryButtonTextProperty(), std::move(value)); }
std::string ContentDialog::GetSecondaryButtonText() const { return GetValue<std::string>(SecondaryButtonTextProperty()); }
void ContentDialog::SetSecondaryButtonText(std::string value) { SetValue(SecondaryButtonTextProperty(), std::move(value)); }
std::string ContentDialog::GetCloseButtonText() const { return GetValue<std::string>(CloseButtonTextProperty()); }
void ContentDialog::SetCloseButtonText(std::string value) { SetValue(CloseButtonTextProperty(), std::move(value)); }

std::shared_ptr<ICommand> ContentDialog::GetPrimaryButtonCommand() const
{
    return GetValue<std::shared_ptr<ICommand>>(PrimaryButtonCommandProperty());
}
void ContentDialog::SetPrimaryButtonCommand(std::shared_ptr<ICommand> value)
{
    SetValue(PrimaryButtonCommandProperty(), std::move(value));
}
std::shared_ptr<ICommand> ContentDialog::GetSecondaryButtonCommand() const
{
    return GetValue<std::shared_ptr<ICommand>>(SecondaryButtonCommandProperty());
}
void ContentDialog::SetSecondaryButtonCommand(std::shared_ptr<ICommand> value)
{
    SetValue(SecondaryButtonCommandProperty(), std::move(value));
}
std::shared_ptr<ICommand> ContentDialog::GetCloseButtonCommand() const
{
    return GetValue<std::shared_ptr<ICommand>>(CloseButtonCommandProperty());
}
void ContentDialog::SetCloseButtonCommand(std::shared_ptr<ICommand> value)
{
    SetValue(CloseButtonCommandProperty(), std::move(value));
}

CommandParameter ContentDialog::GetPrimaryButtonCommandParameter() const
{
    return GetValue<CommandParameter>(PrimaryButtonCommandParameterProperty());
}
void ContentDialog::SetPrimaryButtonCommandParameter(CommandParameter value)
{
    SetValue(PrimaryButtonCommandParameterProperty(), std::move(value));
}
CommandParameter ContentDialog::GetSecondaryButtonCommandParameter() const
{
    return GetValue<CommandParameter>(SecondaryButtonCommandParameterProperty());
}
void ContentDialog::SetSecondaryButtonCommandParameter(CommandParameter value)
{
    SetValue(SecondaryButtonCommandParameterProperty(), std::move(value));
}
CommandParameter ContentDialog::GetCloseButtonCommandParameter() const
{
    return GetValue<CommandParameter>(CloseButtonCommandParameterProperty());
}
void ContentDialog::SetCloseButtonCommandParameter(CommandParameter value)
{
    SetValue(CloseButtonCommandParameterProperty(), std::move(value));
}

bool ContentDialog::GetIsPrimaryButtonEnabled() const { return GetValue<bool>(IsPrimaryButtonEnabledProperty()); }
void ContentDialog::SetIsPrimaryButtonEnabled(bool value) { SetValue(IsPrimaryButtonEnabledProperty(), value); }
bool ContentDialog::GetIsSecondaryButtonEnabled() const { return GetValue<bool>(IsSecondaryButtonEnabledProperty()); }
void ContentDialog::SetIsSecondaryButtonEnabled(bool value) { SetValue(IsSecondaryButtonEnabledProperty(), value); }

ContentDialogButton ContentDialog::GetDefaultButton() const
{
    return GetValue<ContentDialogButton>(DefaultButtonProperty());
}
void ContentDialog::SetDefaultButton(ContentDialogButton value) { SetValue(DefaultButtonProperty(), value); }

void ContentDialog::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    HeaderedContentControl::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    // These are the properties that the buttons display. Commands and their parameters are missing
    // from the list because PressButton reads them at the moment of the click. Before a template
    // is applied the parts are null, and the update passes over them.
    if (property == &PrimaryButtonTextProperty() || property == &SecondaryButtonTextProperty()
        || property == &CloseButtonTextProperty() || property == &IsPrimaryButtonEnabledProperty()
        || property == &IsSecondaryButtonEnabledProperty() || property == &DefaultButtonProperty())
        UpdateButtons();
}

void ContentDialog::RegisterClassHandlers()
{
    // The static initialiser runs once however many dialogs are constructed; a second registration
    // would make one Enter call OnKeyDown twice.
    static const bool registered = [] {
        Control::KeyDownEvent()->RegisterClassHandler<ContentDialog>(
            [](ContentDialog& dialog, KeyboardEventArgs& args) { dialog.OnKeyDown(args); }, kContentDialogHandlerPhases);
        return true;
    }();
    (void)registered;
}

void ContentDialog::RaiseWhereHandled(const RoutedEventBase* routedEvent, RoutedEventArgs& args)
{
    // When nobody listens, the args come back untouched, and a caller that reads Cancel afterwards
    // sees its initial value.
    if (HasEventHandlers(routedEvent))
        RaiseEvent(routedEvent, args);
}

// ---- Showing ----

IOverlayHost* ContentDialog::ResolveHost(Visual& target) const
{
    // The target may be the host itself; otherwise the host is found through the target's place in
    // the visual tree. Null makes ShowAt return false.
    if (auto* host = dynamic_cast<IOverlayHost*>(&target))
        return host;
    return VisualTree::GetOverlayHost(&target);
}

bool ContentDialog::ShowAt(Visual& target)
{
    VerifyOwnerThread(*this);
    IOverlayHost* host = ResolveHost(target);
    if (host == nullptr)
        return false;
    // Held until the showing ends: handlers may drop every outside reference.
    const auto self = std::static_pointer_cast<ContentDialog>(weak_from_this().lock());
    // A dialog not owned by a shared pointer cannot be shown, because the overlay is given a
    // shared pointer to it as content.
    if (self == nullptr)
        return false;
    // Showing an open dialog again on the same host counts as success and changes nothing.
    if (IsOpen() && host == m_host)
        return true;
    // Open, or opening, on another host: a second overlay would leave the
    // first one blocking its window with no dialog tracking it.
    if (m_host != nullptr && m_host != host)
        return false;
    for (const ContentDialogOpenEntry& entry : ContentDialogOpenList()) {
        if (entry.host != host)
            continue;
        // Reached while the dialog is still opening: if an Opening handler calls ShowAt again,
        // there is no overlay yet and IsOpen is false, but the entry is already listed. The inner
        // call returns true and the outer one carries on.
        if (entry.dialog == this)
            return true;
        // Thrown before any state of this dialog has changed, so there is nothing to roll back.
        throw std::logic_error(kContentDialogAlreadyOpenMessage);
    }

    // The entry goes in before Opening is raised, so a handler that tries to show another dialog
    // on this host meets the exception above instead of opening a second one.
    ContentDialogOpenList().push_back({ host, this });
    m_host = host;
    // The result of an earlier showing must not be read as the result of this one.
    m_result = ContentDialogResult::None;
    m_opened = false;
    try {
        RoutedEventArgs opening;
        RaiseWhereHandled(OpeningEvent(), opening);
        const std::shared_ptr<Overlay> overlay = CreateOverlay(self);
        // Connected before the overlay opens, so that a close during the opening is noticed as
        // well.
        ConnectOverlay(overlay);
        // A host that refuses is not an error: the showing is forgotten, and neither Opened nor
        // Closed is raised.
        if (!host->OpenOverlay(std::shared_ptr<Overlay>(overlay), &target)) {
            ForgetShowing();
            return false;
        }
        ApplySmokeBackdrop(*overlay);
        // Applied now, so that the button parts exist for the update and the focus that follow.
        ApplyTemplate();
        UpdateButtons();
        FocusInitialButton();
        // Set before Opened is raised: FinishClose raises Closed only for a showing with this
        // flag, and an Opened handler may hide the dialog at once.
        m_opened = true;
        RoutedEventArgs opened;
        RaiseWhereHandled(OpenedEvent(), opened);
    } catch (...) {
        // An exception from any step above, an Opening or Opened handler included, undoes the
        // showing without raising Closed.
        RollBackShowing();
        throw;
    }
    // True means that the showing took place; an Opened handler may already have closed it again.
    return true;
}

std::shared_ptr<Overlay> ContentDialog::CreateOverlay(const std::shared_ptr<ContentDialog>& self)
{
    // The overlay receives a shared pointer to the dialog while the dialog keeps a weak one to the
    // overlay, so the dialog's side adds no ownership cycle.
    auto overlay = std::make_shared<Overlay>();
    // The whole window area takes the pointer, so the content below cannot be clicked.
    overlay->SetVisualOption(true);
    overlay->SetFocusPolicy(Overlay::FocusPolicyTakesFocus);
    overlay->SetContentPlacement(Overlay::ContentPlacementCenter);
    // Black at an alpha of 0x4D, 77 of 255 or about 30 percent. It stays in place unless
    // ApplySmokeBackdrop finds a brush.
    overlay->SetBackdrop(SolidColorBrush::Create(Color::FromArgb(0x4D, 0, 0, 0)));
    overlay->SetContent(ContentValue(std::static_pointer_cast<Visual>(self)));
    return overlay;
}

void ContentDialog::ConnectOverlay(const std::shared_ptr<Overlay>& overlay)
{
    m_overlay = overlay;
    // Both callbacks capture a raw this and rely on ForgetShowing to end the subscriptions with
    // the showing.
    m_overlayCloseRequest = overlay->SubscribeClosing([this](Overlay&, bool& cancel) { OnOverlayCloseRequested(cancel); });
    // Overlays opened from inside the dialog route their events through it to
    // this overlay; only this overlay's own close finishes the dialog.
    m_overlayClosed = overlay->SubscribeHandler(
        Overlay::ClosedEvent(),
        [this, source = overlay.get()](LogicalObject&, RoutedEventArgs& args) {
            if (args.GetSource() == source)
                FinishClose();
        },
        this, kContentDialogHandlerPhases);
}

void ContentDialog::ApplySmokeBackdrop(Overlay& overlay)
{
    ValueBox found;
    // A resource that is not found, or that holds a null brush, leaves the default backdrop. One
    // of the wrong type throws, which makes ShowAt roll the showing back.
    const ResourceLookupStatus status
        = TryFindResource(ContentDialogSmokeFillKey(), &typeid(std::shared_ptr<Brush>), found);
    if (status == ResourceLookupStatus::TypeMismatch)
        throw std::bad_cast();
    if (status != ResourceLookupStatus::Found)
        return;
    const auto* brush = found.TryUnbox<std::shared_ptr<Brush>>();
    if (brush == nullptr)
        throw std::bad_cast();
    if (*brush != nullptr)
        overlay.SetBackdrop(*brush);
}

void ContentDialog::FocusInitialButton()
{
    ContentDialogButton chosen = GetDefaultButton();
    // The default button wins if it is available and the template has it. Otherwise the order is
    // primary, secondary, close: with Close as default but no close text, and a primary text of
    // "OK", the primary button is chosen.
    if (!IsButtonAvailable(chosen) || GetButtonPart(chosen) == nullptr) {
        const auto* first = std::find_if(kContentDialogButtons.begin(), kContentDialogButtons.end(),
            [this](ContentDialogButton button) { return IsButtonAvailable(button); });
        chosen = first != kContentDialogButtons.end() ? *first : ContentDialogButton::None;
    }
    const std::shared_ptr<Button> part = GetButtonPart(chosen);
    if (part == nullptr)
        return;
    // Focus is a courtesy of the showing, not a condition: without an input root or focus manager
    // the dialog still opens.
    IInputRoot* input = VisualTree::GetHostInputRoot(GetVisualRoot());
    FocusManager* focus = input != nullptr ? input->GetFocusManager() : nullptr;
    if (focus != nullptr)
        focus->Focus(part.get(), 1, KeyModifiers { 0 });
}

// A showing that failed after the host opened the overlay closes it too:
// left open, the full-window overlay would block the window with nothing
// tracking it.
void ContentDialog::RollBackShowing() noexcept
{
    // Null when the failure came before ConnectOverlay, for instance from an Opening handler; then
    // only the bookkeeping is undone. The pointer is taken here because ForgetShowing clears
    // m_overlay.
    const std::shared_ptr<Overlay> overlay = m_overlay.lock();
    // Ended first, so that the close below is not taken for a finished showing.
    m_overlayCloseRequest.Reset();
    m_overlayClosed.Reset();
    if (overlay != nullptr && overlay->GetHost() != nullptr) {
        try {
            overlay->GetHost()->CloseOverlay(*overlay, false);
        } catch (...) {
            // The failure that stopped the showing is the one to report.
        }
    }
    ForgetShowing();
}

void ContentDialog::ForgetShowing() noexcept
{
    // Drops the records of a showing without closing the overlay or raising an event; callers that
    // need either do it themselves. m_result is left alone so that it can be read after the close.
    // Repeating the call changes nothing.
    m_overlayCloseRequest.Reset();
    m_overlayClosed.Reset();
    m_overlay.reset();
    ContentDialogRemoveFromOpenList(*this);
    m_host = nullptr;
    m_opened = false;
}

bool ContentDialog::IsOpen() const
{
    // The overlay is asked instead of a flag being kept, so the answer is false during Opening and
    // turns false as soon as the overlay reports itself closed.
    const std::shared_ptr<Overlay> overlay = m_overlay.lock();
    return overlay != nullptr && overlay->GetIsOpen();
}

// ---- Closing ----

bool ContentDialog::Hide()
{
    // A dialog that is not open counts as hidden. For an open one, a Closing handler can still
    // refuse, and Hide then returns false.
    if (!IsOpen())
        return true;
    return TryClose(ContentDialogResult::None, true);
}

bool ContentDialog::TryClose(ContentDialogResult result, bool raiseClosing)
{
    VerifyOwnerThread(*this);
    // A nested call from within a close that is finishing has nothing left to do and reports
    // success.
    if (!IsOpen() || m_finishing)
        return true;
    // Closing and Closed handlers may drop every outside reference.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    if (raiseClosing) {
        // Handlers see the result the dialog is about to close with and can decide on it.
        ContentDialogClosingEventArgs closing(result);
        RaiseWhereHandled(ClosingEvent(), closing);
        if (closing.Cancel)
            return false;
        // A handler closed it already.
        if (!IsOpen())
            return false;
    }

    // Closing the overlay raises its Closed event, whose handler calls FinishClose without
    // arguments, so the result travels in this field.
    m_pendingResult = result;
    // Tells OnOverlayCloseRequested that this close has been through TryClose; without it, Closing
    // handlers would be asked a second time and could veto a close already agreed.
    m_closing = true;
    // Kept for the comparison after the close, when m_overlay may be empty or belong to a new
    // showing.
    const std::shared_ptr<Overlay> overlay = m_overlay.lock();
    if (overlay != nullptr && overlay->GetHost() != nullptr) {
        try {
            overlay->GetHost()->CloseOverlay(*overlay, false);
        } catch (...) {
            // Left set, the flag would let later close requests through without asking the Closing
            // handlers.
            m_closing = false;
            throw;
        }
    }
    m_closing = false;
    // Only this showing is finished here: a Closed handler may have shown the
    // dialog again, with a new overlay.
    if (m_overlay.lock() == overlay && IsOpen())
        FinishClose();
    // False when the overlay stayed open, and also when a Closed handler has shown the dialog
    // again.
    return !IsOpen();
}

void ContentDialog::OnOverlayCloseRequested(bool& cancel)
{
    // Only closes that did not start in TryClose or in the destructor go on from here. They carry
    // no button, so handlers are offered the result None.
    if (m_closing || m_finishing)
        return;
    ContentDialogClosingEventArgs closing(ContentDialogResult::None);
    RaiseWhereHandled(ClosingEvent(), closing);
    if (closing.Cancel) {
        cancel = true;
        return;
    }
    // Overwrites whatever an earlier attempt may have left, so that FinishClose reports None for
    // this close.
    m_pendingResult = ContentDialogResult::None;
}

void ContentDialog::FinishClose()
{
    if (m_finishing)
        return;
    // A Closed handler may drop the last outside reference.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    // Set while the showing is dismantled and cleared before any handler runs, so that a Closed
    // handler can show and close the dialog again.
    m_finishing = true;
    // The exchange empties the pending result, so that the next close cannot inherit it: after a
    // close by the primary button, a later one begun by the host reports None.
    m_result = std::exchange(m_pendingResult, ContentDialogResult::None);
    // This flag and the overlay pointer are read before ForgetShowing clears them.
    const bool wasOpened = m_opened;
    const std::shared_ptr<Overlay> overlay = m_overlay.lock();
    ForgetShowing();
    m_finishing = false;

    // Failures are collected so that Closed is still raised when clearing the content throws. The
    // first one is rethrown at the end.
    std::exception_ptr failure;
    // The closed overlay lives on while its host finishes the close; released
    // now, the dialog can be shown again at once, from a Closed handler too.
    if (overlay != nullptr && overlay->GetContent().GetElement().get() == this)
        Internal::CollectFirstException(failure, [&] { overlay->ClearContent(); });
    // A showing that ended before Opened was due, for example during the opening of the overlay,
    // raises no Closed.
    if (wasOpened) {
        Internal::CollectFirstException(failure, [&] {
            ContentDialogClosedEventArgs closed(m_result);
            RaiseWhereHandled(ClosedEvent(), closed);
        });
    }
    Internal::RethrowIfFailed(failure);
}

// ---- Buttons ----

bool ContentDialog::IsButtonAvailable(ContentDialogButton button) const
{
    switch (button) {
    case ContentDialogButton::Primary:
        return !GetPrimaryButtonText().empty() && GetIsPrimaryButtonEnabled();
    case ContentDialogButton::Secondary:
        return !GetSecondaryButtonText().empty() && GetIsSecondaryButtonEnabled();
    // The close button has no enabled property, so a text alone makes it available.
    case ContentDialogButton::Close:
        return !GetCloseButtonText().empty();
    case ContentDialogButton::None:
        break;
    }
    return false;
}

std::shared_ptr<Button> ContentDialog::GetButtonPart(ContentDialogButton button) const
{
    // The result is null for None, before a template is applied and for a button the template
    // lacks, so callers check it before use.
    switch (button) {
    case ContentDialogButton::Primary:
        return m_primaryButton;
    case ContentDialogButton::Secondary:
        return m_secondaryButton;
    case ContentDialogButton::Close:
        return m_closeButton;
    case ContentDialogButton::None:
        break;
    }
    return nullptr;
}

void ContentDialog::PressButton(ContentDialogButton button)
{
    // Clicks and Enter both come through here, so the check is made once for both. It also turns
    // None away before the switch.
    if (!IsButtonAvailable(button))
        return;
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    ContentDialogButtonClickEventArgs click;
    std::shared_ptr<ICommand> command;
    CommandParameter parameter;
    ContentDialogResult result = ContentDialogResult::None;
    switch (button) {
    case ContentDialogButton::Primary:
        // The event is raised before the command and its parameter are read, so a click handler
        // can still replace them or set the cancel flag. The other cases keep the same order.
        RaiseWhereHandled(PrimaryButtonClickEvent(), click);
        command = GetPrimaryButtonCommand();
        parameter = GetPrimaryButtonCommandParameter();
        result = ContentDialogResult::Primary;
        break;
    case ContentDialogButton::Secondary:
        RaiseWhereHandled(SecondaryButtonClickEvent(), click);
        command = GetSecondaryButtonCommand();
        parameter = GetSecondaryButtonCommandParameter();
        result = ContentDialogResult::Secondary;
        break;
    // The result stays None, so closing by this button and calling Hide give the same result; a
    // caller that must tell them apart can listen for the click event.
    case ContentDialogButton::Close:
    case ContentDialogButton::None:
        RaiseWhereHandled(CloseButtonClickEvent(), click);
        command = GetCloseButtonCommand();
        parameter = GetCloseButtonCommandParameter();
        break;
    }
    // Cancelling the click stops the command as well as the close.
    if (click.Cancel)
        return;
    // The command runs before Closing is raised, so a Closing handler that refuses keeps the
    // dialog open but does not undo the command.
    if (command != nullptr)
        ExecuteCommand(command, parameter, this);
    TryClose(result, true);
}

void ContentDialog::OnKeyDown(KeyboardEventArgs& args)
{
    // If a focused button has already handled Enter, the default button is not pressed on top of
    // it.
    if (args.IsHandled())
        return;
    if (args.GetKey() != Key::Enter && args.GetKey() != Key::NumpadEnter)
        return;
    // With no default button, or one that is hidden or disabled, the key stays unhandled and
    // travels on.
    const ContentDialogButton button = GetDefaultButton();
    if (!IsButtonAvailable(button))
        return;
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    PressButton(button);
    // Handled even if a click handler cancelled the press, because the dialog has acted on the
    // key.
    args.SetHandled();
}

void ContentDialog::UpdateButtons()
{
    // The accent follows the default button even where the layout stops early.
    try {
        UpdateButtonLayout();
    } catch (...) {
        UpdateButtonAccents();
        throw;
    }
    UpdateButtonAccents();
}

void ContentDialog::UpdateButtonLayout()
{
    // Same order as kContentDialogButtons, since the loop below uses one index for both.
    const std::string texts[] = { GetPrimaryButtonText(), GetSecondaryButtonText(), GetCloseButtonText() };
    const bool hasPrimary = !texts[0].empty();
    const bool hasSecondary = !texts[1].empty();
    const bool hasClose = !texts[2].empty();
    for (std::size_t index = 0; index < kContentDialogButtons.size(); ++index) {
        const ContentDialogButton button = kContentDialogButtons[index];
        const std::shared_ptr<Button> part = GetButtonPart(button);
        if (part == nullptr)
            continue;
        const std::string& text = texts[index];
        // Visibility depends on the text alone: a disabled button with a text stays visible.
        part->SetIsVisible(!text.empty());
        // An emptied text leaves the old content on the now hidden button.
        if (!text.empty())
            part->SetContent(ContentValue::FromData(text));
        if (button == ContentDialogButton::Primary)
            part->SetIsEnabled(GetIsPrimaryButtonEnabled());
        else if (button == ContentDialogButton::Secondary)
            part->SetIsEnabled(GetIsSecondaryButtonEnabled());
        // A starting position that holds when the method returns early below. The close button
        // keeps column 4; the other two may be moved at the end.
        Grid::SetColumn(*part, button == ContentDialogButton::Close ? 4 : 0);
    }

    if (m_commandSpace == nullptr)
        return;
    if (!hasPrimary && !hasSecondary && !hasClose) {
        // With no button to show, the whole command area is hidden, so that it leaves no empty
        // strip.
        m_commandSpace->SetIsVisible(false);
        return;
    }
    m_commandSpace->SetIsVisible(true);
    // A command space laid out otherwise is the template's own affair.
    if (m_commandSpace->GetColumnDefinitions().size() < 5)
        return;

    // Two halves with an 8-pixel gap; three buttons take three equal columns.
    std::array<GridLength, 5> widths { GridLength::Star(1.0), GridLength(0.0), GridLength(0.0), GridLength(8.0),
        GridLength::Star(1.0) };
    int primaryColumn = 0;
    int secondaryColumn = 0;
    // Over a width of 316, three buttons take columns 0, 2 and 4 at (316 - 16) / 3 = 100 each.
    // Otherwise columns 1 and 2 have no width, and the halves at columns 0 and 4 get (316 - 8) / 2
    // = 154 each.
    if (hasPrimary && hasSecondary && hasClose) {
        widths[1] = GridLength(8.0);
        widths[2] = GridLength::Star(1.0);
        secondaryColumn = 2;
    } else if (hasSecondary && !hasClose) {
        // Without a close button the secondary one takes the right half, whether or not a primary
        // is there. With a close button and no primary it stays in column 0.
        secondaryColumn = 4;
    } else if (hasPrimary && !hasSecondary && !hasClose) {
        // A lone primary button sits in the right half, where a lone secondary or close button
        // goes too.
        primaryColumn = 4;
    }
    // The five columns are rewritten each time, because an earlier pass with three buttons may
    // have left other widths. Any further columns of the template are not touched.
    for (std::size_t column = 0; column < widths.size(); ++column)
        m_commandSpace->SetColumnDefinition(column, GridDefinition(widths[column]));
    if (m_primaryButton != nullptr)
        Grid::SetColumn(*m_primaryButton, primaryColumn);
    if (m_secondaryButton != nullptr)
        Grid::SetColumn(*m_secondaryButton, secondaryColumn);
}

void ContentDialog::UpdateButtonAccents()
{
    const ContentDialogButton defaultButton = GetDefaultButton();
    for (const ContentDialogButton button : kContentDialogButtons) {
        const std::shared_ptr<Button> part = GetButtonPart(button);
        if (part == nullptr)
            continue;
        // The button's root part comes from its own template, so that template has to be applied
        // before the root is asked for.
        part->ApplyTemplate();
        const std::shared_ptr<Control> root = part->GetRootPart();
        if (button == defaultButton) {
            // Adding on one button and removing on the rest lets the accent move when
            // DefaultButton changes. It marks the default button even while that button is
            // disabled.
            part->AddClass(kContentDialogAccentClass);
            if (root != nullptr)
                root->AddClass(kContentDialogAccentRootClass);
        } else {
            part->RemoveClass(kContentDialogAccentClass);
            if (root != nullptr)
                root->RemoveClass(kContentDialogAccentRootClass);
        }
    }
}

// ---- Template ----

void ContentDialog::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    // The command space is left out of the reported names, in line with its being optional.
    visitor(ContentDialogLayoutRootKey());
    visitor(ContentDialogPrimaryButtonKey());
    visitor(ContentDialogSecondaryButtonKey());
    visitor(ContentDialogCloseButtonKey());
}

Control::ControlThemeKey ContentDialog::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(ContentDialog));
}

void ContentDialog::OnTemplateChanging()
{
    HeaderedContentControl::OnTemplateChanging();
    // The parts are held strongly; without this the dialog would keep the old template's elements
    // alive and go on updating them until the next template is applied.
    m_layoutRoot.reset();
    m_commandSpace.reset();
    m_primaryButton.reset();
    m_secondaryButton.reset();
    m_closeButton.reset();
}

void ContentDialog::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    HeaderedContentControl::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    std::shared_ptr<Panel> layoutRoot
        = scope != nullptr ? TemplatePartKey::Find<Panel>(ContentDialogLayoutRootKey(), *scope) : nullptr;
    if (layoutRoot == nullptr)
        ThrowMissingTemplatePart(ContentDialogLayoutRootKey());
    m_layoutRoot = std::move(layoutRoot);
    // A missing scope leaves the layout root null and so ends at the throw above, which is why
    // scope is used unchecked from here on.
    m_primaryButton = TemplatePartKey::Find<Button>(ContentDialogPrimaryButtonKey(), *scope);
    m_secondaryButton = TemplatePartKey::Find<Button>(ContentDialogSecondaryButtonKey(), *scope);
    m_closeButton = TemplatePartKey::Find<Button>(ContentDialogCloseButtonKey(), *scope);
    // An element of this name that is not a grid counts as missing; the buttons are then updated
    // without any column widths being set.
    m_commandSpace = std::dynamic_pointer_cast<Grid>(scope->Find(ContentDialogCommandSpaceName()));

    for (const ContentDialogButton button : kContentDialogButtons) {
        const std::shared_ptr<Button> part = GetButtonPart(button);
        if (part == nullptr)
            continue;
        // A click on a button that is not available is swallowed too.
        OwnTemplateSubscription(part->SubscribeHandler(
            ButtonBase::ClickEvent(),
            [this, button](LogicalObject&, RoutedEventArgs& click) {
                // Marked before the press, because pressing can close the dialog and run handlers.
                // The inner button's click is thus reported outside as the dialog's own click
                // event.
                click.SetHandled();
                PressButton(button);
            },
            this, kContentDialogHandlerPhases));
    }
    // The texts, enabled states and default button may have been set before these parts existed,
    // so they are applied to them now.
    UpdateButtons();
}

} // namespace Tovalin
