/*
 * Supplies the splitter's read-only preview transform, which starts as the identity, together with
 * its theme key. Reads go through the public property and writes through a key private to this
 * source.
 */
#include "tovalin/library/content/GridSplitter.h"

#include "tovalin/properties/ReadOnlyPropertyKey.h"

namespace Tovalin {
namespace {

// The key grants write access, so it stays in this unnamed namespace and SetPreviewTransform is
// the one way to it.
const ReadOnlyPropertyKey<Matrix>& GridSplitterPreviewTransformKey()
{
    static const ReadOnlyPropertyKey<Matrix> key(*StyledProperty<Matrix>::RegisterReadOnly<GridSplitter>(
        "PreviewTransform", StyledPropertyMetadata<Matrix>(Matrix::Identity(), RenderFlags)));
    return key;
}

} // namespace

GridSplitter::GridSplitter() = default;

GridSplitter::~GridSplitter() { DetachTemplate(); }

const StyledProperty<Matrix>& GridSplitter::PreviewTransformProperty()
{
    return GridSplitterPreviewTransformKey().GetProperty();
}

Matrix GridSplitter::GetPreviewTransform() const { return GetValue<Matrix>(PreviewTransformProperty()); }

void GridSplitter::SetPreviewTransform(const Matrix& value) { GridSplitterPreviewTransformKey().SetValue(*this, value); }

Control::ControlThemeKey GridSplitter::GetStyleKey() const { return ControlThemeKey::ForType(typeid(GridSplitter)); }

} // namespace Tovalin
