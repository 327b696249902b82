/*
 * Opens, sizes and ends the text box in which a text note is typed, and turns the result into a
 * text stroke of the document. BeginTextNote builds the box and keeps its state in members; text
 * and composition events lead to UpdateTextNoteLayout, which fits the box to its text and tells
 * the surface its frame. Escape drops the note through CancelTextNote, while loss of focus or the
 * start of another note commits it. Committing moves the state into an EndedNote, from which
 * AddNoteStroke makes the stroke. Long pastes take a detour: PrepareNotePaste has them laid out by
 * a worker, and LandNotePaste inserts them, even into a note that has ended meanwhile.
 */
#include "app/canvas/InkCanvasWindow.h"

#include "app/ink/InkDocument.h"
#include "app/canvas/InkNoteMeasurement.h"
#include "app/canvas/InkSurface.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/TextCompositionEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/BackgroundWorkItem.h"
#include "tovalin/text/FontManager.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextLayout.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Scrivlet {

namespace {

// The box's corner and the stroke's text origin differ by this padding: BeginTextNote subtracts it
// and CommitTextNote adds it back, so an edited stroke keeps its place.
constexpr Tovalin::Thickness NotePadding(8.0, 5.0, 8.0, 6.0);
// Distance of a new note from the client area's edges.
constexpr double NoteEdgeMargin = 7.0;
// Floor for the minimum width, for small fonts: size 20 gives 20 * 0.75 = 15 and so 24, size 40
// gives 30.
constexpr double NoteLeastMinimumWidth = 24.0;
constexpr double NoteMinimumWidthPerFontSize = 0.75;
constexpr double NoteLeastMinimumHeight = 36.0;
// Keeps a wrap width positive when the padding uses up the whole box.
constexpr double NoteLeastWidth = 1.0;
// Used in both directions: bold sets this weight on the box, and AddNoteStroke reads a weight of
// at least this as bold.
constexpr std::int32_t NoteBoldWeight = 700;
constexpr std::int32_t NoteNormalWeight = 400;

Tovalin::FontFamily NoteFontFamily(const std::string& family)
{
    // An empty family name in a style stands for the font manager's default family.
    if (!family.empty())
        return Tovalin::FontFamily { family };
    return Tovalin::FontFamily { Tovalin::FontManager::Instance().GetDefaultFamilyName() };
}

// A value above the upper bound takes it; else one below the lower bound takes that.
double ClampNoteCoordinate(double value, double lower, double upper)
{
    if (value > upper)
        return upper;
    return value < lower ? lower : value;
}

// Maps a point in window coordinates to a place in the stroke's text. Without a layout, as for a
// stroke with empty text, or without an origin, the caret goes to the end of the text.
std::int32_t NoteCaretIndex(const InkStroke& stroke, Tovalin::Point point)
{
    std::uint64_t offset = stroke.text.size();
    if (stroke.textLayout != nullptr && !stroke.points.empty()) {
        const Tovalin::Point origin = stroke.points.front();
        offset = stroke.textLayout->HitTest({ point.x - origin.x, point.y - origin.y }).Offset;
    }
    // The offset is capped before the cast, since a larger one would not fit the signed 32-bit
    // index.
    return static_cast<std::int32_t>(std::min<std::uint64_t>(offset, std::numeric_limits<std::int32_t>::max()));
}

// A paste of at least this many bytes is laid out off the window's thread
// before it goes in; a shorter one lays out within a frame.
constexpr std::size_t NotePasteOffThreadBytes = 64 * 1024;

// One worker lays pastes out, one after another; a paste it cannot take is laid out at once.
Tovalin::WorkQueue& NotePasteLayoutQueue()
{
    // Built at the first paste that needs it and then shared by the windows, so their pastes queue
    // behind one another.
    static Tovalin::WorkQueue queue(Tovalin::WorkQueue::Options { 1, 4, 30000, Tovalin::WorkQueueOverflowPolicy::Reject });
    return queue;
}

} // namespace

