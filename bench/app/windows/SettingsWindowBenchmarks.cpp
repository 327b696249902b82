// The settings window over the fake platform with the real application:
// opening it (six pages, 64 shortcut boxes) up to its first frame drawn
// through the Cairo CPU target, and one page refresh with nothing changed
// beside one where every control changes.
#include "app/windows/InkSettingsWindow.h"

#include "tests/app/session/InkSessionWithFakeServices.h"
#include "tests/support/WindowCpuFrames.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>

namespace Scrivlet {
namespace {

// The catalogs are loaded before the culture and the theme are applied, and callers run this
// before they build a window, so the window is constructed against an application that already has
// its texts and theme.
void PrepareSettingsBenchApplication(InkApplication& application)
{
    application.Localization().LoadCatalogs(
        application.Assets(), Tovalin::AssetUri::Parse("asset://com.dovrendal.scrivlet/i18n/"));
    application.ApplyCulture();
    application.ApplyTheme();
}

void BM_SettingsWindowOpenToFirstFrame(benchmark::State& state)
{
    Testing::InkSessionWithFakeServices session;
    PrepareSettingsBenchApplication(*session.application);
    for (auto _ : state) {
        // Each iteration builds a new window, so construction is part of the measured time and not
        // only the showing.
        auto window = std::make_shared<InkSettingsWindow>(*session.application);
        window->Show(false);
        Tovalin::Testing::WindowCpuFrames frames(*window);
        // Pending styles are applied by hand ahead of the render, so the first frame is drawn with
        // them and their cost is counted.
        window->GetPresentationServices()->ApplyPendingStyles();
        frames.Render();
        // Closing and releasing the window are kept off the clock.
        state.PauseTiming();
        window->CloseNow(Tovalin::WindowCloseReason::Programmatic);
        window.reset();
        // The queue is drained while the clock is still stopped, so work posted during opening or
        // closing does not run into the next iteration's time.
        session.application->Dispatcher().ProcessQueue();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsWindowOpenToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_SettingsWindowRefreshUnchanged(benchmark::State& state)
{
    Testing::InkSessionWithFakeServices session;
    PrepareSettingsBenchApplication(*session.application);
    auto window = std::make_shared<InkSettingsWindow>(*session.application);
    // One refresh before the loop brings the page in line with the settings, so the timed
    // refreshes find nothing to change.
    window->RefreshPage();
    for (auto _ : state)
        window->RefreshPage();
}
BENCHMARK(BM_SettingsWindowRefreshUnchanged)->Unit(benchmark::kMicrosecond);

// Two records that differ in every field a control shows; each refresh swaps them.
void BM_SettingsWindowRefreshEveryControlChanged(benchmark::State& state)
{
    Testing::InkSessionWithFakeServices session;
    PrepareSettingsBenchApplication(*session.application);
    auto window = std::make_shared<InkSettingsWindow>(*session.application);
    // Both records are copies, because the loop overwrites the application's own settings.
    InkSettings first = session.application->Settings();
    InkSettings second = first;
    second.locale = "ja";
    second.theme = InkThemeMode::Dark;
    second.accentColor = Tovalin::Color::FromArgb(0xFF, 0x00, 0xA0, 0xE0);
    second.toolbarOrientation = InkToolbarOrientation::Vertical;
    // The flags are negated from the first record, so they differ whatever its values are.
    second.startWithSystem = !first.startWithSystem;
    second.notifyOnLaunch = !first.notifyOnLaunch;
    second.autoCheckUpdates = !first.autoCheckUpdates;
    second.showToolbarOnStart = !first.showToolbarOnStart;
    second.confirmClear = !first.confirmClear;
    second.rememberToolbarPosition = !first.rememberToolbarPosition;
    second.hiddenToolbarItems.fill(true);
    for (std::size_t i = 0; i < InkCommandCount; ++i) {
        // The two key sets trade places, so a command's boxes change wherever its global and
        // annotation keys differ.
        second.globalHotKeys[i] = first.annotationHotKeys[i];
        second.annotationHotKeys[i] = first.globalHotKeys[i];
    }
    bool useSecond = false;
    for (auto _ : state) {
        // The flag flips before it is used: the window was built from the first record, so
        // iteration 1 assigns the second, iteration 2 the first, and no refresh repeats the record
        // before it.
        useSecond = !useSecond;
        session.application->Settings() = useSecond ? second : first;
        window->RefreshPage();
    }
}
BENCHMARK(BM_SettingsWindowRefreshEveryControlChanged)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Scrivlet
