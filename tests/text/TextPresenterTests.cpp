/*
 * Checks a text presenter from its property rules through layout, caret and selection geometry,
 * and hit testing to drawing and repaint requests. Most tests set text, run Measure and Arrange
 * through the fixture, and compare the presenter's answers with each other or with its layout.
 * Drawing tests render into a recording context and match operations by brush, and a final one
 * paints real pixels with Cairo. Two shared counters carry much of the proof: the root's count of
 * render requests, and the line cache's hits and misses, which tell whether lines were formatted
 * again. Offsets are byte offsets into UTF-8 text.
 */
#include "tovalin/text/TextPresenter.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/tree/SolidColorBrush.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"
#include "tests/rendering/CairoTestCanvas.h"
#include "tests/support/RecordingDrawingContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Counts render invalidations alone, so layout invalidations raised by the same property change do
// not disturb the repaint assertions.
class PresenterTestRoot final : public Testing::InertVisualRoot {
public:
    void NotifyVisualInvalidated(Visual&, VisualInvalidationKind kind) override
    {
        if (kind == VisualInvalidationKind::Render)
            ++renders;
    }
    int renders = 0;
};

// The presenter is attached to a root it does not own. The root is declared first and so outlives
// the presenter member, and the destructor detaches while both still exist. The font size is set
// explicitly so that the geometry does not hang on the default.
class TextPresenterTest : public ::testing::Test {
protected:
    TextPresenterTest()
    {
        presenter->AttachToVisualRoot(&root);
        TextElement::SetFontSize(*presenter, 20);
    }
    ~TextPresenterTest() override { presenter->DetachFromVisualRoot(&root); }

    // Measure runs first with the same size, as Arrange builds on the measured result.
    void Arrange(double width, double height)
    {
        presenter->Measure(Size { width, height });
        presenter->Arrange(Rect { 0, 0, width, height });
    }

    // Forgets earlier repaint requests so a test sees only those that follow.
    void ForgetRepaints()
    {
        // Both halves are needed. The dirty area gathers inside the presenter, so leaving it would
        // widen the next rectangle a test reads, while the number of requests is kept by the root.
        presenter->ClearRenderInvalidation();
        root.renders = 0;
    }

    // The centre is vertical only: x stays at the left edge, which is where the caret stop lies.
    // Moving right by half a wide character could hit the next offset instead.
    static Point CenterOf(const Rect& rect) { return Point { rect.x, rect.y + rect.height / 2 }; }

    PresenterTestRoot root;
    std::shared_ptr<TextPresenter> presenter = std::make_shared<TextPresenter>();
};

