/*
 * Builds immutable validation results and reduces a list of them to a summary with one state and
 * one primary result. Both types treat a null data pointer as the valid, empty case, and their
 * accessors then fall back to shared static objects. Equality tries the shared pointer first and
 * compares contents only when the pointers differ.
 */
#include "tovalin/properties/ValidationError.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

const std::string& ValidationEmptyMessage() noexcept
{
    // Message returns a reference, so the fallback has to outlive the call.
    static const std::string empty;
    return empty;
}

const ValidationResult& ValidationEmptyResult() noexcept
{
    static const ValidationResult empty;
    return empty;
}

const std::vector<ValidationResult>& ValidationNoResults() noexcept
{
    static const std::vector<ValidationResult> none;
    return none;
}

} // namespace

ValidationResult::ValidationResult(ValidationKind kind, std::string message)
    : m_data(std::make_shared<const Data>(Data { kind, std::move(message) }))
{
}

ValidationResult ValidationResult::Error(std::string message)
{
    if (message.empty())
        throw std::invalid_argument("Validation errors require a message.");
    return ValidationResult(ValidationKind::Invalid, std::move(message));
}

ValidationResult MakeValidationError(std::string message)
{
    return ValidationResult::Error(std::move(message));
}

const std::string& ValidationResult::Message() const noexcept
{
    return m_data ? m_data->message : ValidationEmptyMessage();
}

bool operator==(const ValidationResult& a, const ValidationResult& b) noexcept
{
    if (a.m_data == b.m_data)
        return true;
    // Going through the accessors makes an empty result equal to one built as Valid with an empty
    // message.
    return a.GetKind() == b.GetKind() && a.Message() == b.Message();
}

ValidationSummary ValidationSummary::FromResults(std::vector<ValidationResult> results)
{
    std::erase_if(results, [](const ValidationResult& result) { return result.IsValid(); });
    if (results.empty())
        return {};
    // Pending stands unless the loop finds an invalid result. Indexes count after the erase:
    // Valid, Pending, Invalid becomes Pending, Invalid, which gives state Invalid and primary
    // index 1.
    Data data { std::move(results), ValidationKind::Pending, 0 };
    for (std::size_t index = 0; index < data.results.size(); ++index) {
        if (data.results[index].GetKind() == ValidationKind::Invalid) {
            data.state = ValidationKind::Invalid;
            data.primaryIndex = index;
            break;
        }
    }
    ValidationSummary summary;
    summary.m_data = std::make_shared<const Data>(std::move(data));
    return summary;
}

const std::vector<ValidationResult>& ValidationSummary::GetResults() const noexcept
{
    return m_data ? m_data->results : ValidationNoResults();
}

const ValidationResult& ValidationSummary::GetPrimaryResult() const noexcept
{
    if (!m_data || m_data->primaryIndex >= m_data->results.size())
        return ValidationEmptyResult();
    return m_data->results[m_data->primaryIndex];
}

bool operator==(const ValidationSummary& a, const ValidationSummary& b) noexcept
{
    if (a.m_data == b.m_data)
        return true;
    // Two empty summaries share a null pointer and have already matched, so at most one side is
    // empty here.
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    return a.GetState() == b.GetState() && a.GetResults() == b.GetResults();
}

} // namespace Tovalin
