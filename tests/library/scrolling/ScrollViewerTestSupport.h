/*
 * Supplies the scroll viewer tests with a viewer that has content and a template and can be laid
 * out without a theme. The fixture creates the viewer and its content, then applies a template
 * built in code, whose root panel places the presenter and the optional bars. A test calls Layout
 * to run measure and arrange, then reads offsets from the viewer or pass counts from the content
 * and the root. Scroll changes are recorded only from the moment a test asks for it.
 */
#pragma once

#include "tests/support/CodeTemplate.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/ScrollChangedEventArgs.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Tovalin::Testing {

// Content of a fixed desired size that counts its layout passes.
class SizedContent : public Control {
public:
    explicit SizedContent(Size desired = {}) : size(desired) {}

    // Returned as the desired size whatever space is available. It is a plain field, so changing
    // it does not invalidate the layout.
    Size size;
    int measures = 0;
    int arranges = 0;
    bool failMeasure = false;

protected:
    Size MeasureOverride(Size) override
    {
        ++measures;
        // Thrown after counting, so a failed pass still shows in the count.
        if (failMeasure)
            throw std::runtime_error("content measure failed");
        return size;
    }
    void ArrangeOverride(const Rect&) override { ++arranges; }
};

// Lays a scroll viewer's template out the way a theme does: the vertical bar
// at the right, the horizontal bar at the bottom, the presenter in the rest.
class ScrollViewerTestRoot : public Panel {
public:
    // Must be set before the first layout, as it is used without a null check. Either bar may be
    // null.
    std::shared_ptr<ScrollContentPresenter> presenter;
    std::shared_ptr<ScrollBar> horizontal;
    std::shared_ptr<ScrollBar> vertical;
    int measures = 0;
    // Measures that end by invalidating the root again, as a layout that
    // never settles does.
    int unsettledMeasures = 0;

protected:
    Size MeasureOverride(Size available) override
    {
        ++measures;
        // Each measure uses up one count: with 2, the first two passes invalidate the root again
        // and the third can settle.
        if (unsettledMeasures > 0) {
            --unsettledMeasures;
            InvalidateMeasure();
        }
        // The bars are measured first because the presenter gets what they leave: a bar 10 wide in
        // 300 leaves 290. The result is held at 0 when the bars need more than there is.
        const Size right = MeasureBar(vertical, available);
        const Size bottom = MeasureBar(horizontal, available);
        presenter->Measure(Size { std::max(available.width - right.width, 0.0), std::max(available.height - bottom.height, 0.0) });
        const Size content = presenter->GetDesiredSize();
        return Size { content.width + right.width, content.height + bottom.height };
    }

    void ArrangeOverride(const Rect& finalRect) override
    {
        const double right = vertical != nullptr ? vertical->GetDesiredSize().width : 0.0;
        const double bottom = horizontal != nullptr ? horizontal->GetDesiredSize().height : 0.0;
        const double width = std::max(finalRect.width - right, 0.0);
        const double height = std::max(finalRect.height - bottom, 0.0);
        presenter->Arrange(Rect { 0.0, 0.0, width, height });
        // Neither bar reaches into the bottom right corner: with bars of 10 in 300 by 300, the
        // vertical one is 290 high and the horizontal one 290 wide.
        if (vertical != nullptr)
            vertical->Arrange(Rect { width, 0.0, right, height });
        if (horizontal != nullptr)
            horizontal->Arrange(Rect { 0.0, height, width, bottom });
    }

private:
    static Size MeasureBar(const std::shared_ptr<ScrollBar>& bar, Size available)
    {
        if (bar == nullptr)
            return Size {};
        bar->Measure(available);
        return bar->GetDesiredSize();
    }
};

struct ScrollViewerTestParts {
    // A bar set to false is neither created nor registered, and its pointer in the root stays
    // null.
    bool horizontalBar = true;
    bool verticalBar = true;
};

// Applies a template with a presenter and the asked-for bars; the parts of
// the applied template land in `root`.
inline void ApplyScrollViewerTemplate(
    ScrollViewer& viewer, std::shared_ptr<ScrollViewerTestRoot>& root, ScrollViewerTestParts parts = {})
{
    // The builder writes to the caller's pointer by reference, so that variable must outlive any
    // run of it; a further run would replace the root with a new one.
    ApplyCodeTemplate<ScrollViewer>(viewer, [&root, parts](ScrollViewer&, TemplateBuildContext& context) {
        root = std::make_shared<ScrollViewerTestRoot>();
        root->presenter = std::make_shared<ScrollContentPresenter>();
        root->AddChild(root->presenter);
        context.RegisterPart("PART_ContentPresenter", root->presenter);
        if (parts.horizontalBar) {
            root->horizontal = std::make_shared<ScrollBar>();
            root->AddChild(root->horizontal);
            context.RegisterPart("PART_HorizontalScrollBar", root->horizontal);
        }
        if (parts.verticalBar) {
            root->vertical = std::make_shared<ScrollBar>();
            root->AddChild(root->vertical);
            context.RegisterPart("PART_VerticalScrollBar", root->vertical);
        }
        // The cast makes the builder return a pointer to Visual instead of the concrete root type.
        return std::static_pointer_cast<Visual>(root);
    });
}

// What one "ScrollViewer.ScrollChanged" carried.
struct ScrollChange {
    Point oldOffset;
    Point newOffset;
    Size oldExtent;
    Size newExtent;
    Size oldViewport;
    Size newViewport;
};

// A templated viewer over sized content, laid out in a given space.
struct ScrollViewerFixture {
    explicit ScrollViewerFixture(Size contentSize, ScrollViewerTestParts parts = {})
        : viewer(std::make_shared<ScrollViewer>())
        , content(std::make_shared<SizedContent>(contentSize))
    {
        viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(content)));
        ApplyScrollViewerTemplate(*viewer, root, parts);
    }

    void Layout(Size available)
    {
        viewer->Measure(available);
        // Arranges at the size just measured, since the root places its bars by their desired
        // sizes.
        viewer->Arrange(Rect { 0.0, 0.0, available.width, available.height });
    }

    // Records every "ScrollViewer.ScrollChanged" the viewer raises.
    void RecordScrollChanges()
    {
        // The handler keeps a pointer to this fixture, so the fixture must not be moved or copied
        // while the viewer can still raise the event.
        viewer->AddHandler(ScrollViewer::ScrollChangedEvent(), [this](LogicalObject&, RoutedEventArgs& args) {
            const auto& change = static_cast<const ScrollChangedEventArgs&>(args);
            changes.push_back(ScrollChange { change.GetOldOffset(), change.GetNewOffset(), change.GetOldExtent(),
                change.GetNewExtent(), change.GetOldViewport(), change.GetNewViewport() });
        });
    }

    std::shared_ptr<ScrollViewer> viewer;
    std::shared_ptr<SizedContent> content;
    std::shared_ptr<ScrollViewerTestRoot> root;
    std::vector<ScrollChange> changes;
};

} // namespace Tovalin::Testing
