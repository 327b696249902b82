// The private server's shutdown with stand-ins for Xvfb found first on PATH:
// a server that misses a termination request, or ignores every one, must
// still be gone when the object is, and never hold its owner up for good.

#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

using Tovalin::Testing::XvfbServer;

// Reports display 99 on the descriptor that follows -displayfd, as Xvfb
// does, after noting its process id beside itself.
constexpr const char* FakeServerStart = "#!/bin/sh\n"
                                        "echo $$ > \"$(dirname \"$0\")/pid\"\n";
constexpr const char* FakeServerReport = "printf '99\\n' > \"/proc/$$/fd/$2\"\n";

struct FakeServerCase {
    const char* name;
    // Set up before the report: how the stand-in takes SIGTERM.
    const char* signals;
    // After the report: how it waits.
    const char* wait;
};

void PrintTo(const FakeServerCase& fakeCase, std::ostream* out)
{
    *out << fakeCase.name;
}

class X11XvfbServerShutdown : public testing::TestWithParam<FakeServerCase> {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/tovalin-fake-xvfb-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        const std::filesystem::path script = m_folder / "Xvfb";
        {
            std::ofstream file(script);
            file << FakeServerStart << GetParam().signals << FakeServerReport << GetParam().wait;
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_oldPath = path != nullptr ? path : "";
        setenv("PATH", (m_folder.string() + ":" + m_oldPath).c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", m_oldPath.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // The stand-in's process id, once it has written it.
    std::optional<pid_t> FakePid() const
    {
        std::ifstream file(m_folder / "pid");
        long pid = 0;
        if (!(file >> pid) || pid <= 0)
            return std::nullopt;
        return static_cast<pid_t>(pid);
    }

    std::filesystem::path m_folder;
    std::string m_oldPath;
};

TEST_P(X11XvfbServerShutdown, EndsTheServerWithoutWaitingForever)
{
    auto server = std::make_unique<XvfbServer>(640, 480);
    EXPECT_EQ(server->Display(), ":99");
    const std::optional<pid_t> fake = FakePid();
    ASSERT_TRUE(fake.has_value());

    std::atomic<bool> destroyed { false };
    std::thread destroying([&] {
        server.reset();
        destroyed.store(true);
    });
    // Far beyond the object's own limit, so that a loaded machine never fails it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!destroyed.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool ended = destroyed.load();
    if (!ended)
        kill(*fake, SIGKILL); // lets the destructor's wait return
    destroying.join();
    EXPECT_TRUE(ended) << "the server's owner waited for it without end";
    // Reaped: no process of that id is left, not even a zombie.
    EXPECT_NE(kill(*fake, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(FakeServers, X11XvfbServerShutdown,
    testing::Values(
        // The first SIGTERM arrives where Xvfb no longer looks for it.
        FakeServerCase { "MissesTheFirstRequest", "requests=0\ntrap 'requests=$((requests + 1))' TERM\n",
            "while [ \"$requests\" -lt 2 ]; do sleep 0.05; done\n" },
        FakeServerCase { "IgnoresEveryRequest", "trap '' TERM\n", "exec sleep 600\n" }),
    [](const testing::TestParamInfo<FakeServerCase>& info) { return std::string(info.param.name); });

} // namespace
