#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {

enum class ValidationKind : std::int32_t {
    Valid = 0,
    Invalid = 1,
    Pending = 2,
};

// What one validator says about a value: shared immutable data, so copies
// are cheap and may cross threads. An empty result is valid with no message.
class ValidationResult {
public:
    struct Data {
        ValidationKind kind = ValidationKind::Valid;
        std::string message;
    };

    ValidationResult() noexcept = default;
    ValidationResult(ValidationKind kind, std::string message);

    // An invalid result; the message is what the user is shown, so it may not be empty.
    static ValidationResult Error(std::string message);

    ValidationKind GetKind() const noexcept { return m_data ? m_data->kind : ValidationKind::Valid; }
    const std::string& Message() const noexcept;
    bool IsEmpty() const noexcept { return m_data == nullptr; }
    bool IsValid() const noexcept { return GetKind() == ValidationKind::Valid; }

    friend bool operator==(const ValidationResult& a, const ValidationResult& b) noexcept;

private:
    std::shared_ptr<const Data> m_data;
};

// The invalid result with the message, as ValidationResult::Error; throws
// std::invalid_argument for an empty message.
ValidationResult MakeValidationError(std::string message);

// The non-valid results of one control reduced to one state. Empty (no data)
// when there are none; otherwise it holds at least one result.
class ValidationSummary {
public:
    struct Data {
        std::vector<ValidationResult> results;
        ValidationKind state = ValidationKind::Valid;
        std::uint64_t primaryIndex = 0;
    };

    ValidationSummary() noexcept = default;

    // The state is invalid with the first invalid result as the primary one
    // when there is any, else pending with the first; valid results are left out.
    static ValidationSummary FromResults(std::vector<ValidationResult> results);

    bool IsEmpty() const noexcept { return m_data == nullptr; }
    ValidationKind GetState() const noexcept { return m_data ? m_data->state : ValidationKind::Valid; }
    const std::vector<ValidationResult>& GetResults() const noexcept;
    std::uint64_t GetPrimaryIndex() const noexcept { return m_data ? m_data->primaryIndex : 0; }
    const ValidationResult& GetPrimaryResult() const noexcept;

    bool SharesDataWith(const ValidationSummary& other) const noexcept { return m_data == other.m_data; }
    // Same state and pairwise equal results; two empty summaries are equal.
    friend bool operator==(const ValidationSummary& a, const ValidationSummary& b) noexcept;

private:
    std::shared_ptr<const Data> m_data;
};

} // namespace Tovalin
