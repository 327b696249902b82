#pragma once

#include <stdexcept>
#include <string>

namespace Tovalin::Detail {

// Raised inside a binding when a value it produced is rejected; the binding
// catches it and falls back.
class BindingValidationError : public std::runtime_error {
public:
    explicit BindingValidationError(const std::string& message) : std::runtime_error(message) {}
    explicit BindingValidationError(const char* message) : std::runtime_error(message) {}
};

} // namespace Tovalin::Detail
