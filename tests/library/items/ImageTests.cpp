/*
 * Checks how the Image control measures, crops, draws and follows its picture, using a fake
 * picture whose size, emptiness and change signal the tests control. MakeImage joins a fake
 * picture to a control. The layout tests then measure, arrange and render it in that order,
 * because the drawing rectangles come from the arranged bounds. A recording drawing context keeps
 * the resulting operations, so source and destination rectangles can be compared exactly and no
 * pixels are needed. The later tests raise the picture's change signal and watch the control's
 * measure and redraw state, its subscriptions, its lifetime and its owning thread.
 */
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/library/items/Image.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/Signal.h"

#include "tests/support/RecordingDrawingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

// As a measure constraint this means that the axis has no limit and so gives no scale of its own.
constexpr double ImageTestInfinity = std::numeric_limits<double>::infinity();

// An image of a given natural size that records what it drew and can announce changes.
class FakeImage final : public IImage {
public:
    // An empty fake still reports its size, so a test can tell whether the control asks IsEmpty or
    // merely looks at the dimensions.
    explicit FakeImage(Size size, bool empty = false)
        : size(size)
        , empty(empty)
    {
    }

    Size GetSize() const override { return size; }
    bool IsEmpty() const override { return empty; }
    // Passes both rectangles on unchanged, so what the context records is exactly what the control
    // computed. The source rectangle is in units of size, not of the 1 by 1 placeholder.
    void Draw(DrawingContext& context, const Rect& source, const Rect& destination) const override
    {
        context.DrawBitmap(placeholder, source, destination);
    }
    // The handler stays connected as long as the returned Subscription keeps it so, which is what
    // HasSubscribers lets the tests observe.
    Subscription SubscribeChanged(std::function<void(int)> handler) const override
    {
        return changed.Connect(std::move(handler));
    }
    bool HasSubscribers() const { return changed.HasConnections(); }
    // Runs the handlers on the calling thread, and an exception from a handler comes back to the
    // caller. The thread test relies on both.
    void Announce(int kind) const { changed.Emit(kind); }

    Size size;
    bool empty;
    // One BGRA pixel takes four bytes, hence the four zero bytes.
    Bitmap placeholder { PixelSize { 1, 1 }, Bitmap::FormatBgra8888, std::vector<std::uint8_t>(4), 0 };
    // Mutable because SubscribeChanged is const in the interface but still has to add a handler
    // here.
    mutable Signal<int> changed;
};

// The caller gets no handle to the fake picture itself, so tests that announce changes or look at
// subscribers build their own FakeImage and keep it.
std::shared_ptr<Image> MakeImage(Size natural, Stretch stretch, StretchDirection direction)
{
    auto image = std::make_shared<Image>();
    image->SetSource(std::make_shared<FakeImage>(natural));
    image->SetValue(Image::StretchProperty(), stretch);
    image->SetValue(Image::StretchDirectionProperty(), direction);
    return image;
}

TEST(Image, DefaultsToUniformBothWithNoSource)
{
    Image image;
    EXPECT_EQ(image.GetSource(), nullptr);
    EXPECT_EQ(image.GetValue<Stretch>(Image::StretchProperty()), Stretch::Uniform);
    EXPECT_EQ(image.GetValue<StretchDirection>(Image::StretchDirectionProperty()), StretchDirection::Both);
    EXPECT_STREQ(Image::SourceProperty().QualifiedName(), "Tovalin::Image.Source");
}

