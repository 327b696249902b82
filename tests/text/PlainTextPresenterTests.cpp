/*
 * Drives PlainTextPresenter through its public calls and checks how it measures, places and draws
 * a document's lines. PresenterFixture couples a presenter with a document that the tests edit
 * directly, so edits reach the presenter through the document. The usual path is to set properties
 * and a viewport, measure, then query line layouts or render into a recorder or a Cairo canvas.
 * Vertical expectations build on one model: a line counts as the standard height, and a line whose
 * layout is taller adds an extra recorded under its index. Many expected figures come from real
 * layouts, so they do not fix font metrics.
 */
#include "tovalin/text/PlainTextPresenter.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/text/GlyphRun.h"
#include "tovalin/text/PlainTextDocument.h"
#include "tovalin/tree/SolidColorBrush.h"

#include "tests/rendering/CairoTestCanvas.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/RecordingDrawingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

constexpr double kUnbounded = std::numeric_limits<double>::infinity();
const std::string kOutsideMessage = "PlainTextPresenter line is outside the document.";

using Recorder = Testing::RecordingDrawingContext;

// The rectangles filled with the brush, in drawing order.
std::vector<Rect> FillsWith(const Recorder& recorder, const std::shared_ptr<Brush>& brush)
{
    std::vector<Rect> rects;
    for (const Recorder::Operation& operation : recorder.operations) {
        if (operation.Name == "FillRectangle" && operation.Paint == brush.get())
            rects.push_back(operation.Area);
    }
    return rects;
}

// Puts newlines between the lines and none after the last, so for a count of 1 or more the
// document has exactly that many lines: Lines(3, "x") is "x\nx\nx".
std::string Lines(std::size_t count, const std::string& text = "line")
{
    std::string result;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            result += '\n';
        result += text;
    }
    return result;
}

// Sets font, size and foreground explicitly so that layouts do not rest on inherited defaults. The
// document stays shared with the test, which edits it through fixture.document and expects the
// presenter to follow.
struct PresenterFixture {
    explicit PresenterFixture(std::string text)
        : document(std::make_shared<PlainTextDocument>(std::move(text)))
    {
        TextElement::SetFontFamily(*presenter, FontFamily { "DejaVu Sans" });
        TextElement::SetFontSize(*presenter, 16.0);
        TextElement::SetForeground(*presenter, SolidColorBrush::Create(Color::FromArgb(255, 0, 0, 0)));
        presenter->SetDocument(document);
    }

    // The height is unbounded, so the desired height can cover the whole content instead of being
    // cut to the space offered.
    Size Measure(double width = kUnbounded)
    {
        presenter->Measure(Size { width, kUnbounded });
        return presenter->GetDesiredSize();
    }

    std::shared_ptr<PlainTextPresenter> presenter = std::make_shared<PlainTextPresenter>();
    std::shared_ptr<PlainTextDocument> document;
};

// The height of "Mg" in the presenter's font: what the presenter must take as
// its standard line height when LineHeight is 0.
double MgHeight(PlainTextPresenter& presenter)
{
    // Builds the layout without the presenter, so the expected height is an independent figure.
    // The std::max at the end applies the lower bound of 1 that the tests also expect of the
    // presenter.
    TextLayoutRequest request;
    request.text = "Mg";
    request.fontSize = TextElement::GetEffectiveFontSize(presenter);
    request.typeface = TextElement::GetTypeface(presenter);
    request.maxWidth = kUnbounded;
    return std::max(TextLayout::Create(std::move(request))->GetSize().height, 1.0);
}

