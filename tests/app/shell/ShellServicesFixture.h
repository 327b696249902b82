/*
 * Builds an InkApplication on fake services for tests that call it directly, without running it.
 * Two temporary folders are put into the environment before the application is constructed, so its
 * settings and log stay out of the user's own folders. The notification manager and launcher are
 * shared with the tests, which read what was recorded and set the replies. Text catalogs are not
 * loaded by the constructor; a test that compares localized text calls LoadCatalogs first.
 */
#pragma once

#include "app/shell/InkApplication.h"

#include "tests/support/FakeLauncher.h"
#include "tests/support/FakeNotificationManager.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/services/AssetManager.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace Scrivlet::Testing {

// The application over the fake platform, with fake notification and launcher
// services, and its folders in a private temporary folder.
class ShellServicesFixture {
public:
    // Without an asset manager the application serves its compiled package.
    explicit ShellServicesFixture(std::unique_ptr<Tovalin::AssetManager> assets = nullptr)
    {
        auto backend = std::make_unique<Tovalin::Testing::FakePlatformBackend>();
        // Kept before the backend is moved into the options, since tests change its services
        // later. The pointer does not own the backend.
        platform = backend.get();
        // Services are attached before the application is constructed, so it finds them from the
        // start.
        platform->notificationManager = notifications;
        platform->launcher = launcher;
        Tovalin::ApplicationOptions options;
        options.identity = BuildApplicationIdentity();
        options.platformBackend = std::move(backend);
        options.renderDevice = std::make_unique<Tovalin::Testing::FakeWindowRenderDevice>();
        // The program's own theme, as it starts with.
        options.theme = std::make_unique<Tovalin::Themes::Fluent::FluentTheme>(Tovalin::Themes::Fluent::FluentThemeOptions {});
        options.assetManager = std::move(assets);
        options.platformColorsWaitMs = 0;
        application = std::make_unique<InkApplication>(std::move(options));
    }

    // The application goes first, while its folders, environment variables and fake services still
    // exist.
    ~ShellServicesFixture() { application.reset(); }

    void LoadCatalogs()
    {
        application->Localization().LoadCatalogs(
            application->Assets(), Tovalin::AssetUri::Parse("asset://com.dovrendal.scrivlet/i18n/"));
    }

    // The whole application log so far; empty when it was never written.
    std::string LogText() const
    {
        std::ifstream in(dataFolder.Path() / "Dovrendal" / "Scrivlet" / "Logs" / "Scrivlet.log", std::ios::binary);
        // A file that cannot be opened yields no characters, so the result is an empty string and
        // not an error.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The order of these members matters: the variables below read the folder paths, and both are
    // in place before the constructor body builds the application.
    Tovalin::Testing::TemporaryDirectory dataFolder;
    Tovalin::Testing::TemporaryDirectory configFolder;
    Tovalin::Testing::ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", dataFolder.Path().string()};
    Tovalin::Testing::ScopedEnvironmentVariable configHome{"XDG_CONFIG_HOME", configFolder.Path().string()};
    std::shared_ptr<Tovalin::Testing::FakeNotificationManager> notifications =
        std::make_shared<Tovalin::Testing::FakeNotificationManager>();
    std::shared_ptr<Tovalin::Testing::FakeLauncher> launcher = std::make_shared<Tovalin::Testing::FakeLauncher>();
    // Points into the application's backend and must not be used once the application is gone.
    Tovalin::Testing::FakePlatformBackend* platform = nullptr;
    std::unique_ptr<InkApplication> application;
};

} // namespace Scrivlet::Testing
