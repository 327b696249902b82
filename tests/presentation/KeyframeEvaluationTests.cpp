/*
 * Checks how an animated value is worked out from keyframes. EvaluateKeyframes picks the segment
 * for a progress value, runs the easing of the keyframe that ends it, and blends the two values as
 * InterpolateAnimationValue does for the property's type. Values travel as std::any, so the type
 * held has to match the property exactly. Refused input returns false and leaves the caller's
 * result as it was. Progress that is NaN counts as finished at each of these levels.
 */
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/presentation/IEasing.h"
#include "tovalin/presentation/KeyframeEvaluation.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/tree/Brush.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

// One registered property per value type, named after the type.
template <class T>
const PropertyBase& AnimatedProperty(const char* name)
{
    // The static exists once per T, so registration happens on the first call for a type. A later
    // call with another name for the same T would return the first property, which is why each
    // type keeps to one name.
    static const auto& property = *StyledProperty<T>::template Register<LogicalObject>(name,
        StyledPropertyMetadata<T>(T{}));
    return property;
}

// These accessors fix one name per type, so tests can ask for the same property repeatedly without
// registering it twice.
const PropertyBase& DoubleProperty() { return AnimatedProperty<double>("KeyframeTestDouble"); }
const PropertyBase& IntProperty() { return AnimatedProperty<std::int32_t>("KeyframeTestInt"); }
const PropertyBase& ColorProperty() { return AnimatedProperty<Color>("KeyframeTestColor"); }
const PropertyBase& BrushProperty() { return AnimatedProperty<std::shared_ptr<Brush>>("KeyframeTestBrush"); }
const PropertyBase& StringProperty() { return AnimatedProperty<std::string>("KeyframeTestString"); }

template <class T>
T Interpolated(const PropertyBase& property, const T& from, const T& to, double t)
{
    // The any_cast also checks the result's type: it throws when the blend failed and left the
    // result empty, or when it produced a type other than T.
    std::any result;
    EXPECT_TRUE(InterpolateAnimationValue(property, from, to, t, result));
    return std::any_cast<T>(result);
}

TEST(LinearEasing, KeepsProgressInsideZeroToOneAndTreatsNaNAsFinished)
{
    const auto easing = LinearEasing::Instance();
    // Instance returns the same shared object on each call, not a new easing.
    EXPECT_EQ(LinearEasing::Instance(), easing);
    struct Case {
        double progress;
        double eased;
    };
    // Values outside the range are clamped, so 1.5 becomes 1 and negative infinity becomes 0. NaN
    // has no order and needs its own rule, which is to end the animation.
    const Case cases[] = {{0.3, 0.3}, {1.5, 1.0}, {-1.0, 0.0}, {0.0, 0.0}, {1.0, 1.0},
        {std::numeric_limits<double>::quiet_NaN(), 1.0}, {-std::numeric_limits<double>::infinity(), 0.0}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.progress);
        EXPECT_EQ(easing->Ease(entry.progress), entry.eased);
    }
}

TEST(InterpolateAnimationValue, BlendsNumbersRoundingHalvesAwayFromZeroAndClampsProgress)
{
    struct Case {
        const char* name;
        double from;
        double to;
        double t;
        double expected;
    };
    // Progress is clamped before blending: 1.7 yields the end value 20, not 27, and -0.2 yields
    // 10, not 8.
    const Case doubles[] = {
        {"halfway", 10, 20, 0.5, 15},
        {"past the end", 10, 20, 1.7, 20},
        {"before the start", 10, 20, -0.2, 10},
        {"NaN progress", 10, 20, std::numeric_limits<double>::quiet_NaN(), 20},
    };
    for (const Case& entry : doubles) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(Interpolated<double>(DoubleProperty(), entry.from, entry.to, entry.t), entry.expected);
    }
    // The blends are 0.5, -0.5 and 2.4 before rounding. Halves move away from zero, giving 1 and
    // -1, while 2.4 goes to the nearest integer, 2.
    EXPECT_EQ(Interpolated<std::int32_t>(IntProperty(), 0, 1, 0.5), 1);
    EXPECT_EQ(Interpolated<std::int32_t>(IntProperty(), 0, -1, 0.5), -1);
    EXPECT_EQ(Interpolated<std::int32_t>(IntProperty(), 0, 10, 0.24), 2);

    const Color black = Color::FromArgb(0, 0, 0, 0);
    const Color white = Color::FromArgb(255, 255, 255, 255);
    // Each channel, alpha included, is 127.5 halfway and rounds up to 128.
    const Color half = Interpolated<Color>(ColorProperty(), black, white, 0.5);
    EXPECT_EQ(half, Color::FromArgb(128, 128, 128, 128));
}

