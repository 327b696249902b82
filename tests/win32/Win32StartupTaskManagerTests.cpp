/*
 * These tests check reading and changing a start-at-sign-in setting, both through the registry Run
 * key and, once a package name is set, through the simulated startup task runtime. Requests are
 * asynchronous: the manager works on a worker thread and posts the result to a dispatcher, which
 * the test has to pump before anything arrives. The fixture's Get and Set wrap that exchange into
 * a plain call, while the threading tests start operations themselves and hold back completions.
 * The registry hive lives in a temporary folder, so nothing touches the real user's settings.
 * Simulated state is global and is reset around each test.
 */
#include "tests/runtime/DispatcherPump.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/Win32StartupTaskManager.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/Registry.h"
#include "tovalin/platform/win32/compat/RegistryTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/StartupTaskTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using ABI::Windows::ApplicationModel::StartupTaskState;
using Tovalin::AsyncOperation;
using Tovalin::PlatformValueResult;
using Tovalin::StartupTaskRequest;
using Tovalin::Platform::Win32::Win32StartupTaskManager;

// Path below HKEY_CURRENT_USER, without the hive name, as the registry functions expect it.
constexpr const char16_t* runKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Where a callback leaves its outcome. An empty result means that nothing has been delivered yet,
// and the thread is recorded to check where the callback ran.
struct StartupTaskCall {
    std::optional<PlatformValueResult<bool>> result;
    std::thread::id thread;
};

class Win32StartupTaskManagerTest : public ::testing::Test {
protected:
    // The reset comes first because it would otherwise wipe the settings made after it. The
    // executable path contains a space so that the default command line needs quotes.
    Win32StartupTaskManagerTest()
    {
        Simulated::ResetState();
        Simulated::SetRegistryHiveFolder(m_folder.Path().string());
        Simulated::SetModuleFileName(u"/opt/Scrivlet App/scrivlet");
    }
    ~Win32StartupTaskManagerTest() override { Simulated::ResetState(); }

    // Starts the query and pumps until it is answered. The operation stays in a local variable for
    // the whole wait.
    PlatformValueResult<bool> Get(const std::string& taskId)
    {
        auto call = std::make_shared<StartupTaskCall>();
        AsyncOperation operation = m_manager.GetEnabledAsync(taskId, Recorder(call));
        return Await(call);
    }

    PlatformValueResult<bool> Set(const StartupTaskRequest& request, bool enabled)
    {
        auto call = std::make_shared<StartupTaskCall>();
        AsyncOperation operation = m_manager.SetEnabledAsync(request, enabled, Recorder(call));
        return Await(call);
    }

    // The callback owns a share of the record, so a delivery that comes after the waiting test has
    // given up still writes to live memory.
    static std::function<void(PlatformValueResult<bool>)> Recorder(const std::shared_ptr<StartupTaskCall>& call)
    {
        return [call](PlatformValueResult<bool> result) {
            call->result = std::move(result);
            call->thread = std::this_thread::get_id();
        };
    }

    // Pumping is what lets the posted callback run on this thread. If nothing arrives in time, the
    // expectation fails and a result with status -1 is returned, a status that no test here
    // expects.
    PlatformValueResult<bool> Await(const std::shared_ptr<StartupTaskCall>& call)
    {
        EXPECT_TRUE(Tovalin::Testing::PumpUntil(m_dispatcher, [&] { return call->result.has_value(); }));
        EXPECT_EQ(call->thread, std::this_thread::get_id()) << "results arrive on the dispatcher thread";
        return call->result.value_or(PlatformValueResult<bool> {-1, std::nullopt});
    }

