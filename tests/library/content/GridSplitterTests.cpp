/*
 * Checks that GridSplitter's preview transform starts as the identity, affects rendering but not
 * layout, and refuses writes from outside.
 */
#include "tovalin/library/content/GridSplitter.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace Tovalin {
namespace {

TEST(GridSplitter, PreviewTransformIsARenderOnlyIdentityOthersCannotWrite)
{
    auto splitter = std::make_shared<GridSplitter>();
    EXPECT_TRUE(splitter->GetPreviewTransform().IsIdentity());
    const PropertyFlags flags = GridSplitter::PreviewTransformProperty().Flags();
    EXPECT_TRUE(flags.AffectsRender);
    EXPECT_FALSE(flags.AffectsMeasure || flags.AffectsArrange || flags.Inherits);

    // An ordinary write of a translation by 4 and 0 must throw, and the check after it shows that
    // nothing was stored before the refusal.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                  [&] { splitter->SetValue(GridSplitter::PreviewTransformProperty(), Matrix::Translation(4, 0)); }),
        "Read-only properties cannot be written by the value engine.");
    EXPECT_TRUE(splitter->GetPreviewTransform().IsIdentity());
}

} // namespace
} // namespace Tovalin