TEST(InterpolateAnimationValue, BlendsEveryComponentOfGeometryValues)
{
    // At a quarter of the way x is 0 + 0.25 x 10 = 2.5 and y is 10 + 0.25 x 20 = 15. Different
    // values per component, here and below, reveal components that are swapped or skipped.
    EXPECT_EQ(Interpolated<Point>(AnimatedProperty<Point>("KeyframeTestPoint"), Point{0, 10}, Point{10, 30}, 0.25),
        (Point{2.5, 15}));
    EXPECT_EQ(Interpolated<Size>(AnimatedProperty<Size>("KeyframeTestSize"), Size{0, 0}, Size{4, 8}, 0.5),
        (Size{2, 4}));
    EXPECT_EQ(Interpolated<Rect>(AnimatedProperty<Rect>("KeyframeTestRect"), Rect{0, 0, 0, 0}, Rect{2, 4, 6, 8}, 0.5),
        (Rect{1, 2, 3, 4}));
    const Thickness thickness = Interpolated<Thickness>(AnimatedProperty<Thickness>("KeyframeTestThickness"),
        Thickness(0), Thickness(2, 4, 6, 8), 0.5);
    EXPECT_EQ(thickness, Thickness(1, 2, 3, 4));
    const CornerRadius radius = Interpolated<CornerRadius>(AnimatedProperty<CornerRadius>("KeyframeTestRadius"),
        CornerRadius(0), CornerRadius(2, 4, 6, 8), 0.5);
    EXPECT_EQ(radius, CornerRadius(1, 2, 3, 4));
    // The matrix is blended entry by entry. Identity starts with 1 on the diagonal, so halfway to
    // 3 is 2, while the entries starting at 0 reach half of their target.
    const Matrix matrix = Interpolated<Matrix>(AnimatedProperty<Matrix>("KeyframeTestMatrix"), Matrix::Identity(),
        Matrix{3, 2, 2, 3, 10, 20}, 0.5);
    EXPECT_EQ(matrix, (Matrix{2, 1, 1, 2, 5, 10}));
    const float single = Interpolated<float>(AnimatedProperty<float>("KeyframeTestFloat"), 1.0f, 2.0f, 0.5);
    EXPECT_EQ(single, 1.5f);
}

TEST(InterpolateAnimationValue, RefusesMismatchedTypesAndLeavesTheResultAlone)
{
    std::any result = std::string("untouched");
    // The end value is a float and the property holds double. No conversion is attempted, so even
    // a number of a neighbouring type is refused.
    EXPECT_FALSE(InterpolateAnimationValue(DoubleProperty(), 1.0, 2.0f, 0.5, result));
    // An empty start is refused as well, although the end value alone would be valid here.
    EXPECT_FALSE(InterpolateAnimationValue(DoubleProperty(), std::any(), 2.0, 0.5, result));
    EXPECT_FALSE(InterpolateAnimationValue(StringProperty(), 1, 2, 0.5, result));
    EXPECT_EQ(std::any_cast<std::string>(result), "untouched");
}

TEST(InterpolateAnimationValue, OtherTypesKeepTheStartValueUntilTheEnd)
{
    const std::any from = std::string("from");
    const std::any to = std::string("to");
    // Strings cannot be blended, so the value switches in one step. Even 0.999 still gives the
    // start, and only 1 gives the end.
    for (const double t : {0.0, 0.5, 0.999}) {
        SCOPED_TRACE(t);
        std::any result;
        ASSERT_TRUE(InterpolateAnimationValue(StringProperty(), from, to, t, result));
        EXPECT_EQ(std::any_cast<std::string>(result), "from");
    }
    std::any result;
    ASSERT_TRUE(InterpolateAnimationValue(StringProperty(), from, to, 1.0, result));
    EXPECT_EQ(std::any_cast<std::string>(result), "to");
    // A start of another type gives way to a valid end only at the end.
    ASSERT_TRUE(InterpolateAnimationValue(StringProperty(), 5, to, 2.0, result));
    EXPECT_EQ(std::any_cast<std::string>(result), "to");
}

// A brush of more than one colour, as gradients and images are.
class ManyColoredBrush : public Brush {
public:
    // Adds nothing to Brush itself, so the refusal tested below rests on the base class offering
    // no single solid colour.
    ManyColoredBrush() : Brush(BrushProperties{}) {}
};

