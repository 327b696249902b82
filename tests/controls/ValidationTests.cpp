#include "ControlStateTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/controls/ValidationState.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

std::vector<std::string> Messages(const ValidationSummary& summary)
{
    std::vector<std::string> messages;
    for (const ValidationResult& result : summary.GetResults())
        messages.push_back(result.Message());
    return messages;
}

ValidationSummary SummaryOf(Control& control)
{
    const ValidationStorage::StatePointer state = ValidationStorage::TryGetState(control);
    return state ? state->GetSummary() : ValidationSummary();
}

TEST(ValidationSources, EachSourceKeepsItsOwnResultInRegistrationOrder)
{
    auto control = std::make_shared<Control>();
    EXPECT_EQ(ValidationStorage::TryGetState(*control), nullptr);
    ValidationSubscription first = Validation::RegisterSource(*control);
    ValidationSubscription second = Validation::RegisterSource(*control);
    ASSERT_NE(ValidationStorage::TryGetState(*control), nullptr);
    EXPECT_TRUE(SummaryOf(*control).IsEmpty());

    second.SetResult(ValidationResult::Error("second"));
    first.SetResult(ValidationResult::Error("first"));
    EXPECT_EQ(Messages(SummaryOf(*control)), (std::vector<std::string> { "first", "second" }));

    first.Clear();
    EXPECT_EQ(Messages(SummaryOf(*control)), std::vector<std::string> { "second" });
    second.Release();
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_TRUE(SummaryOf(*control).IsEmpty());
    second.Release();
}

TEST(ValidationSources, EmptyOrReleasedSubscriptionRefusesResults)
{
    auto control = std::make_shared<Control>();
    ValidationSubscription released = Validation::RegisterSource(*control);
    released.Release();
    ValidationSubscription empty;
    for (ValidationSubscription* subscription : { &empty, &released }) {
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { subscription->SetResult(ValidationResult::Error("x")); }),
            "Validation source is empty.");
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { subscription->Clear(); }), "Validation source is empty.");
    }
}

TEST(ValidationSources, OutlivesItsControlWithoutReachingIt)
{
    auto control = std::make_shared<Control>();
    ValidationSubscription subscription = Validation::RegisterSource(*control);
    control.reset();
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { subscription.SetResult(ValidationResult::Error("late")); }),
        "Validation target is no longer alive.");
    subscription.Release();
    EXPECT_TRUE(subscription.IsEmpty());
}

TEST(ValidationSources, RegisteringChecksTheOwnerThread)
{
    auto control = std::make_shared<Control>();
    std::string message;
    std::thread other([&] {
        try {
            Validation::RegisterSource(*control);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    });
    other.join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

} // namespace
} // namespace Tovalin
