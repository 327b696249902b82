#pragma once

#include <stdexcept>

namespace Tovalin {

// The owner of a peer is gone; a client kept the peer longer than the control lived.
class AutomationElementNotAvailableException : public std::runtime_error {
public:
    AutomationElementNotAvailableException() : std::runtime_error("The automation element is no longer available.") {}
};

// A pattern operation asked of a control that is not enabled.
class AutomationElementNotEnabledException : public std::runtime_error {
public:
    AutomationElementNotEnabledException() : std::runtime_error("The automation element is not enabled.") {}
};

} // namespace Tovalin