// Opacity is folded into the alpha before blending, so the resulting colour carries it. A pair in
// which either brush has no solid colour, or is null, is refused.
TEST(InterpolateAnimationValue, SolidBrushesBlendTheirEffectiveColoursIntoANewBrush)
{
    BrushProperties halfOpaque;
    halfOpaque.Opacity = 0.5;
    const std::shared_ptr<Brush> red = SolidColorBrush::Create(Color::FromArgb(255, 255, 0, 0), halfOpaque);
    const std::shared_ptr<Brush> blue = SolidColorBrush::Create(Color::FromArgb(255, 0, 0, 255));

    for (const double t : {0.0, 0.5}) {
        SCOPED_TRACE(t);
        const auto blended = Interpolated<std::shared_ptr<Brush>>(BrushProperty(), red, blue, t);
        ASSERT_NE(blended, nullptr);
        // Even at the very start the result is a separate brush, not the start brush handed back.
        EXPECT_NE(blended, red);
        Color color;
        ASSERT_TRUE(blended->TryGetSolidColor(color));
        // At 0 the alpha is 255 x 0.5 = 127.5, rounded to 128. Halfway it is (128 + 255) / 2 =
        // 191.5, rounded to 192. Blending the unrounded 127.5 would give 191.25 and so 191, which
        // shows that the opacity is rounded into the colour first. Red and blue blend
        // independently of alpha, to 127.5 and so 128.
        EXPECT_EQ(color, t == 0.0 ? Color::FromArgb(128, 255, 0, 0) : Color::FromArgb(192, 128, 0, 128));
    }

    std::any result;
    const std::shared_ptr<Brush> gradient = std::make_shared<ManyColoredBrush>();
    EXPECT_FALSE(InterpolateAnimationValue(BrushProperty(), red, gradient, 0.5, result));
    EXPECT_FALSE(InterpolateAnimationValue(BrushProperty(), std::shared_ptr<Brush>(), blue, 0.5, result));
    EXPECT_FALSE(result.has_value());
}

// Doubles the progress of a segment, capped at one.
class DoublingEasing : public IEasing {
public:
    // Makes it visible whether an easing was applied: 0.25 becomes 0.5, and from 0.5 onwards the
    // result is 1.
    double Ease(double progress) const override { return std::min(progress * 2.0, 1.0); }
};

// Outside the offsets the nearest keyframe's value holds. Where two keyframes share an offset, the
// first one applies at that offset and the second beyond it.
TEST(EvaluateKeyframes, PicksTheSegmentEndingAtOrAfterTheProgress)
{
    struct Case {
        const char* name;
        std::vector<Keyframe> keyframes;
        double progress;
        double expected;
    };
    const auto doubling = std::make_shared<DoublingEasing>();
    // The easing belongs to the keyframe that ends a segment: with doubling on the one at 1,
    // progress 0.25 is eased to 0.5 and gives 50. At progress 0.5 in the three-keyframe row, the
    // first segment is complete, its eased progress is capped at 1, and the value is exactly 50.
    const Case cases[] = {
        {"interpolates inside", {{0.0, 10.0, nullptr}, {1.0, 20.0, nullptr}}, 0.25, 12.5},
        {"before the first offset", {{0.2, 10.0, nullptr}, {0.8, 20.0, nullptr}}, 0.1, 10.0},
        {"after the last offset", {{0.2, 10.0, nullptr}, {0.8, 20.0, nullptr}}, 0.9, 20.0},
        {"equal offsets, at them", {{0.5, 10.0, nullptr}, {0.5, 20.0, nullptr}}, 0.5, 10.0},
        {"equal offsets, past them", {{0.5, 10.0, nullptr}, {0.5, 20.0, nullptr}}, 0.6, 20.0},
        {"single keyframe", {{0.5, 7.0, nullptr}}, 0.9, 7.0},
        {"the segment's own easing", {{0.0, 0.0, nullptr}, {1.0, 100.0, doubling}}, 0.25, 50.0},
        {"an interior keyframe hit exactly ends its segment",
            {{0.0, 0.0, nullptr}, {0.5, 50.0, doubling}, {1.0, 100.0, nullptr}}, 0.5, 50.0},
        {"NaN progress is the end", {{0.0, 0.0, nullptr}, {1.0, 100.0, nullptr}},
            std::numeric_limits<double>::quiet_NaN(), 100.0},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::any result;
        ASSERT_TRUE(EvaluateKeyframes(entry.keyframes, &DoubleProperty(), entry.progress, result));
        EXPECT_DOUBLE_EQ(std::any_cast<double>(result), entry.expected);
    }

    // Starts with a value so that the last check can tell that none of the refused calls wrote to
    // it.
    std::any result = 1.0;
    EXPECT_FALSE(EvaluateKeyframes({}, &DoubleProperty(), 0.5, result));
    // A property is required even for a single keyframe, where there is nothing to blend.
    EXPECT_FALSE(EvaluateKeyframes({{0.0, 1.0, nullptr}}, nullptr, 0.5, result));
    // The float end value does not match the double property, so the failure of the blend is
    // passed on to the caller.
    EXPECT_FALSE(EvaluateKeyframes({{0.0, 1.0, nullptr}, {1.0, 2.0f, nullptr}}, &DoubleProperty(), 0.5, result));
    EXPECT_EQ(std::any_cast<double>(result), 1.0);
}

} // namespace
} // namespace Tovalin