// With a stroke index the note edits that stroke and takes its style, position and wrap width;
// without one it starts a new note near the point with the tool's style.
void InkCanvasWindow::BeginTextNote(Tovalin::Point point, std::optional<std::size_t> strokeIndex)
{
    // The members describe a single note, so the open one has to end before they are overwritten.
    // It stays ended even if the stroke lookup below fails and no new note opens.
    CommitTextNote();
    std::optional<InkStroke> edited;
    if (strokeIndex.has_value()) {
        const InkStroke* stroke = m_document->TextStrokeAt(*strokeIndex);
        // The first point is the text's origin; without it the box could not be placed.
        if (stroke == nullptr || stroke->points.empty())
            return;
        // A copy, so that the text and layout used further down do not depend on the document,
        // which the calls in between might change.
        edited = *stroke;
    }
    m_compositionText.clear();
    if (edited.has_value())
        m_noteStyle = { edited->color, edited->fontFamily, edited->fontSize, edited->bold, edited->italic };
    else
        m_noteStyle = { m_toolStyles.textColor, m_toolStyles.textFontFamily, m_toolStyles.textFontSize,
            m_toolStyles.textBold, m_toolStyles.textItalic };
    const Tovalin::Size client = GetClientContentSize();

    auto editor = std::make_shared<Tovalin::TextBox>();
    // The style goes on before the line height is measured, because the measure reads the font
    // from the box.
    ApplyNoteStyleToEditor(*editor);
    editor->SetPadding(NotePadding);
    editor->SetAcceptsReturn(true);
    editor->SetMaxLength(TextNoteMaxLength);
    editor->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    editor->SetHorizontalScrollBarVisibility(Tovalin::ScrollBarVisibility::Hidden);
    editor->SetVerticalScrollBarVisibility(Tovalin::ScrollBarVisibility::Hidden);
    const auto clear = Tovalin::SolidColorBrush::Create(Tovalin::Color());
    editor->SetBackground(clear);
    editor->SetBorderBrush(clear);
    editor->SetBorderThickness(Tovalin::Thickness(0.0));
    editor->SetCornerRadius(Tovalin::CornerRadius(0.0));

    const double lineHeight = MeasureNoteLineHeight(*editor);
    const double minWidth
        = std::max(std::ceil(m_noteStyle.fontSize * NoteMinimumWidthPerFontSize), NoteLeastMinimumWidth);
    const double minHeight
        = std::max(std::ceil(lineHeight + NotePadding.top + NotePadding.bottom), NoteLeastMinimumHeight);
    double left = 0.0;
    double top = 0.0;
    double maxWidth = 0.0;
    double wrapWidth = 0.0;
    if (edited.has_value()) {
        // The box sits so that the text inside it lands where the stroke's text was.
        const Tovalin::Point origin = edited->points.front();
        left = origin.x - NotePadding.left;
        top = origin.y - NotePadding.top;
        // The box may grow up to the margin at the right edge: with a client 800 wide and left at
        // 92, up to 800 - 92 - 7 = 701. Near the edge the minimum width wins.
        maxWidth = std::max(client.width - left - NoteEdgeMargin, minWidth);
        // A stroke with a finite wrap width keeps it, so that its lines break as before: a text
        // width of 200 allows a box of at most 200 + 8 + 8 = 216, less if the window leaves less
        // room.
        if (std::isfinite(edited->maxTextWidth)) {
            maxWidth = std::min(maxWidth,
                std::max(edited->maxTextWidth + NotePadding.left + NotePadding.right, minWidth));
            wrapWidth = edited->maxTextWidth;
        } else {
            wrapWidth = std::max(maxWidth - NotePadding.left - NotePadding.right, NoteLeastWidth);
        }
    } else {
        // The upper bound leaves room for a box of minimum width: 800 - 24 - 7 = 769, so a press
        // at 790 puts the box at 769. In a window too narrow for that the inner maximum lifts the
        // bound to the margin, so that the two bounds never cross.
        left = ClampNoteCoordinate(
            point.x, NoteEdgeMargin, std::max(client.width - minWidth - NoteEdgeMargin, NoteEdgeMargin));
        top = ClampNoteCoordinate(
            point.y, NoteEdgeMargin, std::max(client.height - minHeight - NoteEdgeMargin, NoteEdgeMargin));
        // Measured from the clamped position, not from the pressed point. The wrap width is what
        // remains of it for the text: 701 gives 701 - 16 = 685.
        maxWidth = std::max(client.width - left - NoteEdgeMargin, minWidth);
        wrapWidth = std::max(maxWidth - NotePadding.left - NotePadding.right, NoteLeastWidth);
    }
    const double maxHeight = std::max(client.height - top - NoteEdgeMargin, minHeight);

    // Starts at the minimum; UpdateTextNoteLayout below grows the box to its text.
    editor->SetWidth(minWidth);
    editor->SetHeight(minHeight);
    editor->SetMinWidth(minWidth);
    editor->SetMaxWidth(maxWidth);
    editor->SetMinHeight(minHeight);
    editor->SetMaxHeight(maxHeight);
    editor->SetMargin(Tovalin::Thickness(left, top, 0.0, 0.0));
    editor->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    editor->SetVerticalAlignment(Tovalin::VerticalAlignment::Top);
    // Set before the handlers are registered, so that loading the text does not count as an edit;
    // the layout is updated explicitly below.
    if (edited.has_value())
        editor->SetText(edited->text);
    RegisterEditorHandlers(*editor);
    // Holds a plain pointer, since a shared one would have the box keep itself alive.
    // PrepareNotePaste only compares it with the open box and does not read through it.
    editor->SetPastePreparer([this, source = editor.get()](std::string pastedText, std::function<void(bool)> insert) {
        PrepareNotePaste(source, std::move(pastedText), std::move(insert));
    });

    // These have to be in place before UpdateTextNoteLayout, which reads the bounds, the edited
    // index and the box from the members.
    m_editedIndex = strokeIndex;
    m_minWidth = minWidth;
    m_maxWidth = maxWidth;
    m_wrapWidth = wrapWidth;
    m_minHeight = minHeight;
    m_maxHeight = maxHeight;
    m_anchor = { left, top };
    m_editor = editor;
    m_root->AddChild(editor);
    UpdateTextNoteLayout();

    Show(false);
    // A window that is not shown or lets input through is not activated. A registered handler
    // takes the place of the plain activation.
    if (GetIsPlatformVisible() && !GetInputPassthrough()) {
        if (m_activationHandler)
            m_activationHandler();
        else
            Activate();
    }
    if (Tovalin::FocusManager* focus = GetFocusManager())
        focus->Focus(editor.get(), 1, Tovalin::KeyModifier::None);
    if (edited.has_value()) {
        // Uses the layout the stroke was drawn with, so the caret lands at the character under the
        // press. Equal start and end leave nothing selected.
        const std::int32_t caret = NoteCaretIndex(*edited, point);
        editor->SetSelectionEnd(caret);
        editor->SetSelectionStart(caret);
    }
    RaiseTextEditingChanged();
}

