/*
 * Pins down the arithmetic of the affine matrix and the rectangle: composition order, when
 * inversion is refused, the bounds of a mapped rectangle and half-open containment. In a product
 * the left matrix acts on a point first. TryInvert reports refusal through its result and leaves
 * its output argument as it was.
 */
#include "tovalin/properties/Matrix.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace Tovalin {
namespace {

TEST(Matrix, ProductsApplyTheLeftTransformFirst)
{
    const Matrix scaleThenMove = Matrix::Scale(2, 3) * Matrix::Translation(10, 20);
    EXPECT_EQ(scaleThenMove.Transform(Point { 1, 1 }), (Point { 12, 23 }));
    // Swapping the factors gives (1 + 10) * 2 = 22 and (1 + 20) * 3 = 63, while scaling first
    // gives 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23.
    const Matrix moveThenScale = Matrix::Translation(10, 20) * Matrix::Scale(2, 3);
    EXPECT_EQ(moveThenScale.Transform(Point { 1, 1 }), (Point { 22, 63 }));
}

TEST(Matrix, InversionRefusesDegenerateAndNonFiniteMatrices)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        Matrix matrix;
        bool invertible;
    };
    // A determinant of 1e-12 is refused and 2e-12 accepted. The last row has determinant 1, but
    // its inverse offset would need 1e300 * 1e300, which overflows a double.
    const std::vector<Case> cases {
        { "translation", Matrix::Translation(5, -7), true },
        { "tiny but regular", Matrix::Scale(1e-6, 1e-6), false },
        { "determinant just above the limit", Matrix::Scale(2e-6, 1e-6), true },
        { "zero scale", Matrix::Scale(0, 1), false },
        { "non-finite offset", Matrix { 1, 0, 0, 1, infinity, 0 }, false },
        { "inverse overflows", Matrix { 1e-300, 0, 0, 1e300, 1e300, 0 }, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        Matrix inverse = Matrix::Translation(9, 9);
        EXPECT_EQ(row.matrix.TryInvert(inverse), row.invertible);
        if (!row.invertible) {
            EXPECT_EQ(inverse, Matrix::Translation(9, 9));
            continue;
        }
        const Point back = (row.matrix * inverse).Transform(Point { 3, 4 });
        EXPECT_NEAR(back.x, 3, 1e-9);
        EXPECT_NEAR(back.y, 4, 1e-9);
    }
}

TEST(Matrix, TransformBoundsCoversTheMappedCorners)
{
    // Here x maps to 10 - x, so the span 1..5 becomes 9..5 and the left edge must be taken from
    // the smaller end; y doubles from 1..4 to 2..8.
    const Matrix flip { -1, 0, 0, 2, 10, 0 };
    EXPECT_EQ(flip.TransformBounds(Rect { 1, 1, 4, 3 }), (Rect { 5, 2, 4, 6 }));
}

TEST(Rect, EmptinessAndContainmentAreHalfOpen)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE((Rect { 0, 0, 0, 5 }).IsEmpty());
    EXPECT_TRUE((Rect { 0, 0, nan, 5 }).IsEmpty());
    const Rect box { 0, 0, 10, 10 };
    EXPECT_TRUE(box.Contains(Point { 0, 0 }));
    EXPECT_FALSE(box.Contains(Point { 10, 5 }));
    EXPECT_FALSE(box.Contains(Point { nan, 5 }));
    EXPECT_NE((Point { nan, 0 }), (Point { nan, 0 }));
}

} // namespace
} // namespace Tovalin