TEST(PlainTextPresenter, StartsWithTheDesignedDefaults)
{
    PlainTextPresenter presenter;
    Color color;
    struct BrushCase {
        const char* name;
        std::shared_ptr<Brush> brush;
        Color expected;
    };
    const BrushCase brushes[] = {
        { "CaretBrush", presenter.GetCaretBrush(), Color::FromArgb(255, 0, 0, 0) },
        { "PreeditUnderlineBrush", presenter.GetPreeditUnderlineBrush(), Color::FromArgb(255, 0, 0, 0) },
        { "SelectionBackground", presenter.GetSelectionBackground(), Color::FromArgb(255, 0x00, 0x78, 0xD7) },
        { "SelectionForeground", presenter.GetSelectionForeground(), Color::FromArgb(255, 255, 255, 255) },
    };
    for (const BrushCase& c : brushes) {
        ASSERT_NE(c.brush, nullptr) << c.name;
        ASSERT_TRUE(c.brush->TryGetSolidColor(color)) << c.name;
        EXPECT_EQ(color, c.expected) << c.name;
        EXPECT_EQ(c.brush->GetOpacity(), 1.0) << c.name;
    }
    EXPECT_TRUE(PlainTextPresenter::CaretBrushProperty().IsInheritable());
    EXPECT_EQ(std::string(PlainTextPresenter::LineHeightProperty().QualifiedName()), "Tovalin::PlainTextPresenter.LineHeight");
    EXPECT_EQ(presenter.GetLineHeight(), 0.0);
    EXPECT_EQ(presenter.GetTextWrapping(), TextWrapping::NoWrap);
    EXPECT_EQ(presenter.GetTextAlignment(), TextAlignment::Left);
    EXPECT_FALSE(presenter.GetIsScrollPastEndEnabled());
    EXPECT_FALSE(presenter.GetIsFocusable());
    EXPECT_EQ(presenter.GetCursor()->GetStandardId(), 1) << "the I-beam";
    EXPECT_TRUE(presenter.GetCaretLeading());
    EXPECT_FALSE(presenter.GetCaretVisible());

    // A refused height throws and leaves the earlier value, 0, in place. Infinity and NaN are
    // tried as well as a negative number because a plain "less than 0" test would let both
    // through.
    for (double refused : { -1.0, kUnbounded, std::numeric_limits<double>::quiet_NaN() }) {
        EXPECT_THROW(presenter.SetLineHeight(refused), std::invalid_argument) << refused;
        EXPECT_EQ(presenter.GetLineHeight(), 0.0);
    }
}

TEST(PlainTextPresenter, MeasuresOneEmptyLinePlusPaddingWithoutADocument)
{
    // Thickness runs left, top, right, bottom, so the padding adds 3 + 5 = 8 to the width and 4 +
    // 6 = 10 to the height; the empty line itself has no width.
    PlainTextPresenter presenter;
    presenter.SetPadding(Thickness { 3, 4, 5, 6 });
    const double standard = presenter.GetStandardLineHeight();
    EXPECT_GE(standard, 1.0);
    EXPECT_DOUBLE_EQ(standard, MgHeight(presenter));
    presenter.Measure(Size { kUnbounded, kUnbounded });
    EXPECT_DOUBLE_EQ(presenter.GetDesiredSize().width, 8.0);
    EXPECT_DOUBLE_EQ(presenter.GetDesiredSize().height, standard + 10.0);
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { presenter.GetLineLayout(0); }), kOutsideMessage);

    Testing::RecordingDrawingContext context;
    // Nothing is recorded, not even the clip that a presenter with a document pushes around its
    // drawing.
    presenter.Render(context);
    EXPECT_TRUE(context.operations.empty());
}

