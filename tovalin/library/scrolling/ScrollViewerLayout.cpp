/*
 * Sizes and places the template root, and works out which bars an Auto axis needs. Measure repeats
 * in rounds: each one measures the root, compares the content's extent with the viewport and
 * reserves room for a bar that has become necessary, until nothing changes. The settled sizes go
 * into Extent and Viewport, and from there to the presenter and the bars. Arrange then replaces
 * the measured viewport with the presenter's real bounds. Both passes run inside a ChangeBatch,
 * which counts its nesting depth on the viewer.
 */
#include "tovalin/library/scrolling/ScrollViewer.h"

#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"

#include <algorithm>
#include <cmath>

namespace Tovalin {

namespace {

// Measure settles within a few rounds (an Auto bar appears and the content is
// measured again beside it); a layout that keeps changing its mind is
// deferred to the next pass instead of looping here.
constexpr int kScrollViewerMeasureRounds = 5;

// An Auto bar once shown stays shown for the rest of the rounds, so the flags can only turn on and
// cannot flip back and forth. An extent of 500 over a viewport of 400 shows the bar; an extent of
// 380 in the next round does not hide it again.
bool ScrollViewerShownAfterRound(ScrollBarVisibility visibility, bool current, double extent, double viewport)
{
    if (visibility == ScrollBarVisibility::Visible)
        return true;
    if (visibility == ScrollBarVisibility::Auto)
        return current || extent > viewport;
    return false;
}

double ScrollViewerFiniteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// A measure and an arrange each form one change batch: the scroll state's
// changes inside it are announced once, against the state it began with.
bool ScrollViewer::ShownBeforeLayout(ScrollBarVisibility visibility, bool shown)
{
    if (visibility == ScrollBarVisibility::Visible)
        return true;
    if (visibility == ScrollBarVisibility::Auto)
        return shown;
    return false;
}

class ScrollViewer::ChangeBatch {
public:
    explicit ChangeBatch(ScrollViewer& viewer) : m_viewer(viewer), m_before(viewer.CaptureScrollState())
    {
        ++m_viewer.m_changeBatchDepth;
    }

    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

    // On failure the depth drops and nothing is announced.
    ~ChangeBatch()
    {
        if (!m_ended && m_viewer.m_changeBatchDepth > 0)
            --m_viewer.m_changeBatchDepth;
    }

