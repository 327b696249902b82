/*
 * Hosts one popup and converts between two units: the host's, which include the content scale, and
 * the popup's own unscaled ones. Measuring divides the available size by the scale, measures the
 * popup and multiplies its desired size back. Arranging gives the popup an unscaled rectangle and
 * leaves scale and offset to a matrix. After DetachPopup, measuring yields an empty size, and
 * arranging and rendering do nothing.
 */
#include "tovalin/presentation/NativePopupHost.h"

#include "tovalin/controls/Popup.h"

#include <cmath>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr double kNativePopupHostMinScale = 0.00001;
constexpr double kNativePopupHostMaxScale = 100000.0;

bool IsSupportedNativePopupScale(double scale) noexcept
{
    // The positive lower bound rules out zero and negative values, so a scale accepted by
    // SetContentScale never makes Unscale divide by zero.
    return std::isfinite(scale) && scale >= kNativePopupHostMinScale && scale <= kNativePopupHostMaxScale;
}

double ScaleNativePopupLength(double length, double scale)
{
    const double scaled = length * scale;
    if (!std::isfinite(scaled))
        throw std::overflow_error("NativePopupHost cannot represent the scaled geometry.");
    return scaled;
}

} // namespace

NativePopupHost::NativePopupHost(std::shared_ptr<Popup> popup)
{
    if (popup == nullptr)
        throw std::invalid_argument("NativePopupHost popup cannot be null.");
    SetIsFocusable(false);
    // The child is added while popup still holds the pointer; the move into m_popup has to come
    // after.
    AddVisualChild(popup);
    m_popup = std::move(popup);
}

NativePopupHost::~NativePopupHost()
{
    // The popup may hang under another parent by now, so children are discarded only while the
    // link still points here.
    if (m_popup != nullptr && m_popup->GetVisualParent() == this)
        DiscardAllVisualChildren();
    m_popup.reset();
}

void NativePopupHost::SetContentScale(double x, double y)
{
    if (!IsSupportedNativePopupScale(x) || !IsSupportedNativePopupScale(y))
        throw std::invalid_argument("NativePopupHost content scale is outside the supported layout scale range.");
    const PopupContentScale scale { x, y };
    if (scale == m_contentScale)
        return;
    m_contentScale = scale;
    InvalidateMeasure();
}

double NativePopupHost::Unscale(double length, double scale)
{
    // Tested before the division, because an infinite result would fail the finite check below and
    // throw. A finite length of 300 at scale 1.5 gives 200.
    if (std::isinf(length))
        return length;
    const double unscaled = length / scale;
    if (!std::isfinite(unscaled))
        throw std::overflow_error("NativePopupHost cannot represent the unscaled geometry.");
    return unscaled;
}

Size NativePopupHost::MeasurePopup(Size available)
{
    if (m_popup == nullptr)
        return {};
    m_popup->Measure(Size { Unscale(available.width, m_contentScale.x), Unscale(available.height, m_contentScale.y) });
    const Size desired = m_popup->GetDesiredSize();
    return Size { ScaleNativePopupLength(desired.width, m_contentScale.x),
        ScaleNativePopupLength(desired.height, m_contentScale.y) };
}

void NativePopupHost::ArrangePopup(const Rect& finalRect)
{
    if (m_popup == nullptr)
        return;
    const Rect unscaled { 0.0, 0.0, Unscale(finalRect.width, m_contentScale.x),
        Unscale(finalRect.height, m_contentScale.y) };
    // At scale 2, a 400 by 200 rectangle at (10, 20) arranges the popup at 200 by 100, and the
    // matrix enlarges it and moves it to (10, 20).
    const Matrix placement { m_contentScale.x, 0.0, 0.0, m_contentScale.y, finalRect.x, finalRect.y };
    ArrangeChildTransformed(*m_popup, unscaled, placement);
}

std::shared_ptr<Popup> NativePopupHost::DetachPopup()
{
    // The member is emptied before the child is removed, so code that runs during the removal
    // already sees a host without a popup.
    std::shared_ptr<Popup> popup = std::move(m_popup);
    m_popup.reset();
    if (popup != nullptr && popup->GetVisualParent() == this)
        RemoveVisualChild(popup);
    return popup;
}

void NativePopupHost::Render(DrawingContext& context)
{
    if (m_popup != nullptr)
        RenderChild(*m_popup, context);
}

Size NativePopupHost::MeasureOverride(Size available)
{
    return MeasurePopup(available);
}

void NativePopupHost::ArrangeOverride(const Rect& finalRect)
{
    ArrangePopup(finalRect);
}

Control::ControlThemeKey NativePopupHost::GetStyleKey() const
{
    return ControlThemeKey {};
}

} // namespace Tovalin
