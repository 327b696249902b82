/*
 * Hosts the ink surface, pointer view, tool announcement and text note editor in one grid that
 * covers a display, and routes input between them. Mode, tool, style and document calls mostly
 * pass straight through to the surface, but those that would strand an open text note commit it
 * first. Key presses bubble up to the window, while pointer presses are seen on their way down, so
 * that a press outside an open note can end it before the surface gets it. An open editor switches
 * the window's own key handling off. Callbacks registered here capture the window by raw pointer,
 * so the destructor has to detach them all from whatever may outlive it.
 */
#include "app/canvas/InkCanvasWindow.h"

#include "app/ink/InkDocument.h"
#include "app/canvas/InkNoteMeasurement.h"
#include "app/canvas/InkPointerView.h"
#include "app/canvas/InkSurface.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextLayout.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace Scrivlet {

namespace {

constexpr Tovalin::Color CanvasWhiteboardColor = Tovalin::Color::FromArgb(255, 0xF8, 0xF8, 0xF6);
constexpr Tovalin::Color CanvasBlackboardColor = Tovalin::Color::FromArgb(255, 0x14, 0x14, 0x16);
constexpr Tovalin::Color CanvasNoteDefaultColor = Tovalin::Color::FromArgb(255, 0xFF, 0x48, 0x48);
// The announcement's distance from the top and from the other edges and the toolbar.
constexpr double CanvasAnnouncementTop = 32.0;
constexpr double CanvasAnnouncementSide = 16.0;
// The only level the canvas asks for: the platform's plain transparency.
constexpr auto CanvasTransparentLevel = static_cast<Tovalin::WindowTransparencyLevel>(1);

} // namespace

// A null document is replaced by a fresh one, so m_document is never null afterwards. The surface
// joins the grid before the pointer view, which puts the pointer view later in child order.
InkCanvasWindow::InkCanvasWindow(Tovalin::PlatformDisplay display, std::shared_ptr<InkDocument> document)
    : m_display(std::move(display))
    , m_document(document != nullptr ? std::move(document) : std::make_shared<InkDocument>())
    , m_root(std::make_shared<Tovalin::Grid>())
    , m_surface(std::make_shared<InkSurface>())
{
    m_noteStyle.color = CanvasNoteDefaultColor;
    BuildSurface();
    m_pointerView = std::make_shared<InkPointerView>();
    m_root->AddChild(m_pointerView);
    ApplyWindowSettings();
    SetContent(Tovalin::ContentValue(m_root));

    // A new scale changes both the surface's render resolution and the client size that covers the
    // same pixels, so the two are updated together.
    m_dpiSubscription = SubscribePropertyChanged(DpiScaleProperty(), [this](const Tovalin::PropertyChangedEventArgs&) {
        const Tovalin::DpiScale scale = GetDpiScale();
        m_surface->SetRenderScale(scale.x, scale.y);
        CoverDisplay();
    });
    // The subscription reports only later changes, so the scale the window starts with is handed
    // to the surface once here.
    const Tovalin::DpiScale scale = GetDpiScale();
    m_surface->SetRenderScale(scale.x, scale.y);
    m_activatedSubscription = SubscribeActivated([this](Tovalin::Window&, bool active) {
        // A modifier released while another window had the keyboard never reaches the surface.
        if (!active)
            m_surface->UpdateModifiers(Tovalin::KeyModifier::None);
    });
    RegisterWindowHandlers();
}

InkCanvasWindow::~InkCanvasWindow()
{
    // A note that ended while its paste was laid out keeps its text; an
    // open one goes with the window.
    try {
        // Only a paste whose note has already ended is landed; passing no layout has the text laid
        // out here rather than waited for. Whatever this throws is swallowed, because an exception
        // leaving a destructor would terminate the process.
        if (m_notePaste.has_value() && m_notePaste->ended.has_value())
            LandNotePaste(std::nullopt);
    } catch (...) {
    }
    m_notePaste.reset();
    // The scheduled hide, like the two subscriptions after it, calls back through a raw window
    // pointer and must be gone before the members it uses.
    m_announcementHide.Reset();
    m_activatedSubscription.Reset();
    m_dpiSubscription.Reset();
    // Others may keep the surface alive; its callbacks must not reach a window that is gone.
    m_surface->SetDocumentChangedHandler({});
    m_surface->SetActivationRequestedHandler({});
    m_surface->SetTextNoteRequestedHandler({});
    m_surface->SetInteractionEndedHandler({});
    m_surface->SetMosaicCompletedHandler({});
    m_surface->SetMosaicCaptureRequestedHandler({});
    m_documentChangedHandler = {};
    m_escapeHandler = {};
    m_keyHandler = {};
    m_activationHandler = {};
    m_textEditingChangedHandler = {};
}

