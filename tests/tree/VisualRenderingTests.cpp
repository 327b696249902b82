/*
 * Draws small trees of probe visuals into a recording context and compares the recorded
 * operations, the context's state and the bounds each visual remembers. A parent's render draws
 * the parent and then goes on to its children through RenderChild, which skips hidden or undamaged
 * ones, pushes transform, clip and opacity, and restores the context afterwards. Parents also keep
 * cached subtree bounds to pass over children outside the damage, so several tests draw once to
 * fill that cache, change something and draw again. The recorder keeps its operations across
 * frames and has to be cleared before the frame under test.
 */
#include "tests/tree/VisualLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::MakeProbe;
using Testing::ProbeVisual;
using Testing::RecordingDrawingContext;
using Names = std::vector<std::string>;

// A root with one child, both laid out, ready to be drawn into a recorder.
struct RenderFixture {
    std::shared_ptr<ProbeVisual> root = MakeProbe("root");
    std::shared_ptr<ProbeVisual> child = MakeProbe("child");
    RecordingDrawingContext context;

    // The child is arranged in its parent's coordinates and fills the top left 10 by 10, so its
    // transform to the parent starts out as the identity.
    RenderFixture()
    {
        root->AddVisualChild(child);
        root->Arrange(Rect { 0, 0, 100, 100 });
        child->Arrange(Rect { 0, 0, 10, 10 });
    }

    void Render() { root->Render(context); }
};

// Hiding by zero opacity and hiding by visibility must give the same result. A first frame records
// real bounds, so the empty ones seen later must come from the second frame.
TEST(VisualRendering, AHiddenChildDrawsNothingAndRecordsEmptyBounds)
{
    for (const bool hideByOpacity : { false, true }) {
        RenderFixture fixture;
        fixture.Render();
        // The recorded bounds are the child's own, grown by 2 on each side: 0 - 2 = -2 for the
        // origin and 10 + 2 * 2 = 14 for the extent.
        ASSERT_EQ(fixture.child->GetLastRenderedBounds(), (Rect { -2, -2, 14, 14 }));
        if (hideByOpacity)
            fixture.child->SetOpacity(0.0);
        else
            fixture.child->SetIsVisible(false);
        fixture.context.operations.clear();
        fixture.Render();
        EXPECT_EQ(fixture.context.Names(), (Names { "Draw root" }));
        // The hidden child still counts as rendered, with empty bounds: the old area is replaced
        // and not left standing.
        EXPECT_TRUE(fixture.child->HasRendered());
        EXPECT_EQ(fixture.child->GetLastRenderedBounds(), (Rect {}));
    }
}

TEST(VisualRendering, APlainChildIsDrawnWithoutPushesAndRecordsInflatedBounds)
{
    RenderFixture fixture;
    fixture.child->InvalidateVisual();
    fixture.Render();
    EXPECT_EQ(fixture.context.Names(), (Names { "Draw root", "Draw child" }));
    EXPECT_EQ(fixture.child->GetLastRenderedBounds(), (Rect { -2, -2, 14, 14 }));
    EXPECT_FALSE(fixture.child->HasDirtyRectOnly());
    EXPECT_EQ(fixture.context.GetSaveCount(), 0);
}