    // The values are compared as optionals, so "off" (false) and "no answer" (nullopt) are
    // different outcomes.
    static void ExpectResult(const PlatformValueResult<bool>& result, std::int32_t status, std::optional<bool> value)
    {
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.value, value);
    }

    // Every runtime object released and every RoInitialize undone.
    static void ExpectRuntimeReleased()
    {
        const Simulated::StartupTaskRuntimeCounters counters = Simulated::GetStartupTaskRuntimeCounters();
        EXPECT_EQ(counters.liveObjects, 0);
        EXPECT_EQ(counters.outstandingInitializations, 0);
    }

    // Reads the registry directly, so that the tests do not rely on the manager to confirm its own
    // writes. A missing key, a missing value and any other read error all give nullopt.
    static std::optional<std::u16string> RunValue(const char16_t* name, DWORD* type = nullptr)
    {
        char16_t buffer[512] = {};
        // The size is counted in bytes, not characters: 512 * 2 = 1024.
        DWORD size = sizeof buffer;
        DWORD found = 0;
        // Any type is accepted, and RRF_NOEXPAND keeps environment references as they are stored.
        // The caller can thus check the exact text and type.
        if (RegGetValueW(HKEY_CURRENT_USER, runKey, name, RRF_RT_ANY | RRF_NOEXPAND, &found, buffer, &size)
            != ERROR_SUCCESS)
            return std::nullopt;
        if (type != nullptr)
            *type = found;
        return std::u16string(buffer);
    }

    // The order of these members matters. They are destroyed in reverse, so the manager goes
    // first, while its dispatcher and the hive folder still exist.
    Tovalin::Testing::TemporaryDirectory m_folder;
    Tovalin::Dispatcher m_dispatcher;
    Win32StartupTaskManager m_manager {m_dispatcher.GetHandle()};
};