// The document goes in before any callback is connected. The lambdas hold the window without
// owning it; the destructor replaces them with empty ones.
void InkCanvasWindow::BuildSurface()
{
    m_surface->SetDocument(m_document);
    m_surface->SetDocumentChangedHandler([this] { RaiseDocumentChanged(); });
    m_surface->SetActivationRequestedHandler([this] { ActivateForInput(); });
    m_surface->SetTextNoteRequestedHandler(
        [this](Tovalin::Point point, std::optional<std::size_t> index) { BeginTextNote(point, index); });
    m_surface->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Stretch);
    m_surface->SetIsFocusable(true);
    m_surface->SetVerticalAlignment(Tovalin::VerticalAlignment::Stretch);
    m_root->AddChild(m_surface);
}

void InkCanvasWindow::ApplyWindowSettings()
{
    SetTitle("Scrivlet");
    SetKind(Tovalin::WindowKind::Tool);
    // A first size, in the units the display was listed with; CoverDisplay replaces it with one
    // computed from pixels as soon as a mode is applied or the scale changes.
    SetClientSize({ m_display.Size.width, m_display.Size.height });
    if (!m_display.Id.empty())
        SetPosition(Tovalin::ScreenPoint { m_display.Id, 0.0, 0.0 });
    SetCanResize(false);
    SetCanMinimize(false);
    SetCanMaximize(false);
    SetShowInTaskbar(false);
    SetDesktopOverlay(true);
    // A canvas that took activation on being shown or clicked would pull the keyboard away from
    // the program being annotated. ActivateForInput asks for it explicitly instead.
    SetActivatable(false);
    SetDecorations(Tovalin::WindowDecorations::None);
    SetTransparencyLevels({ CanvasTransparentLevel });
    SetBackground(Tovalin::Color());
}

void InkCanvasWindow::CoverDisplay()
{
    // The display's pixels at the window's own scale: the size in device-independent
    // units was read at the display's scale then, and when the DPI changed since,
    // it would make the canvas and its frames several times the display.
    if (m_display.PixelSize.width <= 0 || m_display.PixelSize.height <= 0)
        return;
    // Dividing pixels by the window's scale gives device-independent units: 3840 x 2160 pixels at
    // a scale of 1.5 become 2560 x 1440. A display without a positive pixel size has returned
    // above and keeps its earlier client size.
    const Tovalin::DpiScale scale = GetDpiScale().Sanitized();
    SetClientSize({ m_display.PixelSize.width / scale.x, m_display.PixelSize.height / scale.y });
}

void InkCanvasWindow::RegisterWindowHandlers()
{
    using Tovalin::LogicalObject;
    using Tovalin::RoutedEventArgs;
    using Tovalin::RoutingStrategies;
    const RoutingStrategies directAndBubble = RoutingStrategies::Direct | RoutingStrategies::Bubble;
    // Key handlers bubble, so a focused child such as the note editor sees the key first and can
    // mark it handled; OnKeyDown checks for that.
    AddHandler(
        Tovalin::Control::KeyUpEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) { OnKeyUp(static_cast<Tovalin::KeyboardEventArgs&>(args)); },
        this, directAndBubble, false);
    AddHandler(
        Tovalin::Control::KeyDownEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) { OnKeyDown(static_cast<Tovalin::KeyboardEventArgs&>(args)); },
        this, directAndBubble, false);
    // Tunnelling brings the press here before it reaches the surface. OnPointerPressed depends on
    // this order: handled on the way back up, a press that ends a note would already have started
    // a stroke.
    AddHandler(
        Tovalin::Visual::PointerPressedEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) {
            OnPointerPressed(static_cast<Tovalin::PointerEventArgs&>(args));
        },
        this, RoutingStrategies::Tunnel, true);
}