TEST(VisualRendering, PushesTransformClipAndOpacityInOrderAndPopsThemInReverse)
{
    RenderFixture fixture;
    // Each setting below calls for one push, except the edge mode, which is set on the context
    // without an operation of its own in the list.
    fixture.child->Arrange(Rect { 20, 30, 10, 10 });
    fixture.child->SetIsClipToBoundsEnabled(true);
    fixture.child->SetOpacity(0.5);
    fixture.child->SetValue(Visual::RenderTransformProperty(), Matrix::Rotation(std::numbers::pi / 2));
    fixture.child->SetValue(Visual::EdgeModeProperty(), EdgeMode::Aliased);
    fixture.Render();

    EXPECT_EQ(fixture.context.Names(), (Names { "Draw root", "PushTransform", "PushClip", "PushOpacity", "Draw child",
                                           "PopOpacity", "PopClip", "PopTransform" }));
    // The indexes follow the list above: 0 is the root's drawing, 1 to 3 are the pushes for
    // transform, clip and opacity, and 4 is the child's drawing.
    const auto& ops = fixture.context.operations;
    EXPECT_EQ(ops[1].Transform, fixture.child->GetTransformToParent());
    // Clip and opacity are pushed after the transform, so their bounds are in the child's own
    // coordinates and start at 0, 0 and not at 20, 30.
    EXPECT_EQ(ops[2].Bounds, (Rect { 0, 0, 10, 10 }));
    EXPECT_EQ(ops[3].Opacity, 0.5);
    EXPECT_EQ(ops[3].Bounds, (Rect { 0, 0, 10, 10 }));
    // While the child draws, the context holds its transform, clip and edge mode.
    EXPECT_EQ(ops[4].Transform, fixture.child->GetTransformToParent());
    EXPECT_EQ(ops[4].EdgeMode, 1);
    // The recorded clip is in target space. A quarter turn about the centre maps a 10 by 10 square
    // onto itself, so the clip is still the slot at 20, 30; the tolerance covers the rounding in
    // the rotation.
    const Rect clip = ops[4].Bounds;
    EXPECT_NEAR(clip.x, 20, 1e-9);
    EXPECT_NEAR(clip.y, 30, 1e-9);
    EXPECT_NEAR(clip.width, 10, 1e-9);
    // Afterwards it is back to the root's state.
    EXPECT_EQ(fixture.context.GetCurrentTransform(), Matrix::Identity());
    EXPECT_FALSE(fixture.context.IsClipActive());
    EXPECT_EQ(fixture.context.GetEdgeMode(), 0);
}

// An exception at any of these steps must reach the caller with the context's transform, clip,
// edge mode and save count restored, and without new bounds recorded for the child.
TEST(VisualRendering, AFailingChildLeavesTheContextAsItFoundIt)
{
    // A failing RestoreToCount must not leave the child marked as rendering either.
    for (const char* failure : { "Draw", "PushOpacity", "PopClip", "RestoreToCount" }) {
        RenderFixture fixture;
        fixture.child->SetIsClipToBoundsEnabled(true);
        fixture.child->SetOpacity(0.5);
        fixture.child->Arrange(Rect { 5, 5, 10, 10 });
        // One frame that succeeds gives the child earlier bounds to compare with.
        fixture.Render();
        const Rect earlier = fixture.child->GetLastRenderedBounds();
        fixture.child->InvalidateVisual();
        // Move the child, so that bounds recorded by the failing frame would differ from the
        // earlier ones.
        fixture.child->Arrange(Rect { 50, 50, 10, 10 });

        // Give the context a state that differs from its defaults, so that a reset to the defaults
        // could not pass for a restore.
        const Matrix outer = Matrix::Translation(3, 4);
        fixture.context.SetCurrentTransform(outer);
        fixture.context.SetClip(Rect { 0, 0, 500, 500 }, true);
        fixture.context.SetEdgeMode(1);
        // The failure is armed only after the successful frame and the state changes above, so it
        // strikes inside the RenderChild call below.
        fixture.context.failAt = failure;
        fixture.context.operations.clear();
        EXPECT_THROW(Visual::RenderChild(*fixture.child, fixture.context), std::runtime_error) << failure;

        EXPECT_EQ(fixture.context.GetSaveCount(), 0) << failure;
        EXPECT_EQ(fixture.context.GetCurrentTransform(), outer);
        EXPECT_EQ(fixture.context.GetClipBounds(), (Rect { 0, 0, 500, 500 }));
        EXPECT_TRUE(fixture.context.IsClipActive());
        EXPECT_EQ(fixture.context.GetEdgeMode(), 1);
        EXPECT_EQ(fixture.child->GetLastRenderedBounds(), earlier) << "nothing recorded";
        EXPECT_FALSE(fixture.child->HasDirtyRectOnly());
        // The child is not left marked as rendering.
        fixture.context.SetCurrentTransform(Matrix::Identity());
        // RenderChild throws a logic error for a visual that is already being rendered, so a mark
        // left behind by the failure would show up here.
        EXPECT_NO_THROW(Visual::RenderChild(*fixture.child, fixture.context));
    }
}