// Connects the box's events to the note. The handlers compare the box with m_editor first, which
// ending a note clears before it takes the box out of the tree; events raised by the removal
// therefore do not end the note a second time.
void InkCanvasWindow::RegisterEditorHandlers(Tovalin::TextBox& editor)
{
    using Tovalin::LogicalObject;
    using Tovalin::RoutedEventArgs;
    using Tovalin::RoutingStrategies;
    const RoutingStrategies directAndBubble = RoutingStrategies::Direct | RoutingStrategies::Bubble;
    Tovalin::TextBox* const source = &editor;
    // A box that is no longer the open note (one just closed) changes nothing.
    editor.AddHandler(
        Tovalin::TextBox::TextChangedEvent(),
        [this, source](LogicalObject&, RoutedEventArgs&) {
            if (m_editor.get() != source)
                return;
            // The measure adds the composition to the box's text, so composition left over after a
            // change could be counted twice.
            m_compositionText.clear();
            UpdateTextNoteLayout();
        },
        this, directAndBubble, false);
    editor.AddHandler(
        Tovalin::Control::TextCompositionEvent(),
        [this, source](LogicalObject&, RoutedEventArgs& args) {
            if (m_editor.get() != source)
                return;
            // Uncommitted text is not part of the box's text; it is kept apart so that the box can
            // grow for it already.
            m_compositionText = static_cast<Tovalin::TextCompositionEventArgs&>(args).GetText();
            UpdateTextNoteLayout();
        },
        this, directAndBubble, false);
    editor.AddHandler(
        Tovalin::Control::KeyDownEvent(),
        [this, source](LogicalObject&, RoutedEventArgs& args) {
            const auto& key = static_cast<Tovalin::KeyboardEventArgs&>(args);
            if (m_editor.get() != source || key.GetKey() != Tovalin::Key::Escape)
                return;
            CancelTextNote();
            args.SetHandled();
        },
        this, directAndBubble, false);
    editor.AddHandler(
        Tovalin::TextBox::PasteTruncatedEvent(),
        [this, source](LogicalObject&, RoutedEventArgs&) {
            if (m_editor.get() == source && m_notePasteTruncatedHandler)
                m_notePasteTruncatedHandler();
        },
        this, directAndBubble, false);
    editor.AddHandler(
        Tovalin::Control::LostFocusEvent(),
        [this, source](LogicalObject&, RoutedEventArgs&) {
            if (m_editor.get() == source)
                CommitTextNote();
        },
        this, directAndBubble, false);
}

