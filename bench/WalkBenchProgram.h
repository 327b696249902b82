#pragma once

// The real program in the benchmark's process, for benchmarks that read its
// windows as an automation client does.

#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"
#include "app/windows/InkSettingsWindow.h"

#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"

#include <chrono>
#include <functional>
#include <memory>

namespace Tovalin {

// The windows' UI thread turning its loop until the condition holds or a
// generous deadline passes.
inline bool WalkBenchPumpUntil(const std::function<bool()>& condition, const std::function<void()>& idle)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    MSG message {};
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            idle();
            MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, 0);
        }
    }
    return true;
}

// The real program on the layer's virtual desktop, its folders in a
// private temporary folder; this thread is its UI thread.
class WalkBenchProgram {
public:
    WalkBenchProgram()
    {
        Win32Compat::Testing::ResetState();
        application = std::make_unique<Scrivlet::InkApplication>(m_argc, m_argv);
        application->Localization().LoadCatalogs(application->Assets(),
            AssetUri::Parse(Scrivlet::InkApplication::MakeApplicationAssetUri("i18n/")));
        application->ApplyCulture();
        application->ApplyTheme();
    }

    ~WalkBenchProgram()
    {
        controller.reset();
        if (Scrivlet::InkSettingsWindow* settings = application->SettingsWindow())
            settings->CloseNow(WindowCloseReason::Programmatic);
        application->Dispatcher().ProcessQueue();
        application.reset();
        Win32Compat::Testing::ResetUiAutomation();
        Win32Compat::Testing::ResetState();
    }

    std::function<void()> Idle()
    {
        return [this] { application->Dispatcher().ProcessQueue(); };
    }

    bool PumpUntil(const std::function<bool()>& condition) { return WalkBenchPumpUntil(condition, Idle()); }

    Testing::TemporaryDirectory folder;
    Testing::ScopedEnvironmentVariable runtime { "XDG_RUNTIME_DIR", folder.Path().string() };
    Testing::ScopedEnvironmentVariable config { "XDG_CONFIG_HOME", (folder.Path() / "config").string() };
    Testing::ScopedEnvironmentVariable data { "XDG_DATA_HOME", (folder.Path() / "data").string() };
    std::unique_ptr<Scrivlet::InkApplication> application;
    std::unique_ptr<Scrivlet::InkSessionController> controller;

private:
    char m_program[9] = "scrivlet";
    char* m_argv[2] = { m_program, nullptr };
    int m_argc = 1;
};

} // namespace Tovalin
