/*
 * Tests the adorner that draws the focus ring around a control: where its rings lie, when it draws
 * nothing, and which element carries it. Controls are placed under a small visual root, laid out
 * by hand and rendered into a recording context, so the checks compare recorded rectangles and
 * transforms instead of pixels. Rings are recorded in the control's own coordinates under a
 * translation, while the adorner rectangle is given in root coordinates. A last test checks that
 * access key arguments do not hold on to a destroyed target.
 */
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/controls/AccessKeyEventArgs.h"
#include "tovalin/presentation/FocusAdorner.h"
#include "tovalin/styling/ControlTemplate.h"

#include "tests/support/InertVisualRoot.h"
#include "tests/support/RecordingDrawingContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

class AdornerTestRoot final : public Visual, public Testing::InertVisualRoot {
public:
    static std::shared_ptr<AdornerTestRoot> Create()
    {
        auto root = std::make_shared<AdornerTestRoot>();
        // The object acts as its own visual root. Attaching needs a finished object, so it happens
        // here and not in a constructor.
        root->AttachToVisualRoot(root.get());
        return root;
    }
    ~AdornerTestRoot() override
    {
        // Detaches while this class is still whole; after this destructor the root part of the
        // object would be gone.
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }
};

class FocusRingHost final : public TemplatedControl {};

// What RenderRing kept, in drawing order. Entry i of rects and of topLeftRadii belong to the same
// ring, while transforms has its own count.
struct RingDrawing {
    std::vector<Rect> rects;
    std::vector<double> topLeftRadii;
    std::vector<Matrix> transforms;
};

// Renders once and keeps the border and transform operations; anything else that was recorded is
// ignored, so the tests do not depend on it.
RingDrawing RenderRing(FocusAdorner& adorner)
{
    Testing::RecordingDrawingContext context;
    adorner.Render(context);
    RingDrawing drawing;
    for (const auto& operation : context.operations) {
        if (operation.Name == "DrawRoundedBorder") {
            drawing.rects.push_back(operation.Bounds);
            drawing.topLeftRadii.push_back(operation.Radii.topLeft);
        } else if (operation.Name == "PushTransform") {
            drawing.transforms.push_back(operation.Transform);
        }
    }
    return drawing;
}

// A focus-visible control arranged at (10, 20), 100 x 40, and its adorner
// at the root's origin.
class FocusAdornerTest : public ::testing::Test {
protected:
    FocusAdornerTest()
    {
        root->AddChild(control);
        root->AddChild(adorner);
        control->SetIsFocusable(true);
        control->SetIsFocusVisible(true);
        Arrange(*control);
        adorner->Measure(Size { 400, 400 });
        // Placed at the origin of the root, so the translation recorded for the ring equals the
        // control's position in the root.
        adorner->Arrange(Rect { 0, 0, 400, 400 });
    }

    static void Arrange(Control& element)
    {
        element.Measure(Size { 100, 40 });
        element.Arrange(Rect { 10, 20, 100, 40 });
    }

    std::shared_ptr<AdornerTestRoot> root = AdornerTestRoot::Create();
    // Must be declared before the adorner, whose initialiser below dereferences it.
    std::shared_ptr<FocusRingHost> control = std::make_shared<FocusRingHost>();
    std::shared_ptr<FocusAdorner> adorner = std::make_shared<FocusAdorner>(*control);
};

// The outer ring lies 3 units outside the 100 × 40 control: 100 + 6 = 106 and 40 + 6 = 46. The
// inner one is one unit further in, 104 × 44, and the radii 3 and 2 follow the same distances. In
// root coordinates the outer ring starts at 10 - 3 = 7 and 20 - 3 = 17.
TEST_F(FocusAdornerTest, DrawsAWhiteRingOutsideABlackOneUnderTheControlsTransform)
{
    const RingDrawing drawing = RenderRing(*adorner);

    EXPECT_EQ(drawing.transforms, (std::vector<Matrix> { Matrix::Translation(10, 20) }));
    EXPECT_EQ(drawing.rects, (std::vector<Rect> { { -3, -3, 106, 46 }, { -2, -2, 104, 44 } }));
    EXPECT_EQ(drawing.topLeftRadii, (std::vector<double> { 3, 2 }));
    EXPECT_EQ(adorner->GetAdornerRect(nullptr, *root), (Rect { 7, 17, 106, 46 }));
    EXPECT_FALSE(adorner->GetIsFocusable());
    EXPECT_FALSE(adorner->HitTestCore(Point { 1, 1 }));
}

