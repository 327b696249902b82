/*
 * Shows a TextCandidatePresenter in a Fluent window and checks the visual tree its template builds
 * from a candidate event: which candidates appear, their labels, sizes and colours. Presses on
 * items are then followed back to the callback, which reports an index into the whole list. Most
 * tests go through one helper that owns the window, records the picked indexes and walks from the
 * root border to the panel and its items. A reference family, registered during static
 * initialization, supplies the same control for picture comparison.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextCandidatePresenter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::FluentVariantName;
using Testing::SolidColorOf;

// Makes candidates labelled "c0", "c1" and so on with empty annotations, so a label tells its list
// index. The stored order differs from the parameters: CandidateList(10, 5, 3, 7) puts { 7, 5, 3 }
// into values, the selected index first.
TextCandidateEvent CandidateList(std::size_t count, std::int32_t first, std::int32_t pageSize, std::int32_t selected,
    bool horizontal = false)
{
    TextCandidateEvent list;
    list.flags = { true, horizontal };
    for (std::size_t i = 0; i < count; ++i)
        list.candidates.push_back(TextCandidate { "c" + std::to_string(i), {} });
    list.values = { selected, first, pageSize };
    return list;
}

// A presenter alone in a Fluent window; its theme comes from its type key.
struct CandidateWindow {
    // The callback captures this, so a CandidateWindow must stay where it was built: a copy's
    // presenter would still report into the original's picked.
    CandidateWindow(bool dark, TextCandidateEvent list)
        : window(dark)
        , presenter(std::make_shared<TextCandidatePresenter>(
              std::move(list), [this](std::int32_t index) { picked.push_back(index); }))
    {
        // Keeps the presenter's origin on the window's, so a point worked out relative to the
        // presenter can be passed to Press unchanged.
        presenter->SetHorizontalAlignment(HorizontalAlignment::Left);
        presenter->SetVerticalAlignment(VerticalAlignment::Top);
        window.Show(presenter);
    }

    // Null when the template root is not a Border. Panel() dereferences this result and Items()
    // dereferences the panel, so check them in that order before reading items.
    std::shared_ptr<Border> Root() const { return std::dynamic_pointer_cast<Border>(presenter->GetTemplateRoot()); }
    std::shared_ptr<StackPanel> Panel() const { return std::dynamic_pointer_cast<StackPanel>(Root()->GetChild()); }
    // A child that is not a Border stays in the result as a null entry, so positions here match
    // the panel's children.
    std::vector<std::shared_ptr<Border>> Items() const
    {
        std::vector<std::shared_ptr<Border>> items;
        for (const std::shared_ptr<Visual>& child : Panel()->GetChildren())
            items.push_back(std::dynamic_pointer_cast<Border>(child));
        return items;
    }
    static std::shared_ptr<TextBlock> TextOf(const std::shared_ptr<Border>& item)
    {
        return std::dynamic_pointer_cast<TextBlock>(item->GetChild());
    }

    Testing::FluentThemeWindow window;
    // Declared before presenter and so constructed before the callback that appends to it is
    // handed over.
    std::vector<std::int32_t> picked;
    std::shared_ptr<TextCandidatePresenter> presenter;
};

TEST(FluentTextCandidatePresenterTheme, ShowsTheRangeOfTheListFromItsFirstIndex)
{
    struct Case {
        const char* name;
        std::size_t count;
        std::int32_t first;
        std::int32_t pageSize;
        std::vector<std::string> shown;
    };
    // The first index is raised to 0 before the page size is added, and the end is cut to the
    // count. First -1 with page size 3 gives 0 to 3; first 2 with page size 5 of 4 candidates
    // gives 2 to 7, cut to 4. In the last row 1 + INT32_MAX is 2147483648, which a 32-bit sum
    // cannot hold.
    const Case cases[] = {
        { "an empty list", 0, 0, 0, {} },
        // The page still ends at first index + page size, as the presenter's own page says.
        { "a negative first index starts at the first, keeping the page size", 4, -1, 3, { "c0", "c1", "c2" } },
        { "a page asked for before the list starts at the first", 4, -3, 2, { "c0", "c1" } },
        { "a page size of 0 shows the rest", 4, 1, 0, { "c1", "c2", "c3" } },
        { "a negative page size shows the rest", 4, 2, -1, { "c2", "c3" } },
        { "first 2, page 5 of 4 candidates", 4, 2, 5, { "c2", "c3" } },
        { "a first index at the end shows none", 4, 4, 3, {} },
        { "a first index past the end shows none", 4, 9, 3, {} },
        { "page ends that do not fit 32 bits", 4, 1, INT32_MAX, { "c1", "c2", "c3" } },
    };
    for (const Case& c : cases) {
        // Selected index -1 matches no candidate, so the rows differ only in the range shown.
        CandidateWindow view(false, CandidateList(c.count, c.first, c.pageSize, -1));
        ASSERT_NE(view.Root(), nullptr) << c.name;
        ASSERT_NE(view.Panel(), nullptr) << c.name;
        std::vector<std::string> shown;
        for (const std::shared_ptr<Border>& item : view.Items())
            shown.push_back(CandidateWindow::TextOf(item)->GetText());
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

TEST(FluentTextCandidatePresenterTheme, LabelsAppendTheAnnotationAfterOneSpace)
{
    // The second candidate has an empty annotation and must end without a trailing space.
    TextCandidateEvent list = CandidateList(2, 0, 0, -1);
    list.candidates[0] = TextCandidate { "ab", "cd" };
    list.candidates[1] = TextCandidate { "ab", "" };
    CandidateWindow view(false, std::move(list));
    const std::vector<std::shared_ptr<Border>> items = view.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(CandidateWindow::TextOf(items[0])->GetText(), "ab cd");
    EXPECT_EQ(CandidateWindow::TextOf(items[1])->GetText(), "ab");
}

// Sizes and colours of the items, a column and a row, in both variants: only
// the selected item takes the accent and white text, and only when it is shown.
TEST(FluentTextCandidatePresenterTheme, ItemsTakeTheirSizesAndTheSelectedOneTheAccent)
{
    constexpr Color Accent = FluentTestArgb(0xFF0078D4);
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        const Color itemBackground = FluentTestArgb(dark ? 0xFF202020 : 0xFFFAFAFA);
        const Color itemText = FluentTestArgb(dark ? 0xFFFFFFFF : 0xFF202020);
        for (const bool horizontal : { false, true }) {
            SCOPED_TRACE(horizontal ? "row" : "column");
            // First index 1 with page size 3 shows candidates 1, 2 and 3, so selected index 2 is
            // the item at position 2 - 1 = 1.
            TextCandidateEvent list = CandidateList(4, 1, 3, 2, horizontal);
            // Candidate 3 is the last item shown, items[2]; its long label is what makes the
            // widths comparable further down.
            list.candidates[3].first = "a much longer candidate than the others";
            CandidateWindow view(dark, std::move(list));
            EXPECT_EQ(SolidColorOf(view.Root()->GetBackground()), itemBackground);
            EXPECT_EQ(view.Panel()->GetValue<Orientation>(StackPanel::OrientationProperty()),
                horizontal ? Orientation::Horizontal : Orientation::Vertical);
            const std::vector<std::shared_ptr<Border>> items = view.Items();
            ASSERT_EQ(items.size(), 3u);
            for (std::size_t i = 0; i < items.size(); ++i) {
                const bool selected = i == 1;
                const std::shared_ptr<TextBlock> text = CandidateWindow::TextOf(items[i]);
                // Unselected items are expected in the same colour as the root's background, so
                // the accent alone sets the selected one apart.
                EXPECT_EQ(SolidColorOf(items[i]->GetBackground()), selected ? Accent : itemBackground) << i;
                EXPECT_EQ(SolidColorOf(TextElement::GetForeground(*text)), selected ? FluentTestArgb(0xFFFFFFFF) : itemText)
                    << i;
                EXPECT_EQ(TextElement::GetFontSize(*text), 13.0);
                EXPECT_EQ(items[i]->GetPadding(), (Thickness { 10, 0, 10, 0 }));
                // Height is fixed at 28 in both layouts. A column gives every item the width 180
                // whatever its label, while a row has only a minimum of 48.
                const Rect slot = items[i]->GetLocalBounds();
                EXPECT_EQ(slot.height, 28.0) << i;
                if (horizontal)
                    EXPECT_GE(slot.width, 48.0) << i;
                else
                    EXPECT_EQ(slot.width, 180.0) << i;
            }
            if (horizontal) {
                EXPECT_GT(items[2]->GetLocalBounds().width, items[0]->GetLocalBounds().width)
                    << "a row's item grows with its label";
            }
        }
    }

    // Selected index 0 lies before the shown range: nothing looks selected.
    CandidateWindow view(false, CandidateList(4, 1, 3, 0));
    for (const std::shared_ptr<Border>& item : view.Items())
        EXPECT_EQ(SolidColorOf(item->GetBackground()), FluentTestArgb(0xFFFAFAFA));
}

TEST(FluentTextCandidatePresenterTheme, APrimaryPressSelectsTheItemsCandidateAndStopsThere)
{
    // Shows candidates 5, 6 and 7 of ten, so an item's position and its list index differ:
    // items[2] must report 7, not 2.
    CandidateWindow view(false, CandidateList(10, 5, 3, 5));
    const std::vector<std::shared_ptr<Border>> items = view.Items();
    ASSERT_EQ(items.size(), 3u);

    // A press of another button must neither pick nor be marked handled, so that it can travel on
    // to the elements above.
    PointerEventArgs secondary(Point {}, PointerButton::Right);
    items[2]->RaiseEvent(Visual::PointerPressedEvent(), secondary);
    EXPECT_TRUE(view.picked.empty());
    EXPECT_FALSE(secondary.IsHandled());

    PointerEventArgs primary(Point {}, PointerButton::Left);
    // Raised on the text block inside the item, so the item sees it only if the event is routed up
    // from its child.
    CandidateWindow::TextOf(items[2])->RaiseEvent(Visual::PointerPressedEvent(), primary);
    EXPECT_EQ(view.picked, (std::vector<std::int32_t> { 7 })) << "the item's own index, from a press on its text";
    EXPECT_TRUE(primary.IsHandled());

    // Through the window as the platform sends it: the middle of the first item.
    const Rect first = items[0]->TransformRectToVisual(*view.presenter, items[0]->GetLocalBounds());
    view.window.Press(Point { first.x + first.width / 2, first.y + first.height / 2 });
    EXPECT_EQ(view.picked, (std::vector<std::int32_t> { 7, 5 }));
}

// The callback that commits a candidate replaces the list, and with it this
// presenter, while the press that chose it is still being routed.
TEST(FluentTextCandidatePresenterTheme, ACallbackMayDiscardThePresenterDuringItsOwnPress)
{
    // CandidateWindow is not used here because its own strong reference would keep the presenter
    // alive and watched could never expire.
    Testing::FluentThemeWindow window(false);
    std::weak_ptr<TextCandidatePresenter> watched;
    std::vector<std::int32_t> picked;
    {
        auto presenter = std::make_shared<TextCandidatePresenter>(CandidateList(3, 0, 0, 0), [&](std::int32_t index) {
            picked.push_back(index);
            // Replacing the content drops the window's reference to the presenter while the
            // presenter's own callback is still running.
            window.window->SetContent(ContentValue(std::static_pointer_cast<Visual>(std::make_shared<Border>())));
        });
        presenter->SetHorizontalAlignment(HorizontalAlignment::Left);
        presenter->SetVerticalAlignment(VerticalAlignment::Top);
        window.Show(presenter);
        // The local reference ends with this block; from then on the window is what keeps the
        // presenter alive.
        watched = presenter;
    }
    ASSERT_FALSE(watched.expired()) << "the window holds it";
    // Items are 28 high, so the second one spans 28 to 56 and its middle is at 28 + 14 = 42, which
    // picks index 1.
    window.Press(Point { 20, 28 + 14 });
    EXPECT_EQ(picked, (std::vector<std::int32_t> { 1 }));
    window.Settle();
    EXPECT_TRUE(watched.expired()) << "gone once its press has been routed";
}

Testing::ReferenceFamily TextCandidateReferenceFamily()
{
    // Returns a factory rather than a control, so each call builds a new presenter. The inner
    // lambda copies horizontal because it outlives this call.
    const auto make = [](bool horizontal) {
        return [horizontal] {
            // Page size 0 shows all four candidates, and the selected one, index 1, is also the
            // one with an annotation.
            TextCandidateEvent list = CandidateList(4, 0, 0, 1, horizontal);
            list.candidates[0] = TextCandidate { "kanji", "" };
            list.candidates[1] = TextCandidate { "kana", "note" };
            return std::static_pointer_cast<Control>(std::make_shared<TextCandidatePresenter>(std::move(list), nullptr));
        };
    };
    return { "textcandidate",
        {
            { "column", make(false), {} },
            { "row", make(true), {} },
        } };
}

// The initializer runs before main, so the family is registered before any test body starts.
const bool kTextCandidateReferencesRegistered = Testing::RegisterReferenceFamily(TextCandidateReferenceFamily);

TEST(FluentTextCandidatePresenterTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kTextCandidateReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(TextCandidateReferenceFamily());
}

} // namespace
} // namespace Tovalin