bool InkCanvasWindow::IsInteracting() const
{
    return m_surface->IsInteracting();
}

// Input passes through only when drawing is off and no board is shown. With drawing off and a
// whiteboard up, passthrough is false, because the board hides the desktop that the clicks would
// land on.
void InkCanvasWindow::ApplyMode(bool drawingActive, InkBoardMode board)
{
    const bool boardShown = board == InkBoardMode::Whiteboard || board == InkBoardMode::Blackboard;
    const bool passthrough = !drawingActive && !boardShown;
    if (passthrough) {
        // A canvas that lets input through can no longer edit a note, so its text is kept now,
        // while the surface is still in its old mode.
        CommitTextNote();
        CancelAnnouncementHide();
        if (m_announcementBorder != nullptr)
            m_announcementBorder->SetIsVisible(false);
    }
    m_surface->SetBoardMode(board);
    if (board == InkBoardMode::Whiteboard)
        m_boardColor = CanvasWhiteboardColor;
    else if (board == InkBoardMode::Blackboard)
        m_boardColor = CanvasBlackboardColor;
    else
        m_boardColor.reset();
    SetBackground(m_boardColor.value_or(Tovalin::Color()));
    // Set before ApplyVisibility, so that a window shown there appears with the right input
    // behaviour from the start.
    SetInputPassthrough(passthrough);
    SetActivatable(false);
    ApplyVisibility(passthrough, boardShown);
    // Shown, the window has the scale of the display it lies on now.
    CoverDisplay();
}

// Hides or shows the canvas by what the platform can do. The actual transparency level is
// consulted only once a platform window is live, and a board skips that test since it paints an
// opaque background anyway.
void InkCanvasWindow::ApplyVisibility(bool passthrough, bool boardShown)
{
    // Without real transparency an empty canvas would black out its display.
    if (HasLivePlatformWindow() && !boardShown && GetActualTransparencyLevel() != CanvasTransparentLevel) {
        Hide();
        return;
    }
    // Where input can pass through, a passive canvas may stay on screen, so its ink remains
    // visible while the desktop is used.
    if (GetPlatformCapabilities().inputPassthrough) {
        if (!GetIsPlatformVisible())
            Show(false);
        return;
    }
    // Without passthrough a passive canvas would swallow the desktop's clicks.
    if (passthrough) {
        Hide();
        return;
    }
    if (!HasLivePlatformWindow())
        Show(false);
}

// An installed activation handler replaces the window's own Activate. Focus moves to the surface
// whether or not activation succeeded, except while a note is open, whose editor must keep it; the
// result reports activation alone.
bool InkCanvasWindow::ActivateForInput()
{
    if (!GetIsPlatformVisible() || GetInputPassthrough())
        return false;
    const bool activated = m_activationHandler ? m_activationHandler() : Activate();
    if (m_editor == nullptr) {
        if (Tovalin::FocusManager* focus = GetFocusManager())
            focus->Focus(m_surface.get(), 1, Tovalin::KeyModifier::None);
    }
    return activated;
}

void InkCanvasWindow::SetTool(InkTool tool)
{
    // Choosing the text tool again leaves an open note open; any other tool commits it before the
    // surface switches.
    if (tool != InkTool::Text)
        CommitTextNote();
    m_surface->SetTool(tool);
}

void InkCanvasWindow::SetToolStyles(const InkToolStyles& styles)
{
    m_toolStyles = styles;
    m_surface->SetToolStyles(styles);
    // Without an open note there is no editor to restyle, and m_noteStyle is left alone. With one,
    // the new font can change the text's measure, so the layout is updated after the style is
    // applied.
    if (m_editor == nullptr)
        return;
    m_noteStyle.color = styles.textColor;
    m_noteStyle.fontFamily = styles.textFontFamily;
    m_noteStyle.fontSize = styles.textFontSize;
    m_noteStyle.bold = styles.textBold;
    m_noteStyle.italic = styles.textItalic;
    ApplyNoteStyleToEditor(*m_editor);
    UpdateTextNoteLayout();
}