TEST(PlainTextPresenter, AMillionUniformLinesMeasureWithoutLayingThemAllOut)
{
    PresenterFixture fixture(Lines(1000000, "x"));
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetLineHeight(20.0);
    presenter.SetPadding(Thickness { 0, 5, 0, 7 });
    // Set before measuring, because measuring lays out the lines near the viewport, and that
    // decides what the cache holds in the checks below.
    presenter.SetViewport(Rect { 0, 400, 300, 100 });
    const Size desired = fixture.Measure();
    EXPECT_DOUBLE_EQ(desired.height, 1000000 * 20.0 + 12.0);

    const PlainTextPresenter::LineRange visible = presenter.GetVisibleLineRange(2);
    EXPECT_EQ(visible.first, 19u) << "the line at y = 400 below a top padding of 5";
    EXPECT_EQ(visible.end, 19u + 6u + 2u) << "lines 19..24 meet the viewport, and two more";
    EXPECT_EQ(presenter.GetCachedLineCount(), visible.end - visible.first);
    EXPECT_FALSE(presenter.IsLineCached(0));
    EXPECT_TRUE(presenter.GetTallLines().IsEmpty());

    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { presenter.GetLineLayout(1000000); }), kOutsideMessage);
    // Unlike a line index, a y outside the content is not refused but clamped to the last or first
    // line.
    EXPECT_EQ(presenter.GetLineIndexFromY(1e12), 999999u);
    EXPECT_EQ(presenter.GetLineIndexFromY(-50), 0u);
}

TEST(PlainTextPresenter, ATallLinePushesTheLinesBelowItDown)
{
    // A carriage return inside a line makes its layout two lines high.
    PresenterFixture fixture("first\nsecond\rhalf\nthird\nfourth");
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetViewport(Rect { 0, 0, 400, 400 });
    // The viewport shows all four lines, so measuring meets the tall one and its extra height is
    // already in the desired height.
    const Size desired = fixture.Measure();
    const double standard = presenter.GetStandardLineHeight();
    const double tallHeight = presenter.GetLineLayout(1)->GetSize().height;
    const double extra = tallHeight - standard;
    // Guards the checks below: without a real extra height they would hold even if tall lines were
    // ignored.
    ASSERT_GT(extra, 1.0);

    EXPECT_DOUBLE_EQ(presenter.GetTallLines().GetExtraHeight(1), extra);
    EXPECT_DOUBLE_EQ(presenter.GetLineTop(1), standard);
    // With a standard height of 20 and a tall line of 45, the extra is 25, the tops are 0, 20, 65
    // and 85, and the total is 105.
    EXPECT_DOUBLE_EQ(presenter.GetLineTop(2), 2 * standard + extra);
    EXPECT_DOUBLE_EQ(presenter.GetLineTop(3), 3 * standard + extra);
    EXPECT_DOUBLE_EQ(desired.height, 4 * standard + extra);
    EXPECT_EQ(presenter.GetLineIndexFromY(standard + tallHeight - 0.5), 1u) << "inside the tall line";
    EXPECT_EQ(presenter.GetLineIndexFromY(standard + tallHeight), 2u);

    // Lines inserted above the tall line carry its record down with it.
    fixture.document->Insert(0, "new\nnew\n");
    // Read without measuring again, so the record must move with the edit itself and not wait for
    // the next measure.
    EXPECT_DOUBLE_EQ(presenter.GetTallLines().GetExtraHeight(3), extra);
    EXPECT_EQ(presenter.GetTallLines().GetExtraHeight(1), 0.0);
    // Erasing its carriage return makes it a plain line again once it is laid out.
    fixture.document->Erase(fixture.document->LineStart(3) + 6, 1);
    fixture.Measure();
    EXPECT_TRUE(presenter.GetTallLines().IsEmpty());
}

TEST(PlainTextPresenter, ScrollPastEndAddsAViewportLessOneLine)
{
    PresenterFixture fixture(Lines(50));
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetLineHeight(10.0);
    presenter.SetPadding(Thickness { 0, 0, 0, 4 });
    presenter.SetViewport(Rect { 0, 0, 200, 120 });
    const double plain = fixture.Measure().height;
    presenter.SetIsScrollPastEndEnabled(true);
    // The plain height is 50 * 10 + 4 = 504 and the result 610. Scrolled as far as a viewport of
    // 120 allows, the view starts at 490, which is the top of the last line. The bottom padding is
    // taken off because the plain height already contains it.
    EXPECT_DOUBLE_EQ(fixture.Measure().height, plain + 120.0 - 10.0 - 4.0);
}

