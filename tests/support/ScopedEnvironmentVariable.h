#pragma once

// Sets or unsets one environment variable for the life of a test and puts
// the previous state back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

namespace Tovalin::Testing {

class ScopedEnvironmentVariable {
public:
    // A none value unsets the variable.
    ScopedEnvironmentVariable(std::string name, std::optional<std::string> value)
        : m_name(std::move(name))
    {
        if (const char* previous = std::getenv(m_name.c_str()))
            m_previous = previous;
        Apply(value);
    }

    ~ScopedEnvironmentVariable() { Apply(m_previous); }

    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    void Apply(const std::optional<std::string>& value) const
    {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace Tovalin::Testing