void InkCanvasWindow::SetFadeMode(InkFadeMode mode)
{
    m_surface->SetFadeMode(mode);
}

void InkCanvasWindow::SetAnnotationsVisible(bool visible)
{
    if (!visible)
        CommitTextNote();
    m_surface->SetAnnotationsVisible(visible);
}

bool InkCanvasWindow::AddStroke(InkStroke stroke)
{
    // Ownership of the stroke moves to the document. The surface did not make this change itself,
    // so on success it is refreshed and the change is announced by hand; a refusal does neither.
    if (!m_document->AddStroke(std::move(stroke), InkFadeMode::Off, m_document->Now()))
        return false;
    m_surface->RefreshFromDocument();
    RaiseDocumentChanged();
    return true;
}

bool InkCanvasWindow::DiscardInteraction()
{
    return m_surface->DiscardInteraction();
}

bool InkCanvasWindow::DiscardEditing()
{
    // The note is dropped first. The result speaks only for the surface's interaction, so false
    // can be returned even though a note was cancelled.
    CancelTextNote();
    return DiscardInteraction();
}

void InkCanvasWindow::CommitEditing()
{
    // The order matters: ending the note can leave it waiting for its paste, which the next step
    // then lands, and only after that does the surface commit its own work.
    CommitTextNote();
    // The window may go next: a paste still laid out goes in now.
    LandNotePaste(std::nullopt);
    m_surface->Commit();
}

void InkCanvasWindow::CompactDocument()
{
    // Compaction renumbers strokes, and an open note, or one whose paste
    // is still laid out, remembers the index it edits.
    if (m_editor == nullptr && !m_notePaste.has_value())
        m_surface->CompactDocument();
}

void InkCanvasWindow::OnFadeTick(std::int64_t nowNs)
{
    m_surface->OnFadeTick(nowNs);
}

void InkCanvasWindow::RefreshFromDocument()
{
    m_surface->RefreshFromDocument();
}

void InkCanvasWindow::SetMosaicSource(std::shared_ptr<const InkMosaicSource> source)
{
    m_surface->SetMosaicSource(std::move(source));
}

void InkCanvasWindow::SetPointerMarkers(const std::array<PointerMarker, 3>& markers)
{
    m_pointerView->SetMarkers(markers);
}

void InkCanvasWindow::ShowAnnouncement(std::string text, std::optional<Tovalin::Rect> avoid)
{
    // The earlier timer has to go first, or it would take down the new text too soon: for calls at
    // 0 and 1000 ms, the hide comes at 2600 ms, not at 1600. The text is set before placement
    // because placement measures it.
    CancelAnnouncementHide();
    EnsureAnnouncement();
    m_announcementText->SetText(std::move(text));
    PlaceAnnouncement(avoid);
    m_announcementBorder->SetIsVisible(true);
    // An announcement that cannot be taken down on time is not shown at all.
    if (!ScheduleAnnouncementHide())
        m_announcementBorder->SetIsVisible(false);
}

void InkCanvasWindow::EnsureAnnouncement()
{
    if (m_announcementBorder != nullptr)
        return;
    auto text = std::make_shared<Tovalin::TextBlock>();
    Tovalin::TextElement::SetFontSize(*text, 18.0);
    Tovalin::TextElement::SetFontWeight(*text, Tovalin::FontWeight { 600 });
    text->SetForeground(Tovalin::Color::FromArgb(255, 0xFF, 0xFF, 0xFF));
    auto border = std::make_shared<Tovalin::Border>();
    border->SetChild(text);
    border->SetBackground(Tovalin::Color::FromArgb(250, 0x18, 0x18, 0x18));
    border->SetBorderBrush(Tovalin::Color::FromArgb(128, 0xFF, 0xFF, 0xFF));
    border->SetBorderThickness(Tovalin::Thickness(1.0));
    border->SetPadding(Tovalin::Thickness(18.0, 10.0, 18.0, 10.0));
    border->SetCornerRadius(Tovalin::CornerRadius(8.0));
    border->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Center);
    border->SetVerticalAlignment(Tovalin::VerticalAlignment::Top);
    // Presses on the announcement must fall through to the surface, so it takes neither hits nor
    // focus.
    border->SetIsHitTestVisible(false);
    border->SetIsFocusable(false);
    border->SetZIndex(2);
    m_root->AddChild(border);
    m_announcementText = std::move(text);
    m_announcementBorder = std::move(border);
}

