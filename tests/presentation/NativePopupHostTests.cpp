/*
 * Exercises a host that carries one popup as its visual child and converts between the scaled
 * units of its surroundings and the popup's own units. Measuring divides the available size by the
 * content scale, measures the popup and multiplies the result; arranging divides the slot and
 * leaves scale and offset to the placement matrix. Other tests cover the accepted scale range,
 * results too large for a double, and the two ways a popup leaves its host, by detaching or by the
 * host's destruction.
 */
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/presentation/NativePopupHost.h"
#include "tovalin/controls/Popup.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The size is set on the presenter inside the popup, and the popup's desired size follows from it.
std::shared_ptr<Popup> MakeSizedPopup(double width, double height)
{
    auto popup = std::make_shared<Popup>();
    popup->GetPresenter()->SetWidth(width);
    popup->GetPresenter()->SetHeight(height);
    return popup;
}

TEST(NativePopupHost, RefusesANullPopupAndHoldsTheGivenOneAsItsOnlyChild)
{
    // The constructor throws before any host exists, and the exception passes through make_shared.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([] { std::make_shared<NativePopupHost>(nullptr); }),
        "NativePopupHost popup cannot be null.");

    auto popup = MakeSizedPopup(10, 10);
    auto host = std::make_shared<NativePopupHost>(popup);
    EXPECT_EQ(host->GetPopup(), popup.get());
    EXPECT_EQ(popup->GetVisualParent(), host.get());
    EXPECT_EQ(host->GetVisualChildren().size(), 1u);
    EXPECT_FALSE(host->GetIsFocusable());
}

TEST(NativePopupHost, MeasuresThePopupUnscaledAndReportsItScaled)
{
    struct Case {
        PopupContentScale scale;
        Size available;
        Size popupSize;
        Size expectedConstraint;
        Size expectedDesired;
    };
    // In the first row 200 by 100 at scale 2 offers the popup 100 by 50, and its 80 by 40 is
    // reported as 160 by 80. In the last row an unlimited width stays unlimited after division,
    // while the height becomes 400 / 4 = 100.
    const Case cases[] = {
        { { 2, 2 }, { 200, 100 }, { 80, 40 }, { 100, 50 }, { 160, 80 } },
        { { 1, 1 }, { 200, 100 }, { 80, 40 }, { 200, 100 }, { 80, 40 } },
        { { 0.5, 4 }, { kInfinity, 400 }, { 80, 40 }, { kInfinity, 100 }, { 40, 160 } },
    };
    for (const Case& c : cases) {
        auto popup = MakeSizedPopup(c.popupSize.width, c.popupSize.height);
        auto host = std::make_shared<NativePopupHost>(popup);
        host->SetContentScale(c.scale.x, c.scale.y);
        EXPECT_EQ(host->MeasurePopup(c.available), c.expectedDesired) << c.scale.x << "," << c.scale.y;
        // Checking the constraint as well shows that the division really took place, which the
        // desired size of a fixed-size popup would not reveal.
        EXPECT_EQ(popup->GetLastMeasureConstraint(), c.expectedConstraint) << c.scale.x << "," << c.scale.y;
    }
}

TEST(NativePopupHost, ArrangesThePopupUnscaledUnderAScaleThenTranslatePlacement)
{
    auto popup = MakeSizedPopup(80, 40);
    auto host = std::make_shared<NativePopupHost>(popup);
    host->SetContentScale(2, 3);
    host->MeasurePopup({ 160, 120 });

    // The slot's size becomes 160 / 2 by 120 / 3, so the popup is arranged at 80 by 40 from its
    // own origin.
    host->ArrangePopup(Rect { 10, 20, 160, 120 });

    EXPECT_EQ(popup->GetLastArrangeSlot(), (Rect { 0, 0, 80, 40 }));
    // Scaling comes before the offset: the popup's corner (80, 40) lands on (80 * 2 + 10, 40 * 3 +
    // 20) = (170, 140), the far corner of the slot.
    EXPECT_EQ(popup->GetLayoutPlacement(), (Matrix { 2, 0, 0, 3, 10, 20 }));
}

