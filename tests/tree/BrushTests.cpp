/*
 * Checks how a brush turns the values it is built from into what its getters report: packed
 * colour, normalised opacity, transform and origin. TryGetSolidColor gives the colour with opacity
 * folded into its alpha, while GetColor still gives the colour as it was passed in. BrushHost
 * supplies a property that holds a shared brush, so that the last test can count notifications as
 * one brush replaces another.
 */
#include "tovalin/tree/SolidColorBrush.h"
#include "tovalin/tree/Visual.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace Tovalin {
namespace {


TEST(Color, IntegerLiteralsHoldAlphaInTheLowByte)
{
    EXPECT_EQ(Color(0x000000FF), Color::FromArgb(0xFF, 0, 0, 0));
    EXPECT_EQ(Color(0xFFFFFF4A), Color::FromArgb(0x4A, 0xFF, 0xFF, 0xFF));
    // Unequal channels pin the byte order: from the top byte down the literal reads blue D7, green
    // 78, red 00, alpha FF.
    EXPECT_EQ(Color(0xD77800FF), Color::FromArgb(0xFF, 0x00, 0x78, 0xD7));
    EXPECT_EQ(Color(0xD77800FF).ToUInt32(), 0xD77800FFu);
    EXPECT_NE(Color(0x000000FF), Color(0x000000FE));
}

TEST(Brush, NormalisesOpacityAtConstruction)
{
    struct Case {
        double given;
        double stored;
    };
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), 1.0 },
        { kInfinity, 1.0 },
        { -kInfinity, 1.0 },
        { 1.5, 1.0 },
        { -0.25, 0.0 },
        { 0.3, 0.3 },
    };
    for (const Case& c : cases) {
        // Non-finite input becomes fully opaque, so negative infinity gives 1.0 although the
        // finite -0.25 clamps to 0.0.
        const Brush brush(BrushProperties { .Opacity = c.given });
        EXPECT_EQ(brush.GetOpacity(), c.stored) << c.given;
    }
}

TEST(Brush, KeepsItsTransformAndOrigin)
{
    const BrushProperties properties { 0.5, Matrix::Scale(2, 3), Point { 0.0, 1.0 } };
    const auto brush = SolidColorBrush::Create(Color(0x000000FF), properties);
    EXPECT_EQ(brush->GetTransform(), Matrix::Scale(2, 3));
    EXPECT_EQ(brush->GetTransformOrigin(), (Point { 0.0, 1.0 }));
    const auto plain = SolidColorBrush::Create(Color(0x000000FF));
    EXPECT_EQ(plain->GetTransform(), Matrix::Identity());
    EXPECT_EQ(plain->GetTransformOrigin(), (Point { 0.5, 0.5 }));
}

TEST(SolidColorBrush, ScalesOnlyAlphaByOpacityRoundingHalvesAway)
{
    struct Case {
        std::uint32_t color;
        double opacity;
        std::uint32_t reported;
    };
    // Alpha 1 at half opacity is 0.5 and must become 1; rounding halves to even would give 0
    // there, yet 128 for 127.5 either way.
    const Case cases[] = {
        { 0x336699FF, 0.5, 0x33669980 }, // 127.5 rounds to 128
        { 0x33669901, 0.5, 0x33669901 },
        { 0x336699C8, 0.0, 0x33669900 },
        { 0x336699C8, 1.0, 0x336699C8 },
    };
    for (const Case& c : cases) {
        const auto brush = SolidColorBrush::Create(Color(c.color), BrushProperties { .Opacity = c.opacity });
        // The starting value differs from each expected result, so a call that returned true
        // without writing would fail.
        Color reported(0x000000FF);
        EXPECT_TRUE(brush->TryGetSolidColor(reported));
        EXPECT_EQ(reported.ToUInt32(), c.reported) << std::hex << c.color << " at " << c.opacity;
        EXPECT_EQ(brush->GetColor(), Color(c.color));
    }
}

TEST(Brush, PlainBrushIsNoSolidColourAndLeavesTheColourAlone)
{
    const Brush brush(BrushProperties {});
    Color color(0x12345678);
    EXPECT_FALSE(brush.TryGetSolidColor(color));
    EXPECT_EQ(color, Color(0x12345678));
}

class BrushHost : public Visual {
public:
    static const StyledProperty<std::shared_ptr<Brush>>& FillProperty()
    {
        // Registration runs once, on the first call; later calls return the same property, which
        // SetValue and the subscription must share.
        static const auto* property = StyledProperty<std::shared_ptr<Brush>>::Register<BrushHost>(
            "Fill", StyledPropertyMetadata<std::shared_ptr<Brush>>(nullptr, PropertyFlags { .AffectsRender = true }));
        return *property;
    }
};

TEST(Brush, AsAPropertyValueComparesByIdentity)
{
    auto host = std::make_shared<BrushHost>();
    int changes = 0;
    // Declared after the counter it captures by reference, so the subscription is destroyed first.
    Subscription subscription =
        host->SubscribePropertyChanged(BrushHost::FillProperty(), [&](const PropertyChangedEventArgs&) { ++changes; });
    std::shared_ptr<Brush> first = SolidColorBrush::Create(Color(0x000000FF));
    host->SetValue(BrushHost::FillProperty(), first);
    host->SetValue(BrushHost::FillProperty(), first);
    EXPECT_EQ(changes, 1);
    // An equal colour in a new object still counts as a change, because the stored pointers
    // differ.
    host->SetValue(BrushHost::FillProperty(), std::shared_ptr<Brush>(SolidColorBrush::Create(Color(0x000000FF))));
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace Tovalin
