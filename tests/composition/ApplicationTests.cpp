/*
 * Constructs real application objects and checks the backend, theme and renderer options they end
 * up with, and that start-up is prompt. The tests depend on process-wide state: the current
 * application, the environment variables and the Win32 compatibility layer. The fixture therefore
 * clears that layer before and after each test and keeps the caller's renderer variables aside,
 * while the tests let each application go out of scope before they build another or check that
 * none is current.
 */
#include "tovalin/composition/Application.h"

#include "tests/support/FakePlatformBackend.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/properties/ResourceLookupResult.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

// A variable that a test sets has to be listed here, since both the saving of the environment and
// the clearing between table rows go through this list.
constexpr const char* RendererVariables[] = {
    "TOVALIN_GPU_RESOURCE_PROFILE",
    "TOVALIN_GPU_PROFILE",
    "TOVALIN_RENDERER_RESOURCE_CACHE_BYTES",
    "TOVALIN_GPU_MEMORY_BUDGET_BYTES",
    "TOVALIN_GPU_PRESENTATION_BUDGET_BYTES",
    "TOVALIN_GPU_ALLOCATION_BLOCK_BYTES",
    "TOVALIN_SOFTWARE_RENDERER_RESOURCE_CACHE_BYTES",
    "TOVALIN_GPU_ADAPTER_POLICY",
};

// Clears the renderer variables for a test and puts back what was there.
class RendererEnvironment {
public:
    // Saves and clears in one pass. An unset variable is stored as an empty optional, which keeps
    // it distinct from one that was set to an empty string.
    RendererEnvironment()
    {
        for (const char* name : RendererVariables) {
            const char* value = std::getenv(name);
            // The value is copied into a string before the variable is removed, because the
            // pointer from getenv may not outlive that change.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // Restores both kinds of entry: a saved value is written back over whatever the test left, and
    // a variable that was absent is removed again.
    ~RendererEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // A copy would restore the same variables a second time, so copying is ruled out.
    RendererEnvironment(const RendererEnvironment&) = delete;
    RendererEnvironment& operator=(const RendererEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override { Win32Compat::Testing::ResetState(); }

    // The argument vector points into the fixture's own buffer and ends with a null entry, as
    // main's would. It lives for the whole test, longer than the applications built from it.
    int argc = 1;
    char programName[16] = "composition";
    char* argv[2] = { programName, nullptr };
    RendererEnvironment environment;
};

ApplicationIdentity CompositionIdentity()
{
    return { "com.example.composition", "Example", "Composition", "Composition" };
}

// Looks the brush up by name and returns its colour. A missing resource and a brush that is not a
// solid colour both give a default Color, so callers see a colour mismatch instead of a crash.
Color ResourceBrushColor(ApplicationBase& app, const char* name)
{
    ValueBox value;
    // The requested type is the shared pointer to the base Brush, which is also the type unboxed
    // below; the two have to stay the same.
    const ResourceLookupResult result
        = app.TryFindResource(ResourceKey<>(name), &typeid(std::shared_ptr<Brush>), value);
    if (result.status != ResourceLookupStatus::Found)
        return Color();
    const auto* solid = dynamic_cast<const SolidColorBrush*>(value.Unbox<std::shared_ptr<Brush>>().get());
    return solid != nullptr ? solid->GetColor() : Color();
}

TEST_F(ApplicationTest, ComposesTheWin32BackendAndTheFluentThemeAndIsTheCurrentApplication)
{
    {
        Application app(argc, argv, CompositionIdentity(), 0);
        EXPECT_NE(dynamic_cast<Platform::Win32::Win32PlatformBackend*>(app.PlatformServices().GetBackend()), nullptr);
        EXPECT_EQ(Application::Current(), &app);

        // The variant is read from the application, not assumed, so the expected colours fit
        // whichever theme the settings lead to.
        const bool dark = app.ActualThemeVariant() == ThemeVariant::Dark();
        EXPECT_EQ(ResourceBrushColor(app, "ApplicationPageBackground"),
            dark ? Color::FromArgb(0xFF, 0x20, 0x20, 0x20) : Color::FromArgb(0xFF, 0xF3, 0xF3, 0xF3));
        EXPECT_EQ(ResourceBrushColor(app, "TextFillColorPrimary"),
            dark ? Color::FromArgb(0xFF, 0xFF, 0xFF, 0xFF) : Color::FromArgb(0xFF, 0x1B, 0x1B, 0x1B));
    }
    // The inner scope has ended by now, so this checks that the destructor clears the current
    // application.
    EXPECT_EQ(Application::Current(), nullptr);
}

// A product's application over a platform of the test's choosing.
class OptionsApplication final : public Application {
public:
    explicit OptionsApplication(ApplicationOptions&& options)
        : Application(std::move(options))
    {
    }
};

TEST_F(ApplicationTest, ASubclassMayRunOverThePlatformItIsGiven)
{
    {
        ApplicationOptions options;
        options.identity = CompositionIdentity();
        auto platform = std::make_unique<Testing::FakePlatformBackend>();
        // The raw pointer is taken before ownership moves into the options, as it is the only way
        // left to recognise the backend afterwards.
        Testing::FakePlatformBackend* backend = platform.get();
        options.platformBackend = std::move(platform);
        options.platformColorsWaitMs = 0;
        OptionsApplication app(std::move(options));
        EXPECT_EQ(app.PlatformServices().GetBackend(), backend);
        EXPECT_EQ(Application::Current(), &app);
        EXPECT_EQ(app.Identity().id, "com.example.composition");
    }
    EXPECT_EQ(Application::Current(), nullptr);
}

TEST_F(ApplicationTest, RendererOptionsAreReadFromTheEnvironmentAtConstruction)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> variables;
        RendererOptions expected;
    };
    // The row that asks for 2 GiB expects the same result as a normalized budget of 0x40000000
    // bytes, which is 1 GiB. Normalizing also settles the fields that depend on the budget.
    RendererOptions oneGiBBudget;
    oneGiBBudget.gpuMemoryBudgetBytes = 0x40000000;
    oneGiBBudget = RendererOptions::Normalize(oneGiBBudget);
    RendererOptions largeCache;
    // 95 MiB is 99,614,720 bytes. The row's "1g" is far above that and must come out as this
    // value.
    largeCache.resourceCacheBytes = 95ull << 20;
    // The expected options come from the reader itself, fed by a lookup that knows one variable.
    // The table can then show that "High-Performance" in the real environment means the same as
    // "throughput".
    RendererOptions throughput = Detail::ReadRendererOptions([](std::string_view name) -> std::optional<std::string> {
        if (name == "TOVALIN_GPU_PROFILE")
            return "throughput";
        return std::nullopt;
    });
    ASSERT_EQ(throughput.gpuFrameCount, 3u);
    const Case cases[] = {
        { "nothing set gives the defaults", {}, RendererOptions {} },
        { "a budget with blanks and a suffix is clamped", { { "TOVALIN_GPU_MEMORY_BUDGET_BYTES", " 2 GiB " } },
            oneGiBBudget },
        { "a resource cache beyond the room is cut", { { "TOVALIN_RENDERER_RESOURCE_CACHE_BYTES", "1g" } },
            largeCache },
        { "the fallback profile word", { { "TOVALIN_GPU_PROFILE", "High-Performance" } }, throughput },
        { "an unusable value is ignored", { { "TOVALIN_GPU_MEMORY_BUDGET_BYTES", "-5" } }, RendererOptions {} },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Variables outlive the row that set them, so each row starts by clearing the list. This
        // and the setting below must come before the application is built, since construction is
        // when they are read.
        for (const char* name : RendererVariables)
            ::unsetenv(name);
        for (const auto& [name, value] : row.variables)
            ::setenv(name, value, 1);
        Application app(argc, argv, CompositionIdentity(), 0);
        EXPECT_EQ(app.RendererOptions(), row.expected);
    }
}

// Win32 settings always hold values, so the bounded wait for the platform's
// colours never holds up start-up.
class StartupTimingApplication final : public Application {
public:
    using Application::Application;