TEST(PlainTextPresenter, WidestLineGrowsAndShrinksOnlyOnAFontChange)
{
    PresenterFixture fixture("short\n" + std::string(60, 'w') + "\nshort");
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetViewport(Rect { 0, 0, 200, 200 });
    const double wide = fixture.Measure().width;
    EXPECT_DOUBLE_EQ(wide, presenter.GetLineLayout(1)->GetSize().width);

    // Position 6 follows "short\n", so this empties the wide line. The presenter remembers the
    // widest line it has laid out, and an edit alone must not lower that figure.
    fixture.document->Erase(6, 60);
    EXPECT_DOUBLE_EQ(fixture.Measure().width, wide) << "no shrinking before a layout reset";

    // A new font size discards the remembered width. The remaining texts are both "short", and
    // even at double size they are narrower than sixty w's were.
    TextElement::SetFontSize(*fixture.presenter, 32.0);
    const double relaid = fixture.Measure().width;
    EXPECT_DOUBLE_EQ(relaid, presenter.GetLineLayout(0)->GetSize().width);
    EXPECT_LT(relaid, wide);
}

TEST(PlainTextPresenter, LineCacheKeepsTheMostRecentlyUsedWithinItsLimit)
{
    PresenterFixture fixture(Lines(600));
    PlainTextPresenter& presenter = *fixture.presenter;
    for (std::uint64_t line = 0; line < 512; ++line)
        presenter.GetLineLayout(line);
    EXPECT_EQ(presenter.GetCachedLineCount(), 512u);
    presenter.GetLineLayout(0); // used again: now the most recent
    presenter.GetLineLayout(599);
    EXPECT_EQ(presenter.GetCachedLineCount(), 512u);
    EXPECT_TRUE(presenter.IsLineCached(0));
    EXPECT_FALSE(presenter.IsLineCached(1)) << "the least recently used goes first";
    EXPECT_TRUE(presenter.IsLineCached(599));
    EXPECT_LE(presenter.GetCachedLineBytes(), PlainTextPresenter::kMaxCachedLineBytes);
    const std::shared_ptr<TextLayout> kept = presenter.GetLineLayout(599);
    EXPECT_EQ(presenter.GetLineLayout(599), kept) << "a hit returns the cached layout";
}

TEST(PlainTextPresenter, CaretBoundsFollowLinesAndPadding)
{
    PresenterFixture fixture("alpha\nbeta gamma\n");
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetPadding(Thickness { 7, 3, 0, 0 });
    fixture.Measure();
    const double standard = presenter.GetStandardLineHeight();

    const Rect start = presenter.GetCaretBounds(6);
    EXPECT_DOUBLE_EQ(start.x, 7.0);
    EXPECT_DOUBLE_EQ(start.y, 3.0 + standard);
    EXPECT_GT(start.height, 0.0);
    double previous = start.x;
    // Positions 7 to 16 run through "beta gamma" up to its newline. The caret must move right at
    // each one while staying on the same line.
    for (std::uint64_t position = 7; position <= 16; ++position) {
        const Rect bounds = presenter.GetCaretBounds(position);
        EXPECT_GT(bounds.x, previous) << position;
        EXPECT_DOUBLE_EQ(bounds.y, start.y) << position;
        // The same point the line's own layout gives, moved by the padding and line top.
        const Rect own = presenter.GetLineLayout(1)->GetCaretBounds(TextCaretPosition { position - 6, true });
        EXPECT_DOUBLE_EQ(bounds.x, own.x + 7.0) << position;
        previous = bounds.x;
    }
    // The text is 17 long, so 1000 is cut to 17, the start of the empty line after the final
    // newline.
    const Rect end = presenter.GetCaretBounds(1000);
    EXPECT_DOUBLE_EQ(end.y, 3.0 + 2 * standard) << "cut to the document: the empty last line";
    EXPECT_DOUBLE_EQ(end.x, 7.0);
    EXPECT_EQ(presenter.GetCaretBounds(5).y, 3.0) << "a line's newline belongs to it";

    PlainTextPresenter empty;
    // Without a document the answer is a rectangle of no width rather than an exception.
    EXPECT_EQ(empty.GetCaretBounds(0).width, 0.0);
}