// Compares with a tiny tolerance because the two sides may add up the same distances in a
// different order. The trace names the rectangle, since four failing numbers alone would not tell
// which check they came from.
void ExpectRectNear(const Rect& actual, const Rect& expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// "a", "e" with a combining acute accent, the euro sign: caret stops 0, 1, 4 and 7.
const std::string ClusteredText = "ae\xCC\x81\xE2\x82\xAC";

TEST_F(TextPresenterTest, CoercesCaretAndSelectionToCaretStopsOfTheText)
{
    presenter->SetText(ClusteredText);
    struct Case {
        std::int32_t value;
        std::int32_t expected;
    };
    // Values inside a cluster go down to its start: bytes 2 and 3 belong to the accent on the "e"
    // at 1, and 5 is inside the euro sign that starts at 4. Values outside the text go to its
    // nearest end, so -5 gives 0 and 100 gives 7.
    const Case cases[] = { { -5, 0 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 5, 4 }, { 7, 7 }, { 100, 7 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The position takes an unsigned offset, so a negative case is raised to 0 before the
        // cast; -5 would otherwise turn into a huge offset. The raw value, sign included, goes
        // through the property on the following step.
        presenter->SetCaretPosition({ static_cast<std::uint64_t>(std::max(c.value, 0)), true });
        presenter->SetValue(TextPresenter::CaretIndexProperty(), c.value);
        presenter->SetSelectionStart(c.value);
        presenter->SetSelectionEnd(c.value);
        EXPECT_EQ(presenter->GetCaretIndex(), c.expected);
        EXPECT_EQ(presenter->GetSelectionStart(), c.expected);
        EXPECT_EQ(presenter->GetSelectionEnd(), c.expected);
    }

    // Caret and selection end stood at 7 after the last case. Shortening the text to one byte must
    // pull both to 1 without either being set again.
    presenter->SetText("a");
    EXPECT_EQ(presenter->GetCaretIndex(), 1) << "a shorter text takes the caret along";
    EXPECT_EQ(presenter->GetSelectionEnd(), 1);

    presenter->SetPreeditText(ClusteredText);
    // Byte 3 lies inside the accented cluster that starts at 1, so the cursor rounds down just as
    // the caret does.
    presenter->SetPreeditTextCursorPosition(3);
    EXPECT_EQ(presenter->GetPreeditTextCursorPosition(), 1) << "the preedit cursor snaps in the preedit";
}

// The text, the preedit and the line height are all read back after each refusal, so a setter that
// stored its value before checking it would be caught, as would one that disturbed a neighbouring
// property.
TEST_F(TextPresenterTest, RefusesIllFormedTextAndBadLineHeightsKeepingTheOldValue)
{
    presenter->SetText("kept");
    presenter->SetPreeditText("pre");
    presenter->SetLineHeight(12);
    struct Case {
        const char* name;
        std::function<void()> set;
    };
    // Three ways to break UTF-8: 0xC3 announces a second byte but 0x28 is not a continuation, 0x80
    // continues nothing, and ED A0 80 encodes the surrogate U+D800, which UTF-8 does not allow.
    const Case cases[] = {
        { "text with a broken sequence", [&] { presenter->SetText("\xC3\x28"); } },
        { "text with a lone continuation byte", [&] { presenter->SetText(std::string("a\x80", 2)); } },
        { "preedit with a surrogate", [&] { presenter->SetPreeditText("\xED\xA0\x80"); } },
        { "negative line height", [&] { presenter->SetLineHeight(-1); } },
        { "line height NaN", [&] { presenter->SetLineHeight(std::nan("")); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Testing::ExceptionMessageOf(c.set), "Property value failed validation.");
        EXPECT_EQ(presenter->GetText(), "kept");
        EXPECT_EQ(presenter->GetPreeditText(), "pre");
        EXPECT_EQ(presenter->GetValue<double>(TextPresenter::LineHeightProperty()), 12);
    }
    // Infinity passes validation although NaN and negative numbers do not, so a check for finite
    // values would be too strict here.
    presenter->SetLineHeight(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isinf(presenter->GetValue<double>(TextPresenter::LineHeightProperty())));
}

// With no glyphs to measure, the caret still needs a line to stand in, so its height must be
// positive. Its origin is the left and top padding, 7 and 5.
TEST_F(TextPresenterTest, AnEmptyTextHasItsCaretAtTheContentOrigin)
{
    presenter->SetPadding(Thickness { 7, 5, 3, 2 });
    Arrange(200, 60);
    const Rect caret = presenter->GetCaretBounds();
    EXPECT_EQ(caret.x, 7);
    EXPECT_EQ(caret.y, 5);
    EXPECT_EQ(caret.width, 1);
    EXPECT_GT(caret.height, 0);
}

// A round trip over offsets 0 to 29, the end of the text and both sides of the line break
// included: from an offset to its rectangle, and from a point on that rectangle back to the
// offset.
TEST_F(TextPresenterTest, HitTestingFindsEveryOffsetItsCaretRectangleShows)
{
    const std::string text = "Hello, world\nSecond line here";
    presenter->SetText(text);
    presenter->SetPadding(Thickness { 7, 5, 3, 2 });
    Arrange(400, 200);
    for (std::int32_t offset = 0; offset <= static_cast<std::int32_t>(text.size()); ++offset) {
        SCOPED_TRACE(offset);
        const Rect bounds = presenter->GetCharacterBounds(offset);
        EXPECT_EQ(presenter->GetIndexFromPoint(CenterOf(bounds)), offset);
        // The caret is set to the leading edge, the same edge that GetCharacterBounds reports, so
        // the two rectangles must agree.
        presenter->SetCaretPosition({ static_cast<std::uint64_t>(offset), true });
        ExpectRectNear(presenter->GetCaretBounds(), bounds, "the caret at that offset");
    }
    // A negative offset is treated as 0.
    EXPECT_EQ(presenter->GetCharacterBounds(-3).x, presenter->GetCharacterBounds(0).x);
    EXPECT_EQ(presenter->GetIndexFromPoint(Point { -50, 10 }), 0) << "left of the text";
    // 12 is the offset of the line break, the end of the first line. Answering 13 would put the
    // caret at the start of the second line, far from the click.
    EXPECT_EQ(presenter->GetIndexFromPoint(Point { 390, 10 }), 12) << "right of the first line";
    // A point below the last line still resolves on that line, and being to the right of it gives
    // the end of the text.
    EXPECT_EQ(presenter->GetIndexFromPoint(Point { 390, 190 }), static_cast<std::int32_t>(text.size()));
}

TEST_F(TextPresenterTest, SelectionRectanglesCoverTheirRangeInEitherOrder)
{
    const std::string text = "Hello, world\nSecond line here";
    presenter->SetText(text);
    presenter->SetPadding(Thickness { 4, 3, 0, 0 });
    Arrange(400, 200);
    // The range 3 to 16 crosses the break at 12: the first rectangle runs from "l" to the end of
    // line one, and the second covers "Sec", offsets 13 to 16.
    const std::vector<Rect> forward = presenter->GetSelectionRects(3, 16);
    const std::vector<Rect> backward = presenter->GetSelectionRects(16, 3);
    ASSERT_EQ(forward.size(), 2u) << "one rectangle per line";
    ASSERT_EQ(backward.size(), forward.size());
    for (std::size_t i = 0; i < forward.size(); ++i)
        ExpectRectNear(backward[i], forward[i], "swapped ends");
    EXPECT_NEAR(forward[0].x, presenter->GetCharacterBounds(3).x, 1e-9);
    EXPECT_NEAR(forward[1].Right(), presenter->GetCharacterBounds(16).x, 1e-9);
    EXPECT_LT(forward[0].y, forward[1].y);

    // Both ends clamp to 0, leaving an empty range. That yields one caret-shaped rectangle and not
    // an empty list, so code that takes the first rectangle has one to take.
    const std::vector<Rect> collapsed = presenter->GetSelectionRects(-4, -1);
    ASSERT_EQ(collapsed.size(), 1u);
    ExpectRectNear(collapsed[0], presenter->GetCharacterBounds(0), "an empty range is the caret there");
    // The far end clamps to the text length, 29, so the last rectangle stops where the text does.
    const std::vector<Rect> pastEnd = presenter->GetSelectionRects(20, 999);
    ASSERT_FALSE(pastEnd.empty());
    EXPECT_NEAR(pastEnd.back().Right(), presenter->GetCharacterBounds(static_cast<std::int32_t>(text.size())).x, 1e-9);
}

TEST_F(TextPresenterTest, MovesTheCaretByCharactersLinesAndPages)
{
    std::string text;
    for (int line = 0; line < 8; ++line)
        text += (line > 0 ? "\nline" : "line") + std::to_string(line);
    presenter->SetText(text);
    Arrange(300, 400);
    // A line such as "line3" has five bytes and a break, so line n starts at n * 6. This holds
    // because the eight line numbers are single digits.
    const auto lineStart = [](int line) { return static_cast<std::uint64_t>(line * 6); };
    // Offset 6 starts the second line, so the difference between the two tops is the true distance
    // from line to line, whatever the font gives.
    const double lineHeight = presenter->GetCharacterBounds(6).y - presenter->GetCharacterBounds(0).y;
    ASSERT_GT(lineHeight, 0);

    // The caret sits at 12 + 3 = 15. The queries below report a position without moving it, so
    // each of them starts from 15 again.
    presenter->SetCaretPosition({ lineStart(2) + 3, true });
    EXPECT_EQ(presenter->GetNextCaretPosition().Offset, lineStart(2) + 4);
    EXPECT_EQ(presenter->GetPreviousCaretPosition().Offset, lineStart(2) + 2);
    EXPECT_EQ(presenter->GetCaretPositionBelow().Offset, lineStart(3) + 3);
    EXPECT_EQ(presenter->GetCaretPositionAbove().Offset, lineStart(1) + 3);
    EXPECT_EQ(presenter->GetCaretPositionPageDown(3 * lineHeight).Offset, lineStart(5) + 3);
    EXPECT_EQ(presenter->GetCaretPositionPageUp(3 * lineHeight).Offset, lineStart(0) + 3) << "stops at the top";
    EXPECT_EQ(presenter->GetCaretPositionPageDown(100 * lineHeight).Offset, lineStart(7) + 3) << "stops at the end";
    // A page of no height still moves one line, otherwise paging in a very small view would be
    // stuck.
    EXPECT_EQ(presenter->GetCaretPositionPageDown(0).Offset, lineStart(3) + 3) << "at least one line";
    EXPECT_EQ(presenter->GetLineStart(), 12);
    // The end of the line is 12 + 5 = 17, before the break, not after it.
    EXPECT_EQ(presenter->GetLineEnd(), 17);
    EXPECT_EQ(presenter->GetLineRange(40), (std::pair<std::int32_t, std::int32_t> { 36, 41 }));
    EXPECT_EQ(presenter->GetLineRange(-1), (std::pair<std::int32_t, std::int32_t> { 0, 5 }));

    presenter->SetCaretPosition({ lineStart(0), true });
    EXPECT_EQ(presenter->GetCaretPositionAbove().Offset, lineStart(0)) << "the first line has nothing above";
    // Offsets are unsigned, so stepping back from 0 has to stop there; a plain subtraction would
    // wrap round to a huge value.
    EXPECT_EQ(presenter->GetPreviousCaretPosition().Offset, 0u);
}

TEST_F(TextPresenterTest, ScrollsItselfToKeepTheCaretInView)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "0123456789";
    presenter->SetText(text);
    presenter->SetPadding(Thickness { 5, 0, 5, 0 });
    // Padding of 5 on both sides leaves 100 of the 110 for text. The assertion that follows makes
    // sure the line is wider than that, or there would be nothing to scroll.
    Arrange(110, 40);
    const double layoutWidth = presenter->GetTextLayout().GetSize().width;
    ASSERT_GT(layoutWidth, 100);

    presenter->SetCaretPosition({ text.size(), true });
    presenter->ScrollCaretIntoView();
    // The largest offset is the layout width less the 100 visible. The caret then lands at 5 +
    // layoutWidth - (layoutWidth - 100) = 105, at the edge of the right padding.
    EXPECT_NEAR(presenter->TextViewOffset().x, layoutWidth - 100, 1e-9) << "as far as the layout reaches";
    EXPECT_NEAR(presenter->GetCaretBounds().x, 105, 1e-9) << "the caret at the content's right edge";
    EXPECT_EQ(presenter->GetVisibleTextRange().second, static_cast<std::int32_t>(text.size()));
    EXPECT_GT(presenter->GetVisibleTextRange().first, 0);

    presenter->SetCaretPosition({ 0, true });
    presenter->ScrollCaretIntoView();
    EXPECT_EQ(presenter->TextViewOffset().x, 0);
    EXPECT_EQ(presenter->GetCaretBounds().x, 5);

    struct Case {
        const char* name;
        Point requested;
        Point expected;
    };
    const double largest = layoutWidth - 100;
    // Requested offsets are clamped, not refused. NaN needs its own treatment since comparisons
    // with it are false, and y stays 0 even for a huge request because the single line fits the
    // height.
    const Case cases[] = {
        { "NaN", Point { std::nan(""), std::nan("") }, Point { 0, 0 } },
        { "negative", Point { -20, -3 }, Point { 0, 0 } },
        { "past the end", Point { 1e9, 1e9 }, Point { largest, 0 } },
        { "inside", Point { 12.5, 0 }, Point { 12.5, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->SetTextViewOffset(c.requested);
        EXPECT_NEAR(presenter->TextViewOffset().x, c.expected.x, 1e-9);
        EXPECT_EQ(presenter->TextViewOffset().y, c.expected.y);
    }
    ForgetRepaints();
    // The last case left the offset at 12.5, so this request changes nothing. Reordering the table
    // would break this check.
    presenter->SetTextViewOffset(Point { 12.5, 0 });
    EXPECT_EQ(root.renders, 0) << "the same offset repaints nothing";
    presenter->SetTextViewOffset(Point { 13, 0 });
    EXPECT_EQ(root.renders, 1);

    // At this width the whole line fits, so the largest offset is 0 and the 13 set before has to
    // be pulled back by the arrange itself.
    Arrange(2000, 40);
    EXPECT_EQ(presenter->TextViewOffset().x, 0) << "a wider presenter clamps the offset again";
}

TEST_F(TextPresenterTest, APreeditShowsAtTheCaretAndPositionsMapBackToTheText)
{
    presenter->SetText("abcdef");
    Arrange(400, 60);
    // The preedit goes in at offset 2 and is three bytes long, so text offsets up to 2 are shown
    // where they were and later ones three further on: 4 is shown at 7.
    presenter->SetCaretPosition({ 2, true });
    presenter->SetPreeditText("XYZ");
    presenter->SetPreeditTextCursorPosition(3);
    EXPECT_EQ(presenter->GetTextLayout().GetText(), "abXYZcdef");

    // This reference is used while text and preedit stay as they are; once the preedit is cleared
    // the layout is asked for again.
    const TextLayout& layout = presenter->GetTextLayout();
    // The caret follows the cursor inside the preedit: 2 + 3 = 5 in the shown text, though the
    // caret index itself remains 2.
    ExpectRectNear(presenter->GetCaretBounds(), layout.GetCaretBounds({ 5, true }), "the caret ends the preedit");
    ExpectRectNear(presenter->GetCharacterBounds(4), layout.GetCaretBounds({ 7, true }), "text after the preedit");
    ExpectRectNear(presenter->GetCharacterBounds(2), layout.GetCaretBounds({ 2, true }), "the caret offset itself");
    // Shown offset 4 is inside the preedit and has no counterpart in the text, so a hit there maps
    // to the offset the preedit is inserted at.
    EXPECT_EQ(presenter->GetIndexFromPoint(CenterOf(layout.GetCaretBounds({ 4, true }))), 2) << "inside the preedit";
    EXPECT_EQ(presenter->GetIndexFromPoint(CenterOf(layout.GetCaretBounds({ 7, true }))), 4) << "after it";

    const std::vector<Rect> selection = presenter->GetSelectionRects(3, 5);
    ASSERT_EQ(selection.size(), 1u);
    // A selection is given in text offsets and drawn in shown ones: 3 to 5 becomes 6 to 8.
    EXPECT_NEAR(selection[0].x, layout.GetCaretBounds({ 6, true }).x, 1e-9);
    EXPECT_NEAR(selection[0].Right(), layout.GetCaretBounds({ 8, true }).x, 1e-9);

    presenter->SetPreeditText("");
    EXPECT_EQ(presenter->GetTextLayout().GetText(), "abcdef");
}

// One separate brush object for each role. Recorded operations are matched by brush address, so
// two roles sharing a brush could not be told apart, and the struct has to stay alive while a
// recording is examined.
struct PresenterBrushes {
    std::shared_ptr<Brush> foreground = SolidColorBrush::Create(Color::FromArgb(255, 10, 10, 10));
    std::shared_ptr<Brush> caret = SolidColorBrush::Create(Color::FromArgb(255, 200, 0, 0));
    std::shared_ptr<Brush> selectionBackground = SolidColorBrush::Create(Color::FromArgb(255, 0, 0, 200));
    std::shared_ptr<Brush> selectionForeground = SolidColorBrush::Create(Color::FromArgb(255, 250, 250, 250));
    std::shared_ptr<Brush> underline = SolidColorBrush::Create(Color::FromArgb(255, 0, 150, 0));

    void ApplyTo(TextPresenter& presenter) const
    {
        presenter.SetForeground(foreground);
        presenter.SetCaretBrush(caret);
        presenter.SetSelectionBackground(selectionBackground);
        presenter.SetSelectionForeground(selectionForeground);
        presenter.SetPreeditUnderlineBrush(underline);
    }
};

// Collects the rectangles filled with one brush, in drawing order. It compares the brush's
// identity and not its colour, and ignores glyph runs painted with the same brush.
std::vector<Rect> FillsWith(const Testing::RecordingDrawingContext& context, const std::shared_ptr<Brush>& brush)
{
    std::vector<Rect> fills;
    for (const auto& operation : context.operations)
        if (operation.Name == "FillRectangle" && operation.Paint == brush.get())
            fills.push_back(operation.Area);
    return fills;
}

TEST_F(TextPresenterTest, DrawsSelectionTextSelectedTextPreeditAndCaretInsideItsBounds)
{
    PresenterBrushes brushes;
    brushes.ApplyTo(*presenter);
    presenter->SetText("abcdef");
    presenter->SetPadding(Thickness { 3, 2, 0, 0 });
    Arrange(300, 50);
    // The shown text becomes "aXYbcdef", so the preedit occupies 1 to 3 and the selected text
    // offsets 3 to 5 are drawn at 5 to 7.
    presenter->SetCaretPosition({ 1, true });
    presenter->SetPreeditText("XY");
    presenter->SetPreeditTextCursorPosition(2);
    // Ends reversed, both past the preedit: drawn where the queries put them.
    presenter->SetSelectionStart(5);
    presenter->SetSelectionEnd(3);

    Testing::RecordingDrawingContext context;
    presenter->Render(context);
    // The clip must be pushed before the first drawing operation and popped after the last, or
    // text could spill out of the bounds or the clip could leak into what is drawn next.
    ASSERT_FALSE(context.operations.empty());
    EXPECT_EQ(context.operations.front().Name, "PushClip");
    ExpectRectNear(context.operations.front().Bounds, Rect { 0, 0, 300, 50 }, "the clip is the whole presenter");
    EXPECT_EQ(context.operations.back().Name, "PopClip");

    const std::vector<Rect> selection = FillsWith(context, brushes.selectionBackground);
    // The expected rectangles are asked for in ascending order although the selection was set from
    // 5 to 3, so drawing has to sort the ends.
    const std::vector<Rect> expected = presenter->GetSelectionRects(3, 5);
    ASSERT_EQ(selection.size(), expected.size());
    for (std::size_t i = 0; i < selection.size(); ++i)
        ExpectRectNear(selection[i], expected[i], "the selection background");

    const std::vector<Rect> underline = FillsWith(context, brushes.underline);
    ASSERT_EQ(underline.size(), 1u) << "a preedit without segments is underlined whole";
    const TextLayout& layout = presenter->GetTextLayout();
    const Rect preedit = layout.GetSelectionRects(1, 3).front();
    // The layout knows nothing of padding, so 3 and 2 are added to reach presenter coordinates.
    // The line is one unit high and starts two units above the bottom of the text.
    ExpectRectNear(underline[0], Rect { preedit.x + 3, preedit.y + 2 + preedit.height - 2, preedit.width, 1 }, "underline");

    const std::vector<Rect> caret = FillsWith(context, brushes.caret);
    ASSERT_EQ(caret.size(), 1u);
    ExpectRectNear(caret[0], presenter->GetCaretBounds(), "the caret");

    std::vector<std::string> order;
    for (const auto& operation : context.operations) {
        std::string step;
        if (operation.Paint == brushes.selectionBackground.get())
            step = "selection";
        else if (operation.Paint == brushes.foreground.get())
            step = "text";
        else if (operation.Paint == brushes.selectionForeground.get())
            step = "selected text";
        else if (operation.Paint == brushes.underline.get())
            step = "underline";
        else if (operation.Paint == brushes.caret.get())
            step = "caret";
        // Repeats of a step in a row are folded into one and operations with other paints are
        // skipped, so the list shows the layering and not the number of calls. The background must
        // precede the glyphs it would otherwise cover, and the caret comes last so that nothing
        // hides it.
        if (!step.empty() && (order.empty() || order.back() != step))
            order.push_back(step);
    }
    EXPECT_EQ(order, (std::vector<std::string> { "selection", "text", "selected text", "underline", "caret" }));

    presenter->SetIsCaretVisible(false);
    Testing::RecordingDrawingContext hidden;
    presenter->Render(hidden);
    EXPECT_TRUE(FillsWith(hidden, brushes.caret).empty());
}

// A presenter as tall as its text (a note) that the window shows in part:
// only the lines inside the frame's clip (and the margin the layout keeps
// for overhanging glyphs) are handed to the context.
TEST_F(TextPresenterTest, DrawsOnlyTheLinesInsideTheFramesClip)
{
    std::string text;
    for (int line = 0; line < 200; ++line)
        text += (line == 0 ? "line " : "\nline ") + std::to_string(line);
    presenter->SetText(text);
    // An unlimited height makes the desired size the height of all 200 lines, which the arrange
    // then grants. A limited one would cap it and make the line height computed below too small.
    presenter->Measure(Size { 400, std::numeric_limits<double>::infinity() });
    const Size tall = presenter->GetDesiredSize();
    presenter->Arrange(Rect { 0, 0, 400, tall.height });
    const double lineHeight = tall.height / 200;
    struct Case {
        const char* name;
        bool clipped;
        Matrix toTarget;
        Rect clip;
        std::size_t most;
        std::size_t least;
    };
    const Case cases[] = {
        { "no clip draws every line", false, Matrix {}, Rect {}, 200, 200 },
        { "a clip two lines tall", true, Matrix {}, Rect { 0, lineHeight * 100.5, 400, lineHeight * 2 }, 8, 2 },
        { "the presenter moved down in the target", true, Matrix::Translation(10, 5000),
            Rect { 0, 5000 + lineHeight * 10, 2000, lineHeight }, 6, 1 },
        { "a clip beside the presenter", true, Matrix {}, Rect { 500, 0, 100, 100 }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::RecordingDrawingContext context;
        context.SetCurrentTransform(c.toTarget);
        context.SetClip(c.clip, c.clipped);
        presenter->Render(context);
        // Each of these lines is drawn as a single glyph run, as the unclipped case with exactly
        // 200 shows, so counting runs counts lines.
        const auto runs = static_cast<std::size_t>(std::count_if(context.operations.begin(), context.operations.end(),
            [](const auto& operation) { return operation.Name == "DrawGlyphRun"; }));
        EXPECT_LE(runs, c.most);
        EXPECT_GE(runs, c.least);
    }
}

TEST_F(TextPresenterTest, PreeditSegmentsSnapToClustersAndDrawByKind)
{
    PresenterBrushes brushes;
    brushes.ApplyTo(*presenter);
    presenter->SetText("ab");
    Arrange(300, 50);
    presenter->SetCaretPosition({ 1, true });
    // "e" with a combining acute accent, then "x" and "y".
    presenter->SetPreeditText("e\xCC\x81xy");
    // A segment is start, length and kind. The preedit is five bytes with clusters at 0, 3 and 4,
    // so { 1, 1 } lies within the first cluster and widens to { 0, 3 }, the negative length
    // becomes 0, and { 4, 10 } is cut to the one byte left. Order is kept and empty segments are
    // not removed.
    presenter->SetPreeditSegments({ { 1, 1, 2 }, { 3, -2, 1 }, { 4, 10, 0 }, { 3, 1, 1 } });
    EXPECT_EQ(presenter->GetPreeditSegments(),
        (std::vector<TextPreeditSegment> { { 0, 3, 2 }, { 3, 0, 1 }, { 4, 1, 0 }, { 3, 1, 1 } }));

    Testing::RecordingDrawingContext context;
    presenter->Render(context);
    const TextLayout& layout = presenter->GetTextLayout();
    const std::vector<Rect> filled = FillsWith(context, brushes.selectionBackground);
    ASSERT_EQ(filled.size(), 1u) << "the target clause";
    // The preedit is inserted at 1, so its first cluster, bytes 0 to 3, is shown at 1 to 4. Kind 2
    // is drawn as a fill in the selection background.
    ExpectRectNear(filled[0], layout.GetSelectionRects(1, 4).front(), "the widened cluster");
    const std::vector<Rect> underlined = FillsWith(context, brushes.underline);
    ASSERT_EQ(underlined.size(), 1u) << "empty and kind-0 segments draw nothing";
    // Of the two kind 1 segments one is empty, leaving the "x" at preedit offset 3, which is shown
    // at 4.
    EXPECT_NEAR(underlined[0].x, layout.GetCaretBounds({ 4, true }).x, 1e-9);

    // The preedit is now one byte long: the first segment shrinks to { 0, 1 }, and those that
    // started at 3 or 4 move to the end at 1 with no length.
    presenter->SetPreeditText("e");
    EXPECT_EQ(presenter->GetPreeditSegments(),
        (std::vector<TextPreeditSegment> { { 0, 1, 2 }, { 1, 0, 1 }, { 1, 0, 0 }, { 1, 0, 1 } }))
        << "a new preedit refits the segments";
}

TEST_F(TextPresenterTest, RepaintsOnlyWhatACaretOrSelectionChangeTouched)
{
    presenter->SetText("0123456789 0123456789");
    Arrange(400, 50);
    presenter->SetCaretPosition({ 8, true });
    presenter->SetSelectionStart(2);
    presenter->SetSelectionEnd(5);
    // Brings the layout up to date before repaints are measured. Partial repaints need a current
    // layout to find the old and new rectangles, as the last part of this test shows.
    presenter->GetTextLayout();

    // The dirty area reaches one unit past the drawn rectangle on each side.
    auto grown = [](Rect rect) { return Rect { rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2 }; };
    const Rect caret = presenter->GetCaretBounds();

    ForgetRepaints();
    presenter->SetIsCaretVisible(false);
    ASSERT_TRUE(presenter->HasDirtyRectOnly());
    ExpectRectNear(presenter->GetDirtyRect(), grown(caret), "a blink repaints the caret grown by one");

    // Restored before forgetting, so the repaint this causes is not counted with the selection
    // change.
    presenter->SetIsCaretVisible(true);
    ForgetRepaints();
    // Growing 2 to 5 into 2 to 8 adds just 5 to 8. The caret at 8 is expected in the dirty area as
    // well, so the result is the union of the two.
    presenter->SetSelectionEnd(8);
    ASSERT_TRUE(presenter->HasDirtyRectOnly());
    const Rect added = Rect::Union(grown(presenter->GetSelectionRects(5, 8).front()), grown(caret));
    ExpectRectNear(presenter->GetDirtyRect(), added, "the added piece and the caret, not [2, 5)");

    presenter->SetSelectionStart(12);
    presenter->SetSelectionEnd(15);
    ForgetRepaints();
    presenter->SetSelectionStart(16);
    presenter->SetSelectionEnd(18);
    ASSERT_TRUE(presenter->HasDirtyRectOnly());
    const Rect dirty = presenter->GetDirtyRect();
    // Bounds and not an exact rectangle: start and end are set one after the other, so the
    // selection passes through 16 to 15 on the way and the areas of both steps are gathered.
    EXPECT_LE(dirty.x, presenter->GetCharacterBounds(12).x - 1) << "the old range";
    EXPECT_GE(dirty.Right(), presenter->GetCharacterBounds(18).x + 1) << "the new range";

    // With a preedit shown before it, a selection repaints where it is drawn.
    presenter->SetCaretPosition({ 1, true });
    presenter->SetPreeditText("XY");
    presenter->SetSelectionStart(3);
    presenter->SetSelectionEnd(3);
    // With the caret hidden its rectangle stays out of the dirty area, which can then be compared
    // exactly with the selection's. The layout is refreshed afterwards because the new preedit
    // changed the shown text.
    presenter->SetIsCaretVisible(false);
    presenter->GetTextLayout();
    ForgetRepaints();
    presenter->SetSelectionEnd(6);
    ASSERT_TRUE(presenter->HasDirtyRectOnly());
    ExpectRectNear(presenter->GetDirtyRect(), grown(presenter->GetSelectionRects(3, 6).front()), "past the preedit");
    presenter->SetPreeditText("");
    presenter->SetIsCaretVisible(true);

    presenter->SetText("changed");
    // The layout is deliberately not asked for after the text change, so it is out of date when
    // the caret is hidden and there is no reliable caret rectangle to limit the repaint to.
    ForgetRepaints();
    presenter->SetIsCaretVisible(false);
    EXPECT_EQ(root.renders, 1);
    EXPECT_FALSE(presenter->HasDirtyRectOnly()) << "without a current layout the whole presenter repaints";
}

TEST_F(TextPresenterTest, TheOtherEdgeAtASoftBreakMovesTheCaretToTheOtherLine)
{
    presenter->SetText("alpha beta");
    presenter->SetTextWrapping(TextWrapping::Wrap);
    // Measures "alpha" on its own in a wide area. Eight more than that holds the first word but
    // not the second, so the break falls between them whatever font is in use.
    const double firstWord = [&] {
        presenter->SetText("alpha");
        Arrange(400, 200);
        return presenter->GetTextLayout().GetSize().width;
    }();
    presenter->SetText("alpha beta");
    Arrange(firstWord + 8, 200);
    ASSERT_EQ(presenter->GetTextLayout().GetLines().size(), 2u);
    // At a soft break no character separates the lines, so this one offset is both the end of the
    // first line and the start of the second. The leading flag decides which of them the caret is
    // shown at.
    const std::uint64_t wrap = presenter->GetTextLayout().GetLines()[1].start;

    presenter->SetCaretPosition({ wrap, true });
    const Rect leading = presenter->GetCaretBounds();
    ForgetRepaints();
    presenter->SetCaretPosition({ wrap, true });
    EXPECT_EQ(root.renders, 0) << "nothing changed";
    // The index stays the same and just the edge changes, so a check that compares offsets alone
    // would miss that the caret has moved to another line.
    presenter->SetCaretPosition({ wrap, false });
    const Rect trailing = presenter->GetCaretBounds();
    EXPECT_LT(trailing.y, leading.y) << "the trailing edge ends the first line";
    EXPECT_EQ(presenter->GetCaretIndex(), static_cast<std::int32_t>(wrap));
    ASSERT_TRUE(presenter->HasDirtyRectOnly());
    const Rect dirty = presenter->GetDirtyRect();
    // The dirty area has to reach from above the caret's new place to below its old one, or a
    // stale caret would remain on the second line.
    EXPECT_LE(dirty.y, trailing.y - 1);
    EXPECT_GE(dirty.Bottom(), leading.Bottom() + 1) << "both carets repaint";

    presenter->SetText("alpha beta!");
    EXPECT_TRUE(presenter->GetCaretIsLeading()) << "a text change makes the caret leading again";
}

TEST_F(TextPresenterTest, AnEditFormatsOnlyTheLinesItTouchedAgain)
{
    const std::string before = "first line\nsecond line\nthird line";
    const std::string after = "first line\nsecond LINE\nthird line";
    struct Case {
        const char* name;
        std::optional<TextEditHint> hint;
    };
    // The layout finds the changed lines by comparing the texts, so a hint
    // only steers which cached lines are dropped.
    const Case cases[] = {
        { "by common prefix and suffix", std::nullopt },
        { "by the hint", TextEditHint { 18, 4, 4 } },
        { "a hint that does not fit the lengths is ignored", TextEditHint { 0, 3, 0 } },
        { "a fitting hint elsewhere", TextEditHint { 0, 4, 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->SetText(before);
        Arrange(400, 200);
        // Taken once the old text is laid out, so the difference counts the lines formatted for
        // the new text alone: one, the second line.
        const std::uint64_t misses = presenter->GetLineCache().GetMisses();
        if (c.hint.has_value())
            presenter->SetText(after, *c.hint);
        else
            presenter->SetText(after);
        EXPECT_EQ(presenter->GetTextLayout().GetText(), after);
        EXPECT_EQ(presenter->GetLineCache().GetMisses() - misses, 1u);
    }
}

// Typing into a text longer than the line cache holds once formatted every
// line the cache had lost again, close to a whole layout per keystroke.
TEST_F(TextPresenterTest, TypingIntoALongTextFormatsOnlyTheTypedLine)
{
    std::string text;
    for (int line = 0; line < 600; ++line)
        text += (line == 0 ? "line " : "\nline ") + std::to_string(line);
    // Lays the presenter out at its full height, so all lines take part and none can be skipped
    // for lying outside a view.
    auto layOut = [](TextPresenter& target) {
        target.Measure(Size { 400, std::numeric_limits<double>::infinity() });
        target.Arrange(Rect { 0, 0, 400, target.GetDesiredSize().height });
    };
    presenter->SetText(text);
    layOut(*presenter);
    struct Case {
        const char* name;
        std::size_t position;
        std::size_t removed;
        std::string inserted;
    };
    // The edits add up, each row changing the text the previous one left. The break at the start
    // is the hardest for reuse, since it moves all following lines down and shifts their offsets
    // by one.
    const Case cases[] = {
        { "at the end", text.size(), 0, "x" },
        { "in the middle", 3000, 0, "y" },
        { "a line break at the start", 0, 0, "\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t misses = presenter->GetLineCache().GetMisses();
        text.replace(c.position, c.removed, c.inserted);
        // The hint repeats the numbers given to replace, position, bytes removed and bytes
        // inserted, and has to match that edit.
        presenter->SetText(text, TextEditHint { c.position, c.removed, c.inserted.size() });
        layOut(*presenter);
        // Two are allowed because an edit may touch two lines: a break typed at the start leaves
        // an empty line and the line after it.
        EXPECT_LE(presenter->GetLineCache().GetMisses() - misses, 2u);

        // A second presenter lays out the same text with no history, giving the result a reused
        // layout has to equal. Its font size is set to the fixture's 20, or the two could not be
        // compared.
        TextPresenter fresh;
        TextElement::SetFontSize(fresh, 20);
        fresh.SetText(text);
        layOut(fresh);
        const auto& lines = presenter->GetTextLayout().GetLines();
        ASSERT_EQ(lines.size(), fresh.GetTextLayout().GetLines().size());
        EXPECT_EQ(lines.back().top, fresh.GetTextLayout().GetLines().back().top);
        EXPECT_EQ(presenter->GetTextLayout().GetSize().height, fresh.GetTextLayout().GetSize().height);
        // Offsets at both ends and just around the edit at 3000, where a reused line with a wrong
        // shift would show. Equality is exact because both layouts should arrive at the same
        // numbers.
        for (const std::int32_t index : { 0, 2999, 3001, static_cast<std::int32_t>(text.size()) }) {
            const Rect a = presenter->GetCharacterBounds(index);
            const Rect b = fresh.GetCharacterBounds(index);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
        }
    }
}

// A scroll viewer measures its content without a width limit and arranges it
// at its viewport's width: a layout the width cannot change is kept.
TEST_F(TextPresenterTest, KeepsItsLayoutAcrossWidthsWhileTheWidthCannotChangeIt)
{
    presenter->SetText("one line\nand another, longer line");
    struct Case {
        const char* name;
        TextWrapping wrapping;
        TextTrimming trimming;
        TextAlignment alignment;
        bool kept;
    };
    // The width can be ignored just in the first row. Wrapping and trimming depend on it for their
    // breaks and cuts, and centred or right-aligned lines need it for their x position.
    const Case cases[] = {
        { "unwrapped, untrimmed, at the left", TextWrapping::NoWrap, TextTrimming::None, TextAlignment::Left, true },
        { "wrapped", TextWrapping::Wrap, TextTrimming::None, TextAlignment::Left, false },
        { "trimmed", TextWrapping::NoWrap, TextTrimming::CharacterEllipsis, TextAlignment::Left, false },
        { "centred", TextWrapping::NoWrap, TextTrimming::None, TextAlignment::Center, false },
        { "at the right", TextWrapping::NoWrap, TextTrimming::None, TextAlignment::Right, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->SetTextWrapping(c.wrapping);
        presenter->SetTextTrimming(c.trimming);
        presenter->SetTextAlignment(c.alignment);
        presenter->Measure(Size { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() });
        // A new layout asks the line cache for its lines; a kept one asks nothing.
        const ShapedTextCache& cache = presenter->GetLineCache();
        // Read after Measure, which may itself build a layout for the new properties, so the
        // difference belongs to the arrange at 60 alone. Hits and misses are added up because a
        // rebuild may find all its lines cached and still be a rebuild.
        const std::uint64_t lookups = cache.GetHits() + cache.GetMisses();
        presenter->Arrange(Rect { 0, 0, 60, 100 });
        EXPECT_EQ(cache.GetHits() + cache.GetMisses() == lookups, c.kept);
    }
}

// The event follows a rebuilt layout, not each arrange: repeating the arrange or changing the
// selection leaves the count at 1.
TEST_F(TextPresenterTest, RaisesLayoutChangedAtTheArrangeAfterARebuildAndAgainAfterAThrow)
{
    int raised = 0;
    bool fail = false;
    Subscription subscription = presenter->SubscribeLayoutChanged([&](TextPresenter& sender) {
        EXPECT_EQ(&sender, presenter.get());
        ++raised;
        if (fail)
            throw std::runtime_error("subscriber failed");
    });
    presenter->SetText("first");
    presenter->Arrange(Rect { 0, 0, 200, 40 });
    EXPECT_EQ(raised, 1);
    presenter->Arrange(Rect { 0, 0, 200, 40 });
    EXPECT_EQ(raised, 1) << "nothing was rebuilt";
    presenter->SetSelectionEnd(3);
    presenter->Arrange(Rect { 0, 0, 200, 40 });
    EXPECT_EQ(raised, 1) << "a selection change keeps the layout";

    fail = true;
    presenter->SetText("second");
    // The rectangle is the same as before, so the arrange is requested explicitly to make sure it
    // does its work and reaches the event.
    presenter->InvalidateArrange();
    // The subscriber's exception leaves Arrange, and the change has to stay pending so that the
    // next arrange reports it again. Clearing the pending state before the subscribers ran would
    // lose it.
    EXPECT_THROW(presenter->Arrange(Rect { 0, 0, 200, 40 }), std::runtime_error);
    fail = false;
    presenter->InvalidateArrange();
    presenter->Arrange(Rect { 0, 0, 200, 40 });
    // Three calls: one for "first", the one for "second" that threw, and its repeat.
    EXPECT_EQ(raised, 3) << "raised again after the failure";
    // After the subscription is reset, a further rebuild no longer reaches the callback, so the
    // count stays where it was.
    subscription.Reset();
    presenter->SetText("third");
    presenter->InvalidateArrange();
    presenter->Arrange(Rect { 0, 0, 200, 40 });
    EXPECT_EQ(raised, 3);
}

TEST_F(TextPresenterTest, CenteredContentMovesTextCaretAndHitTestsDownByHalfTheExcess)
{
    presenter->SetText("mid");
    presenter->SetVerticalContentAlignment(VerticalContentAlignment::Center);
    Arrange(200, 100);
    const double layoutHeight = presenter->GetTextLayout().GetSize().height;
    // Half of the height the single line leaves unused. The caret, the character bounds and the
    // hit test must share this shift, or a click would land on a different line from the one drawn
    // there.
    const double offset = (100 - layoutHeight) / 2;
    presenter->SetCaretPosition({ 2, true });
    EXPECT_NEAR(presenter->GetCaretBounds().y, offset, 1e-9);
    EXPECT_EQ(presenter->GetIndexFromPoint(CenterOf(presenter->GetCharacterBounds(1))), 1);

    presenter->SetVerticalContentAlignment(VerticalContentAlignment::Bottom);
    // At the bottom the whole excess goes above the text. No new arrange is needed before the
    // caret reports its new place.
    EXPECT_NEAR(presenter->GetCaretBounds().y, 100 - layoutHeight, 1e-9);
}

TEST_F(TextPresenterTest, MeasuresTheLayoutPlusPaddingWithinTheAvailableSize)
{
    presenter->SetText("measure me");
    presenter->SetPadding(Thickness { 4, 3, 2, 1 });
    presenter->Measure(Size { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() });
    const Size layout = presenter->GetTextLayout().GetSize();
    const Size desired = presenter->GetDesiredSize();
    // Layout rounding takes the desired size up to whole pixels.
    EXPECT_NEAR(desired.width, layout.width + 6, 1.0);
    EXPECT_NEAR(desired.height, layout.height + 4, 1.0);

    presenter->Measure(Size { 10, 5 });
    // The text needs more than 10 by 5, so the desired size is cut to what is available instead of
    // reporting the full layout.
    EXPECT_EQ(presenter->GetDesiredSize(), (Size { 10, 5 }));
}

} // namespace
} // namespace Tovalin

namespace Tovalin {
namespace {

// Needs neither the fixture nor a visual root: a presenter that has been measured and arranged can
// render directly. "WW" is selected, the caret stands between the two "m"s, and the first "m"
// stays unselected, so each colour has its own region to be looked for in.
TEST(TextPresenterPixels, PaintsSelectionSelectedGlyphsAndCaretInTheirColours)
{
    auto presenter = std::make_shared<TextPresenter>();
    TextElement::SetFontSize(*presenter, 24);
    presenter->SetForeground(SolidColorBrush::Create(Color::FromArgb(255, 0, 0, 0)));
    presenter->SetSelectionBackground(SolidColorBrush::Create(Color::FromArgb(255, 0, 0, 255)));
    presenter->SetSelectionForeground(SolidColorBrush::Create(Color::FromArgb(255, 255, 255, 255)));
    presenter->SetCaretBrush(SolidColorBrush::Create(Color::FromArgb(255, 255, 0, 0)));
    presenter->SetText("WWmm");
    presenter->Measure(Size { 160, 40 });
    presenter->Arrange(Rect { 0, 0, 160, 40 });
    presenter->SetSelectionStart(0);
    presenter->SetSelectionEnd(2);
    presenter->SetCaretPosition({ 3, true });

    Testing::CairoTestCanvas canvas(160, 40);
    presenter->Render(canvas.context);
    ASSERT_TRUE(canvas.Healthy());

    // Glyph edges are blended with what is behind them, so colours match within 40 per channel.
    // The alpha test keeps an unpainted transparent pixel, whose colour channels are zero, from
    // passing as black.
    auto isNear = [](Testing::CairoTestCanvas::Pixel p, int r, int g, int b) {
        constexpr int tolerance = 40;
        return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance
            && p.a >= 255 - tolerance;
    };
    const Rect selection = presenter->GetSelectionRects(0, 2).front();
    int blue = 0;
    int white = 0;
    // One pixel is left out along each side, where a fractional rectangle is only partly covered.
    // Both colours are counted in the same region: blue between the strokes, white on them.
    for (int y = static_cast<int>(selection.y) + 1; y < static_cast<int>(selection.Bottom()) - 1; ++y) {
        for (int x = static_cast<int>(selection.x) + 1; x < static_cast<int>(selection.Right()) - 1; ++x) {
            blue += isNear(canvas.At(x, y), 0, 0, 255) ? 1 : 0;
            white += isNear(canvas.At(x, y), 255, 255, 255) ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 0) << "the selection background";
    EXPECT_GT(white, 0) << "selected glyphs in the selection foreground";

    const Rect caret = presenter->GetCaretBounds();
    const int caretY = static_cast<int>(caret.y + caret.height / 2);
    bool red = false;
    // The caret may lie at a fractional x and share its colour between two columns, so the
    // neighbours are searched too. High red with low blue rules out the blue selection and white
    // glyphs.
    for (int x = static_cast<int>(caret.x) - 1; x <= static_cast<int>(caret.x) + 1; ++x)
        red = red || (canvas.At(x, caretY).r > 128 && canvas.At(x, caretY).b < 64);
    EXPECT_TRUE(red) << "the caret";

    int dark = 0;
    // Offsets 2 to 3 are the first "m", after the selection and before the caret at 3, so a dark
    // pixel here can come from neither of them.
    const Rect rest = presenter->GetSelectionRects(2, 3).front();
    for (int y = static_cast<int>(rest.y); y < static_cast<int>(rest.Bottom()); ++y)
        for (int x = static_cast<int>(rest.x) + 1; x < static_cast<int>(rest.Right()) - 1; ++x)
            dark += isNear(canvas.At(x, y), 0, 0, 0) ? 1 : 0;
    EXPECT_GT(dark, 0) << "unselected glyphs in the foreground";
}

} // namespace
} // namespace Tovalin
