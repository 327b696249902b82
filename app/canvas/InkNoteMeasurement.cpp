#include "app/canvas/InkNoteMeasurement.h"

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextLayout.h"
#include "tovalin/text/TextPresenter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace Scrivlet {

namespace {

constexpr const char* NoteMeasurementSample = "Mg";
// An edit of at most this many bytes counts as typing rather than a paste.
constexpr std::size_t NoteFewKeysBytes = 4096;

// The maximum wins over a larger minimum, also when the value lies below both.
double NoteMeasurementClamp(double value, double minimum, double maximum) noexcept
{
    if (value < minimum)
        value = minimum;
    return value > maximum ? maximum : value;
}

Tovalin::TextLayoutRequest NoteTextRequest(
    const Tovalin::TemplatedControl& control, std::string text, double maxWidth, bool wrap)
{
    Tovalin::TextLayoutRequest request;
    request.text = std::move(text);
    request.fontSize = control.GetFontSize();
    request.typeface = Tovalin::TextElement::GetTypeface(control);
    request.maxWidth = maxWidth;
    request.wrapping = wrap ? Tovalin::TextWrapping::Wrap : Tovalin::TextWrapping::NoWrap;
    return request;
}

} // namespace

Tovalin::Size MeasureNoteText(const Tovalin::TemplatedControl& control, std::string text, double maxWidth, bool wrap)
{
    return Tovalin::TextLayout::Create(NoteTextRequest(control, std::move(text), maxWidth, wrap))->GetSize();
}

double MeasureNoteLineHeight(const Tovalin::TemplatedControl& control)
{
    return MeasureNoteText(control, NoteMeasurementSample, std::numeric_limits<double>::infinity(), false).height;
}

Tovalin::Size MeasureNoteBox(
    const Tovalin::TextBox& box, const std::string& compositionText, Tovalin::Size minimum, Tovalin::Size maximum)
{
    const Tovalin::Thickness padding = box.GetPadding();
    // The box's text is read where it is stored: a note may hold a mebibyte,
    // and a copy of it on every key costs more than the measure.
    const Tovalin::ValueBox stored = box.GetValue(Tovalin::TextBox::TextProperty()).value;
    const std::string& boxText = stored.Unbox<std::string>();
    std::string composed;
    if (!compositionText.empty()) {
        composed = boxText;
        const auto caret = static_cast<std::size_t>(
            std::clamp<std::int64_t>(box.CaretIndex(), 0, static_cast<std::int64_t>(composed.size())));
        composed.insert(caret, compositionText);
    }
    const std::string& text = compositionText.empty() ? boxText : composed;
    double contentWidth = 0;
    Tovalin::Size measured;
    if (!text.empty()) {
        // The box's own last layout holds this text but the few paragraphs
        // an edit changed, laid out at the box's width, which is never wider
        // than the measuring width: the measuring layout takes its lines over
        // and lays out only the rest, instead of the whole text on each key.
        // When the box's layout already holds this text, its lines tell the
        // size at the measuring width and no line is copied: a paragraph
        // wrapped in the box is laid out there once, its size staying with
        // its lines from key to key, so that a key costs its own paragraph.
        Tovalin::TextLayoutRequest request = NoteMeasuringRequest(box, {}, maximum.width);
        Tovalin::TextPresenter* presenter = box.GetTextPresenter().get();
        const Tovalin::TextLayout* shown = presenter != nullptr ? presenter->GetLastLayout() : nullptr;
        // After a few keys the box lays its text out at its present width
        // now rather than at the next frame: it takes over all but the
        // edited lines, and its lines then serve here too. Not after a
        // paste, which at the width of a box about to grow would be laid out
        // a line per few characters.
        if (shown != nullptr && !presenter->HasCurrentLayout()
            && std::max(shown->GetText().size(), text.size()) - std::min(shown->GetText().size(), text.size())
                <= NoteFewKeysBytes)
            shown = &presenter->GetTextLayout();
        const std::optional<Tovalin::Size> fromLines
            = shown != nullptr ? shown->MeasureFromLines(request, text) : std::nullopt;
        if (fromLines.has_value()) {
            measured = *fromLines;
        } else {
            request.text = text;
            std::unique_ptr<Tovalin::TextLayout> layout = shown != nullptr
                ? Tovalin::TextLayout::CreateReusing(std::move(request), *shown)
                : Tovalin::TextLayout::Create(std::move(request));
            measured = layout->GetSize();
            // The box lays the text out next at the width measured here,
            // where every line that did not wrap fits again: it takes these
            // lines over rather than laying a paste out a second time.
            if (presenter != nullptr && compositionText.empty())
                presenter->TakeLayoutToBuildOn(std::move(layout));
        }
        contentWidth = measured.width;
    } else {
        measured = MeasureNoteText(box, NoteMeasurementSample, std::numeric_limits<double>::infinity(), false);
    }
    return NoteBoxSize(padding, { contentWidth, measured.height }, minimum, maximum);
}

Tovalin::Size NoteBoxSize(
    const Tovalin::Thickness& padding, Tovalin::Size content, Tovalin::Size minimum, Tovalin::Size maximum) noexcept
{
    const double width = std::ceil(content.width + padding.left + padding.right);
    const double height = std::ceil(padding.top + content.height + padding.bottom);
    return { NoteMeasurementClamp(width, minimum.width, maximum.width),
        NoteMeasurementClamp(height, minimum.height, maximum.height) };
}

Tovalin::TextLayoutRequest NoteMeasuringRequest(const Tovalin::TextBox& box, std::string text, double maximumWidth)
{
    const Tovalin::Thickness padding = box.GetPadding();
    return NoteTextRequest(box, std::move(text), std::max(maximumWidth - padding.left - padding.right, 1.0), true);
}

bool IsOutsidePress(const Tovalin::Rect& box, Tovalin::Point point, Tovalin::PointerButton button) noexcept
{
    if (button != Tovalin::PointerButton::Left && button != Tovalin::PointerButton::Right)
        return false;
    return point.x < box.x || point.x > box.x + box.width || point.y < box.y || point.y > box.y + box.height;
}

} // namespace Scrivlet
