#pragma once

#include <stdexcept>

namespace Tovalin {

// How work code reports that it stopped because cancellation was requested.
class OperationCancelledException : public std::runtime_error {
public:
    OperationCancelledException();
};

} // namespace Tovalin