    // Marks the batch ended before raising, so a handler that throws does not make the destructor
    // lower the depth a second time. Only the outermost batch announces; a nested one leaves its
    // changes to it.
    void End()
    {
        m_ended = true;
        if (m_viewer.m_changeBatchDepth > 0)
            --m_viewer.m_changeBatchDepth;
        if (m_viewer.m_changeBatchDepth == 0)
            m_viewer.RaiseScrollChanged(m_before);
    }

private:
    ScrollViewer& m_viewer;
    ScrollState m_before;
    bool m_ended = false;
};

Size ScrollViewer::MeasureOverride(Size constraint)
{
    const bool horizontalAtEntry = m_horizontalBarShown;
    const bool verticalAtEntry = m_verticalBarShown;
    ChangeBatch batch(*this);
    bool writingState = false;
    Size result {};
    try {
        ApplyTemplate();
        SyncContentPresenter();
        const std::shared_ptr<Visual> root = GetTemplateRoot();
        if (root == nullptr) {
            m_horizontalBarShown = ShownBeforeLayout(GetHorizontalScrollBarVisibility(), m_horizontalBarShown);
            m_verticalBarShown = ShownBeforeLayout(GetVerticalScrollBarVisibility(), m_verticalBarShown);
            // Set before the first write, so a failure between the two sizes counts as a partial
            // write and asks for another measure.
            writingState = true;
            ExtentPropertyKey().SetValue(*this, Size {});
            ViewportPropertyKey().SetValue(*this, Size {});
            SyncScrollBars();
        } else {
            result = MeasureRounds(*root, constraint, writingState);
        }
    } catch (...) {
        // Once Extent and Viewport are being written, a later pass must redo
        // them; before that, the bars go back to where they were.
        if (writingState) {
            try {
                InvalidateMeasure();
            } catch (...) {
            }
        } else {
            RestoreShownFlags(horizontalAtEntry, verticalAtEntry);
        }
        throw;
    }
    // Outside the try block: a failure while announcing leaves the settled bars as they are.
    batch.End();
    return result;
}

Size ScrollViewer::MeasureRounds(Visual& root, Size constraint, bool& writingState)
{
    // Auto bars start hidden in each measure, so one that is no longer needed can go. Say each bar
    // takes 20 from a 200 by 100 area and the content is 190 by 150: round one shows the vertical
    // bar, round two finds 190 over 180 and shows the horizontal one, round three settles.
    const bool horizontal = GetHorizontalScrollBarVisibility() == ScrollBarVisibility::Visible;
    const bool vertical = GetVerticalScrollBarVisibility() == ScrollBarVisibility::Visible;
    if (horizontal != m_horizontalBarShown || vertical != m_verticalBarShown) {
        m_horizontalBarShown = horizontal;
        m_verticalBarShown = vertical;
        ApplyScrollBarReservations();
        root.InvalidateMeasure();
    }

    Size result {};
    for (int round = 0; round < kScrollViewerMeasureRounds; ++round) {
        root.Measure(constraint);
        const Size rootDesired = root.GetDesiredSize();
        const Size extent = m_presenter != nullptr ? m_presenter->GetExtent() : rootDesired;
        const Size measuredViewport = m_presenter != nullptr ? m_presenter->GetViewport() : constraint;
        // A non-finite viewport length takes the extent, so that axis has no overflow to turn an
        // Auto bar on.
        const Size candidate { ScrollViewerFiniteOr(measuredViewport.width, extent.width),
            ScrollViewerFiniteOr(measuredViewport.height, extent.height) };
        const Size desired { std::isinf(constraint.width) ? rootDesired.width : std::min(extent.width, constraint.width),
            std::isinf(constraint.height) ? rootDesired.height : std::min(extent.height, constraint.height) };
        const bool horizontalShown = ScrollViewerShownAfterRound(
            GetHorizontalScrollBarVisibility(), m_horizontalBarShown, extent.width, candidate.width);
        const bool verticalShown = ScrollViewerShownAfterRound(
            GetVerticalScrollBarVisibility(), m_verticalBarShown, extent.height, candidate.height);
        result = desired;

        if (horizontalShown == m_horizontalBarShown && verticalShown == m_verticalBarShown) {
            writingState = true;
            ExtentPropertyKey().SetValue(*this, extent);
            ViewportPropertyKey().SetValue(
                *this, Size { std::min(extent.width, candidate.width), std::min(extent.height, candidate.height) });
            SyncContentPresenter();
            SyncScrollBars();
            // Writing the sizes or the bars may have made the root's measure stale; then another
            // round runs.
            if (root.IsMeasureValid())
                return result;
            continue;
        }
        m_horizontalBarShown = horizontalShown;
        m_verticalBarShown = verticalShown;
        ApplyScrollBarReservations();
        root.InvalidateMeasure();
    }
    InvalidateMeasure();
    return result;
}

void ScrollViewer::ArrangeOverride(const Rect& finalRect)
{
    ChangeBatch batch(*this);
    SyncContentPresenter();
    if (const std::shared_ptr<Visual> root = GetTemplateRoot())
        root->Arrange(finalRect);
    if (m_presenter != nullptr) {
        const Rect bounds = m_presenter->GetLocalBounds();
        ViewportPropertyKey().SetValue(*this, Size { bounds.width, bounds.height });
        // Passes on the offset and range that follow from the viewport just written.
        SyncContentPresenter();
        SyncScrollBars();
    }
    batch.End();
}

} // namespace Tovalin
