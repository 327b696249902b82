#include "app/canvas/InkCanvasWindow.h"

#include "app/ink/InkDocument.h"
#include "app/canvas/InkNoteMeasurement.h"
#include "app/canvas/InkSurface.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/TextCompositionEventArgs.h"
#include "tovalin/input/FocusManager.h"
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

constexpr Tovalin::Thickness NotePadding(8.0, 5.0, 8.0, 6.0);
// Distance of a new note from the client area's edges.
constexpr double NoteEdgeMargin = 7.0;
constexpr double NoteLeastMinimumWidth = 24.0;
constexpr double NoteMinimumWidthPerFontSize = 0.75;
constexpr double NoteLeastMinimumHeight = 36.0;
constexpr double NoteLeastWidth = 1.0;
constexpr std::int32_t NoteBoldWeight = 700;
constexpr std::int32_t NoteNormalWeight = 400;

Tovalin::FontFamily NoteFontFamily(const std::string& family)
{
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

std::int32_t NoteCaretIndex(const InkStroke& stroke, Tovalin::Point point)
{
    std::uint64_t offset = stroke.text.size();
    if (stroke.textLayout != nullptr && !stroke.points.empty()) {
        const Tovalin::Point origin = stroke.points.front();
        offset = stroke.textLayout->HitTest({ point.x - origin.x, point.y - origin.y }).Offset;
    }
    return static_cast<std::int32_t>(std::min<std::uint64_t>(offset, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

void InkCanvasWindow::BeginTextNote(Tovalin::Point point, std::optional<std::size_t> strokeIndex)
{
    CommitTextNote();
    std::optional<InkStroke> edited;
    if (strokeIndex.has_value()) {
        const InkStroke* stroke = m_document->TextStrokeAt(*strokeIndex);
        if (stroke == nullptr || stroke->points.empty())
            return;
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
        maxWidth = std::max(client.width - left - NoteEdgeMargin, minWidth);
        if (std::isfinite(edited->maxTextWidth)) {
            maxWidth = std::min(maxWidth,
                std::max(edited->maxTextWidth + NotePadding.left + NotePadding.right, minWidth));
            wrapWidth = edited->maxTextWidth;
        } else {
            wrapWidth = std::max(maxWidth - NotePadding.left - NotePadding.right, NoteLeastWidth);
        }
    } else {
        left = ClampNoteCoordinate(
            point.x, NoteEdgeMargin, std::max(client.width - minWidth - NoteEdgeMargin, NoteEdgeMargin));
        top = ClampNoteCoordinate(
            point.y, NoteEdgeMargin, std::max(client.height - minHeight - NoteEdgeMargin, NoteEdgeMargin));
        maxWidth = std::max(client.width - left - NoteEdgeMargin, minWidth);
        wrapWidth = std::max(maxWidth - NotePadding.left - NotePadding.right, NoteLeastWidth);
    }
    const double maxHeight = std::max(client.height - top - NoteEdgeMargin, minHeight);

    editor->SetWidth(minWidth);
    editor->SetHeight(minHeight);
    editor->SetMinWidth(minWidth);
    editor->SetMaxWidth(maxWidth);
    editor->SetMinHeight(minHeight);
    editor->SetMaxHeight(maxHeight);
    editor->SetMargin(Tovalin::Thickness(left, top, 0.0, 0.0));
    editor->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    editor->SetVerticalAlignment(Tovalin::VerticalAlignment::Top);
    if (edited.has_value())
        editor->SetText(edited->text);
    RegisterEditorHandlers(*editor);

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
    if (GetIsPlatformVisible() && !GetInputPassthrough()) {
        if (m_activationHandler)
            m_activationHandler();
        else
            Activate();
    }
    if (Tovalin::FocusManager* focus = GetFocusManager())
        focus->Focus(editor.get(), 1, Tovalin::KeyModifier::None);
    if (edited.has_value()) {
        const std::int32_t caret = NoteCaretIndex(*edited, point);
        editor->SetSelectionEnd(caret);
        editor->SetSelectionStart(caret);
    }
    RaiseTextEditingChanged();
}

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
            m_compositionText.clear();
            UpdateTextNoteLayout();
        },
        this, directAndBubble, false);
    editor.AddHandler(
        Tovalin::Control::TextCompositionEvent(),
        [this, source](LogicalObject&, RoutedEventArgs& args) {
            if (m_editor.get() != source)
                return;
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

void InkCanvasWindow::ApplyNoteStyleToEditor(Tovalin::TextBox& editor)
{
    editor.SetFontSize(m_noteStyle.fontSize);
    editor.SetFontFamily(NoteFontFamily(m_noteStyle.fontFamily));
    editor.SetFontWeight(Tovalin::FontWeight { m_noteStyle.bold ? NoteBoldWeight : NoteNormalWeight });
    editor.SetFontStyle(m_noteStyle.italic ? Tovalin::FontStyle::Italic : Tovalin::FontStyle::Normal);
    editor.SetForeground(m_noteStyle.color);
    editor.SetCaretBrush(m_noteStyle.color);
}

void InkCanvasWindow::UpdateTextNoteLayout()
{
    if (m_editor == nullptr)
        return;
    const Tovalin::Size size
        = MeasureNoteBox(*m_editor, m_compositionText, { m_minWidth, m_minHeight }, { m_maxWidth, m_maxHeight });
    m_editor->SetWidth(size.width);
    m_editor->SetHeight(size.height);
    const Tovalin::Thickness margin = m_editor->GetMargin();
    m_surface->SetTextEditFrame(m_editedIndex, Tovalin::Rect { margin.left, margin.top, size.width, size.height });
}

void InkCanvasWindow::CommitTextNote()
{
    if (m_editor == nullptr || m_noteGuard)
        return;
    m_noteGuard = true;
    const std::shared_ptr<Tovalin::TextBox> editor = std::exchange(m_editor, nullptr);
    const std::optional<std::size_t> editedIndex = std::exchange(m_editedIndex, std::nullopt);
    m_compositionText.clear();
    m_surface->SetTextEditFrame(std::nullopt, std::nullopt);

    std::string text = editor->Text();
    const Tovalin::Thickness margin = editor->GetMargin();
    const Tovalin::Thickness padding = editor->GetPadding();
    m_anchor = { margin.left + padding.left, margin.top + padding.top };
    Tovalin::TextLayoutRequest request;
    request.text = text;
    request.fontSize = editor->GetFontSize();
    request.maxWidth = std::max(editor->GetWidth() - padding.left - padding.right, NoteLeastWidth);
    request.typeface = Tovalin::TextElement::GetTypeface(*editor);
    request.wrapping = Tovalin::TextWrapping::Wrap;

    m_root->RemoveChild(*editor);
    m_noteGuard = false;
    RaiseTextEditingChanged();

    if (editedIndex.has_value() || !text.empty()) {
        InkStroke stroke;
        stroke.kind = InkTool::Text;
        stroke.points = { m_anchor };
        stroke.color = m_noteStyle.color;
        stroke.thickness = 1.0;
        stroke.fontFamily = request.typeface.family.Name;
        stroke.fontSize = request.fontSize;
        stroke.bold = request.typeface.weight.Value >= NoteBoldWeight;
        stroke.italic = request.typeface.style != Tovalin::FontStyle::Normal;
        stroke.maxTextWidth = m_wrapWidth;
        // The box's last layout hands its lines over: its own at this
        // width, or, when the note ends before the box's layout pass, the
        // note's measure at the widest, whose lines that did not wrap fit
        // here too. Either way ending a long note lays none of it out again.
        const std::shared_ptr<Tovalin::TextPresenter>& presenter = editor->GetTextPresenter();
        std::unique_ptr<Tovalin::TextLayout> last = presenter != nullptr ? presenter->TakeLastLayout() : nullptr;
        if (!text.empty())
            stroke.textLayout = last != nullptr ? Tovalin::TextLayout::CreateReusing(std::move(request), std::move(last))
                                                : Tovalin::TextLayout::Create(std::move(request));
        stroke.text = std::move(text);
        const bool accepted = editedIndex.has_value()
            ? m_document->ReplaceText(*editedIndex, std::move(stroke))
            : m_document->AddStroke(std::move(stroke), InkFadeMode::Off, m_document->Now());
        if (accepted) {
            m_surface->RefreshFromDocument();
            RaiseDocumentChanged();
        }
    }
    if (m_editor == nullptr)
        m_surface->CompactDocument();
}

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
    RaiseTextEditingChanged();
    if (m_editor == nullptr)
        m_surface->CompactDocument();
}

} // namespace Scrivlet
