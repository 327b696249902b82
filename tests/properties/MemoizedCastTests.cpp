#include "tovalin/properties/MemoizedCast.h"

#include <gtest/gtest.h>

namespace {

struct CastBase {
    virtual ~CastBase() = default;
    int base = 0;
};
struct CastSide {
    virtual ~CastSide() = default;
    int side = 0;
};
// The wanted class sits behind another base, away from the start of the object.
struct CastTarget : CastSide, CastBase {
    int target = 0;
};
struct CastDerived : CastTarget {
    int derived = 0;
};
struct CastOther : CastBase {};

} // namespace

using Tovalin::Detail::MemoizedCast;

// Each answer is asked twice: the first computes it, the second remembers it.
TEST(MemoizedCast, AnswersAsADynamicCastDoesForEveryRuntimeType)
{
    CastTarget target;
    CastDerived derived;
    CastOther other;
    CastBase plain;
    CastBase* const objects[] = { static_cast<CastBase*>(&target),
        static_cast<CastBase*>(&derived), &other, &plain, nullptr };
    for (int round = 0; round < 2; ++round) {
        for (CastBase* object : objects) {
            EXPECT_EQ(MemoizedCast<CastTarget>(object), dynamic_cast<CastTarget*>(object)) << "round " << round;
            const CastBase* constObject = object;
            EXPECT_EQ(MemoizedCast<const CastTarget>(constObject), dynamic_cast<const CastTarget*>(constObject));
            EXPECT_EQ(MemoizedCast<CastSide>(object), dynamic_cast<CastSide*>(object)) << "round " << round;
        }
    }
    EXPECT_EQ(MemoizedCast<CastDerived>(static_cast<CastBase*>(&derived))->derived, 0);
    EXPECT_EQ(MemoizedCast<CastTarget>(static_cast<CastBase*>(&target)), &target);
}
