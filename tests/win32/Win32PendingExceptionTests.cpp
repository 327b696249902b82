/*
 * Checks a one-place store for an exception that is saved at one point and rethrown at another.
 * The first exception stored wins, later ones are dropped while it waits, and rethrowing empties
 * the place for the next. The store outlives a single test, so the fixture drains it on
 * destruction.
 */
#include "tovalin/win32/Win32PendingException.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Tovalin::Platform::Win32::RethrowPendingException;
using Tovalin::Platform::Win32::StorePendingException;
using Tovalin::Testing::ExceptionMessageOf;

class PendingExceptionTest : public ::testing::Test {
protected:
    // A test that fails half-way must not leave its exception to the next one.
    ~PendingExceptionTest() override
    {
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // process; catching everything turns the rethrow into a plain drain.
        try {
            RethrowPendingException();
        } catch (...) {
        }
    }
};

TEST_F(PendingExceptionTest, RethrowsTheFirstStoredExceptionOnceAndDropsLaterOnes)
{
    StorePendingException(std::make_exception_ptr(std::runtime_error("first")));
    StorePendingException(std::make_exception_ptr(std::logic_error("second")));

    EXPECT_EQ(ExceptionMessageOf(RethrowPendingException), "first");
    EXPECT_EQ(ExceptionMessageOf(RethrowPendingException), "<no exception>") << "the second was dropped, not queued";

    StorePendingException(std::make_exception_ptr(std::runtime_error("after the slot emptied")));
    EXPECT_EQ(ExceptionMessageOf(RethrowPendingException), "after the slot emptied");
}

TEST_F(PendingExceptionTest, StoringNoExceptionLeavesTheSlotAsItWas)
{
    StorePendingException(nullptr);
    EXPECT_EQ(ExceptionMessageOf(RethrowPendingException), "<no exception>");

    // Null is tried on an empty slot above and on a filled one here, where it must not erase the
    // waiting exception.
    StorePendingException(std::make_exception_ptr(std::runtime_error("kept")));
    StorePendingException(nullptr);
    EXPECT_EQ(ExceptionMessageOf(RethrowPendingException), "kept");
}

TEST_F(PendingExceptionTest, ExactlyOneOfManyThreadsStoringAtOnceIsRethrown)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] { StorePendingException(std::make_exception_ptr(std::runtime_error(std::to_string(i)))); });
    // Joining first ensures that every store has finished. Which of "0" to "7" won depends on
    // timing, so the checks only ask for one message and then none.
    for (std::thread& thread : threads)
        thread.join();

    const std::string first = ExceptionMessageOf<std::runtime_error>(RethrowPendingException);
    EXPECT_NE(first, "<no exception>");
    EXPECT_EQ(ExceptionMessageOf(RethrowPendingException), "<no exception>");
}

} // namespace
