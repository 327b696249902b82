/*
 * Checks note measuring against sizes taken straight from the text layout engine, so expected
 * sizes follow the font instead of being written down as numbers. NoteTestBox builds the control
 * to be measured and NoteTestLayoutSize gives the reference size; the tests use font size 20 on
 * both sides to make them comparable. Padding, minimum, maximum and composition text are then
 * added to that reference by hand. The last test needs no text and runs a table of pointer presses
 * around a rectangle.
 */
#include "app/canvas/InkNoteMeasurement.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace Scrivlet {
namespace {

using Tovalin::Size;

constexpr double NoteTestInfinity = std::numeric_limits<double>::infinity();

// The font size set here is the 20 that the tests pass to NoteTestLayoutSize, so the two must
// change together.
std::shared_ptr<Tovalin::TextBox> NoteTestBox(const std::string& text, Tovalin::Thickness padding = {})
{
    auto box = std::make_shared<Tovalin::TextBox>();
    box->SetFontSize(20);
    box->SetPadding(padding);
    box->SetText(text);
    return box;
}

Size NoteTestLayoutSize(std::string text, double fontSize, double maxWidth, bool wrap)
{
    Tovalin::TextLayoutRequest request;
    request.text = std::move(text);
    request.fontSize = fontSize;
    request.maxWidth = maxWidth;
    request.wrapping = wrap ? Tovalin::TextWrapping::Wrap : Tovalin::TextWrapping::NoWrap;
    return Tovalin::TextLayout::Create(std::move(request))->GetSize();
}

TEST(InkNoteMeasurement, MeasuresLikeTheTextLayoutInTheControlsFont)
{
    auto box = NoteTestBox("");
    EXPECT_EQ(MeasureNoteText(*box, "Hello notes", NoteTestInfinity, false), NoteTestLayoutSize("Hello notes", 20, NoteTestInfinity, false));
    // Five words at size 20 do not fit in 60 units, so the text has to wrap. The height check
    // below asks for more than 1.5 lines, which only a second line can give.
    const Size wrapped = MeasureNoteText(*box, "one two three four five", 60, true);
    EXPECT_EQ(wrapped, NoteTestLayoutSize("one two three four five", 20, 60, true));
    EXPECT_GT(wrapped.height, MeasureNoteLineHeight(*box) * 1.5);
    EXPECT_EQ(MeasureNoteLineHeight(*box), NoteTestLayoutSize("Mg", 20, NoteTestInfinity, false).height);
    // A bigger font measures bigger.
    box->SetFontSize(40);
    // The reference stays at size 20 while the box is now at 40. The factor of 1.5 leaves room for
    // font metrics that do not double exactly.
    EXPECT_GT(MeasureNoteLineHeight(*box), NoteTestLayoutSize("Mg", 20, NoteTestInfinity, false).height * 1.5);
}

TEST(InkNoteMeasurement, AnEmptyNoteIsPaddingAndOneLineThenClamped)
{
    const Tovalin::Thickness padding { 3, 4, 5, 6 };
    auto box = NoteTestBox("", padding);
    const double line = MeasureNoteLineHeight(*box);
    // Empty text adds no width, so the width is left 3 + right 5 = 8. The height is top 4, one
    // line and bottom 6, rounded up.
    EXPECT_EQ(MeasureNoteBox(*box, "", { 0, 0 }, { 500, 500 }), (Size { 8, std::ceil(4 + line + 6) }));
    // The minimum width of 40 replaces the 8, but the minimum height of 10 changes nothing because
    // the padding alone already takes 4 + 6 = 10.
    EXPECT_EQ(MeasureNoteBox(*box, "", { 40, 10 }, { 500, 500 }), (Size { 40, std::ceil(4 + line + 6) }));
    // The maximum wins over a larger minimum.
    EXPECT_EQ(MeasureNoteBox(*box, "", { 40, 100 }, { 30, 20 }), (Size { 30, 20 }));
}

TEST(InkNoteMeasurement, TheBoxHoldsItsTextWrappedWithinTheMaximum)
{
    const Tovalin::Thickness padding { 2, 1, 2, 1 };
    auto box = NoteTestBox("note", padding);
    // The text may use the maximum of 500 less the left and right padding, 500 - 2 - 2 = 496.
    const Size text = NoteTestLayoutSize("note", 20, 496, true);
    EXPECT_EQ(MeasureNoteBox(*box, "", { 0, 0 }, { 500, 500 }),
        (Size { std::ceil(text.width + 4), std::ceil(text.height + 2) }));

    box->SetText("a long note that cannot stay on one line");
    const Size narrow = MeasureNoteBox(*box, "", { 0, 0 }, { 100, 1000 });
    EXPECT_LE(narrow.width, 100);
    EXPECT_GT(narrow.height, 2 * MeasureNoteLineHeight(*box));
    // A maximum narrower than the padding still measures, with a width of 1.
    const Size starved = MeasureNoteBox(*box, "", { 0, 0 }, { 3, 10000 });
    // Padding of 2 + 2 would leave 3 - 4 = -1 for the text. The result is still held to the
    // maximum of 3, and the text breaks into more lines than it did at 100.
    EXPECT_EQ(starved.width, 3);
    EXPECT_GT(starved.height, narrow.height);
}

TEST(InkNoteMeasurement, CompositionTextGrowsTheBoxAtTheCaret)
{
    auto box = NoteTestBox("ab");
    const Size plain = MeasureNoteBox(*box, "", { 0, 0 }, { 1000, 1000 });
    // With the caret between the two letters, the composition is measured as "aWWWb".
    box->MoveCaretTo(1, false);
    const Size composing = MeasureNoteBox(*box, "WWW", { 0, 0 }, { 1000, 1000 });
    EXPECT_EQ(composing.width, std::ceil(NoteTestLayoutSize("aWWWb", 20, 1000, true).width));
    EXPECT_GT(composing.width, plain.width);
    // An empty note with a composition measures the composition.
    auto empty = NoteTestBox("");
    EXPECT_EQ(MeasureNoteBox(*empty, "WWW", { 0, 0 }, { 1000, 1000 }).width,
        std::ceil(NoteTestLayoutSize("WWW", 20, 1000, true).width));
}

TEST(InkNoteMeasurement, ACaretPastTheEndAppendsTheComposition)
{
    auto box = NoteTestBox("ab");
    // Setting the property directly asks for an index far past the two characters; the caret must
    // read back as 2 at most, and the composition goes to the end.
    box->SetValue(Tovalin::TextBox::CaretIndexProperty(), std::int32_t { 999 });
    EXPECT_LE(box->CaretIndex(), 2);
    EXPECT_EQ(MeasureNoteBox(*box, "W", { 0, 0 }, { 1000, 1000 }).width,
        std::ceil(NoteTestLayoutSize("abW", 20, 1000, true).width));
}

TEST(InkNoteMeasurement, OnlyLeftAndRightPressesOutsideEndTheNote)
{
    // The rectangle runs from (10, 20) to (110, 70). Its edges count as inside: x = 110 does not
    // end the note, x = 110.01 does.
    const Tovalin::Rect box { 10, 20, 100, 50 };
    using Tovalin::PointerButton;
    struct Case {
        Tovalin::Point point;
        PointerButton button;
        bool outside;
    };
    const Case cases[] = {
        { { 5, 30 }, PointerButton::Left, true },
        { { 5, 30 }, PointerButton::Right, true },
        { { 5, 30 }, PointerButton::Middle, false },
        { { 5, 30 }, PointerButton::XButton1, false },
        { { 5, 30 }, PointerButton::None, false },
        { { 110, 30 }, PointerButton::Left, false }, // right edge
        { { 10, 20 }, PointerButton::Left, false },  // corner
        { { 60, 70 }, PointerButton::Right, false }, // bottom edge
        { { 110.01, 30 }, PointerButton::Left, true },
        { { 60, 19.99 }, PointerButton::Left, true },
        { { 60, 70.5 }, PointerButton::Right, true },
        { { 60, 40 }, PointerButton::Left, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.point.x);
        SCOPED_TRACE(row.point.y);
        SCOPED_TRACE(static_cast<int>(row.button));
        EXPECT_EQ(IsOutsidePress(box, row.point, row.button), row.outside);
    }
}

} // namespace
} // namespace Scrivlet