TEST(PlainTextPresenter, PreeditIsLaidOutAtTheCaretAndOffsetsMapAroundIt)
{
    PresenterFixture fixture("one\ntwo three\nfour");
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetCaret(7, true); // "two|"
    presenter.SetPreedit("XYZ", {}, 1);
    EXPECT_EQ(presenter.GetLineLayout(1)->GetText(), "twoXYZ three");
    EXPECT_EQ(presenter.GetLineLayout(0)->GetText(), "one");
    EXPECT_EQ(presenter.GetLineLayout(1), presenter.GetLineLayout(1)) << "kept while nothing changes";

    struct Case {
        std::uint64_t line;
        std::uint64_t position;
        bool atCaret;
        std::uint64_t expected;
    };
    const Case cases[] = {
        { 1, 5, false, 1 }, // before the caret: as is
        { 1, 7, true, 4 }, // the caret: its place plus the preedit cursor
        { 1, 7, false, 3 }, // the caret's position, not as the caret
        { 1, 9, false, 8 }, // after the caret: moved past the preedit
        { 1, 100, false, 12 }, // clamped to the line end, then moved
        { 0, 2, false, 2 }, // another line: as is
    };
    for (const Case& c : cases)
        EXPECT_EQ(presenter.GetDisplayOffset(c.line, c.position, c.atCaret), c.expected) << c.position;

    // Moving the caret must renew two lines: the one that gains the preedit and the one that loses
    // it.
    presenter.SetCaret(1, true);
    EXPECT_EQ(presenter.GetLineLayout(0)->GetText(), "oXYZne") << "the preedit follows the caret";
    EXPECT_EQ(presenter.GetLineLayout(1)->GetText(), "two three");
    presenter.SetPreedit("", {}, 0);
    EXPECT_EQ(presenter.GetLineLayout(0)->GetText(), "one");
}

TEST(PlainTextPresenter, DrawsSelectionLineBreaksTextAndCaretInOrder)
{
    PresenterFixture fixture("ab\ncd\nef");
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetViewport(Rect { 0, 0, 300, 200 });
    presenter.SetPadding(Thickness { 2, 1, 0, 0 });
    fixture.Measure();
    presenter.Arrange(Rect { 0, 0, 300, 200 });
    // Start and end may come in either order; what is drawn runs from 1 up to but not including 7.
    presenter.SetSelection(7, 1); // "b\ncd\ne", backwards
    presenter.SetCaret(1, true);
    presenter.SetCaretVisible(true);
    Recorder recorder;
    presenter.Render(recorder);

    ASSERT_FALSE(recorder.operations.empty());
    EXPECT_EQ(recorder.operations.front().Name, "PushClip");
    EXPECT_EQ(recorder.operations.back().Name, "PopClip");

    const auto selection = FillsWith(recorder, presenter.GetSelectionBackground());
    const double standard = presenter.GetStandardLineHeight();
    // Per line: the selected text, then the block for its line break (not after the last line).
    ASSERT_EQ(selection.size(), 5u);
    EXPECT_DOUBLE_EQ(selection[0].y, 1.0);
    EXPECT_GE(selection[1].width, 2.0) << "the line break of line 0";
    EXPECT_DOUBLE_EQ(selection[1].x, selection[0].Right());
    EXPECT_DOUBLE_EQ(selection[2].x, 2.0);
    EXPECT_DOUBLE_EQ(selection[2].y, 1.0 + standard);
    EXPECT_DOUBLE_EQ(selection[4].y, 1.0 + 2 * standard);

    // Every line's text in the foreground, the selected parts again in the selection foreground.
    int selectedRuns = 0;
    int foregroundRuns = 0;
    for (const Recorder::Operation& operation : recorder.operations) {
        if (operation.Name == "DrawGlyphRun")
            ++(operation.Paint == presenter.GetSelectionForeground().get() ? selectedRuns : foregroundRuns);
    }
    EXPECT_EQ(foregroundRuns, 3);
    EXPECT_EQ(selectedRuns, 3) << "b, cd and e again";

    const auto caret = FillsWith(recorder, presenter.GetCaretBrush());
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_EQ(caret[0].y, presenter.GetCaretBounds(1).y);
    EXPECT_EQ(caret[0].x, presenter.GetCaretBounds(1).x);
    ASSERT_GE(recorder.operations.size(), 2u);
    // The last operation is the PopClip checked above, so the caret's fill must be the one before
    // it.
    const Recorder::Operation& last = recorder.operations[recorder.operations.size() - 2];
    EXPECT_EQ(last.Paint, presenter.GetCaretBrush().get()) << "the caret is drawn last, inside the clip";
}

