/*
 * Loads, changes and saves the settings, and keeps the sign-in start-up task in line with them. A
 * change raises m_settingsGeneration and sets m_settingsDirty; the record is then written by a
 * background job, at once or after a short delay. At most one job is pending, and its completion
 * compares generations to see whether a newer record still has to be written. While a toolbar
 * flyout is open, style and pointer changes wait until it closes. The start-up task likewise runs
 * one operation at a time and remembers a request that arrives meanwhile.
 */
#include "app/shell/InkApplication.h"

#include "app/session/InkSessionController.h"
#include "app/windows/InkSettingsWindow.h"

#include "tovalin/runtime/BackgroundWorkItem.h"
#include "tovalin/runtime/PlatformServices.h"

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace Scrivlet {
namespace {

// Counted from the latest request: changes at 0, 100 and 200 ms lead to one save at about 450 ms.
constexpr std::int64_t SettingsSaveDelayMs = 250;
constexpr const char* StartupTaskId = "com.dovrendal.scrivlet.startup";

// Everything a background save needs: the worker never touches the application.
struct SettingsSaveJob {
    // Copies taken when the job is made, so later edits to the live settings cannot alter a write
    // in progress.
    InkSettings settings;
    Tovalin::ApplicationSettings store;
};

Tovalin::WorkQueue::Options SettingsSaveQueueOptions()
{
    Tovalin::WorkQueue::Options options;
    // One thread keeps writes to the settings file from overlapping.
    options.maximumThreads = 1;
    options.capacity = 1;
    options.idleTimeoutMs = 1000;
    options.overflowPolicy = Tovalin::WorkQueueOverflowPolicy::Reject;
    return options;
}

// Copies the UTF-8 bytes of the path unchanged, so names outside ASCII stay intact in the log
// text.
std::string SettingsPathText(const Tovalin::ApplicationSettings& store)
{
    const std::u8string path = store.Path().u8string();
    return std::string(path.begin(), path.end());
}

// A job that completed without a value, or with false, counts as a failed save.
bool SettingsSaveSucceeded(const Tovalin::BackgroundWorkResult<bool>& result)
{
    return result.kind == Tovalin::BackgroundWorkResultKind::Completed && result.value.value_or(false);
}

} // namespace

void InkApplication::LoadSettings()
{
    std::error_code statusError;
    // Looked up before reading, so that a file which exists but did not load can be told from one
    // that is missing.
    const std::filesystem::file_status status = std::filesystem::status(m_settingsStore.Path(), statusError);
    bool loaded = false;
    m_settings = InkSettings::Read(m_settingsStore, &loaded);

    // A missing file logs nothing. The type none together with an error means that the lookup
    // itself failed.
    const std::filesystem::file_type type = status.type();
    if (m_settingsStore.LoadFoundOversizedFile()) {
        // The next save moves the file aside rather than over it.
        const std::u8string aside = m_settingsStore.OversizedFilePath().u8string();
        m_logger.Write(LogLevel::Warning, "settings.tooLarge",
            "path=" + SettingsPathText(m_settingsStore) + " keptAs=" + std::string(aside.begin(), aside.end()));
    } else if (type == std::filesystem::file_type::none && statusError) {
        m_logger.Write(LogLevel::Warning, "settings.inspectFailed",
            "path=" + SettingsPathText(m_settingsStore) + " error=" + statusError.message());
    } else if (type != std::filesystem::file_type::none && type != std::filesystem::file_type::not_found && !loaded) {
        m_logger.Write(LogLevel::Warning, "settings.loadFailed", "path=" + SettingsPathText(m_settingsStore));
    }

    const std::shared_ptr<Tovalin::IStartupTaskManager> manager = PlatformServices().GetStartupTaskManager();
    if (manager == nullptr || manager->GetAvailability() != 0)
        return;
    // Set before the call, so that ApplyStartupRegistration defers instead of starting a second
    // operation.
    m_startupTaskPending = true;
    m_startupTaskOperation = manager->GetEnabledAsync(
        StartupTaskId, [this](Tovalin::PlatformValueResult<bool> result) { OnStartupTaskQueried(result); });
}

void InkApplication::OnStartupTaskQueried(const Tovalin::PlatformValueResult<bool>& result)
{
    m_startupTaskPending = false;
    // The setting was changed while the query ran. That choice wins, and the queried answer is
    // dropped rather than written over it.
    if (m_startupTaskRerunRequested) {
        m_startupTaskRerunRequested = false;
        ApplyStartupRegistration();
        return;
    }
    m_startupTaskError = result.status != 0 || !result.value;
    // The system's answer replaces the value read from the file, as the task may have been
    // switched outside the program.
    if (result.value)
        m_settings.startWithSystem = *result.value;
    RefreshSettingsWindowStartupState();
}

// Replaces a scheduled save. If a job is already pending, only the generation is raised, and
// OnSettingsSaved starts the next write when it sees the difference.
void InkApplication::SaveSettings()
{
    m_settingsSaveTimer.Reset();
    m_settingsDirty = true;
    const std::uint64_t generation = ++m_settingsGeneration;
    if (!m_pendingSettingsSave.IsEmpty())
        return;
    // If queueing throws, nothing is pending and the dirty flag stays set, so a later call can try
    // again.
    try {
        if (m_settingsSaveQueue == nullptr)
            m_settingsSaveQueue = std::make_unique<Tovalin::WorkQueue>(SettingsSaveQueueOptions());
        DropUnstorableSettingText(m_settings);
        auto job = std::make_shared<SettingsSaveJob>(SettingsSaveJob { m_settings, m_settingsStore });
        // The write runs on the worker, while the completion goes through the dispatcher handle
        // and may use the application's state.
        m_pendingSettingsSave = Tovalin::EnqueueBackgroundWork(
            *m_settingsSaveQueue, Dispatcher().GetHandle(),
            [job](Tovalin::CancellationToken) { return InkSettings::Write(job->settings, job->store); },
            [this, generation](Tovalin::BackgroundWorkResult<bool> result) { OnSettingsSaved(generation, result); });
    } catch (const std::exception& error) {
        m_logger.Write(LogLevel::Error, "settings.saveFailed", error.what());
    }
}

void InkApplication::OnSettingsSaved(std::uint64_t generation, const Tovalin::BackgroundWorkResult<bool>& result)
{
    // Cleared first, because SaveSettings below would return early while an operation is still
    // recorded.
    m_pendingSettingsSave = Tovalin::AsyncOperation();
    const bool saved = SettingsSaveSucceeded(result);
    if (!saved)
        m_logger.Write(LogLevel::Error, "settings.saveFailed", "path=" + SettingsPathText(m_settingsStore));
    // Equal numbers mean that nothing changed since the job was made. If job 7 ends with the
    // counter at 8, the file is already behind. A failed save of the newest record stays dirty and
    // is not repeated here.
    if (m_settingsGeneration == generation) {
        if (saved) {
            m_settingsDirty = false;
            m_settingsChangedWhileDeferred = false;
        }
        return;
    }
    // A newer record waits. A scheduled save will write it; with a flyout
    // open, closing the flyout must, so it is marked for then.
    if (m_settingsSaveTimer)
        return;
    if (m_toolbarFlyoutOpen) {
        m_settingsChangedWhileDeferred = true;
        return;
    }
    SaveSettings();
}

void InkApplication::RequestSettingsSave()
{
    m_settingsDirty = true;
    ++m_settingsGeneration;
    // Dropping the earlier timer restarts the delay, which folds a run of quick changes into one
    // write.
    m_settingsSaveTimer.Reset();
    auto save = [this] {
        m_settingsSaveTimer.Reset();
        SaveSettings();
    };
    // A scheduler, when set, takes the place of the dispatcher's own delayed post.
    if (m_scheduler)
        m_settingsSaveTimer = m_scheduler(Dispatcher().GetHandle(), SettingsSaveDelayMs, std::move(save));
    else
        m_settingsSaveTimer = Dispatcher().GetHandle().PostDelayed(SettingsSaveDelayMs, std::move(save));
}

void InkApplication::StopBackgroundSettingsSaves() noexcept
{
    m_settingsSaveTimer.Reset();
    m_pendingSettingsSave.Cancel();
    m_settingsSaveQueue.reset();
}

// Writes on the calling thread, after dropping the timer, the pending job and the queue, so that
// no scheduled save follows. On failure the dirty flag remains set.
void InkApplication::SaveSettingsNow()
{
    StopBackgroundSettingsSaves();
    DropUnstorableSettingText(m_settings);
    bool saved = false;
    try {
        saved = InkSettings::Write(m_settings, m_settingsStore);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) {
        m_logger.Write(LogLevel::Error, "settings.saveFailed", "path=" + SettingsPathText(m_settingsStore));
        return;
    }
    m_settingsDirty = false;
    m_settingsChangedWhileDeferred = false;
}

void InkApplication::SetToolStyles(const InkToolStyles& styles)
{
    // Cleaned before the comparison, so that a font name which cannot be stored does not count as
    // a change when the stored name is already empty.
    InkToolStyles storable = styles;
    if (!IsStorableSettingText(storable.textFontFamily))
        storable.textFontFamily.clear();
    if (m_settings.toolStyles == storable)
        return;
    m_settings.toolStyles = std::move(storable);
    ++m_settingsGeneration;
    // Lets SetToolbarFlyoutOpen know that there is something to save if the flyout is open now.
    m_settingsChangedWhileDeferred = true;
    m_settingsDirty = true;
    if (!m_toolbarFlyoutOpen)
        RequestSettingsSave();
}

void InkApplication::SetPointerHighlight(const PointerHighlightSettings& value)
{
    PointerHighlightSettings pointer = value;
    // Normalized before comparing, so that values which normalize to the stored ones cause no
    // save.
    pointer.Normalize();
    if (pointer == m_settings.pointer)
        return;
    // Must be worked out before the assignment below, which overwrites the old flags.
    const bool flagChanged = pointer.highlight != m_settings.pointer.highlight || pointer.clicks != m_settings.pointer.clicks;
    m_settings.pointer = pointer;
    ++m_settingsGeneration;
    m_settingsChangedWhileDeferred = true;
    m_settingsDirty = true;
    if (!m_toolbarFlyoutOpen)
        RequestSettingsSave();
    if (InkSessionController* controller = SessionController())
        controller->UpdatePointerTracking(flagChanged);
}

// Takes a whole edited record. The old values needed for the comparisons are read before it
// replaces m_settings, and only the parts that differ trigger the theme, update check and start-up
// task work.
void InkApplication::ApplySettings(const InkSettings& edited)
{
    InkSettings record = edited;
    record.pointer.Normalize();
    // The accent is kept fully opaque. Doing this before the comparison means that a difference in
    // alpha alone is no theme change.
    if (record.accentColor)
        record.accentColor->a = 0xFF;
    DropUnstorableSettingText(record);

    bool themeChanged = record.theme != m_settings.theme;
    if (!themeChanged)
        themeChanged = record.accentColor != m_settings.accentColor;
    const bool startWithSystem = m_settings.startWithSystem;
    const bool autoCheckUpdates = m_settings.autoCheckUpdates;

    m_settings = std::move(record);
    SaveSettings();
    if (m_settings.autoCheckUpdates != autoCheckUpdates)
        FollowAutomaticUpdateChecks();
    ApplyCulture();
    if (themeChanged)
        ApplyTheme();
    // Comes after the culture, because the failure lines are put together from localized text.
    RegisterHotKeys();
    if (m_settings.startWithSystem != startWithSystem)
        ApplyStartupRegistration();
    RefreshTrayMenu();
    if (InkSessionController* controller = SessionController())
        controller->ApplySettings();
}

void InkApplication::ApplyStartupRegistration()
{
    if (m_startupTaskPending) {
        // Several requests during one operation collapse into a single rerun, which uses the
        // setting as it stands then.
        m_startupTaskRerunRequested = true;
        return;
    }
    const std::shared_ptr<Tovalin::IStartupTaskManager> manager = PlatformServices().GetStartupTaskManager();
    if (manager == nullptr || manager->GetAvailability() != 0) {
        m_startupTaskError = false;
        return;
    }
    m_startupTaskPending = true;
    m_startupTaskOperation = manager->SetEnabledAsync(BuildStartupTaskRequest(), m_settings.startWithSystem,
        [this](Tovalin::PlatformValueResult<bool> result) { OnStartupTaskChanged(result); });
    RefreshSettingsWindowStartupState();
}

// A waiting rerun goes first, so the result of an outdated request neither changes the setting nor
// gets saved.
void InkApplication::OnStartupTaskChanged(const Tovalin::PlatformValueResult<bool>& result)
{
    m_startupTaskPending = false;
    if (m_startupTaskRerunRequested) {
        m_startupTaskRerunRequested = false;
        ApplyStartupRegistration();
        return;
    }
    m_startupTaskError = result.status != 0 || !result.value;
    if (m_startupTaskError)
        m_logger.Write(LogLevel::Warning, "startupTask.setFailed", "status=" + std::to_string(result.status));
    // Stores the state the system reports, which may differ from the one asked for, so that the
    // settings show what is really in force.
    if (result.value) {
        m_settings.startWithSystem = *result.value;
        SaveSettings();
    }
    RefreshSettingsWindowStartupState();
}

void InkApplication::RefreshSettingsWindowStartupState()
{
    if (m_settingsWindow)
        m_settingsWindow->RefreshPage();
}

Tovalin::StartupTaskRequest InkApplication::BuildStartupTaskRequest()
{
    return { StartupTaskId, Localize("scrivlet.app.name"), std::string() };
}

void InkApplication::SetToolbarFlyoutOpen(bool open)
{
    if (m_toolbarFlyoutOpen == open)
        return;
    m_toolbarFlyoutOpen = open;
    // Writes the changes held back while the flyout was open, without the usual delay.
    if (!open && m_settingsChangedWhileDeferred)
        SaveSettings();
    // An open flyout counts as busy when hot keys are selected, so the set is worked out again on
    // opening and on closing.
    if (!m_exiting)
        RegisterHotKeys();
}

} // namespace Scrivlet
