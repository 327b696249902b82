/*
 * Checks the table that maps names to elements of a template. A name can be given as text or as an
 * interned id, and both ways lead to the same entry. Registration is refused in a fixed order of
 * checks, with interning after them, so a failed call leaves no trace. The scope owns what it
 * holds, and sealing ends registration but not lookup.
 */
#include "tovalin/tree/NameScope.h"

#include "tovalin/runtime/StringInterner.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

TEST(NameScope, RefusesRegistrationsInCheckOrder)
{
    auto element = std::make_shared<LogicalObject>();
    NameScope sealed;
    sealed.Seal();
    sealed.Seal(); // harmless
    // The name and the element are wrong here too, yet the seal is what gets reported, so it is
    // checked first.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { sealed.Register(std::string_view(), nullptr); }),
        "NameScope is sealed.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { sealed.Register(StringInternerId(0), nullptr); }),
        "NameScope is sealed.");

    NameScope scope;
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { scope.Register(std::string_view(), element); }),
        "NameScope name cannot be empty.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { scope.Register(StringInternerId(0), element); }),
        "NameScope name cannot be empty.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { scope.Register("PART_Null", nullptr); }),
        "NameScope element cannot be null.");
    EXPECT_EQ(scope.GetCount(), 0u);
}

TEST(NameScope, RefusedTextRegistrationInternsNothing)
{
    NameScope scope;
    EXPECT_THROW(scope.Register("NameScopeTests.NeverInterned", nullptr), std::invalid_argument);
    // Zero is the answer for text that was never interned. The null element must therefore be
    // noticed before the name is interned.
    EXPECT_EQ(StringInterner::TryFind("NameScopeTests.NeverInterned"), 0u);
}

TEST(NameScope, DuplicateNameKeepsTheFirstRegistration)
{
    auto first = std::make_shared<LogicalObject>();
    auto second = std::make_shared<LogicalObject>();
    NameScope scope;
    scope.Register("PART_Twice", first);

    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { scope.Register("PART_Twice", second); }),
        "NameScope contains a duplicate name: PART_Twice");
    EXPECT_EQ(scope.Find("PART_Twice"), first);
    EXPECT_EQ(scope.GetCount(), 1u);
}

TEST(NameScope, SecondEntryLeavesTheInlineSlotAndBothAreFound)
{
    auto first = std::make_shared<LogicalObject>();
    auto second = std::make_shared<Visual>();
    NameScope scope;
    scope.Register("PART_First", first);
    EXPECT_TRUE(scope.UsesInlineStorage());

    // Registered by id but looked up below by id and by text, which must meet in one entry.
    const StringInternerId secondId = StringInterner::Intern("PART_Second");
    scope.Register(secondId, second);

    // A single entry sits inside the scope itself; the second moves both to other storage, and the
    // first must survive that move.
    EXPECT_FALSE(scope.UsesInlineStorage());
    EXPECT_EQ(scope.Find("PART_First"), first);
    EXPECT_EQ(scope.Find(secondId), second);
    EXPECT_EQ(scope.Find("PART_Second"), second);
}

TEST(NameScope, LookupsThatCannotMatchReturnEmptyAndInternNothing)
{
    NameScope scope;
    scope.Register("PART_Present", std::make_shared<LogicalObject>());

    EXPECT_EQ(scope.Find(StringInternerId(0)), nullptr);
    EXPECT_EQ(scope.Find(std::string_view()), nullptr);
    EXPECT_EQ(scope.Find("NameScopeTests.ProbedOnly"), nullptr);
    EXPECT_EQ(StringInterner::TryFind("NameScopeTests.ProbedOnly"), 0u);
    // This name does have an id, but knowing an id is not enough: it was not registered in this
    // scope.
    EXPECT_EQ(scope.Find(StringInterner::Intern("NameScopeTests.InternedElsewhere")), nullptr);
}

TEST(NameScope, KeepsPartsAliveAfterTheirSubtreeLetGo)
{
    auto templateRoot = std::make_shared<LogicalObject>();
    auto part = std::make_shared<LogicalObject>();
    std::weak_ptr<LogicalObject> watch = part;
    templateRoot->AddLogicalChild(part);
    auto scope = std::make_shared<NameScope>();
    // Gives up the test's own reference, so templateRoot and the scope are the only owners left.
    scope->Register("PART_Kept", std::move(part));
    scope->Seal();

    // Ends the tree's share of the part. From here the scope alone keeps it alive, until the scope
    // is reset too.
    templateRoot.reset();

    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(scope->Find("PART_Kept"), watch.lock());
    scope.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace Tovalin
