/*
 * Builds a real InkApplication over fake platform services and points its data and config folders
 * into a temporary directory through environment variables. Settings and the settings file are
 * prepared before the run, and the log is read back afterwards. RunThen stores a callback, the
 * loop-start hook posts it to the application's dispatcher, and the callback ends the run. The
 * fakes are shared with the test, so what they recorded can still be read once the application is
 * gone.
 */
#pragma once

#include "app/shell/InkApplication.h"

#include "tests/support/FakeDisplayService.h"
#include "tests/support/FakeNotificationManager.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeTrayIcon.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/runtime/ApplicationSettings.h"
#include "tovalin/styling/ThemeBuilder.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace Scrivlet::Testing {

// One line of the application log: its event key and its fields.
struct LoggedEvent {
    std::string event;
    std::string fields;
};

// The whole application over the fake platform with one display, in a data
// folder of its own: tests run it and act while its event loop runs.
class InkApplicationOnFakePlatform {
public:
    struct Options {
        // When false, the constructor installs no tray manager on the backend.
        bool withTray = true;
        // Replaces the Fluent theme the program starts with, so a test can see whether start-up replaced it.
        std::unique_ptr<Tovalin::ThemeBuilder> theme;
        std::string systemLocale = "en-US";
    };

    InkApplicationOnFakePlatform()
        : InkApplicationOnFakePlatform(Options {})
    {
    }

    // Taken by value because `theme` is move-only and is handed on to the application. The default
    // member initialisers, and with them the environment variables, are complete before this body
    // builds the application.
    explicit InkApplicationOnFakePlatform(Options options)
    {
        displays->displays = {
            Tovalin::Testing::FakeDisplayService::MakeDisplay("A", {1280, 800}, {0, 0, 1280, 760}, true),
        };
        auto backend = std::make_unique<Tovalin::Testing::FakePlatformBackend>();
        // Ownership of the backend moves into the application options below, so this plain pointer
        // is taken first. It must not be used once `application` is reset.
        platform = backend.get();
        platform->displayService = displays;
        platform->notificationManager = notifications;
        platform->settings = std::make_shared<Tovalin::Testing::FakePlatformSettings>();
        platform->settings->localeName = options.systemLocale;
        if (options.withTray) {
            auto tray = std::make_shared<Tovalin::Testing::FakeTrayIconManager>(0);
            // The lambda holds its own reference to the record, so each icon it creates reports to
            // the `trayRecord` that the test reads.
            tray->create = [record = trayRecord](const Tovalin::TrayIconOptions&) {
                return Tovalin::PlatformValueResult<std::unique_ptr<Tovalin::ITrayIcon>> {
                    0, std::make_unique<Tovalin::Testing::FakeTrayIcon>(record)
                };
            };
            platform->trayIconManager = tray;
        }
        // Only the outermost loop, at depth 1, starts the test's callback; a nested loop must not
        // run it again. It is posted rather than called here, so it runs as dispatcher work. The
        // hook captures `this`, so the fixture has to stay where it was built.
        platform->onLoopStarted = [this](int depth) {
            if (depth == 1 && m_whileRunning)
                application->Dispatcher().Post(std::move(m_whileRunning));
        };
        Tovalin::ApplicationOptions applicationOptions;
        applicationOptions.identity = BuildApplicationIdentity();
        applicationOptions.platformBackend = std::move(backend);
        applicationOptions.renderDevice = std::make_unique<Tovalin::Testing::FakeWindowRenderDevice>();
        applicationOptions.theme = options.theme ? std::move(options.theme)
                                                 : std::make_unique<Tovalin::Themes::Fluent::FluentTheme>(
                                                       Tovalin::Themes::Fluent::FluentThemeOptions {});
        applicationOptions.platformColorsWaitMs = 0;
        application = std::make_unique<InkApplication>(std::move(applicationOptions));
    }

    // `application` is declared before the folder and the environment variables, so member order
    // alone would destroy it after them. The explicit reset lets it shut down while its folders
    // still exist.
    ~InkApplicationOnFakePlatform() { application.reset(); }

