/*
 * Turns drawing calls into a list of named operations that a test can read back, and draws nothing
 * itself. A call builds an Operation, fills in the values worth checking and hands it to Record,
 * which either appends it or throws when failAt names it. Pushes raise a save count, pops and
 * RestoreToCount lower it, so code that restores by count works as it would on a real context.
 */
#include "tests/support/RecordingDrawingContext.h"

#include <stdexcept>
#include <utility>

namespace Tovalin::Testing {

RecordingDrawingContext::Operation RecordingDrawingContext::Named(const char* name)
{
    Operation operation;
    operation.Name = name;
    return operation;
}

void RecordingDrawingContext::Push(const char* name)
{
    // Recorded before it is counted: when failAt makes Record throw, the count stays as it was and
    // there is no save to undo.
    Record(Named(name));
    ++m_saveCount;
}

void RecordingDrawingContext::PushScale(double, double)
{
    Push("PushScale");
}

bool RecordingDrawingContext::PushClipRect(const Rect* rects, std::size_t count)
{
    // One rectangle with an area is enough for a single entry, which carries no Bounds. With none,
    // or a count of 0, nothing is recorded or saved, and false tells the caller that there is no
    // clip to pop.
    for (std::size_t i = 0; i < count; ++i) {
        if (Rect::HasArea(rects[i])) {
            Push("PushClip");
            return true;
        }
    }
    return false;
}

void RecordingDrawingContext::PushClipAxisAlignedRect(const Rect& rect)
{
    Operation operation = Named("PushClip");
    operation.Bounds = rect;
    Record(std::move(operation));
    ++m_saveCount;
}

bool RecordingDrawingContext::PushClipGeometry(const Geometry&, const Matrix&)
{
    Push("PushClip");
    return true;
}

void RecordingDrawingContext::PushTranslate(double x, double y)
{
    Operation operation = Named("PushTransform");
    operation.Transform = Matrix::Translation(x, y);
    Record(std::move(operation));
    ++m_saveCount;
}

void RecordingDrawingContext::Record(Operation operation)
{
    // Cleared before the throw, so the failure comes once and the same call succeeds when
    // repeated. The failed operation does not enter the list.
    if (!failAt.empty() && operation.Name == failAt) {
        failAt.clear();
        throw std::runtime_error("drawing failed");
    }
    operations.push_back(std::move(operation));
}

void RecordingDrawingContext::PushTransform(const Matrix& transform)
{
    Operation operation = Named("PushTransform");
    operation.Transform = transform;
    Record(std::move(operation));
    ++m_saveCount;
}

void RecordingDrawingContext::PushClipRoundedRect(const Rect& rect, const CornerRadius& radii)
{
    Operation operation = Named("PushClip");
    operation.Bounds = rect;
    operation.Radii = radii;
    Record(std::move(operation));
    ++m_saveCount;
}

void RecordingDrawingContext::PushOpacity(double opacity, const Rect& bounds)
{
    Operation operation = Named("PushOpacity");
    operation.Bounds = bounds;
    operation.Opacity = opacity;
    Record(std::move(operation));
    ++m_saveCount;
}

void RecordingDrawingContext::Pop(const char* name)
{
    Record(Named(name));
    // A pop without a push is still recorded, but the count never goes below zero.
    if (m_saveCount > 0)
        --m_saveCount;
}

void RecordingDrawingContext::PopTransform()
{
    Pop("PopTransform");
}

void RecordingDrawingContext::PopClip()
{
    Pop("PopClip");
}

void RecordingDrawingContext::PopOpacity()
{
    Pop("PopOpacity");
}

void RecordingDrawingContext::RestoreToCount(std::int32_t count)
{
    // Tested here because the loop below appends without going through Record; the throw comes
    // before any save is undone.
    if (failAt == "RestoreToCount") {
        failAt.clear();
        throw std::runtime_error("drawing failed");
    }
    // With a count of 3, RestoreToCount(1) adds two "Restore" entries. A count at or above the
    // current one adds none, and a negative one stops at zero.
    while (m_saveCount > count && m_saveCount > 0) {
        operations.push_back(Named("Restore"));
        --m_saveCount;
    }
}

void RecordingDrawingContext::Draw(const std::string& label)
{
    Operation operation = Named("Draw");
    operation.Transform = GetCurrentTransform();
    // The clip bounds are asked for only while a clip is active; otherwise Bounds is a default
    // Rect.
    operation.Bounds = IsClipActive() ? GetClipBounds() : Rect {};
    operation.Label = label;
    operation.EdgeMode = GetEdgeMode();
    Record(std::move(operation));
}

std::vector<std::string> RecordingDrawingContext::Names() const
{
    std::vector<std::string> names;
    names.reserve(operations.size());
    for (const Operation& operation : operations)
        names.push_back(operation.Label.empty() ? operation.Name : operation.Name + " " + operation.Label);
    return names;
}

} // namespace Tovalin::Testing