TEST(NativePopupHost, ContentScaleOutsideTheLayoutRangeIsRefusedAndTheOldScaleStays)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One bad axis is enough for a refusal. The entries cover zero, a negative value, values just
    // outside either end, NaN and infinity.
    const PopupContentScale refused[] = { { 0, 1 }, { 1, -2 }, { 0.000009, 1 }, { 1, 100001 }, { nan, 1 },
        { 1, kInfinity } };
    auto popup = MakeSizedPopup(10, 10);
    auto host = std::make_shared<NativePopupHost>(popup);
    host->SetContentScale(2, 2);
    for (const PopupContentScale& scale : refused) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { host->SetContentScale(scale.x, scale.y); }),
            "NativePopupHost content scale is outside the supported layout scale range.")
            << scale.x << "," << scale.y;
        // Neither axis may change on a refusal, even when x alone was acceptable, as in (1, -2).
        EXPECT_EQ(host->GetContentScale(), (PopupContentScale { 2, 2 }));
    }

    // Both ends of the range are accepted.
    host->SetContentScale(0.00001, 100000);
    EXPECT_EQ(host->GetContentScale(), (PopupContentScale { 0.00001, 100000 }));
}

TEST(NativePopupHost, OnlyANewScaleInvalidatesMeasure)
{
    auto popup = MakeSizedPopup(10, 10);
    auto host = std::make_shared<NativePopupHost>(popup);
    host->Measure({ 100, 100 });
    ASSERT_TRUE(host->IsMeasureValid());

    // A new host already has scale 1 by 1, so setting it again must not cost another layout.
    host->SetContentScale(1, 1);
    EXPECT_TRUE(host->IsMeasureValid());

    // A change on one axis is enough to invalidate.
    host->SetContentScale(2, 1);
    EXPECT_FALSE(host->IsMeasureValid());
}

TEST(NativePopupHost, GeometryThatCannotBeRepresentedThrows)
{
    auto popup = MakeSizedPopup(10, 10);
    auto host = std::make_shared<NativePopupHost>(popup);
    host->SetContentScale(0.00001, 1);
    // 1e305 / 0.00001 would be 1e310, beyond the largest double of about 1.8e308, so the host
    // throws instead of passing on an infinite constraint.
    EXPECT_EQ(ExceptionMessageOf<std::overflow_error>([&] { host->MeasurePopup({ 1e305, 10 }); }),
        "NativePopupHost cannot represent the unscaled geometry.");

    host->SetContentScale(100000, 1);
    popup->GetPresenter()->SetWidth(1e305);
    // An infinite available width is valid input meaning no limit. The failure comes from the
    // popup's own width, since 1e305 * 100000 is again 1e310.
    EXPECT_EQ(ExceptionMessageOf<std::overflow_error>([&] { host->MeasurePopup({ kInfinity, 10 }); }),
        "NativePopupHost cannot represent the scaled geometry.");
}

TEST(NativePopupHost, DetachingGivesThePopupBackAndLeavesAnEmptyHost)
{
    auto popup = MakeSizedPopup(80, 40);
    auto host = std::make_shared<NativePopupHost>(popup);

    // The caller gets the shared pointer back, and the link between parent and child is cut on
    // both sides.
    EXPECT_EQ(host->DetachPopup(), popup);

    EXPECT_EQ(host->GetPopup(), nullptr);
    EXPECT_EQ(popup->GetVisualParent(), nullptr);
    EXPECT_TRUE(host->GetVisualChildren().empty());
    // An empty host stays usable: it measures as zero, and arranging it must not reach the popup
    // it gave away.
    EXPECT_EQ(host->MeasurePopup({ 100, 100 }), (Size { 0, 0 }));
    host->ArrangePopup(Rect { 0, 0, 100, 100 });
    EXPECT_FALSE(popup->HasArrangeSlot());
    // A second detach has nothing to return and gives null.
    EXPECT_EQ(host->DetachPopup(), nullptr);
}

TEST(NativePopupHost, DestroyingTheHostReleasesThePopupFromItsChildren)
{
    auto popup = MakeSizedPopup(80, 40);
    {
        auto host = std::make_shared<NativePopupHost>(popup);
    }
    // The test still owns the popup, which would otherwise be left pointing at a destroyed parent.
    EXPECT_EQ(popup->GetVisualParent(), nullptr);
}

} // namespace
} // namespace Tovalin