TEST(PlainTextPresenter, PreeditSegmentsAreUnderlinedOrFilled)
{
    PresenterFixture fixture("ab");
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetViewport(Rect { 0, 0, 300, 100 });
    fixture.Measure();
    presenter.SetCaret(1, true);

    // With no segments given, the whole preedit is underlined as one stretch. The displayed line
    // is "aXYZb", so the preedit covers offsets 1 to 4.
    presenter.SetPreedit("XYZ", {}, 0);
    Recorder whole;
    presenter.Render(whole);
    const auto underline = FillsWith(whole, presenter.GetPreeditUnderlineBrush());
    ASSERT_EQ(underline.size(), 1u);
    const std::shared_ptr<TextLayout> layout = presenter.GetLineLayout(0);
    const Rect covered = layout->GetSelectionRects(1, 4).front();
    EXPECT_DOUBLE_EQ(underline[0].height, 1.0);
    EXPECT_DOUBLE_EQ(underline[0].y, covered.Bottom() - 2.0);
    EXPECT_DOUBLE_EQ(underline[0].x, covered.x);
    EXPECT_DOUBLE_EQ(underline[0].width, covered.width);

    // Kind 0 is not drawn, 2 is filled; bounds past the text are cut, and
    // sums of huge values do not wrap around.
    presenter.SetPreedit("XYZ",
        { TextPreeditSegment { 0, 1, 0 }, TextPreeditSegment { 1, INT32_MAX, 2 }, TextPreeditSegment { INT32_MAX, INT32_MAX, 1 } },
        0);
    Recorder segments;
    presenter.Render(segments);
    EXPECT_TRUE(FillsWith(segments, presenter.GetPreeditUnderlineBrush()).empty());
    // No selection is set, so a fill with this brush comes from the preedit. Segment {1,
    // INT32_MAX, 2} is cut to "YZ", display offsets 2 to 4; adding its start and length in 32 bits
    // would overflow.
    const auto filled = FillsWith(segments, presenter.GetSelectionBackground());
    ASSERT_EQ(filled.size(), 1u);
    const Rect yz = presenter.GetLineLayout(0)->GetSelectionRects(2, 4).front();
    EXPECT_DOUBLE_EQ(filled[0].x, yz.x);
    EXPECT_DOUBLE_EQ(filled[0].width, yz.width);
}

