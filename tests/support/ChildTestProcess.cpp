#include "tests/support/ChildTestProcess.h"

#include <cstdlib>

namespace Tovalin::Testing {

std::optional<std::string> ChildTestRole()
{
    const char* role = std::getenv(ChildTestRoleVariable);
    if (role == nullptr || role[0] == '\0')
        return std::nullopt;
    return std::string(role);
}

namespace {

std::vector<std::pair<std::string, std::string>> WithRole(
    const std::string& role, std::vector<std::pair<std::string, std::string>> environment)
{
    environment.insert(environment.begin(), { ChildTestRoleVariable, role });
    return environment;
}

} // namespace

ChildTestProcess::ChildTestProcess(const std::string& testName, const std::string& role,
    const std::vector<std::pair<std::string, std::string>>& environment)
    : m_process("/proc/self/exe", { "--gtest_filter=" + testName, "--gtest_brief=1" }, WithRole(role, environment))
{
}

} // namespace Tovalin::Testing