// The box carries the font from here on: AddNoteStroke reads family, size, weight and slant back
// from it, but takes the colour from the note's style.
void InkCanvasWindow::ApplyNoteStyleToEditor(Tovalin::TextBox& editor)
{
    editor.SetFontSize(m_noteStyle.fontSize);
    editor.SetFontFamily(NoteFontFamily(m_noteStyle.fontFamily));
    editor.SetFontWeight(Tovalin::FontWeight { m_noteStyle.bold ? NoteBoldWeight : NoteNormalWeight });
    editor.SetFontStyle(m_noteStyle.italic ? Tovalin::FontStyle::Italic : Tovalin::FontStyle::Normal);
    editor.SetForeground(m_noteStyle.color);
    editor.SetCaretBrush(m_noteStyle.color);
}

// Runs after each text or composition change. The size comes from a landed paste if one is
// waiting, else from a fresh measure within the note's bounds.
void InkCanvasWindow::UpdateTextNoteLayout()
{
    if (m_editor == nullptr)
        return;
    // A paste laid out ahead brings the box's size and layout along.
    std::optional<Tovalin::Size> laidOut = TakeLaidOutPaste(*m_editor);
    const Tovalin::Size size = laidOut.has_value()
        ? *laidOut
        : MeasureNoteBox(*m_editor, m_compositionText, { m_minWidth, m_minHeight }, { m_maxWidth, m_maxHeight });
    m_editor->SetWidth(size.width);
    m_editor->SetHeight(size.height);
    const Tovalin::Thickness margin = m_editor->GetMargin();
    // The surface gets the same rectangle as the box, together with the index of the stroke being
    // edited, if there is one.
    m_surface->SetTextEditFrame(m_editedIndex, Tovalin::Rect { margin.left, margin.top, size.width, size.height });
}

// Ends the open note and keeps its text. The note's state moves into a local, so that another note
// can use the members while a paste for this one is still pending.
void InkCanvasWindow::CommitTextNote()
{
    if (m_editor == nullptr || m_noteGuard)
        return;
    // Stops a nested commit or cancel while the box is being taken down.
    m_noteGuard = true;
    EndedNote note;
    note.editor = std::exchange(m_editor, nullptr);
    note.editedIndex = std::exchange(m_editedIndex, std::nullopt);
    m_compositionText.clear();
    m_surface->SetTextEditFrame(std::nullopt, std::nullopt);

    const Tovalin::Thickness margin = note.editor->GetMargin();
    const Tovalin::Thickness padding = note.editor->GetPadding();
    // Until now the anchor was the box's corner; here it becomes the origin of the text. A box at
    // 92 with padding 8 gives 100, the point the stroke starts at.
    m_anchor = { margin.left + padding.left, margin.top + padding.top };
    note.anchor = m_anchor;
    note.style = m_noteStyle;
    note.wrapWidth = m_wrapWidth;
    note.minimum = { m_minWidth, m_minHeight };
    note.maximum = { m_maxWidth, m_maxHeight };

    m_root->RemoveChild(*note.editor);
    m_noteGuard = false;
    RaiseTextEditingChanged();

    // A paste still being laid out belongs to the note: its stroke follows
    // when the paste is in, so that ending the note neither waits for the
    // layout nor loses the paste.
    if (m_notePaste.has_value() && m_notePaste->editor == note.editor) {
        m_notePaste->ended = std::move(note);
        return;
    }
    AddNoteStroke(note);
    CompactDocument();
}

