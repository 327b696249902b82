#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Tovalin {

// The single-instance contract could not be established.
class ApplicationInstanceException : public std::runtime_error {
public:
    // 0: the platform reported status 2; 1: the identity has no id; 2: the system objects of the contract
    // could not be created, inspected or published (or an unknown status); 3: the running instance did not
    // accept the forwarded launch; 4: the launch arguments exceed the activation limit.
    ApplicationInstanceException(std::int32_t code, const std::string& message)
        : std::runtime_error(message), code(code)
    {
    }

    std::int32_t Code() const noexcept { return code; }

private:
    std::int32_t code;
};

} // namespace Tovalin