void InkCanvasWindow::PlaceAnnouncement(const std::optional<Tovalin::Rect>& avoid)
{
    Tovalin::Border& border = *m_announcementBorder;
    // The default place is restored on every call, since an earlier one may have moved the border
    // below a toolbar. The size computation below also counts on exactly these margins.
    border.SetMargin(Tovalin::Thickness(CanvasAnnouncementSide, CanvasAnnouncementTop, CanvasAnnouncementSide,
        CanvasAnnouncementSide));
    if (!avoid)
        return;
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    border.Measure({ unbounded, unbounded });
    const Tovalin::Size desired = border.GetDesiredSize();
    // The desired size includes the margins, so they are taken off again: 232 x 90 leaves a box of
    // 200 x 42. Clamping at zero keeps a tiny measure from turning negative.
    const double width = std::max(desired.width - 2 * CanvasAnnouncementSide, 0.0);
    const double height = std::max(desired.height - CanvasAnnouncementTop - CanvasAnnouncementSide, 0.0);
    const Tovalin::Size canvas = GetClientContentSize();
    const double left = (canvas.width - width) / 2;
    // Both axes must overlap, and edges that merely touch do not count. On a canvas 1000 wide,
    // that box spans 400 to 600 across and 32 to 74 down; a toolbar from 300 to 700 across and 0
    // to 60 down overlaps it, and the text moves to 76.
    const bool overlaps = left < avoid->Right() && avoid->Left() < left + width
        && CanvasAnnouncementTop < avoid->Bottom() && avoid->Top() < CanvasAnnouncementTop + height;
    if (!overlaps)
        return;
    // A toolbar over the top place leaves no room above it: the text goes below it when it fits there.
    const double top = avoid->Bottom() + CanvasAnnouncementSide;
    // When the text and its bottom margin do not fit below, the default margin set above stays and
    // the text overlaps the toolbar.
    if (top + height + CanvasAnnouncementSide > canvas.height)
        return;
    border.SetMargin(Tovalin::Thickness(CanvasAnnouncementSide, top, CanvasAnnouncementSide, CanvasAnnouncementSide));
}

bool InkCanvasWindow::ScheduleAnnouncementHide()
{
    Tovalin::ApplicationBase* application = Tovalin::ApplicationBase::Current();
    if (application == nullptr)
        return false;
    auto hide = [this] {
        HideAnnouncement();
    };
    // A failure to post is reported as false rather than thrown, so that ShowAnnouncement can take
    // the text down again.
    try {
        const Tovalin::DispatcherHandle dispatcher = application->Dispatcher().GetHandle();
        m_announcementHide = m_scheduler ? m_scheduler(dispatcher, AnnouncementMilliseconds, std::move(hide))
                                         : dispatcher.PostDelayed(AnnouncementMilliseconds, std::move(hide));
    } catch (const std::exception&) {
        return false;
    }
    // An empty subscription means that nothing will fire, which counts as a failure as well.
    return !m_announcementHide.IsEmpty();
}

void InkCanvasWindow::HideAnnouncement()
{
    if (m_announcementBorder != nullptr)
        m_announcementBorder->SetIsVisible(false);
    m_announcementHide.Reset();
}

// Stops the timer only; the border keeps its visibility, which the callers set themselves.
void InkCanvasWindow::CancelAnnouncementHide()
{
    m_announcementHide.Reset();
}

