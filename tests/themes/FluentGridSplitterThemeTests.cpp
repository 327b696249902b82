/*
 * Checks the strip a GridSplitter draws: its tint by state, its smallest size, its drag preview
 * and its reference pictures. The tests work on PreviewingSplitter, which makes the preview setter
 * public so that a drag can be imitated without pointer input. Changes are made on the control or
 * its root border, the window is settled, and brushes or bounds are then compared. The picture
 * family uses a plain GridSplitter, as it needs no preview.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/library/content/GridSplitter.h"
#include "tovalin/properties/Matrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;

// A splitter whose drag preview a test moves, as a drag would.
class PreviewingSplitter : public GridSplitter {
public:
    using GridSplitter::SetPreviewTransform;
};

using SplitterWindow = Testing::FluentControlWindow<PreviewingSplitter>;

// The middle of the 8 by 40 strip that SizeSplitter gives, so both have to change together.
constexpr Point SplitterCentre { 4, 20 };

void SizeSplitter(PreviewingSplitter& splitter)
{
    splitter.SetWidth(8);
    splitter.SetHeight(40);
}

// Clear at rest in both variants; tinted dark in Light and light in Dark
// under the pointer and while pressed, pressed winning over pointer over.
TEST(FluentGridSplitterTheme, TintsTheStripByState)
{
    struct Case {
        const char* name;
        std::function<void(SplitterWindow&)> reach;
        std::uint32_t background[2];
    };
    // Sets the pseudo-class on the root border directly instead of pressing the pointer. That
    // allows a pressed strip with no pointer over it, which a real press couldn't give.
    const auto press = [](SplitterWindow& w) { w.Part<Border>("PART_Root")->SetPseudoClass("pressed", true); };
    const Case cases[] = {
        { "at rest", [](SplitterWindow&) {}, { 0x00000000, 0x00000000 } },
        { "under the pointer", [](SplitterWindow& w) { w.Move(SplitterCentre); }, { 0x19000000, 0x23FFFFFF } },
        { "pressed", press, { 0x33000000, 0x37FFFFFF } },
        { "pressed under the pointer",
            [&](SplitterWindow& w) {
                // Both states hold at once here; the expected tint equals the pressed row, so the
                // pressed rule has to win.
                w.Move(SplitterCentre);
                press(w);
            },
            { 0x33000000, 0x37FFFFFF } },
    };
    for (const bool dark : { false, true }) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            SplitterWindow window(dark, SizeSplitter);
            row.reach(window);
            window.Settle();
            // The background pair is indexed by the bool, with false as 0 for Light and true as 1
            // for Dark.
            EXPECT_EQ(DescribeBrush(window.Part<Border>("PART_Root")->GetBackground()), DescribeColor(row.background[dark]));
        }
    }
}

// Without a size of its own the splitter is 4 by 4; the preview moves the
// strip alone, and the identity puts it back.
TEST(FluentGridSplitterTheme, MeasuresAtLeastFourAndFollowsThePreview)
{
    // No setup function is passed, so the size comes from the theme and not from SizeSplitter.
    SplitterWindow window(false);
    const auto root = window.Part<Border>("PART_Root");
    EXPECT_EQ(window.control->GetLocalBounds(), (Rect { 0, 0, 4, 4 }));
    EXPECT_EQ(root->GetBorderThickness(), Thickness {});

    window.control->SetPreviewTransform(Matrix::Translation(30, 5));
    window.Settle();
    // The strip moves by the full translation, from (0, 0) to (30, 5), and keeps its size.
    EXPECT_EQ(window.BoundsInControl(*root), (Rect { 30, 5, 4, 4 }));
    // Measured against the window, the control itself hasn't moved, so the preview doesn't disturb
    // the layout around it.
    EXPECT_EQ(window.control->TransformRectToVisual(*window.window, window.control->GetLocalBounds()), (Rect { 0, 0, 4, 4 }))
        << "the splitter keeps its place";

    window.control->SetPreviewTransform(Matrix::Identity());
    window.Settle();
    EXPECT_EQ(window.BoundsInControl(*root), (Rect { 0, 0, 4, 4 }));
}

Testing::ReferenceFamily GridSplitterReferenceFamily()
{
    // Sized like the strip in the state test, as the 4 by 4 minimum would leave little to compare
    // in a picture.
    const auto make = [] {
        auto splitter = std::make_shared<GridSplitter>();
        splitter->SetWidth(8);
        splitter->SetHeight(40);
        return std::static_pointer_cast<Control>(splitter);
    };
    return { "gridsplitter",
        {
            { "rest", make, {} },
            { "pointerover", make, [](Testing::ReferenceScene& scene) { scene.MovePointer(); } },
        } };
}

const bool kGridSplitterReferencesRegistered = Testing::RegisterReferenceFamily(GridSplitterReferenceFamily);

TEST(FluentGridSplitterTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kGridSplitterReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(GridSplitterReferenceFamily());
}

} // namespace
} // namespace Tovalin