    // Keeps its empty value until OnStartup runs, which lets the test tell whether start-up was
    // reached.
    std::chrono::steady_clock::time_point started {};

protected:
    void OnStartup(StartupEventArgs&) override
    {
        started = std::chrono::steady_clock::now();
        // Without this request Run would have no reason to return. The first argument is the exit
        // code that the test expects back from Run.
        RequestExit(0, true);
    }
};

TEST_F(ApplicationTest, StartupDoesNotWaitForPlatformColors)
{
    StartupTimingApplication app(argc, argv, CompositionIdentity(), 0);
    const std::shared_ptr<IPlatformSettings> settings = app.PlatformServices().GetBackend()->GetPlatformSettings();
    ASSERT_NE(settings, nullptr);
    // Establishes the condition the timing rests on: with values already present there is nothing
    // to wait for.
    EXPECT_TRUE(settings->HasValues());

    const auto runStarted = std::chrono::steady_clock::now();
    EXPECT_EQ(app.Run(), 0);
    // This must stop the test, because an unset start time minus the run's start is negative and
    // would pass the limit below.
    ASSERT_NE(app.started, std::chrono::steady_clock::time_point {});
    // The wait, had it happened, would last the full two seconds of the
    // default bound; start-up comes well before that.
    EXPECT_LT(app.started - runStarted, std::chrono::milliseconds(500));
}

} // namespace
} // namespace Tovalin