// While a note is open its editor owns the keyboard, so neither the surface's modifiers nor the
// session's handlers see the key.
void InkCanvasWindow::OnKeyDown(Tovalin::KeyboardEventArgs& args)
{
    if (args.IsHandled() || m_editor != nullptr || GetInputPassthrough())
        return;
    m_surface->UpdateModifiers(args.GetModifiers());
    const Tovalin::Key key = args.GetKey();
    // Escape goes to the surface first, and the session's handler runs only if the surface had
    // nothing to cancel. A repeat is marked handled too, but does nothing.
    if (key == Tovalin::Key::Escape) {
        args.SetHandled();
        // A held Escape must not cancel one thing after another.
        if (!args.IsRepeat() && !m_surface->Escape() && m_escapeHandler)
            m_escapeHandler();
        return;
    }
    // Deletes only without modifiers and only when something was selected; otherwise the key
    // travels on to m_keyHandler like any other.
    if ((key == Tovalin::Key::Delete || key == Tovalin::Key::Backspace)
        && args.GetModifiers() == Tovalin::KeyModifier::None && m_surface->DeleteSelection()) {
        args.SetHandled();
        return;
    }
    if (m_keyHandler)
        m_keyHandler(args);
}

void InkCanvasWindow::OnKeyUp(Tovalin::KeyboardEventArgs& args)
{
    // Unlike OnKeyDown, this ignores the handled flag and passthrough, so that a released modifier
    // is not left stuck on the surface.
    if (m_editor == nullptr)
        m_surface->UpdateModifiers(args.GetModifiers());
}

void InkCanvasWindow::OnPointerPressed(Tovalin::PointerEventArgs& args)
{
    ActivateForInput();
    if (m_editor == nullptr)
        return;
    // Taken relative to the editor, to match its local bounds. A press that does not count as
    // outside goes on to the editor unhandled.
    const Tovalin::Point position = args.GetPosition(*m_editor);
    if (!IsOutsidePress(m_editor->GetLocalBounds(), position, args.GetButton()))
        return;
    CommitTextNote();
    // The press only ends the note; it must not also start a stroke or another note.
    args.SetHandled();
}

void InkCanvasWindow::RaiseDocumentChanged()
{
    if (m_documentChangedHandler)
        m_documentChangedHandler();
}

void InkCanvasWindow::RaiseTextEditingChanged()
{
    if (m_textEditingChangedHandler)
        m_textEditingChangedHandler();
}

void InkCanvasWindow::SetDocumentChangedHandler(std::function<void()> handler)
{
    m_documentChangedHandler = std::move(handler);
    // The surface is given the same forwarding lambda as before, not the handler itself:
    // RaiseDocumentChanged looks up the current handler on each call, so AddStroke and the surface
    // report through one place.
    m_surface->SetDocumentChangedHandler([this] { RaiseDocumentChanged(); });
}

void InkCanvasWindow::SetEscapeHandler(std::function<void()> handler)
{
    m_escapeHandler = std::move(handler);
}

void InkCanvasWindow::SetKeyHandler(std::function<void(Tovalin::KeyboardEventArgs&)> handler)
{
    m_keyHandler = std::move(handler);
}

void InkCanvasWindow::SetActivationHandler(std::function<bool()> handler)
{
    m_activationHandler = std::move(handler);
}

void InkCanvasWindow::SetTextEditingChangedHandler(std::function<void()> handler)
{
    m_textEditingChangedHandler = std::move(handler);
}

void InkCanvasWindow::SetNotePasteTruncatedHandler(std::function<void()> handler)
{
    m_notePasteTruncatedHandler = std::move(handler);
}

void InkCanvasWindow::SetInteractionEndedHandler(std::function<void()> handler)
{
    // Kept by the surface alone, as are the two mosaic handlers below, which is why the destructor
    // clears them there.
    m_surface->SetInteractionEndedHandler(std::move(handler));
}

void InkCanvasWindow::SetMosaicCompletedHandler(std::function<void(InkStroke)> handler)
{
    m_surface->SetMosaicCompletedHandler(std::move(handler));
}

void InkCanvasWindow::SetMosaicCaptureRequestedHandler(std::function<void()> handler)
{
    m_surface->SetMosaicCaptureRequestedHandler(std::move(handler));
}

void InkCanvasWindow::SetDelayedCallbackScheduler(Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler)
{
    // Used from the next announcement on; a hide already scheduled stays where it was posted. An
    // empty scheduler brings back the application's dispatcher.
    m_scheduler = std::move(scheduler);
}

} // namespace Scrivlet