    // Runs the application; once its event loop runs, `whileRunning` runs and
    // the run then ends with `exitCode` unless it is ending already.
    int RunThen(std::function<void()> whileRunning, std::int32_t exitCode = 0)
    {
        // An ASSERT that fails in `whileRunning` returns from that callable only, so the shutdown
        // below is still reached and the loop ends.
        m_whileRunning = [this, whileRunning = std::move(whileRunning), exitCode] {
            if (whileRunning)
                whileRunning();
            // A shutdown the test has already caused keeps its own exit code: a run given 5 still
            // returns 0 if the application began ending with 0.
            if (!application->IsShuttingDown())
                application->Lifetime().Shutdown(exitCode);
        };
        return application->Run();
    }

    // A settings file for the next start-up; keys and texts as the file holds them.
    void WriteSettingsFile(const std::vector<std::pair<std::string, std::string>>& entries) const
    {
        // Goes through the framework's own settings class, so the file has the format that class
        // writes.
        Tovalin::ApplicationSettings store(SettingsPath());
        for (const auto& [key, value] : entries)
            store.SetString(key, value);
        store.Save();
    }

    // The local data folder: LOCALAPPDATA, which the layer reads from XDG_DATA_HOME, then company and product.
    std::filesystem::path LocalFolder() const { return m_folder.Path() / "data" / "Dovrendal" / "Scrivlet"; }
    std::filesystem::path SettingsPath() const { return LocalFolder() / "settings.ini"; }
    std::filesystem::path LogPath() const { return LocalFolder() / "Logs" / "Scrivlet.log"; }

    // Reads the file afresh on each call. A missing file gives an empty list, and lines that don't
    // have the log's shape are skipped.
    std::vector<LoggedEvent> LogEvents() const
    {
        // A line such as `[time] [INFO] [application.exit] code=7` gives the event
        // `application.exit` and the fields `code=7`. Without text after the key the second group
        // doesn't match, and its string is empty.
        static const std::regex line(R"(^\[[^\]]*\] \[[A-Z]+\] \[([^\]]*)\](?: (.*))?$)");
        std::vector<LoggedEvent> events;
        std::ifstream file(LogPath());
        std::string text;
        while (std::getline(file, text)) {
            std::smatch match;
            if (std::regex_match(text, match, line))
                events.push_back({ match[1].str(), match[2].str() });
        }
        return events;
    }

    // Keeps the order of the file and repeated keys, so tests can compare positions and count
    // entries.
    std::vector<std::string> LogEventKeys() const
    {
        std::vector<std::string> keys;
        for (const LoggedEvent& event : LogEvents())
            keys.push_back(event.event);
        return keys;
    }

    std::shared_ptr<Tovalin::Testing::FakeDisplayService> displays =
        std::make_shared<Tovalin::Testing::FakeDisplayService>();
    std::shared_ptr<Tovalin::Testing::FakeNotificationManager> notifications =
        std::make_shared<Tovalin::Testing::FakeNotificationManager>();
    std::shared_ptr<Tovalin::Testing::FakeTrayIcon::Record> trayRecord =
        std::make_shared<Tovalin::Testing::FakeTrayIcon::Record>();
    Tovalin::Testing::FakePlatformBackend* platform = nullptr;
    std::unique_ptr<InkApplication> application;

private:
    // Must stay above the two variables, whose initialisers read its path; members are initialised
    // in the order they are declared.
    Tovalin::Testing::TemporaryDirectory m_folder;
    Tovalin::Testing::ScopedEnvironmentVariable m_dataHome { "XDG_DATA_HOME", (m_folder.Path() / "data").string() };
    Tovalin::Testing::ScopedEnvironmentVariable m_configHome { "XDG_CONFIG_HOME",
        (m_folder.Path() / "config").string() };
    // Empty until RunThen sets it. The loop hook tests for that, so a run started directly gets no
    // callback.
    std::function<void()> m_whileRunning;
};

} // namespace Scrivlet::Testing