TEST_F(FocusAdornerTest, FollowsTheFocusVisualPropertiesAndItsPreconditions)
{
    struct Case {
        const char* name;
        std::function<void(Control&)> change;
        std::vector<Rect> rects;
    };
    // With either thickness at zero, the remaining ring takes the outer rectangle. The cases with
    // an empty list each break one condition for drawing at all.
    const Case cases[] = {
        { "no secondary ring: the primary ring is not inset",
            [](Control& c) { c.SetValue(Control::FocusVisualSecondaryThicknessProperty(), Thickness(0)); },
            { { -3, -3, 106, 46 } } },
        { "no primary ring", [](Control& c) { c.SetValue(Control::FocusVisualPrimaryThicknessProperty(), Thickness(0)); },
            { { -3, -3, 106, 46 } } },
        { "a margin that collapses the ring", [](Control& c) {
             // 50 on the left and 50 on the right use up the whole width of 100, so no ring is
             // left.
             c.SetValue(Control::FocusVisualMarginProperty(), Thickness(50, 0, 50, 0));
         },
            {} },
        { "system focus visual disabled", [](Control& c) { c.SetIsSystemFocusVisualEnabled(false); }, {} },
        { "focus from the pointer", [](Control& c) { c.SetIsFocusVisible(false); }, {} },
        { "hidden", [](Control& c) { c.SetIsVisible(false); }, {} },
    };
    for (const Case& test : cases) {
        auto element = std::make_shared<FocusRingHost>();
        root->AddChild(element);
        element->SetIsFocusVisible(true);
        Arrange(*element);
        // Applied after focus and layout are in place, so the change is the sole difference from a
        // control that shows its ring.
        test.change(*element);
        FocusAdorner ring(*element);

        EXPECT_EQ(RenderRing(ring).rects, test.rects) << test.name;
        if (test.rects.empty()) {
            // When nothing is drawn, the adorner must not claim any area either.
            EXPECT_EQ(ring.GetAdornerRect(element.get(), *root), Rect {}) << test.name;
        }
        root->RemoveChild(element);
    }

    // Detached from the tree: nothing to draw and nowhere to be.
    root->RemoveChild(control);
    EXPECT_TRUE(RenderRing(*adorner).rects.empty());
    EXPECT_EQ(adorner->GetAdornerRect(nullptr, *root), Rect {});
}

TEST_F(FocusAdornerTest, ATemplatePartMarkedAsFocusTargetCarriesTheRing)
{
    std::shared_ptr<Control> part;
    // The template is built later, in ApplyTemplate, and fills in the captured part, which stays
    // null until then.
    control->SetTemplate(ControlTemplate<FocusRingHost>::Create([&](FocusRingHost&, TemplateBuildContext&) {
        auto templateRoot = std::make_shared<Control>();
        part = std::make_shared<Control>();
        TemplatedControl::SetIsTemplateFocusTarget(*part, true);
        templateRoot->AddChild(part);
        return std::static_pointer_cast<Visual>(templateRoot);
    }));
    control->ApplyTemplate();
    Arrange(*control);
    ASSERT_NE(part, nullptr);
    part->Measure(Size { 90, 30 });
    // Laid out by hand after the control's own layout, which could otherwise replace this
    // position. The ring's translation adds both offsets: 10 + 5 = 15 and 20 + 5 = 25.
    part->Arrange(Rect { 5, 5, 90, 30 });

    EXPECT_EQ(&FocusAdorner::GetFocusVisualTarget(*control), part.get());
    const RingDrawing drawing = RenderRing(*adorner);
    EXPECT_EQ(drawing.transforms, (std::vector<Matrix> { Matrix::Translation(15, 25) }));
    // Sized from the part and not from the control: 90 + 6 = 96 and 30 + 6 = 36.
    EXPECT_EQ(drawing.rects.front(), (Rect { -3, -3, 96, 36 }));

    part->SetIsVisible(false);
    // A hidden part cannot carry the ring, so the target falls back to the control itself.
    EXPECT_EQ(&FocusAdorner::GetFocusVisualTarget(*control), control.get());
}

TEST(AccessKeyEventArgs, PressedArgumentsStartWithoutATargetAndForgetADeadOne)
{
    AccessKeyPressedEventArgs args("S", true);
    EXPECT_EQ(args.GetKey(), "S");
    EXPECT_TRUE(args.IsMultiple());
    EXPECT_EQ(args.GetTarget(), nullptr);
    {
        auto target = std::make_shared<Control>();
        // The arguments do not own the target: the block's pointer is its sole owner, so it dies
        // at the closing brace and GetTarget must then return null instead of a stale address.
        args.SetTarget(target.get());
        EXPECT_EQ(args.GetTarget(), target.get());
    }
    EXPECT_EQ(args.GetTarget(), nullptr);
}

} // namespace
} // namespace Tovalin