// Builds the stroke from the ended note and its box, which is out of the tree but still holds
// text, font and width. The width must already fit the text.
void InkCanvasWindow::AddNoteStroke(const EndedNote& note)
{
    Tovalin::TextBox& editor = *note.editor;
    std::string text = editor.Text();
    // A new note without text leaves no stroke. An edited one goes on even when emptied, so that
    // the document learns of the change.
    if (!note.editedIndex.has_value() && text.empty())
        return;
    const Tovalin::Thickness padding = editor.GetPadding();
    Tovalin::TextLayoutRequest request;
    request.text = text;
    request.fontSize = editor.GetFontSize();
    // Lines are laid out at the box's final width, while the stroke's maxTextWidth keeps the wider
    // limit the note could have grown to, for the next edit.
    request.maxWidth = std::max(editor.GetWidth() - padding.left - padding.right, NoteLeastWidth);
    request.typeface = Tovalin::TextElement::GetTypeface(editor);
    request.wrapping = Tovalin::TextWrapping::Wrap;

    InkStroke stroke;
    stroke.kind = InkTool::Text;
    stroke.points = { note.anchor };
    stroke.color = note.style.color;
    stroke.thickness = 1.0;
    stroke.fontFamily = request.typeface.family.Name;
    stroke.fontSize = request.fontSize;
    stroke.bold = request.typeface.weight.Value >= NoteBoldWeight;
    stroke.italic = request.typeface.style != Tovalin::FontStyle::Normal;
    stroke.maxTextWidth = note.wrapWidth;
    // The box's last layout hands its lines over: its own at this width,
    // or, when the note ends before the box's layout pass, the note's
    // measure at the widest, whose lines that did not wrap fit here too.
    // Either way ending a long note lays none of it out again.
    const std::shared_ptr<Tovalin::TextPresenter>& presenter = editor.GetTextPresenter();
    std::unique_ptr<Tovalin::TextLayout> last = presenter != nullptr ? presenter->TakeLastLayout() : nullptr;
    // Family and size were read from the request above because it is moved away here. Empty text
    // gets no layout, which NoteCaretIndex allows for.
    if (!text.empty())
        stroke.textLayout = last != nullptr ? Tovalin::TextLayout::CreateReusing(std::move(request), std::move(last))
                                            : Tovalin::TextLayout::Create(std::move(request));
    stroke.text = std::move(text);
    const bool accepted = note.editedIndex.has_value()
        ? m_document->ReplaceText(*note.editedIndex, std::move(stroke))
        : m_document->AddStroke(std::move(stroke), InkFadeMode::Off, m_document->Now());
    // A refused stroke changes nothing, so there is nothing to redraw or report.
    if (accepted) {
        m_surface->RefreshFromDocument();
        RaiseDocumentChanged();
    }
}

// Decides how a paste goes in. Short text, a box that is not the open note, or a missing
// application means it is inserted at once; otherwise insert is kept and called by LandNotePaste.
void InkCanvasWindow::PrepareNotePaste(Tovalin::TextBox* source, std::string pastedText, std::function<void(bool)> insert)
{
    // Pastes go in in order: an earlier one still laid out goes in first.
    if (m_notePaste.has_value())
        LandNotePaste(std::nullopt);
    Tovalin::ApplicationBase* application = Tovalin::ApplicationBase::Current();
    if (m_editor.get() != source || pastedText.size() < NotePasteOffThreadBytes || application == nullptr) {
        insert(true);
        return;
    }
    // The worker measures the text as the note does, at the widest the box
    // may grow, and lays it out again at the width the box then takes, as
    // the box would; the window's thread only takes the result over.
    Tovalin::TextLayoutRequest measuring = NoteMeasuringRequest(*m_editor, std::move(pastedText), m_maxWidth);
    // Carries no text of its own: the worker passes the measured layout along with it and fills in
    // the final width.
    Tovalin::TextLayoutRequest shown = NoteMeasuringRequest(*m_editor, {}, m_maxWidth);
    shown.edit = Tovalin::TextLayoutEdit {};
    const Tovalin::Thickness padding = m_editor->GetPadding();
    const Tovalin::Size minimum { m_minWidth, m_minHeight };
    const Tovalin::Size maximum { m_maxWidth, m_maxHeight };
    // The work captures copies only, not the window or the box, because it runs on another thread.
    // It moves its requests out and so can run just once.
    auto work = [measuring = std::move(measuring), shown = std::move(shown), padding, minimum, maximum](
                    Tovalin::CancellationToken) mutable {
        std::unique_ptr<Tovalin::TextLayout> measured = Tovalin::TextLayout::Create(std::move(measuring));
        LaidOutPaste laidOut;
        laidOut.box = NoteBoxSize(padding, measured->GetSize(), minimum, maximum);
        // The text width inside the size just found: a box 301 wide leaves 301 - 16 = 285.
        shown.maxWidth = std::max(laidOut.box.width - padding.left - padding.right, NoteLeastWidth);
        laidOut.layout = Tovalin::TextLayout::CreateReusing(std::move(shown), std::move(measured));
        return laidOut;
    };
    // Stored before the work is queued, so that the failure path below finds the paste. The last
    // value marks a paste that arrives while another is landing, which is a second attempt at the
    // same one.
    m_notePaste.emplace(NotePaste { m_editor, std::move(insert), {}, std::nullopt, m_notePasteLanding });
    try {
        m_notePaste->layout = Tovalin::EnqueueBackgroundWork(NotePasteLayoutQueue(),
            application->Dispatcher().GetHandle(), std::move(work),
            [this](Tovalin::BackgroundWorkResult<LaidOutPaste> result) {
                // Work that did not complete yields no layout, and the paste is then inserted
                // without one.
                LandNotePaste(result.kind == Tovalin::BackgroundWorkResultKind::Completed ? std::move(result.value)
                                                                                           : std::nullopt);
            });
    } catch (...) {
        // If queueing throws, the text still goes in, laid out on this thread.
        LandNotePaste(std::nullopt);
    }
}

