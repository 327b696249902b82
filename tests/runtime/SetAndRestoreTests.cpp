/*
 * Checks that a scope sets a variable, then puts back the value it found unless told to keep the
 * new one.
 */
#include "tovalin/runtime/SetAndRestore.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using Tovalin::Internal::SetAndRestore;

namespace {

TEST(SetAndRestore, NestedScopesPutBackTheValueEachFoundAlsoWhenUnwinding)
{
    std::string current = "outer";
    try {
        const SetAndRestore first(current, "first");
        {
            const SetAndRestore second(current, "second");
            EXPECT_EQ(current, "second");
        }
        EXPECT_EQ(current, "first");
        // Unwinding destroys third before first, so the value goes back to "first" and then to
        // "outer"; the reverse order would end on "first".
        const SetAndRestore third(current, "third");
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(current, "outer");
}

TEST(SetAndRestore, KeptValueOutlivesTheScope)
{
    bool started = false;
    {
        SetAndRestore scope(started, true);
        // Cancels the restore, so a flag can stay set once the work has succeeded.
        scope.KeepValue();
    }
    EXPECT_TRUE(started);
}

} // namespace
