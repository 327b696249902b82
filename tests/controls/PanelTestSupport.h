#pragma once

#include "ControlTestSupport.h"

#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/controls/Panel.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// A control of a chosen content size that draws its label when rendered.
class LabelledControl : public ProbeControl {
public:
    explicit LabelledControl(Size size, std::string name = {})
        : label(std::move(name))
    {
        contentSize = size;
    }

    std::string label;

    void Render(DrawingContext& context) override
    {
        if (auto* recording = dynamic_cast<RecordingDrawingContext*>(&context))
            recording->Draw(label);
    }
};

// A control that runs a callback from its own measure, to change the tree
// while its parent is laying it out.
class RemovingControl : public Control {
public:
    std::function<void()> onMeasure;

protected:
    Size MeasureOverride(Size) override
    {
        if (onMeasure)
            onMeasure();
        return Size {};
    }
};

inline std::shared_ptr<LabelledControl> MakeSized(double width, double height, std::string label = {})
{
    return std::make_shared<LabelledControl>(Size { width, height }, std::move(label));
}

// Adds one child of each size to the panel and returns them in order.
inline std::vector<std::shared_ptr<LabelledControl>> AddSizedChildren(Panel& panel, std::initializer_list<Size> sizes)
{
    std::vector<std::shared_ptr<LabelledControl>> children;
    for (const Size& size : sizes) {
        children.push_back(MakeSized(size.width, size.height));
        panel.AddChild(children.back());
    }
    return children;
}

// Measures under the available size, then arranges at (0, 0) in the final size.
inline void Layout(Panel& panel, Size available, Size final)
{
    panel.Measure(available);
    panel.Arrange(Rect { 0, 0, final.width, final.height });
}

} // namespace Tovalin::Testing
