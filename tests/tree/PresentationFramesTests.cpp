/*
 * Checks that a prepared frame ends in exactly one commit or abort on its host. The duty starts
 * with the prepared frame, passes to a transaction built from it, and is settled by Commit or,
 * failing that, by destruction. CountingHost counts both outcomes.
 */
#include "tovalin/tree/PresentationFrames.h"

#include "tests/support/FakeCpuFrameProvider.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovalin {
namespace {

using Testing::CountingHost;

FrameDamage FullDamage()
{
    FrameDamage damage;
    damage.full = 1;
    return damage;
}

TEST(PresentationTransaction, CommitsOrAbortsExactlyOnce)
{
    CountingHost host;
    {
        PreparedPresentationFrame prepared(FullDamage(), {}, host);
        PresentationTransaction transaction(prepared);
        EXPECT_FALSE(prepared.IsLive());
        EXPECT_TRUE(transaction.IsLive());
        EXPECT_TRUE(transaction.damage.full);
        transaction.Commit();
        EXPECT_FALSE(transaction.IsLive());
    }
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(host.aborts, 0);
    {
        PreparedPresentationFrame prepared(FullDamage(), {}, host);
        // Never committed, so leaving the scope aborts it. prepared has handed over its duty and
        // must not add a second abort.
        PresentationTransaction transaction(prepared);
    }
    EXPECT_EQ(host.aborts, 1);
    {
        // Never made into a transaction, so the prepared frame itself has to abort.
        PreparedPresentationFrame unused(FullDamage(), {}, host);
    }
    EXPECT_EQ(host.aborts, 2);
}

TEST(PresentationTransaction, MoveAssignmentAbortsTheTransactionItReplaces)
{
    CountingHost host;
    PreparedPresentationFrame first(FullDamage(), {}, host);
    PreparedPresentationFrame second(FullDamage(), {}, host);
    PresentationTransaction kept(first);
    kept = PresentationTransaction(second);
    // Only the frame from first was aborted; the one from second now belongs to kept.
    EXPECT_EQ(host.aborts, 1);
    kept.Commit();
    EXPECT_EQ(host.commits, 1);
}

TEST(PresentationTransaction, OutlivingItsHostMakesItInert)
{
    auto host = std::make_unique<CountingHost>();
    PreparedPresentationFrame prepared(FullDamage(), {}, *host);
    PresentationTransaction transaction(prepared);
    const std::weak_ptr<PresentationTransactionDetail::PresentationTransactionState> state = host->GetState();
    host.reset();
    EXPECT_FALSE(transaction.IsLive());
    transaction.Commit(); // nothing to call
    // The transaction is still in scope, so it must not be holding the host's state alive.
    EXPECT_TRUE(state.expired());
}

} // namespace
} // namespace Tovalin