TEST(PlainTextPresenter, SelectionPixelsTakeTheSelectionColours)
{
    PresenterFixture fixture("MMMM\nMMMM");
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetViewport(Rect { 0, 0, 120, 60 });
    fixture.Measure();
    presenter.SetSelection(0, 2);
    Testing::CairoTestCanvas canvas(120, 60);
    presenter.Render(canvas.context);
    ASSERT_TRUE(canvas.Healthy());

    const Rect selected = presenter.GetLineLayout(0)->GetSelectionRects(0, 2).front();
    // Count pixels of the selected box that show the selection background and
    // the white selection foreground; both must be there, nothing else.
    int blue = 0;
    int white = 0;
    // The loops stay a pixel inside the box, because an edge that falls between pixels would mix
    // in what lies outside.
    for (int y = static_cast<int>(selected.y) + 1; y < static_cast<int>(selected.Bottom()) - 1; ++y) {
        for (int x = static_cast<int>(selected.x) + 1; x < static_cast<int>(selected.Right()) - 1; ++x) {
            const auto pixel = canvas.At(x, y);
            EXPECT_EQ(pixel.a, 255) << x << "," << y;
            // One pixel cannot pass both tests: the background's red is near 0, while white needs
            // at least 240. Smoothed glyph edges between the two colours count as neither, so the
            // checks ask for some pixels of each and not for a full split.
            if (std::abs(pixel.r - 0x00) <= 8 && std::abs(pixel.g - 0x78) <= 8 && std::abs(pixel.b - 0xD7) <= 8)
                ++blue;
            if (pixel.r >= 240 && pixel.g >= 240 && pixel.b >= 240)
                ++white;
        }
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(white, 0) << "the glyphs inside the selection are white";
    // Unselected glyphs stay black on transparent.
    const Rect rest = presenter.GetLineLayout(0)->GetSelectionRects(2, 4).front();
    int dark = 0;
    for (int x = static_cast<int>(rest.x) + 1; x < static_cast<int>(rest.Right()); ++x) {
        for (int y = static_cast<int>(rest.y); y < static_cast<int>(rest.Bottom()); ++y) {
            const auto pixel = canvas.At(x, y);
            // The alpha test is needed because an untouched, transparent pixel can also read as 0
            // in its colour channels.
            dark += (pixel.a > 200 && pixel.r < 40 && pixel.g < 40 && pixel.b < 40) ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 0);
}

} // namespace
} // namespace Tovalin

namespace Tovalin {
namespace {

TEST(PlainTextPresenter, SurvivesEditsThatLeaveTheCaretPastTheEnd)
{
    // The document announces an edit before the editor moves the caret: the
    // presenter must measure and draw in between, preedit shown.
    PresenterFixture fixture("first line\nsecond line");
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetViewport(Rect { 0, 0, 300, 100 });
    presenter.SetCaret(22, true);
    presenter.SetSelection(3, 22);
    presenter.SetPreedit("pre", {}, -5);
    presenter.SetCaretVisible(true);
    fixture.Measure();
    EXPECT_EQ(presenter.GetLineLayout(1)->GetText(), "second linepre");
    EXPECT_EQ(presenter.GetDisplayOffset(1, 22, true), 11u) << "a negative preedit cursor counts as 0";

    // Leaves "firs", 4 long, while the caret and the selection's end still stand at 22. The caret
    // must be cut to 4 for layout, which puts the preedit right after "firs".
    fixture.document->Erase(4, 18);
    EXPECT_NO_THROW(fixture.Measure());
    Testing::RecordingDrawingContext context;
    EXPECT_NO_THROW(presenter.Render(context));
    EXPECT_EQ(presenter.GetLineLayout(0)->GetText(), "firspre");

    // A presenter that is gone no longer hears of the document's edits.
    fixture.presenter.reset();
    // The local presenter reference dangles once the fixture's pointer is reset, so nothing after
    // that may use it. The document lives on because the fixture holds it separately.
    EXPECT_NO_THROW(fixture.document->Insert(0, "more\n"));
}

} // namespace
} // namespace Tovalin

