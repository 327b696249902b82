/*
 * Measures and draws one image from its natural size, the space given and two stretch settings.
 * Measuring and drawing share one scale computation, so the desired size and the drawn result
 * follow the same rules. Setting another source replaces the change subscription; notifications
 * from the current source then invalidate layout or drawing. Rendering centres the scaled image,
 * clips it to the bounds and maps the visible part back to a rectangle in the image's own
 * coordinates.
 */
#include "tovalin/library/items/Image.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/runtime/Dispatcher.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tovalin {

namespace {

// NaN counts as unbounded too, so neither value ever serves as a length to fit when the other axis
// is bounded.
bool ImageAxisIsUnbounded(double length) noexcept { return std::isinf(length) || std::isnan(length); }

} // namespace

Image::Image() = default;

Image::~Image()
{
    // The image may outlive the control; it must not call into a dying one.
    m_sourceChanged.Reset();
}

const StyledProperty<std::shared_ptr<const IImage>>& Image::SourceProperty()
{
    // Registered once, on the first call. Both flags are set because the measured size and the
    // drawing each depend on the value.
    static const auto& property = *StyledProperty<std::shared_ptr<const IImage>>::Register<Image>("Source",
        StyledPropertyMetadata<std::shared_ptr<const IImage>>(
            nullptr, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true }));
    return property;
}

const StyledProperty<Stretch>& Image::StretchProperty()
{
    static const auto& property = *StyledProperty<Stretch>::Register<Image>("Stretch",
        StyledPropertyMetadata<Stretch>(
            Stretch::Uniform, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true }));
    return property;
}

const StyledProperty<StretchDirection>& Image::StretchDirectionProperty()
{
    static const auto& property = *StyledProperty<StretchDirection>::Register<Image>("StretchDirection",
        StyledPropertyMetadata<StretchDirection>(
            StretchDirection::Both, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true }));
    return property;
}

std::shared_ptr<const IImage> Image::GetSource() const
{
    return GetValue<std::shared_ptr<const IImage>>(SourceProperty());
}

void Image::SetSource(std::shared_ptr<const IImage> source) { SetValue(SourceProperty(), std::move(source)); }

Size Image::ComputeScale(Size space, Size natural, Stretch stretch, StretchDirection direction) noexcept
{
    const bool widthUnbounded = ImageAxisIsUnbounded(space.width);
    const bool heightUnbounded = ImageAxisIsUnbounded(space.height);
    // With nothing to fit into, the image keeps its natural size, whatever the stretch mode or
    // direction.
    if (widthUnbounded && heightUnbounded)
        return Size { 1, 1 };

    // A zero natural length gets scale 0 instead of a division by zero. For a 100 x 50 image in a
    // space 200 wide and infinitely high, sx is 2 and sy infinite; the step below then sets sy to
    // 2 before the stretch mode is applied.
    double sx = natural.width == 0 ? 0.0 : space.width / natural.width;
    double sy = natural.height == 0 ? 0.0 : space.height / natural.height;
    // With one axis unbounded every mode, Fill included, scales by the bounded one.
    if (widthUnbounded)
        sx = sy;
    else if (heightUnbounded)
        sy = sx;
    return ComputeStretchScale(Size { sx, sy }, stretch, direction);
}

void Image::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Control::OnPropertyChanged(args);
    // Properties are compared by address, which works because the accessor returns the same
    // registered object each time.
    if (args.property == &SourceProperty())
        RenewSourceSubscription();
}

void Image::RenewSourceSubscription()
{
    // The old image is let go first, so it can never report into this control
    // once another image is shown.
    m_sourceChanged.Reset();
    const std::shared_ptr<const IImage> source = GetSource();
    if (source == nullptr)
        return;
    // The callback holds a raw this, so it carries a weak lifetime as well and returns before
    // touching the control once that has expired.
    m_sourceChanged = source->SubscribeChanged([this, lifetime = GetWeakLifetime()](int kind) {
        if (lifetime.expired())
            return;
        OnSourceChanged(kind);
    });
}

void Image::OnSourceChanged(int kind)
{
    VerifyOwnerThread(*this);
    // Only a size change can alter the measured result; the other kinds need no more than a
    // redraw.
    if (kind == IImage::SizeChangedKind)
        InvalidateMeasure();
    InvalidateVisual();
}

Size Image::MeasureOverride(Size available)
{
    const std::shared_ptr<const IImage> source = GetSource();
    // Without a source, or with an empty one, the control asks for no space.
    if (source == nullptr || source->IsEmpty())
        return Size {};
    const Size natural = source->GetSize();
    // Here the available size may be infinite on an axis; in Render the scale is computed again
    // from the actual bounds, which may differ from it.
    const Size scale = ComputeScale(available, natural, GetValue<Stretch>(StretchProperty()),
        GetValue<StretchDirection>(StretchDirectionProperty()));
    return Size { scale.width * natural.width, scale.height * natural.height };
}

void Image::Render(DrawingContext& context)
{
    const std::shared_ptr<const IImage> source = GetSource();
    const Rect bounds = GetLocalBounds();
    if (source == nullptr || source->IsEmpty() || bounds.width <= 0 || bounds.height <= 0)
        return;
    const double width = bounds.width;
    const double height = bounds.height;
    const Size natural = source->GetSize();
    const Size scale = ComputeScale(Size { width, height }, natural, GetValue<Stretch>(StretchProperty()),
        GetValue<StretchDirection>(StretchDirectionProperty()));

    // Centred on both axes; whatever falls outside the bounds is cropped.
    const double drawnWidth = scale.width * natural.width;
    // Negative when the scaled image is wider than the bounds, so that equal parts are cut off on
    // the left and right.
    const double drawnX = (width - drawnWidth) * 0.5;
    const double left = std::max(0.0, drawnX);
    // The overlap of the drawn span and the bounds. With a width of 100 and a drawn width of 200,
    // drawnX is -50, left is 0 and the visible width is min(100, 150) - 0 = 100.
    const double visibleWidth = std::max(std::min(width, drawnX + drawnWidth) - left, 0.0);
    if (visibleWidth <= 0)
        return;
    const double drawnHeight = scale.height * natural.height;
    const double drawnY = (height - drawnHeight) * 0.5;
    const double top = std::max(0.0, drawnY);
    const double visibleHeight = std::max(std::min(height, drawnY + drawnHeight) - top, 0.0);
    if (visibleHeight <= 0)
        return;
    // The scales are divisors below, so neither may be zero.
    if (scale.width == 0 || scale.height == 0)
        return;

    // The visible size goes back into image units: 100 visible units at scale 2 show 50 units of
    // the image.
    const double sourceWidth = visibleWidth / scale.width;
    const double sourceHeight = visibleHeight / scale.height;
    // The visible part is centred in the image as well: 100 of 200 units start at 50. The clamps
    // keep rounding in the division from pushing the rectangle past the natural size.
    const Rect sourceRect { std::max((natural.width - sourceWidth) * 0.5, 0.0),
        std::max((natural.height - sourceHeight) * 0.5, 0.0), std::min(sourceWidth, natural.width),
        std::min(sourceHeight, natural.height) };
    source->Draw(context, sourceRect, Rect { left, top, visibleWidth, visibleHeight });
}

std::shared_ptr<AutomationPeer> Image::OnCreateAutomationPeer()
{
    return CreateRoleAutomationPeer(*this, AutomationControlType::Image, "Image");
}

// Names Image itself rather than the dynamic type, so a derived class that does not override this
// gets the same key.
Control::ControlThemeKey Image::GetStyleKey() const { return ControlThemeKey::ForType(typeid(Image)); }

} // namespace Tovalin
