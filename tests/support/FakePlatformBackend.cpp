#include "tests/support/FakePlatformBackend.h"

#include "tovalin/runtime/SetAndRestore.h"

#include <stdexcept>

namespace Tovalin::Testing {

namespace {

class FakeSession final : public IPlatformApplicationSession {
public:
    explicit FakeSession(std::shared_ptr<FakePlatformBackend::SessionLog> log) : log(std::move(log)) {}
    ~FakeSession() override { log->destroyed = true; }
    void StartActivationDelivery() override { ++log->readyCalls; }

private:
    std::shared_ptr<FakePlatformBackend::SessionLog> log;
};

} // namespace

PlatformColorValues FakePlatformSettings::GetColorValues()
{
    std::lock_guard lock(mutex);
    return colors;
}

Subscription FakePlatformSettings::ConnectColorValuesChanged(std::function<void(const PlatformColorValues&)> callback)
{
    return colorValuesChanged.Connect(std::move(callback));
}

Subscription FakePlatformSettings::RequestRefresh(std::function<void()>)
{
    ++refreshRequests;
    return {};
}

void FakePlatformSettings::ReportValues(const PlatformColorValues& values)
{
    {
        std::lock_guard lock(mutex);
        colors = values;
    }
    hasValues = true;
}

void FakePlatformSettings::RaiseColorValuesChanged(const PlatformColorValues& values)
{
    ReportValues(values);
    colorValuesChanged.Emit(values);
}

ApplicationIdentity FakePlatformBackend::ResolveApplicationIdentity(ApplicationIdentity identity)
{
    return resolvedIdentity ? *resolvedIdentity : identity;
}

void FakePlatformBackend::SetPresentationMode(std::int32_t mode)
{
    if (rejectPresentationMode)
        throw std::logic_error("The active platform backend does not support the requested application presentation mode.");
    presentationMode = mode;
}

void FakePlatformBackend::AttachDispatcher(DispatcherHandle dispatcher)
{
    attachedDispatchers.push_back(dispatcher.IsAlive());
}

std::unique_ptr<IWindowBackend> FakePlatformBackend::CreateWindowBackend(const WindowPlatformState&,
    const WindowDecorationRequest&, std::uint8_t presentationMode, IWindowBackend*)
{
    windowBackendRequests.push_back(presentationMode);
    for (std::int32_t refused : refusedPresentationModes) {
        if (refused == presentationMode)
            return nullptr;
    }
    auto backend = std::make_unique<FakeWindowBackend>();
    if (onWindowBackendCreated)
        onWindowBackendCreated(*backend);
    return backend;
}

std::unique_ptr<ITextInputMethodBackend> FakePlatformBackend::CreateTextInputMethodBackend(IWindowBackend&)
{
    ++textInputBackendsCreated;
    return std::make_unique<FakeTextInputMethodBackend>();
}

int FakePlatformBackend::RunEventLoop(std::function<bool()> keepRunning, std::function<void()> idle)
{
    ++loopsStarted;
    const Internal::SetAndRestore depth(loopDepth, loopDepth + 1);
    if (onLoopStarted)
        onLoopStarted(loopDepth);
    while (keepRunning()) {
        std::unique_lock lock(mutex);
        woken.wait(lock, [this] { return wakePending || quitCode.has_value(); });
        if (quitCode) {
            std::int32_t code = *quitCode;
            quitCode.reset();
            return code;
        }
        wakePending = false;
        lock.unlock();
        if (idle)
            idle();
    }
    return 0;
}

void FakePlatformBackend::WakeEventLoop()
{
    std::lock_guard lock(mutex);
    ++wakeCount;
    wakePending = true;
    woken.notify_all();
}

void FakePlatformBackend::Quit(std::int32_t exitCode)
{
    std::lock_guard lock(mutex);
    quitCode = exitCode;
    woken.notify_all();
}

PlatformApplicationSessionResult FakePlatformBackend::CreateApplicationSession(PlatformApplicationSessionOptions options)
{
    sessionRequest = std::move(options);
    PlatformApplicationSessionResult result;
    result.status = sessionStatus;
    result.message = sessionMessage;
    if (sessionStatus == PlatformApplicationSessionStatus::Primary)
        result.session = std::make_unique<FakeSession>(sessionLog);
    return result;
}

} // namespace Tovalin::Testing