namespace Tovalin {
namespace {

TEST(PlainTextPresenter, AWrappedLineCountsAsOneTallLine)
{
    // Six words, each about a third of the wrap width: the middle line wraps into three.
    const std::string words = "wwwwww wwwwww wwwwww wwwwww wwwwww wwwwww";
    PresenterFixture fixture("above\n" + words + "\nbelow");
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetTextWrapping(TextWrapping::Wrap);
    presenter.SetPadding(Thickness { 4, 0, 6, 0 });
    presenter.SetViewport(Rect { 0, 0, 400, 300 });
    TextLayoutRequest word;
    word.text = "wwwwww ";
    word.fontSize = TextElement::GetEffectiveFontSize(presenter);
    word.typeface = TextElement::GetTypeface(presenter);
    const double wordWidth = TextLayout::Create(std::move(word))->GetSize().width;
    // At two and a half words wide, two words fit on a visual line and three do not, so six words
    // take three lines. The word is measured in the presenter's own font, so the width follows
    // whatever metrics that font has.
    const double wrapWidth = std::floor(wordWidth * 2.5);
    const Size desired = fixture.Measure(wrapWidth + 10.0);
    EXPECT_DOUBLE_EQ(desired.width, wrapWidth + 10.0) << "the wrap width plus the padding";

    const double standard = presenter.GetStandardLineHeight();
    const std::shared_ptr<TextLayout> wrapped = presenter.GetLineLayout(1);
    ASSERT_EQ(wrapped->GetLines().size(), 3u);
    const double extra = wrapped->GetSize().height - standard;
    EXPECT_NEAR(extra, 2 * standard, 0.01);
    EXPECT_DOUBLE_EQ(presenter.GetLineTop(2), standard + wrapped->GetSize().height);
    EXPECT_EQ(presenter.GetLineIndexFromY(standard * 2.5), 1u) << "inside the wrapped line";
    EXPECT_DOUBLE_EQ(desired.height, 3 * standard + extra);

    // The caret in the third visual line of the wrapped line.
    const std::uint64_t lastWord = 6 + words.rfind('w');
    const Rect caret = presenter.GetCaretBounds(lastWord);
    EXPECT_GT(caret.y, presenter.GetLineTop(1) + 1.5 * standard);
    EXPECT_LT(caret.y, presenter.GetLineTop(2));

    // A width change of less than a quarter unit keeps the layouts.
    fixture.Measure(wrapWidth + 10.2);
    EXPECT_EQ(presenter.GetLineLayout(1), wrapped);
    // This is 7.5 words wide, so the six words fit on one visual line. The old layout no longer
    // applies, and the tall record must go with it.
    fixture.Measure(wrapWidth * 3 + 10.0);
    EXPECT_NE(presenter.GetLineLayout(1), wrapped);
    EXPECT_TRUE(presenter.GetTallLines().IsEmpty()) << "one visual line now";
}

} // namespace
} // namespace Tovalin

namespace Tovalin {
namespace {

TEST(PlainTextPresenter, CrlfBreaksShowAsOneLineBreak)
{
    PresenterFixture fixture("ab\r\ncd\r\nef\r");
    PlainTextPresenter& presenter = *fixture.presenter;
    presenter.SetViewport(Rect { 0, 0, 300, 200 });
    const double standard = presenter.GetStandardLineHeight();
    const double height = fixture.Measure().height;
    EXPECT_EQ(presenter.GetLineLayout(0)->GetText(), "ab");
    EXPECT_EQ(presenter.GetTallLines().GetExtraHeight(0), 0.0);
    EXPECT_EQ(presenter.GetTallLines().GetExtraHeight(1), 0.0);
    EXPECT_DOUBLE_EQ(height, 3 * standard + presenter.GetTallLines().GetExtraHeight(2));
    EXPECT_EQ(presenter.GetLineLayout(2)->GetText(), "ef\r") << "a lone carriage return is not a CRLF pair";

    const Rect end = presenter.GetCaretBounds(2);
    EXPECT_EQ(presenter.GetCaretBounds(3).x, end.x) << "the carriage return and the newline both sit at the end";
    EXPECT_EQ(presenter.GetCaretBounds(3).y, 0.0);

    // Positions 1 up to 5 take in "b", both characters of the break and "c". The pair must give a
    // single fill, or the count below would be 4.
    presenter.SetSelection(1, 5);
    Testing::RecordingDrawingContext recorder;
    presenter.Render(recorder);
    const std::vector<Rect> selection = FillsWith(recorder, presenter.GetSelectionBackground());
    ASSERT_EQ(selection.size(), 3u) << "b, the break of line 0, c";
    EXPECT_DOUBLE_EQ(selection[1].x, end.x);
}

} // namespace
} // namespace Tovalin
