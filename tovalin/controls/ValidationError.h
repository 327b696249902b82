#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {

// One error that a validation source reports to a control; immutable and shared.
class ValidationError {
public:
    static std::shared_ptr<const ValidationError> Create(std::int32_t severity, std::string message);

    ValidationError(std::int32_t severity, std::string message) noexcept
        : m_severity(severity)
        , m_message(std::move(message))
    {
    }

    std::int32_t GetSeverity() const noexcept { return m_severity; }
    const std::string& GetMessage() const noexcept { return m_message; }

private:
    std::int32_t m_severity;
    std::string m_message;
};

} // namespace Tovalin