// Inserts the waiting paste, with the worker's layout or without. For an open note the text change
// leads to UpdateTextNoteLayout, which picks the layout up; for an ended note the rest of the
// commit happens here.
void InkCanvasWindow::LandNotePaste(std::optional<LaidOutPaste> laidOut)
{
    if (!m_notePaste.has_value())
        return;
    NotePaste paste = std::move(*m_notePaste);
    // Emptied before insert is called, because insert may prepare the paste again and store it
    // here.
    m_notePaste.reset();
    m_laidOutPaste = std::move(laidOut);
    // An edit meanwhile changed the text the layout was made for: the
    // paste is laid out once more, unless it is needed now.
    const bool now = !m_laidOutPaste.has_value() || paste.ended.has_value() || paste.again;
    // Marks a paste prepared from within insert as a repeat. When that one lands it goes in at
    // once, so constant typing cannot put it off forever.
    m_notePasteLanding = true;
    try {
        paste.insert(now);
    } catch (...) {
        // Both are reset before the exception goes on; otherwise the next paste would count as a
        // repeat and a later edit could pick up this layout.
        m_notePasteLanding = false;
        m_laidOutPaste.reset();
        throw;
    }
    m_notePasteLanding = false;
    if (paste.ended.has_value()) {
        // The box is no longer shown: it takes the layout and the size the
        // note would have had, and the stroke takes the box's lines.
        Tovalin::TextBox& editor = *paste.ended->editor;
        // Without the layout only the width is set, as AddNoteStroke does not read the height.
        if (!TakeLaidOutPaste(editor).has_value())
            editor.SetWidth(MeasureNoteBox(editor, {}, paste.ended->minimum, paste.ended->maximum).width);
        AddNoteStroke(*paste.ended);
        CompactDocument();
    }
    // A layout nobody took is dropped, so that a later edit does not meet it.
    m_laidOutPaste.reset();
}

// Hands the waiting layout to the box's presenter and returns the box size that goes with it.
// Without a result the caller has to measure.
std::optional<Tovalin::Size> InkCanvasWindow::TakeLaidOutPaste(Tovalin::TextBox& editor)
{
    if (!m_laidOutPaste.has_value())
        return std::nullopt;
    LaidOutPaste laidOut = std::move(*m_laidOutPaste);
    // Cleared before the checks, so a layout is offered once, whether it is accepted or not.
    m_laidOutPaste.reset();
    const std::shared_ptr<Tovalin::TextPresenter>& presenter = editor.GetTextPresenter();
    if (presenter == nullptr || laidOut.layout == nullptr)
        return std::nullopt;
    const Tovalin::TextLayout* layout = laidOut.layout.get();
    presenter->TakeLayoutToBuildOn(std::move(laidOut.layout));
    // The presenter may decline the layout. Its last layout is then a different object, and the
    // size worked out for this one is not used.
    if (presenter->GetLastLayout() != layout)
        return std::nullopt;
    editor.SetWidth(laidOut.box.width);
    editor.SetHeight(laidOut.box.height);
    return laidOut.box;
}

// Ends the open note without a stroke. An edited stroke stays as it was, since the box worked on a
// copy and the document is changed only on commit.
void InkCanvasWindow::CancelTextNote()
{
    if (m_editor == nullptr || m_noteGuard)
        return;
    m_noteGuard = true;
    const std::shared_ptr<Tovalin::TextBox> editor = std::exchange(m_editor, nullptr);
    m_editedIndex.reset();
    m_compositionText.clear();
    m_surface->SetTextEditFrame(std::nullopt, std::nullopt);
    m_root->RemoveChild(*editor);
    m_noteGuard = false;
    // A paste still being laid out goes with the note.
    if (m_notePaste.has_value() && m_notePaste->editor == editor)
        m_notePaste.reset();
    RaiseTextEditingChanged();
    CompactDocument();
}

} // namespace Scrivlet
