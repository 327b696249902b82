/*
 * Checks the handle through which one source reports its validation error on a control.
 * Registering creates the control's shared validation state, and each registration then sets,
 * clears or withdraws its own entry there. The tests cover the order of errors, empty handles, a
 * control that goes away first and registration from a foreign thread.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/controls/ValidationSourceRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

// Copies the texts in the order of the state's error list, so a comparison checks order as well as
// content.
std::vector<std::string> Messages(const ValidationState& state)
{
    std::vector<std::string> messages;
    for (const auto& error : state.GetErrors())
        messages.push_back(error->GetMessage());
    return messages;
}

TEST(ValidationSourceRegistration, EachSourceKeepsItsOwnErrorInRegistrationOrder)
{
    auto control = std::make_shared<Control>();
    EXPECT_EQ(control->GetValidationState(), nullptr);
    ValidationSourceRegistration first = ValidationSourceRegistration::Register(*control);
    ValidationSourceRegistration second = ValidationSourceRegistration::Register(*control);
    std::shared_ptr<ValidationState> state = control->GetValidationState();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->HasErrors());

    // The errors are set in reverse on purpose: the list follows the order of registration, not of
    // reporting.
    second.SetError(ValidationError::Create(1, "second"));
    first.SetError(ValidationError::Create(2, "first"));
    EXPECT_EQ(Messages(*state), (std::vector<std::string> { "first", "second" }));

    first.ClearError();
    EXPECT_EQ(Messages(*state), std::vector<std::string> { "second" });
    second.Withdraw();
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_FALSE(state->HasErrors());
    // Withdrawing a registration that is already empty does nothing and must not throw.
    second.Withdraw();
}

TEST(ValidationSourceRegistration, EmptyRegistrationRefusesErrors)
{
    ValidationSourceRegistration empty;
    // The unary plus turns each lambda into a plain function pointer, giving both list elements
    // the same type for the loop.
    for (auto action : { +[](ValidationSourceRegistration& r) { r.SetError(ValidationError::Create(1, "x")); },
             +[](ValidationSourceRegistration& r) { r.ClearError(); } }) {
        try {
            action(empty);
            ADD_FAILURE() << "an empty registration accepted an error";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Validation source is empty.");
        }
    }
}

TEST(ValidationSourceRegistration, OutlivesItsControlWithoutReachingIt)
{
    auto control = std::make_shared<Control>();
    ValidationSourceRegistration registration = ValidationSourceRegistration::Register(*control);
    // Holding the state keeps it alive after the control is gone, so the late calls can be
    // observed.
    std::shared_ptr<ValidationState> state = control->GetValidationState();
    control.reset();
    EXPECT_EQ(state->GetControl(), nullptr);
    registration.SetError(ValidationError::Create(1, "late"));
    registration.Withdraw();
    EXPECT_FALSE(state->HasErrors());
}

TEST(ValidationSourceRegistration, RegisteringChecksTheOwnerThread)
{
    auto control = std::make_shared<Control>();
    std::string message;
    std::thread other([&] {
        try {
            // The exception is caught inside the thread, because one that leaves a thread function
            // ends the program.
            ValidationSourceRegistration::Register(*control);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    });
    // Joining first makes it valid to read the message here. It would still be empty if nothing
    // had been thrown.
    other.join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

} // namespace
} // namespace Tovalin