TEST(VisualRendering, ChildrenOutsideTheDamageAreNotDrawnAndKeepTheirBounds)
{
    RenderFixture fixture;
    const Rect earlier { 1, 2, 3, 4 };

    struct Case {
        Rect frame;
        std::vector<Rect> damage;
        bool drawn;
    };
    // Overlap with any one damage rectangle is enough, and an empty damage list means the whole
    // frame is damaged. The last row also shows that culling uses the plain bounds, which end at
    // 10, and not the recorded ones, which reach 12 and would overlap the frame.
    const Case cases[] = {
        { { 0, 0, 100, 100 }, { Rect { 50, 50, 10, 10 } }, false },
        { { 0, 0, 100, 100 }, { Rect { 50, 50, 10, 10 }, Rect { 5, 5, 1, 1 } }, true },
        { { 0, 0, 100, 100 }, {}, true },
        { { 40, 40, 60, 60 }, {}, false },
        // Only touching the frame's edge is no overlap.
        { { 10, 0, 50, 50 }, {}, false },
    };
    for (const Case& c : cases) {
        // Put the marker back for each row, since a row that draws the child overwrites it.
        fixture.child->SetLastRenderedBounds(earlier);
        fixture.context.SetDamagedFrame(c.frame, c.damage);
        fixture.context.operations.clear();
        fixture.Render();
        // The root's own drawing is one operation, so a second one means that the child was drawn.
        const bool drawn = fixture.context.operations.size() == 2;
        EXPECT_EQ(drawn, c.drawn) << c.frame.x << " with " << c.damage.size() << " damage rectangles";
        EXPECT_EQ(fixture.child->GetLastRenderedBounds(), c.drawn ? (Rect { -2, -2, 14, 14 }) : earlier);
    }
}

