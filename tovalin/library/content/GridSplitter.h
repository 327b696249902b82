#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/properties/Matrix.h"

namespace Tovalin {

// Resizes the rows or columns of a grid by dragging. While a drag previews,
// its template root moves by "PreviewTransform" (bound to its render
// transform); otherwise the transform is the identity and the root sits
// where it is laid out.
class GridSplitter : public TemplatedControl {
public:
    GridSplitter();
    ~GridSplitter() override;

    // Read-only: only the splitter moves its preview.
    static const StyledProperty<Matrix>& PreviewTransformProperty();

    Matrix GetPreviewTransform() const;

protected:
    ControlThemeKey GetStyleKey() const override;
    void SetPreviewTransform(const Matrix& value);
};

} // namespace Tovalin
