// The application creates its data folder when it is constructed: every test
// of this program keeps it, and the configuration folder, in a private place.

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

class AppTestFoldersEnvironment final : public ::testing::Environment {
public:
    // Runs once before the first test, so an application built by any test already sees the
    // private folders.
    void SetUp() override
    {
        m_folder = std::make_unique<Tovalin::Testing::TemporaryDirectory>();
        Set("XDG_DATA_HOME", (m_folder->Path() / "data").string());
        Set("XDG_CONFIG_HOME", (m_folder->Path() / "config").string());
    }

    void TearDown() override
    {
        for (const auto& [name, value] : m_previous) {
            // A variable that was not set is removed again instead of being left empty, since the
            // two are different to a reader of the environment.
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        m_previous.clear();
        m_folder.reset();
    }

private:
    void Set(const char* name, const std::string& value)
    {
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // from getenv.
        const char* previous = std::getenv(name);
        m_previous.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

    std::unique_ptr<Tovalin::Testing::TemporaryDirectory> m_folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_previous;
};

// Registered during static initialisation, before main starts the tests. GoogleTest takes
// ownership, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const AppTestFoldersRegistration =
    ::testing::AddGlobalTestEnvironment(new AppTestFoldersEnvironment);

} // namespace