// A parent passes over the children that its cached subtree bounds place
// outside the damage; every change that moves a child must drop that cache,
// or a child that meets the damage now is never drawn.
TEST(VisualRendering, AChildThatComesToMeetTheDamageIsDrawnAfterEveryKindOfChange)
{
    // The default positions of a and b, set in the loop below, lie outside this rectangle; a row's
    // build or change step moves something into it.
    const Rect damage { 150, 50, 10, 10 };
    struct Scene {
        std::shared_ptr<ProbeVisual> root = MakeProbe("root");
        std::shared_ptr<ProbeVisual> a = MakeProbe("a");
        std::shared_ptr<ProbeVisual> b = MakeProbe("b");
        std::shared_ptr<ProbeVisual> c = MakeProbe("c");
    };
    struct Case {
        const char* name;
        // Builds the tree; a frame is then drawn with the damage and
        // `change` makes `expected` meet it.
        std::function<void(Scene&)> build;
        std::function<void(Scene&)> change;
        const char* expected;
        // Already drawn in the first frame, where it met the damage too.
        bool drawnBefore = false;
    };
    const Case cases[] = {
        { "moved by its arrange", [](Scene&) {}, [](Scene& s) { s.a->Arrange(Rect { 150, 50, 10, 10 }); }, "a" },
        { "moved by its render transform", [](Scene&) {},
            [](Scene& s) { s.a->SetValue(Visual::RenderTransformProperty(), Matrix::Translation(150, 50)); }, "a" },
        { "added",
            [](Scene& s) { s.c->Arrange(Rect { 150, 50, 10, 10 }); },
            [](Scene& s) { s.root->AddVisualChild(s.c); }, "c" },
        { "another child removed and one added in its place",
            [](Scene& s) { s.c->Arrange(Rect { 150, 50, 10, 10 }); },
            [](Scene& s) {
                // Removing one child and adding another leaves the number of children at two, so a
                // cache checked by count alone would miss this change.
                s.root->RemoveVisualChild(s.a);
                s.root->AddVisualChild(s.c);
            },
            "c" },
        { "made visible",
            [](Scene& s) {
                s.root->AddVisualChild(s.c);
                s.c->Arrange(Rect { 150, 50, 10, 10 });
                s.c->SetIsVisible(false);
            },
            [](Scene& s) { s.c->SetIsVisible(true); }, "c" },
        { "its clip taken away from a grandchild",
            [](Scene& s) {
                // The grandchild lies at 150, 50, outside the 10 by 10 clip of a, so it adds
                // nothing to the bounds of a until the clip is taken away. Neither visual moves;
                // only the clip changes.
                s.a->AddVisualChild(s.c);
                s.c->Arrange(Rect { 150, 50, 10, 10 });
                s.a->SetIsClipToBoundsEnabled(true);
            },
            [](Scene& s) { s.a->SetIsClipToBoundsEnabled(false); }, "c" },
        { "raised above a sibling",
            [](Scene& s) { s.b->Arrange(Rect { 150, 50, 10, 10 }); },
            [](Scene& s) { s.a->SetZIndex(1); }, "b", true },
        { "mirrored by its parent's flow direction",
            [](Scene& s) { s.a->Arrange(Rect { 40, 50, 10, 10 }); },
            [](Scene& s) { s.root->SetFlowDirection(FlowDirection::RightToLeft); }, "a" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Scene scene;
        scene.root->AddVisualChild(scene.a);
        scene.root->AddVisualChild(scene.b);
        scene.root->Arrange(Rect { 0, 0, 200, 100 });
        scene.a->Arrange(Rect { 0, 0, 10, 10 });
        scene.b->Arrange(Rect { 20, 0, 10, 10 });
        // Runs after the default arrangement, so a row can override the positions set above.
        row.build(scene);
        RecordingDrawingContext context;
        context.SetDamagedFrame(Rect { 0, 0, 200, 100 }, std::vector<Rect> { damage });
        const std::string expected = std::string("Draw ") + row.expected;
        auto drawsExpected = [&] {
            const Names drawn = context.Names();
            return std::find(drawn.begin(), drawn.end(), expected) != drawn.end();
        };
        // This frame fills the parent's cached bounds; without it the change below would have
        // nothing stale to drop.
        scene.root->Render(context);
        ASSERT_EQ(drawsExpected(), row.drawnBefore);

        row.change(scene);
        // Clear the first frame's operations, or a row already drawn there would pass without
        // being drawn again.
        context.operations.clear();
        scene.root->Render(context);
        EXPECT_TRUE(drawsExpected());
    }
}

// Hands every child to RenderChild, which culls them one by one.
class EachChildParent : public Visual {
public:
    // Serves as the reference for the next test. It draws nothing itself, so its recording holds
    // only the children, and it goes through one z-ordered snapshot, skipping entries that are no
    // longer current by the time they are reached.
    void Render(DrawingContext& context) override
    {
        const VisualChildrenSnapshot children = SnapshotVisualChildrenInZOrder();
        for (std::size_t index = 0; index < children.Size(); ++index) {
            if (children.IsCurrent(index))
                RenderChild(*children.At(index).child, context);
        }
    }
};

// Passing over children must draw exactly what culling each one would, under
// the transforms a parent is drawn with: shifted by fractions, scaled,
// mirrored, far from the origin, and rotated (where nothing is passed over).
TEST(VisualRendering, PassingOverChildrenDrawsWhatCullingEachOneDraws)
{
    struct Case {
        const char* name;
        Matrix toTarget;
    };
    const Case cases[] = {
        { "identity", Matrix::Identity() },
        { "fractional shift", Matrix::Translation(0.25, -3.5) },
        { "scaled", Matrix { 1.5, 0, 0, 1.25, 7, 3 } },
        { "mirrored", Matrix { -1, 0, 0, 1, 300, 0 } },
        { "far from the origin", Matrix::Translation(1e9, -1e9) },
        { "rotated", Matrix::Rotation(0.3) },
    };
    // Lays out 200 children in a grid of 10 by 10 cells. Each child is 7 by 5, which leaves gaps
    // that damage can fall into; the child named 1,1 covers 10 to 17 across and 10 to 15 down.
    auto build = [](Visual& parent) {
        parent.Arrange(Rect { 0, 0, 200, 100 });
        for (int row = 0; row < 10; ++row) {
            for (int column = 0; column < 20; ++column) {
                auto child = MakeProbe(std::to_string(row) + "," + std::to_string(column));
                parent.AddVisualChild(child);
                child->Arrange(Rect { column * 10.0, row * 10.0, 7, 5 });
            }
        }
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto passing = MakeProbe("root");
        auto each = std::make_shared<EachChildParent>();
        build(*passing);
        build(*each);
        // Damage that touches, straddles and misses children, in target space.
        std::vector<Rect> damage;
        // Before the transform, the first rectangle lies inside child 1,1. The second only touches
        // column 4 at 47 but overlaps column 5 in rows 0 to 2. The third falls into a gap, and the
        // fourth overlaps children 9,18 and 9,19 and reaches past the parent's edge. That makes
        // six children in all.
        for (const Rect local : { Rect { 11, 11, 3, 3 }, Rect { 47, 0, 6, 30 }, Rect { 128.5, 61, 0.5, 0.5 },
                 Rect { 184, 88, 20, 20 } })
            damage.push_back(row.toTarget.TransformBounds(local));
        const Rect frame = row.toTarget.TransformBounds(Rect { 0, 0, 200, 100 });
        // The second frame repeats the first on the same trees, so it also covers drawing with
        // whatever the first one cached.
        for (int frameIndex = 0; frameIndex < 2; ++frameIndex) {
            RecordingDrawingContext expected;
            RecordingDrawingContext actual;
            for (RecordingDrawingContext* context : { &expected, &actual }) {
                context->SetDamagedFrame(frame, damage);
                context->SetCurrentTransform(row.toTarget);
            }
            each->Render(expected);
            passing->Render(actual);
            Names drawn = actual.Names();
            // The reference parent records no drawing of its own, so this entry has to go before
            // the two lists can be compared.
            drawn.erase(drawn.begin()); // the root's own drawing
            EXPECT_EQ(drawn, expected.Names());
            // Guards against two lists that agree only because hardly anything was drawn.
            EXPECT_GT(expected.Names().size(), 4u);
        }
    }
}

TEST(VisualRendering, RefusesToRenderAVisualInsideItsOwnRender)
{
    RenderFixture fixture;
    std::string message;
    // The hook runs while the child is being drawn and tries to draw it again. It catches the
    // exception itself, so the outer frame can finish.
    fixture.child->render = [&](ProbeVisual& self, DrawingContext& context) {
        try {
            Visual::RenderChild(self, context);
        } catch (const std::logic_error& error) {
            message = error.what();
        }
    };
    fixture.Render();
    EXPECT_EQ(message, "A visual cannot be rendered recursively.");
    // The child appears once: the refused inner call recorded nothing.
    EXPECT_EQ(fixture.context.Names(), (Names { "Draw root", "Draw child" }));
}

TEST(VisualRendering, SubtreeBoundsCoverChildrenUnlessClippedAndAreCached)
{
    RenderFixture fixture;
    fixture.child->Arrange(Rect { 90, 90, 30, 20 });
    // The child ends at 90 + 30 = 120 across and 90 + 20 = 110 down, beyond the root's 100 by 100.
    EXPECT_EQ(fixture.root->GetSubtreeRenderBounds(), (Rect { 0, 0, 120, 110 }));
    fixture.root->SetIsClipToBoundsEnabled(true);
    EXPECT_EQ(fixture.root->GetSubtreeRenderBounds(), (Rect { 0, 0, 100, 100 }));
    fixture.root->SetIsClipToBoundsEnabled(false);
    // The scale works about the child's centre at 105, 100, so its 30 by 20 becomes 60 by 40 and
    // spans 75 to 135 across and 80 to 120 down. The union with the root is 135 by 120, which also
    // shows that the cached bounds were dropped.
    fixture.child->SetValue(Visual::RenderTransformProperty(), Matrix::Scale(2, 2));
    EXPECT_EQ(fixture.root->GetSubtreeRenderBounds(), (Rect { 0, 0, 135, 120 }));
}

TEST(VisualRendering, RenderBoundsInRootFollowTheTransformsToTheTop)
{
    RenderFixture fixture;
    fixture.child->Arrange(Rect { 10, 20, 5, 5 });
    // These are the plain bounds moved into the root's space, without the margin of 2 that the
    // last rendered bounds carry.
    EXPECT_EQ(fixture.child->GetRenderBoundsInRoot(), (Rect { 10, 20, 5, 5 }));
    fixture.child->SetIsVisible(false);
    EXPECT_EQ(fixture.child->GetRenderBoundsInRoot(), (Rect {}));
}

} // namespace
} // namespace Tovalin