// The scale of an axis is available size divided by natural size. Uniform uses the smaller scale
// for both axes: 200x100 in 100x100 gives 0.5 and 1, so 0.5 wins and the result is 100x50.
// UniformToFill takes the larger, and Fill keeps one scale per axis. The direction then limits the
// scale to at most 1 for DownOnly and at least 1 for UpOnly.
TEST(Image, MeasuresTheScaledNaturalSize)
{
    struct Case {
        const char* name;
        Size natural;
        Stretch stretch;
        StretchDirection direction;
        Size available;
        Size expected;
    };
    const double inf = ImageTestInfinity;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The desired size may exceed the available size: None asks for 50x25 even in 10x10. With one
    // unbounded axis, the bounded one sets both scales, even under Fill: 100 / 50 = 2 gives
    // 100x50. UpOnly under Fill limits each axis by itself: the width scale 0.5 is raised to 1 and
    // the height scale 3 stays, giving 200x300. A natural width of 0 must come out as 0 and not as
    // NaN or infinity, while the height still scales from 10 to 100.
    const Case cases[] = {
        { "none keeps the natural size", { 50, 25 }, Stretch::None, StretchDirection::Both, { 10, 10 }, { 50, 25 } },
        { "an out-of-range stretch acts as none", { 50, 25 }, static_cast<Stretch>(9), StretchDirection::Both,
            { 100, 100 }, { 50, 25 } },
        { "unbounded both ways: natural, uniform", { 50, 25 }, Stretch::Uniform, StretchDirection::Both, { inf, inf },
            { 50, 25 } },
        { "unbounded both ways: natural, fill", { 50, 25 }, Stretch::Fill, StretchDirection::Both, { inf, inf },
            { 50, 25 } },
        { "uniform, unbounded height follows width", { 50, 25 }, Stretch::Uniform, StretchDirection::Both,
            { 100, inf }, { 100, 50 } },
        { "fill, unbounded height scales uniformly too", { 50, 25 }, Stretch::Fill, StretchDirection::Both,
            { 100, inf }, { 100, 50 } },
        { "fill, unbounded width follows height", { 50, 25 }, Stretch::Fill, StretchDirection::Both, { inf, 50 },
            { 100, 50 } },
        { "uniform takes the smaller scale", { 200, 100 }, Stretch::Uniform, StretchDirection::Both, { 100, 100 },
            { 100, 50 } },
        { "uniform to fill takes the larger scale", { 200, 100 }, Stretch::UniformToFill, StretchDirection::Both,
            { 100, 100 }, { 200, 100 } },
        { "fill scales each axis", { 200, 100 }, Stretch::Fill, StretchDirection::Both, { 100, 300 }, { 100, 300 } },
        { "down only never enlarges", { 20, 10 }, Stretch::Uniform, StretchDirection::DownOnly, { 100, 100 },
            { 20, 10 } },
        { "down only shrinks", { 200, 100 }, Stretch::Uniform, StretchDirection::DownOnly, { 100, 100 },
            { 100, 50 } },
        { "up only never shrinks", { 200, 100 }, Stretch::Uniform, StretchDirection::UpOnly, { 100, 100 },
            { 200, 100 } },
        { "up only enlarges", { 20, 10 }, Stretch::Uniform, StretchDirection::UpOnly, { 100, 100 }, { 100, 50 } },
        { "up only per axis under fill", { 200, 100 }, Stretch::Fill, StretchDirection::UpOnly, { 100, 300 },
            { 200, 300 } },
        { "an out-of-range direction acts as both", { 200, 100 }, Stretch::Uniform,
            static_cast<StretchDirection>(7), { 100, 100 }, { 100, 50 } },
        { "zero width under fill: nothing wide", { 0, 10 }, Stretch::Fill, StretchDirection::Both, { 100, 100 },
            { 0, 100 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = MakeImage(c.natural, c.stretch, c.direction);
        image->Measure(c.available);
        EXPECT_EQ(image->GetDesiredSize(), c.expected);
    }
    // Layout refuses NaN constraints, but the scale rule treats NaN as unbounded.
    EXPECT_EQ(Image::ComputeScale({ nan, 50 }, { 50, 25 }, Stretch::Fill, StretchDirection::Both), (Size { 2, 2 }));
    // With neither axis bounded there is nothing to scale against, so the scale is 1 and the
    // natural size stands.
    EXPECT_EQ(Image::ComputeScale({ nan, nan }, { 50, 25 }, Stretch::Fill, StretchDirection::Both), (Size { 1, 1 }));
}

TEST(Image, MeasuresNothingWithoutAPicture)
{
    Image image;
    image.Measure(Size { 100, 100 });
    EXPECT_EQ(image.GetDesiredSize(), (Size { 0, 0 })) << "no source";
    // The fake is 30x30 but empty, so a zero result can only come from the emptiness check.
    image.SetSource(std::make_shared<FakeImage>(Size { 30, 30 }, true));
    image.Measure(Size { 100, 100 });
    EXPECT_EQ(image.GetDesiredSize(), (Size { 0, 0 })) << "empty image";
}

// The scaled picture is centred in the bounds, and whatever overflows is cut from the source
// rectangle, not from the destination. UniformToFill of 200x100 in 100x100 has scale 1, so 100
// units of width overflow, 50 on each side, and the source becomes x 50, width 100.
TEST(Image, DrawsTheVisiblePartCentredAndCropped)
{
    struct Case {
        const char* name;
        Size natural;
        Stretch stretch;
        StretchDirection direction;
        Size bounds;
        bool draws;
        Rect source;
        Rect destination;
    };
    // Source rectangles are in natural units and destinations in the control's units. Letterboxing
    // leaves (100 - 50) / 2 = 25 above the picture. For None, 40x40 in 20x10 starts at (40 - 20) /
    // 2 = 10 and (40 - 10) / 2 = 15. DownOnly keeps 10x20 at scale 1 and centres it at 45, 40.
    const Case cases[] = {
        { "uniform letterboxes", { 200, 100 }, Stretch::Uniform, StretchDirection::Both, { 100, 100 }, true,
            { 0, 0, 200, 100 }, { 0, 25, 100, 50 } },
        { "uniform to fill crops the sides", { 200, 100 }, Stretch::UniformToFill, StretchDirection::Both,
            { 100, 100 }, true, { 50, 0, 100, 100 }, { 0, 0, 100, 100 } },
        { "none, larger than the bounds: the centre", { 40, 40 }, Stretch::None, StretchDirection::Both, { 20, 10 },
            true, { 10, 15, 20, 10 }, { 0, 0, 20, 10 } },
        { "none, smaller than the bounds: centred", { 10, 10 }, Stretch::None, StretchDirection::Both, { 30, 20 },
            true, { 0, 0, 10, 10 }, { 10, 5, 10, 10 } },
        { "fill covers the bounds", { 24, 12 }, Stretch::Fill, StretchDirection::Both, { 48, 48 }, true,
            { 0, 0, 24, 12 }, { 0, 0, 48, 48 } },
        { "down only keeps a small image small", { 10, 20 }, Stretch::Uniform, StretchDirection::DownOnly,
            { 100, 100 }, true, { 0, 0, 10, 20 }, { 45, 40, 10, 20 } },
        { "up only crops a large image", { 200, 100 }, Stretch::Uniform, StretchDirection::UpOnly, { 100, 100 },
            true, { 50, 0, 100, 100 }, { 0, 0, 100, 100 } },
        { "zero width under fill draws nothing", { 0, 10 }, Stretch::Fill, StretchDirection::Both, { 100, 100 },
            false, {}, {} },
        { "zero-height bounds draw nothing", { 10, 10 }, Stretch::Uniform, StretchDirection::Both, { 100, 0 },
            false, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = MakeImage(c.natural, c.stretch, c.direction);
        image->Measure(c.bounds);
        image->Arrange(Rect { 0, 0, c.bounds.width, c.bounds.height });
        Testing::RecordingDrawingContext context;
        image->Render(context);
        // A picture with no visible area must issue no drawing call at all, not one with an empty
        // rectangle. The case ends here because there is no operation to look at.
        if (!c.draws) {
            EXPECT_TRUE(context.operations.empty());
            continue;
        }
        // Fatal on purpose: the next lines index the first operation, which must exist.
        ASSERT_EQ(context.operations.size(), 1u);
        EXPECT_EQ(context.operations[0].Source, c.source);
        EXPECT_EQ(context.operations[0].Bounds, c.destination);
    }
}

// A real Bitmap must reach the context as the same object, which the pointer comparison shows; a
// copy would fail it.
TEST(Image, DrawsABitmapSourceItself)
{
    auto bitmap = std::make_shared<Bitmap>(PixelSize { 24, 12 }, Bitmap::FormatBgra8888,
        std::vector<std::uint8_t>(24 * 12 * 4, 0x80), 0);
    Image image;
    image.SetSource(bitmap);
    image.Measure(Size { ImageTestInfinity, ImageTestInfinity });
    EXPECT_EQ(image.GetDesiredSize(), (Size { 24, 12 }));
    // Twice the measured 24x12. The destination has to follow these arranged bounds, so the scale
    // used for drawing is worked out again and not kept from the unbounded measure.
    image.Arrange(Rect { 0, 0, 48, 24 });
    Testing::RecordingDrawingContext context;
    image.Render(context);
    ASSERT_EQ(context.operations.size(), 1u);
    EXPECT_EQ(context.operations[0].Image, bitmap.get());
    EXPECT_EQ(context.operations[0].Source, (Rect { 0, 0, 24, 12 }));
    EXPECT_EQ(context.operations[0].Bounds, (Rect { 0, 0, 48, 24 }));
}

TEST(Image, PropertyChangesRemeasure)
{
    struct Case {
        const char* name;
        void (*change)(Image&);
    };
    // Each change sets something other than what MakeImage was given, so it is a real change and
    // not a repeat of the current value.
    const Case cases[] = {
        { "source", [](Image& image) { image.SetSource(std::make_shared<FakeImage>(Size { 5, 5 })); } },
        { "stretch", [](Image& image) { image.SetValue(Image::StretchProperty(), Stretch::Fill); } },
        { "direction",
            [](Image& image) { image.SetValue(Image::StretchDirectionProperty(), StretchDirection::UpOnly); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = MakeImage(Size { 10, 20 }, Stretch::Uniform, StretchDirection::Both);
        image->Measure(Size { 100, 100 });
        // Without a valid measure to begin with, the check after the change would pass for any
        // property.
        ASSERT_TRUE(image->IsMeasureValid());
        c.change(*image);
        EXPECT_FALSE(image->IsMeasureValid());
    }
}

// Marks the image as partly dirty, so a whole redraw shows as the loss of "dirty rect only".
void MarkImageClean(Image& image)
{
    // Clearing has to come first, since a whole redraw still pending from layout would hide the
    // small rectangle. ASSERT_TRUE also requires this helper to return void.
    image.ClearRenderInvalidation();
    image.InvalidateRect(Rect { 0, 0, 1, 1 });
    ASSERT_TRUE(image.HasDirtyRectOnly());
}

// Only the size-changed kind may invalidate the measure, as other changes cannot alter the desired
// size. Every kind here must still redraw the whole control.
TEST(Image, FollowsItsSourcesChanges)
{
    struct Case {
        const char* name;
        int kind;
        bool remeasures;
    };
    const Case cases[] = {
        { "size change re-measures and redraws", IImage::SizeChangedKind, true },
        { "other change only redraws", 2, false },
        { "kind 0 only redraws", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<FakeImage>(Size { 10, 10 });
        Image image;
        image.SetSource(source);
        image.Measure(Size { 100, 100 });
        image.Arrange(Rect { 0, 0, 100, 100 });
        MarkImageClean(image);
        source->Announce(c.kind);
        EXPECT_EQ(image.IsMeasureValid(), !c.remeasures);
        EXPECT_FALSE(image.HasDirtyRectOnly()) << "the whole image is redrawn";
    }
}

TEST(Image, SubscribesOnlyToItsCurrentSource)
{
    auto first = std::make_shared<FakeImage>(Size { 10, 10 });
    auto second = std::make_shared<FakeImage>(Size { 20, 10 });
    {
        Image image;
        image.SetSource(first);
        EXPECT_TRUE(first->HasSubscribers());
        image.SetSource(second);
        EXPECT_FALSE(first->HasSubscribers()) << "the previous image is dropped";
        EXPECT_TRUE(second->HasSubscribers());
        // Setting the second source invalidated the measure, so it is made valid again; otherwise
        // the check after the old picture's announcement could not tell the two pictures apart.
        image.Measure(Size { 100, 100 });
        first->Announce(IImage::SizeChangedKind);
        EXPECT_TRUE(image.IsMeasureValid()) << "the old image no longer reaches the control";
        image.SetSource(nullptr);
        EXPECT_FALSE(second->HasSubscribers());
        // Attached once more so that the control's destruction has a connection to drop.
        image.SetSource(second);
    }
    EXPECT_FALSE(second->HasSubscribers()) << "destruction disconnects";
    // A handler left behind would now run against a destroyed control.
    second->Announce(IImage::SizeChangedKind);
}

// The control cannot count on its subscription alone. This picture returns an empty Subscription
// and keeps the handler, so the handler itself has to notice that the control is gone and do
// nothing.
TEST(Image, IgnoresChangesAfterItsLifetimeEnded)
{
    // An image that keeps its handlers past unsubscription, as a careless one might.
    class StickyImage final : public IImage {
    public:
        Size GetSize() const override { return Size { 4, 4 }; }
        bool IsEmpty() const override { return false; }
        void Draw(DrawingContext&, const Rect&, const Rect&) const override { }
        Subscription SubscribeChanged(std::function<void(int)> handler) const override
        {
            handlers.push_back(std::move(handler));
            return {};
        }
        mutable std::vector<std::function<void(int)>> handlers;
    };
    auto source = std::make_shared<StickyImage>();
    {
        // Owned by a shared pointer and released at the end of the block, before the stored
        // handler is called.
        auto image = std::make_shared<Image>();
        image->SetSource(source);
    }
    ASSERT_EQ(source->handlers.size(), 1u);
    EXPECT_NO_THROW(source->handlers[0](IImage::SizeChangedKind));
}

// The control's handler runs on the announcing thread and must throw there before it touches the
// control's state.
TEST(Image, RefusesChangesFromAnotherThread)
{
    auto source = std::make_shared<FakeImage>(Size { 10, 10 });
    Image image;
    image.SetSource(source);
    std::string message;
    std::thread other([&] {
        try {
            // The exception has to be caught inside the thread function, because one that escapes
            // it ends the whole process.
            source->Announce(2);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    });
    // Joining before the message is read makes the other thread's write visible here and avoids a
    // data race.
    other.join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

// The automation class name is the bare type name, unlike the property's qualified name, which
// includes the namespace.
TEST(Image, ReportsItselfAsAnImageToAutomation)
{
    Image image;
    const std::shared_ptr<AutomationPeer> peer = image.GetAutomationPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Image);
    EXPECT_EQ(peer->GetClassName(), "Image");
}

} // namespace
} // namespace Tovalin
