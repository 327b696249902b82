#pragma once

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Size.h"

#include <memory>

namespace Tovalin {

class IScrollHost;
class IScrollingItemsPresenter;

// The content presenter of a scroll viewer's template. It measures its
// content without a limit along each axis that may scroll, records the
// content's full size (the extent) and the size it was given (the viewport),
// arranges the content moved by minus Offset and clips it to its bounds.
// Bring-into-view requests from the content go to the scroll host, its
// templated parent. Owner thread only.
class ScrollContentPresenter : public ContentPresenter {
public:
    ScrollContentPresenter();
    ~ScrollContentPresenter() override;

    static const StyledProperty<bool>& CanHorizontallyScrollProperty();
    static const StyledProperty<bool>& CanVerticallyScrollProperty();
    static const StyledProperty<Point>& OffsetProperty();

    bool GetCanHorizontallyScroll() const;
    void SetCanHorizontallyScroll(bool value);
    bool GetCanVerticallyScroll() const;
    void SetCanVerticallyScroll(bool value);
    Point GetOffset() const;
    void SetOffset(Point value);

    // Both change only in measure; the viewer reads them after measuring its template.
    Size GetExtent() const noexcept { return m_extent; }
    Size GetViewport() const noexcept { return m_viewport; }

    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    static void RegisterClassHandlers();
    void OnRequestBringIntoView(RequestBringIntoViewEventArgs& args);
    // The templated parent as a scroll host, or null.
    IScrollHost* GetScrollHost() const;
    std::shared_ptr<IScrollingItemsPresenter> FindItemsPresenter(bool measuring) const;

    Size m_extent;
    Size m_viewport;
};

} // namespace Tovalin
