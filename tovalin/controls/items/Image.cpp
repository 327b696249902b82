/*
 * Measures to the image's own size, draws the whole image over the control's bounds, and asks for
 * new layout and drawing when the image changes.
 */
#include "tovalin/controls/items/Image.h"

#include <utility>

namespace Tovalin {

Image::Image() = default;

Image::~Image() = default;

void Image::SetSource(std::shared_ptr<IImage> source)
{
    if (source == m_source)
        return;
    // The old subscription ends before the source is replaced, so the previous image can no longer
    // invalidate this control.
    m_sourceChanged.Reset();
    m_source = std::move(source);
    if (m_source != nullptr)
        m_sourceChanged = m_source->SubscribeChanged([this] {
            InvalidateMeasure();
            InvalidateVisual();
        });
    InvalidateMeasure();
    InvalidateVisual();
}

Size Image::MeasureOverride(Size)
{
    if (m_source == nullptr || m_source->IsEmpty())
        return Size {};
    return m_source->GetSize();
}

void Image::Render(DrawingContext& context)
{
    if (m_source == nullptr || m_source->IsEmpty())
        return;
    const Size size = m_source->GetSize();
    const Rect bounds = GetLocalBounds();
    if (bounds.width <= 0 || bounds.height <= 0)
        return;
    // A 100 by 50 image in 200 by 200 bounds fills them, so its proportions are not kept.
    m_source->Draw(context, Rect { 0, 0, size.width, size.height }, bounds);
}

Control::ControlThemeKey Image::GetStyleKey() const { return ControlThemeKey::ForType(typeid(Image)); }

} // namespace Tovalin
