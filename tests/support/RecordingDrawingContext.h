#pragma once

#include "tovalin/controls/CornerRadius.h"
#include "tovalin/rendering/DrawingContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A drawing context that records what is pushed, popped and drawn, keeps a
// save count like a real one, and can be told to fail at a named operation.
class RecordingDrawingContext final : public DrawingContext {
public:
    struct Operation {
        std::string Name; // "PushTransform", "PopClip", "Draw" ...
        Matrix Transform;  // the pushed matrix, or the current transform when drawing
        Rect Bounds;       // clip rectangle, layer bounds, or the current clip when drawing
        CornerRadius Radii;
        double Opacity = 0.0;
        std::string Label; // what a visual drew
        std::uint8_t EdgeMode = 0;
    };

    std::vector<Operation> operations;
    // The next operation of this name throws std::runtime_error("drawing failed").
    std::string failAt;

    void PushTransform(const Matrix& transform) override;
    void PopTransform() override;
    void PushClipRoundedRect(const Rect& rect, const CornerRadius& radii) override;
    void PopClip() override;
    void PushOpacity(double opacity, const Rect& bounds) override;
    void PopOpacity() override;
    std::int32_t GetSaveCount() const override { return m_saveCount; }
    void RestoreToCount(std::int32_t count) override;

    // Called by test visuals from Render; records the current transform, clip and edge mode.
    void Draw(const std::string& label);

    std::vector<std::string> Names() const;

private:
    void Record(Operation operation);
    void Pop(const char* name);

    std::int32_t m_saveCount = 0;
};

} // namespace Tovalin::Testing