TEST_F(Win32StartupTaskManagerTest, InvalidTaskIdsAreRefusedByBothOperations)
{
    struct Case {
        std::string taskId;
        std::int32_t status;
    };
    // The rows mark the limits: 128 characters pass and 129 do not; dots, underscores and hyphens
    // are accepted inside an id, but not a dot at the start or a hyphen at the end. Spaces,
    // backslashes and non-ASCII bytes are refused with status 4.
    const Case cases[] = {
        {"", 4},
        {std::string(129, 'a'), 4},
        {std::string(128, 'a'), 0},
        {".Scrivlet", 4},
        {"Scrivlet-", 4},
        {"Scriv let", 4},
        {"Scriv\\let", 4},
        {"Scriv\xC3\xA9let", 4},
        {"a", 0},
        {"Scrivlet.Start_up-1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taskId);
        EXPECT_EQ(Get(c.taskId).status, c.status);
        EXPECT_EQ(Set({c.taskId, "Scrivlet", ""}, true).status, c.status);
        // Turning off checks the id as well, even though there may be nothing to delete.
        EXPECT_EQ(Set({c.taskId, "Scrivlet", ""}, false).status, c.status);
    }
}

TEST_F(Win32StartupTaskManagerTest, UnpackagedTurningOnAndOffWritesAndDeletesTheRunValue)
{
    ExpectResult(Get("Scrivlet"), 0, false);
    EXPECT_FALSE(RunValue(u"Scrivlet")) << "no Run key at all reads as off";

    struct Case {
        const char* name;
        std::optional<std::u16string> executable;
        std::string commandLine;
        std::u16string written;
    };
    // An empty command line means that the module's own path is written, quoted only if it has a
    // space. The third row shows that an explicit command line wins and gets no quotes, although
    // its path has a space too.
    const Case cases[] = {
        {"path with a space is quoted", u"/opt/Scrivlet App/scrivlet", "", u"\"/opt/Scrivlet App/scrivlet\""},
        {"plain path as it is", u"/opt/scrivlet/scrivlet", "", u"/opt/scrivlet/scrivlet"},
        {"explicit command line unchanged", u"/opt/Scrivlet App/scrivlet", "/opt/x y/run --tray", u"/opt/x y/run --tray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each row before the request, because the default command line is derived from it.
        Simulated::SetModuleFileName(c.executable);
        ExpectResult(Set({"Scrivlet", "Scrivlet", c.commandLine}, true), 0, true);
        DWORD type = 0;
        EXPECT_EQ(RunValue(u"Scrivlet", &type), c.written);
        EXPECT_EQ(type, REG_SZ);
        ExpectResult(Get("Scrivlet"), 0, true);

        // Kept in the user's hive, so the next sign-in sees it.
        Simulated::SetRegistryHiveFolder(m_folder.Path().string());
        EXPECT_EQ(RunValue(u"Scrivlet"), c.written);

        ExpectResult(Set({"Scrivlet", "Scrivlet", c.commandLine}, false), 0, false);
        EXPECT_FALSE(RunValue(u"Scrivlet"));
        // Deleting a value that is not there succeeds.
        ExpectResult(Set({"Scrivlet", "Scrivlet", c.commandLine}, false), 0, false);
    }
    ExpectRuntimeReleased();
}

// Only the value's type may decide here; each row stores the same bytes under the same name,
// replacing the row before.
TEST_F(Win32StartupTaskManagerTest, ARunValueThatIsNotAPlainStringReadsAsOff)
{
    struct Case {
        DWORD type;
        bool enabled;
    };
    const Case cases[] = {
        {REG_SZ, true}, {REG_EXPAND_SZ, false}, {REG_BINARY, false}, {REG_DWORD, false}, {REG_MULTI_SZ, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The name is in lower case while the query uses "Scrivlet", as registry value names
        // ignore case. The four bytes are the UTF-16 text "x" with its terminator, and they also
        // have the right size for a REG_DWORD.
        Simulated::SetRegistryValue(runKey, u"scrivlet", c.type, {'x', 0, 0, 0});
        ExpectResult(Get("Scrivlet"), 0, c.enabled);
    }
}

TEST_F(Win32StartupTaskManagerTest, ARunValueThatCannotBeSavedReportsAFailureWithTheStateAsItIs)
{
    ExpectResult(Get("Scrivlet"), 0, false);
    // The hive's folder becomes a plain file: the write cannot be saved.
    std::filesystem::remove_all(m_folder.Path());
    std::ofstream(m_folder.Path()) << "x";
    // Unlike most failures here, this one carries a value: status 7 says the write failed, and
    // false is the state that still holds.
    ExpectResult(Set({"Scrivlet", "Scrivlet", ""}, true), 7, false);
    // A second read makes sure that the unsaved value is not left behind in memory.
    ExpectResult(Get("Scrivlet"), 0, false);
    // Puts a directory back at the path, so that the fixture's teardown finds what it created.
    std::filesystem::remove(m_folder.Path());
    std::filesystem::create_directory(m_folder.Path());
}

TEST_F(Win32StartupTaskManagerTest, PackagedRequestsFollowTheTaskStateAndTheUsersAnswer)
{
    // Setting a package name is what moves the manager from the Run key to the startup task.
    Simulated::SetPackageFullName(u"Scrivlet_1.0.0.0_x64__8wekyb3d8bbwe");
    // A row gives the starting state, the wish and the user's reply, then the expected status,
    // value and final state. The last number is how often the user may be asked.
    struct Case {
        StartupTaskState initial;
        bool desired;
        bool userAgrees;
        std::int32_t status;
        bool enabled;
        StartupTaskState final;
        int enableRequests;
    };
    // Status 5 means the wish was not met, and the value then tells the real state. In the second
    // row a disabled task is asked for once, the user declines, and the result is 5 with false.
    // Turning off a task enabled by policy gives 5 with true. Only a plain Disabled state leads to
    // a request; a past refusal or a policy is not asked about again.
    const Case cases[] = {
        {StartupTaskState::Disabled, true, true, 0, true, StartupTaskState::Enabled, 1},
        {StartupTaskState::Disabled, true, false, 5, false, StartupTaskState::DisabledByUser, 1},
        {StartupTaskState::DisabledByUser, true, true, 5, false, StartupTaskState::DisabledByUser, 0},
        {StartupTaskState::DisabledByUser, false, true, 0, false, StartupTaskState::DisabledByUser, 0},
        {StartupTaskState::DisabledByPolicy, true, true, 5, false, StartupTaskState::DisabledByPolicy, 0},
        {StartupTaskState::Enabled, false, true, 0, false, StartupTaskState::Disabled, 0},
        {StartupTaskState::Enabled, true, true, 0, true, StartupTaskState::Enabled, 0},
        {StartupTaskState::EnabledByPolicy, false, true, 5, true, StartupTaskState::EnabledByPolicy, 0},
        {StartupTaskState::Disabled, false, true, 0, false, StartupTaskState::Disabled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << static_cast<int>(c.initial) << " to " << c.desired);
        Simulated::SetStartupTask(u"ScrivletStartup", c.initial);
        Simulated::SetStartupTaskUserAnswer(c.userAgrees);
        // The counter runs on across rows, so each row compares the difference.
        const int requestsBefore = Simulated::GetStartupTaskRuntimeCounters().requestEnableCalls;

        const bool initiallyEnabled
            = c.initial == StartupTaskState::Enabled || c.initial == StartupTaskState::EnabledByPolicy;
        ExpectResult(Get("ScrivletStartup"), 0, initiallyEnabled);
        const PlatformValueResult<bool> result = Set({"ScrivletStartup", "Scrivlet", ""}, c.desired);
        ExpectResult(result, c.status, c.enabled);
        EXPECT_EQ(Simulated::GetStartupTaskState(u"ScrivletStartup"), c.final);
        EXPECT_EQ(Simulated::GetStartupTaskRuntimeCounters().requestEnableCalls - requestsBefore, c.enableRequests);
        ExpectRuntimeReleased();
    }
    EXPECT_FALSE(RunValue(u"ScrivletStartup")) << "a package never touches the Run key";
}

TEST_F(Win32StartupTaskManagerTest, PackagedFailuresMapToStatusesWithoutAValue)
{
    Simulated::SetPackageFullName(u"Scrivlet_1.0.0.0_x64__8wekyb3d8bbwe");
    Simulated::SetStartupTask(u"ScrivletStartup", StartupTaskState::Disabled);
    // The step says where in the sequence the simulated runtime fails, and the error is what it
    // returns there.
    struct Case {
        const char* name;
        Simulated::StartupTaskStep step;
        HRESULT error;
        std::int32_t status;
    };
    // Different steps are used so that errors are shown to be mapped wherever they arise. A
    // timeout gets no status of its own and ends as 7, like E_FAIL.
    const Case cases[] = {
        {"undeclared task", Simulated::StartupTaskStep::GetAsyncResult, static_cast<HRESULT>(0x80070490u), 2},
        {"file not found", Simulated::StartupTaskStep::GetAsync, static_cast<HRESULT>(0x80070002u), 2},
        {"invalid argument", Simulated::StartupTaskStep::RequestEnableResult, E_INVALIDARG, 2},
        {"access denied", Simulated::StartupTaskStep::Activation, E_ACCESSDENIED, 5},
        {"aborted", Simulated::StartupTaskStep::PutCompleted, E_ABORT, 6},
        {"cancelled", Simulated::StartupTaskStep::RequestEnable, static_cast<HRESULT>(0x800704C7u), 6},
        {"other", Simulated::StartupTaskStep::GetState, E_FAIL, 7},
        {"timeout", Simulated::StartupTaskStep::GetAsyncResult, static_cast<HRESULT>(0x800705B4u), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulated::SetStartupTaskFailure(c.step, c.error);
        ExpectResult(Set({"ScrivletStartup", "Scrivlet", ""}, true), c.status, std::nullopt);
        // Clears the failure before the next row; otherwise an earlier step could fail first and
        // hide the one being tested.
        Simulated::SetStartupTaskFailure(c.step, S_OK);
        // Also checked after each failure, because the early exits are where a reference or an
        // initialisation is most easily left behind.
        ExpectRuntimeReleased();
    }
    ExpectResult(Get("NotInTheManifest"), 2, std::nullopt);
    // A packaged task cannot take a command line, so the request is refused with 4 although the id
    // is valid.
    ExpectResult(Set({"ScrivletStartup", "Scrivlet", "/opt/scrivlet --tray"}, true), 4, std::nullopt);
    EXPECT_EQ(Simulated::GetStartupTaskState(u"ScrivletStartup"), StartupTaskState::Disabled);
    ExpectRuntimeReleased();
}

TEST_F(Win32StartupTaskManagerTest, CompletionsFromAnotherThreadReachTheWaitingWorker)
{
    Simulated::SetPackageFullName(u"Scrivlet_1.0.0.0_x64__8wekyb3d8bbwe");
    Simulated::SetStartupTask(u"ScrivletStartup", StartupTaskState::Disabled);
    // Operations now stay pending until the test completes them, which forces the worker to wait.
    Simulated::SetStartupTaskCompletionsHeld(true);
    auto call = std::make_shared<StartupTaskCall>();
    AsyncOperation operation = m_manager.SetEnabledAsync({"ScrivletStartup", "Scrivlet", ""}, true, Recorder(call));
    // Plays the system's part on its own thread. Turning on a disabled task takes two asynchronous
    // steps, fetching the task and requesting the change, hence two completions.
    std::thread system([] {
        for (int completed = 0; completed < 2;) {
            // A completion counts only if something was held. Without this wait both rounds could
            // pass before the worker had started, and it would then wait for good.
            if (Simulated::GetStartupTaskRuntimeCounters().heldOperations == 0) {
                std::this_thread::yield();
                continue;
            }
            Simulated::CompleteHeldStartupTaskOperations();
            ++completed;
        }
    });
    ExpectResult(Await(call), 0, true);
    // Joined after the pumping, since the worker needs this thread's completions before a result
    // can arrive.
    system.join();
    ExpectRuntimeReleased();
}

// One operation runs and sixteen wait, so 17 of the 20 are accepted and 20 - 17 = 3 are refused
// with status 7.
TEST_F(Win32StartupTaskManagerTest, TheQueueRunsOneOperationAtATimeAndRefusesPastSixteenWaiting)
{
    Simulated::SetPackageFullName(u"Scrivlet_1.0.0.0_x64__8wekyb3d8bbwe");
    Simulated::SetStartupTask(u"ScrivletStartup", StartupTaskState::Enabled);
    Simulated::SetStartupTaskCompletionsHeld(true);

    constexpr int total = 20;
    std::vector<std::shared_ptr<StartupTaskCall>> calls;
    std::vector<AsyncOperation> operations;
    std::vector<int> order;
    // The record is stored before the request is made, so it is in place however soon the answer
    // comes.
    auto start = [&](int index) {
        auto call = std::make_shared<StartupTaskCall>();
        calls.push_back(call);
        operations.push_back(m_manager.GetEnabledAsync("ScrivletStartup", [call, index, &order](PlatformValueResult<bool> result) {
            call->result = std::move(result);
            order.push_back(index);
        }));
    };
    start(0);
    // The first occupies the only worker, waiting for its completion.
    ASSERT_TRUE(Tovalin::Testing::WaitUntil([] { return Simulated::GetStartupTaskRuntimeCounters().heldOperations == 1; }));
    // The worker is known to be busy by now, so these 19 all go to the queue. Had they been
    // started earlier, the number accepted would depend on how fast the worker took the first.
    for (int index = 1; index < total; ++index)
        start(index);

    const auto delivered = [&] {
        int count = 0;
        for (const auto& call : calls)
            count += call->result ? 1 : 0;
        return count;
    };
    // Completing once would not be enough: each queued operation creates a new held completion
    // when its turn comes, so every round releases whatever is held by then.
    ASSERT_TRUE(Tovalin::Testing::PumpUntil(m_dispatcher, [&] {
        Simulated::CompleteHeldStartupTaskOperations();
        return delivered() == total;
    }));

    int refused = 0;
    for (int index = 0; index < total; ++index) {
        const PlatformValueResult<bool>& result = *calls[index]->result;
        if (index < 17) {
            ExpectResult(result, 0, true);
        } else {
            ExpectResult(result, 7, std::nullopt);
            ++refused;
        }
    }
    EXPECT_EQ(refused, 3);
    // Refusals need no worker and may arrive before accepted results, so they are left out before
    // the order is compared.
    std::vector<int> accepted;
    for (int index : order) {
        if (index < 17)
            accepted.push_back(index);
    }
    for (int index = 0; index < 17; ++index)
        EXPECT_EQ(accepted[index], index) << "first in, first out";
    ExpectRuntimeReleased();
}

TEST_F(Win32StartupTaskManagerTest, TheBackendSharesOneManagerThatDeliversThroughTheDispatcherAttachedLater)
{
    Tovalin::Platform::Win32::Win32PlatformBackend backend;
    // Requested before any dispatcher is attached. The manager must pick up the one attached
    // further down rather than fix its choice now.
    const std::shared_ptr<Tovalin::IStartupTaskManager> manager = backend.GetStartupTaskManager();
    ASSERT_TRUE(manager);
    EXPECT_EQ(backend.GetStartupTaskManager(), manager);
    EXPECT_EQ(manager->GetAvailability(), 0);
    ASSERT_TRUE(backend.GetLauncher());
    EXPECT_EQ(backend.GetLauncher(), backend.GetLauncher());

    backend.AttachDispatcher(m_dispatcher.GetHandle());
    auto call = std::make_shared<StartupTaskCall>();
    AsyncOperation operation = manager->GetEnabledAsync("Scrivlet", Recorder(call));
    // No package name is set and the hive folder is empty, so the answer is a plain "off".
    ExpectResult(Await(call), 0, false);
}

} // namespace
