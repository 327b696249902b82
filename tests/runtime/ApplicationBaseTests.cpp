/*
 * Runs ApplicationBase against fake platform, window and render backends and checks its lifecycle:
 * publication as the current application, session setup, startup, loop, shutdown and exit code,
 * along with themes, windows and culture. A test fills in the options, scripts the fake through a
 * raw pointer, and moves the options into the application. Run then opens a session, calls the
 * startup hook, enters the loop if there is a reason to, and calls the exit hook. Only one
 * application may be active at a time, so each must be destroyed before the next is constructed.
 */
#include "tovalin/runtime/ApplicationBase.h"

#include "tests/runtime/RecordingWindow.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/ApplicationInstanceException.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/ThemeBuilder.h"
#include "tovalin/styling/ThemePackage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakePlatformBackend;
using Testing::RecordingWindow;
using Testing::FakePlatformSettings;

// Counts the lifecycle hooks and lets a test inject code into startup or replace the exit code.
class TestApplication : public ApplicationBase {
public:
    using ApplicationBase::ApplicationBase;

    std::function<void()> onStartup;
    int startups = 0;
    int exits = 0;
    // A negative value leaves the exit code as it is; zero and above replace it in OnExit.
    std::int32_t exitCodeOverride = -1;

protected:
    void OnStartup(StartupEventArgs&) override
    {
        // Counted before the callback runs, so a startup that throws is counted too.
        ++startups;
        if (onStartup)
            onStartup();
    }
    void OnExit(ExitEventArgs& args) override
    {
        ++exits;
        if (exitCodeOverride >= 0)
            args.exitCode = exitCodeOverride;
    }
};

// Stores the colours handed to each build in a vector owned by the test, which must outlive the
// builder. Without a vector nothing is recorded.
class RecordingThemeBuilder final : public ThemeBuilder {
public:
    RecordingThemeBuilder(ThemeVariant variant, bool dependsOnColors, std::vector<std::optional<PlatformColorValues>>* builds)
        : variant(variant), dependsOnColors(dependsOnColors), builds(builds)
    {
    }

    // An empty optional is stored as well, so a test can tell a build made without platform
    // colours from one made with them.
    void Build(const std::optional<PlatformColorValues>& colors, ThemePackage& package) override
    {
        if (builds)
            builds->push_back(colors);
        package.SetThemeVariant(variant);
    }
    // The answer is fixed at construction, whatever the colours are, so a test decides alone
    // whether a colour change leads to a rebuild.
    bool DependsOnPlatformColors(const PlatformColorValues&) const override { return dependsOnColors; }

private:
    ThemeVariant variant;
    bool dependsOnColors;
    std::vector<std::optional<PlatformColorValues>>* builds;
};

class ApplicationBaseTest : public ::testing::Test {
protected:
    // Each call creates a new fake and points `backend` at it, so a test has to script the fake
    // after this call and before a later one replaces the pointer.
    ApplicationOptions MakeOptions(ApplicationIdentity identity = {"com.example.notes", "", "", ""})
    {
        auto fake = std::make_unique<FakePlatformBackend>();
        // The pointer is taken before ownership moves into the options and from there into the
        // application.
        backend = fake.get();
        ApplicationOptions options;
        options.identity = std::move(identity);
        options.platformBackend = std::move(fake);
        options.renderDevice = std::make_unique<Testing::FakeWindowRenderDevice>();
        // Keeps the tests in which no colours arrive short; a test that needs a longer wait
        // overrides it.
        options.platformColorsWaitMs = 50;
        return options;
    }

    // Shown and registered; destroy it before the application.
    template <class WindowType = Window>
    static std::shared_ptr<WindowType> ShowWindow(
        ApplicationBase& app, Window* owner = nullptr, WindowKind kind = WindowKind::Normal)
    {
        auto window = std::make_shared<WindowType>();
        // Kind and owner are set before the window is shown, so it is registered with its final
        // role.
        window->SetKind(kind);
        if (owner)
            window->SetOwner(owner);
        // The application receives plain pointers here; the returned shared pointer is what the
        // test holds to keep the window alive.
        app.ShowWindows({window.get()}, window.get());
        return window;
    }

    // Not owned. It is valid only while the options or the application that hold the fake exist.
    FakePlatformBackend* backend = nullptr;
};

TEST(ApplicationIdentityRules, CompletesNamesAndRefusesMalformedIds)
{
    struct Case {
        ApplicationIdentity given;
        bool valid;
        std::string productName;
        std::string displayName;
    };
    // When no product name is given it is the last dotted segment of the id, and a missing display
    // name falls back to the product name: "a_b-c.d9" gives "d9", but the display name given with
    // it, "Shown", is kept. Letters, digits, underscore and hyphen pass within a segment; a dot at
    // either end, a space and non-ASCII bytes are refused.
    const Case cases[] = {
        {{"com.example.notes", "", "", ""}, true, "notes", "notes"},
        {{"notes", "", "", ""}, true, "notes", "notes"},
        {{"com.example.notes", "", "Notes", ""}, true, "Notes", "Notes"},
        {{"", "", "", ""}, true, "", ""},
        {{"a_b-c.d9", "", "", "Shown"}, true, "d9", "Shown"},
        {{".com.example", "", "", ""}, false, "", ""},
        {{"com.example.", "", "", ""}, false, "", ""},
        {{"com.exa mple", "", "", ""}, false, "", ""},
        {{"com.\xC3\xA9xample", "", "", ""}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.id);
        if (!c.valid) {
            EXPECT_THROW(Detail::ValidateAndCompleteIdentity(c.given), std::invalid_argument);
            continue;
        }
        ApplicationIdentity completed = Detail::ValidateAndCompleteIdentity(c.given);
        EXPECT_EQ(completed.productName, c.productName);
        EXPECT_EQ(completed.displayName, c.displayName);
    }
}

TEST_F(ApplicationBaseTest, OnlyOneApplicationIsActiveAtATime)
{
    auto first = std::make_unique<TestApplication>(MakeOptions());
    EXPECT_EQ(ApplicationBase::Current(), first.get());
    try {
        TestApplication second(MakeOptions());
        FAIL() << "a second application was constructed";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Only one Tovalin ApplicationBase can be active at a time.");
    }
    // The refused constructor must not disturb the application that is already published.
    EXPECT_EQ(ApplicationBase::Current(), first.get());
    first.reset();
    EXPECT_EQ(ApplicationBase::Current(), nullptr);
    EXPECT_THROW(ApplicationBase::CurrentOrThrow(), std::logic_error);
    TestApplication third(MakeOptions());
    EXPECT_EQ(&ApplicationBase::CurrentOrThrow(), &third);
}

TEST_F(ApplicationBaseTest, PublicationChangesGenerationAndIsBoundToTheOwnerThread)
{
    std::vector<std::pair<ApplicationBase*, std::uint64_t>> seen;
    // Subscribed before the application exists, so that both its publication and its withdrawal
    // are seen.
    Subscription subscription = ApplicationBase::SubscribeCurrentChanged(
        [&seen](ApplicationBase* app, std::uint64_t generation) { seen.emplace_back(app, generation); });
    std::uint64_t before = ApplicationBase::CurrentGeneration();
    {
        TestApplication app(MakeOptions());
        EXPECT_EQ(ApplicationBase::CurrentGeneration(), before + 1);
        EXPECT_EQ(ApplicationBase::CurrentOnThisThread(), &app);
        // Starts out as a non-null pointer, so the null checked below can only have been written
        // by the other thread.
        ApplicationBase* elsewhere = &app;
        std::thread([&elsewhere] { elsewhere = ApplicationBase::CurrentOnThisThread(); }).join();
        EXPECT_EQ(elsewhere, nullptr);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, before + 1);
    // Withdrawal is a change of its own: it reports a null application and raises the generation a
    // second time.
    EXPECT_EQ(seen[1], std::make_pair(static_cast<ApplicationBase*>(nullptr), before + 2));
}

TEST_F(ApplicationBaseTest, AttachesToTheBackendAndDetachesOnDestruction)
{
    auto options = MakeOptions({"com.example.notes", "Example", "", ""});
    // The identity resolved by the backend takes precedence over the one in the options. Its
    // missing product name is completed again, from the new id, which gives "tool".
    backend->resolvedIdentity = ApplicationIdentity{"org.other.tool", "Other", "", ""};
    FakePlatformBackend* fake = backend;
    {
        TestApplication app(std::move(options));
        EXPECT_EQ(app.Identity().id, "org.other.tool");
        EXPECT_EQ(app.Identity().productName, "tool");
        EXPECT_EQ(fake->presentationMode, 0);
        EXPECT_EQ(fake->attachedDispatchers, std::vector<bool>{true});

        // A post from another thread wakes the platform loop.
        int before = fake->wakeCount.load();
        std::thread([&app] { app.Dispatcher().GetHandle().Post([] {}); }).join();
        // Compared with a count taken just before, because construction may already have woken the
        // loop.
        EXPECT_EQ(fake->wakeCount.load(), before + 1);
        app.Dispatcher().ProcessQueue();
        EXPECT_EQ(fake->attachedDispatchers.size(), 1u);
    }
}

TEST_F(ApplicationBaseTest, FailedConstructionLeavesNoActiveApplicationBehind)
{
    auto options = MakeOptions();
    // The backend's refusal surfaces as an exception from the constructor, so no destructor of the
    // application will run to withdraw it. The constructor has to leave the current pointer clear
    // by itself.
    backend->rejectPresentationMode = true;
    EXPECT_THROW(TestApplication app(std::move(options)), std::logic_error);
    EXPECT_EQ(ApplicationBase::Current(), nullptr);
    // A successful construction right after the failure shows that the slot for the active
    // application is free again.
    TestApplication next(MakeOptions());
    EXPECT_EQ(ApplicationBase::Current(), &next);

    auto badResolution = MakeOptions();
    backend->resolvedIdentity = ApplicationIdentity{"bad.", "", "", ""};
    EXPECT_THROW(TestApplication(std::move(badResolution)), std::logic_error);
}

TEST_F(ApplicationBaseTest, CopiesLaunchArgumentsWithNullEntriesAsEmpty)
{
    char program[] = "notes";
    char flag[] = "--quiet";
    // The null sits in the middle on purpose: the count of 3 decides how many entries are read,
    // not the first null.
    char* argv[] = {program, nullptr, flag};
    TestApplication app(MakeOptions(), 3, argv);
    std::vector<std::string> seen;
    // The session is requested before the startup hook runs, so the arguments can already be read
    // here.
    app.onStartup = [&] { seen = backend->sessionRequest->arguments; };
    app.Run();
    EXPECT_EQ(seen, (std::vector<std::string>{"notes", "", "--quiet"}));
}

TEST_F(ApplicationBaseTest, SingleInstanceWithoutIdFailsBeforeAskingTheBackend)
{
    // An identity without an id is good enough for construction; the single-instance mode needs
    // one only when Run is called.
    auto options = MakeOptions({"", "", "Notes", ""});
    options.instanceMode = ApplicationOptions::SingleInstance;
    TestApplication app(std::move(options));
    try {
        app.Run();
        FAIL();
    } catch (const ApplicationInstanceException& error) {
        EXPECT_EQ(error.Code(), 1);
        EXPECT_STREQ(error.what(), "ApplicationOptions.identity.id is required for a single-instance application.");
    }
    // The request stays unset because the id is checked before a session is opened.
    EXPECT_FALSE(backend->sessionRequest.has_value());
}

TEST_F(ApplicationBaseTest, ForwardedLaunchReturnsZeroWithoutHooks)
{
    auto options = MakeOptions();
    options.instanceMode = ApplicationOptions::SingleInstance;
    backend->sessionStatus = PlatformApplicationSessionStatus::Forwarded;
    TestApplication app(std::move(options));
    // Another instance has taken over the launch, so Run returns at once and neither hook is
    // called.
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.startups, 0);
    EXPECT_EQ(app.exits, 0);
    EXPECT_TRUE(backend->sessionRequest->singleInstance);
}

TEST_F(ApplicationBaseTest, SessionFailuresMapToInstanceExceptionCodes)
{
    struct Case {
        std::int32_t status;
        std::string message;
        std::int32_t code;
        std::string what;
    };
    // Statuses 2 to 6 map to codes 0 to 4. The unknown status 42 falls back to code 2. The
    // backend's text is used as the message where it gives one, otherwise the general sentence.
    const Case cases[] = {
        {2, "", 0, "The single-instance application contract could not be established."},
        {3, "ApplicationOptions.identity.id is required for a single-instance application.", 1,
         "ApplicationOptions.identity.id is required for a single-instance application."},
        {4, "Could not create the single-instance ownership mutex.", 2,
         "Could not create the single-instance ownership mutex."},
        {5, "The primary application instance did not accept the launch activation.", 3,
         "The primary application instance did not accept the launch activation."},
        {6, "", 4, "The single-instance application contract could not be established."},
        {42, "", 2, "The single-instance application contract could not be established."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto options = MakeOptions();
        backend->sessionStatus = static_cast<PlatformApplicationSessionStatus>(c.status);
        backend->sessionMessage = c.message;
        // Constructed inside the loop body, so that it is destroyed before the next case
        // constructs another application.
        TestApplication app(std::move(options));
        try {
            app.Run();
            ADD_FAILURE() << "Run succeeded";
        } catch (const ApplicationInstanceException& error) {
            EXPECT_EQ(error.Code(), c.code);
            EXPECT_EQ(std::string(error.what()), c.what);
        }
        EXPECT_EQ(app.startups, 0);
    }
}

TEST_F(ApplicationBaseTest, WithoutWindowsTheLoopIsSkippedAndExitRuns)
{
    TestApplication app(MakeOptions());
    app.exitCodeOverride = 9;
    // The code set in OnExit is what Run returns, even though nobody requested an exit.
    EXPECT_EQ(app.Run(), 9);
    EXPECT_EQ(backend->loopsStarted, 0);
    EXPECT_EQ(app.startups, 1);
    EXPECT_EQ(app.exits, 1);
    EXPECT_EQ(backend->sessionLog->readyCalls, 1);
    // The session lasts for one run only and is gone when Run returns.
    EXPECT_TRUE(backend->sessionLog->destroyed);

    // A later run does not start up again.
    EXPECT_EQ(app.Run(), 9);
    EXPECT_EQ(app.startups, 1);
    // Startup happens once per application, but the exit hook belongs to each completed run.
    EXPECT_EQ(app.exits, 2);
}

TEST_F(ApplicationBaseTest, LoopRunsUntilAnExitIsRequestedFromAnotherThread)
{
    TestApplication app(MakeOptions());
    // With mode 2 the loop is entered although there is no window. In the default mode Run would
    // skip it, and the hook below would not be called.
    app.Lifetime().SetShutdownMode(2);
    std::thread poster;
    backend->onLoopStarted = [&](int) {
        // The handle is obtained on the owner thread and copied into the new one. Only the posting
        // happens there; RequestExit itself runs from the queue on the owner thread, where it is
        // permitted.
        poster = std::thread([handle = app.Dispatcher().GetHandle(), &app] {
            handle.Post([&app] { app.RequestExit(7, false); });
        });
    };
    EXPECT_EQ(app.Run(), 7);
    // The thread must be joined before its object is destroyed, otherwise std::terminate is
    // called.
    poster.join();
    EXPECT_EQ(backend->loopsStarted, 1);
    EXPECT_EQ(app.exits, 1);
}

TEST_F(ApplicationBaseTest, LoopResultBecomesTheExitCode)
{
    TestApplication app(MakeOptions());
    app.Lifetime().SetShutdownMode(2);
    // No exit is requested from the application here; the value the platform loop ends with is
    // taken as the exit code.
    backend->onLoopStarted = [this](int) { backend->Quit(12); };
    EXPECT_EQ(app.Run(), 12);
}

TEST_F(ApplicationBaseTest, ShutdownRequestsCanBeCancelledButForcedShutdownCannot)
{
    TestApplication app(MakeOptions());
    app.Lifetime().SetShutdownMode(2);
    int requests = 0;
    Subscription veto = app.Lifetime().ConnectShutdownRequested([&requests](ShutdownRequestedEventArgs& args) {
        ++requests;
        args.cancel = true;
    });
    // Starts as true, so the check for false below also proves that the loop hook ran.
    bool requestAccepted = true;
    backend->onLoopStarted = [&](int) {
        requestAccepted = app.Lifetime().RequestShutdown(3);
        // Shutdown does not ask the handlers: the request count stays at 1 and the veto has no
        // effect. Without this call the loop would go on after the refused request.
        app.Lifetime().Shutdown(3);
    };
    EXPECT_EQ(app.Run(), 3);
    EXPECT_FALSE(requestAccepted);
    EXPECT_EQ(requests, 1);
}

TEST_F(ApplicationBaseTest, HandlersMayChangeTheRequestedExitCode)
{
    TestApplication app(MakeOptions());
    // The handler changes the code without cancelling, so the request for 5 is still accepted and
    // Run returns 21.
    Subscription change = app.Lifetime().ConnectShutdownRequested([](ShutdownRequestedEventArgs& args) {
        args.exitCode = 21;
    });
    // The request is made from the startup hook, so an exit must also work before the main loop
    // has been entered.
    app.onStartup = [&app] { EXPECT_TRUE(app.RequestExit(5, false)); };
    EXPECT_EQ(app.Run(), 21);
}

TEST_F(ApplicationBaseTest, AWindowThatRefusesToCloseKeepsTheApplicationRunning)
{
    TestApplication app(MakeOptions());
    auto stubborn = ShowWindow(app);
    auto popup = ShowWindow(app, stubborn.get(), WindowKind::PopupRoot);
    int closeRequests = 0;
    // Cancels each closing request it receives, so the window gives way only to a forced exit.
    Subscription refuse = stubborn->SubscribeClosing([&closeRequests](Window&, WindowClosingEventArgs& args) {
        ++closeRequests;
        args.Cancel = true;
    });

    EXPECT_FALSE(app.RequestExit(5, false));
    EXPECT_EQ(closeRequests, 1);
    // The owned popup is closed even though its owner refused and the application goes on running.
    EXPECT_TRUE(popup->IsClosed());
    // The refused request left nothing pending: the next one asks again.
    EXPECT_FALSE(app.RequestExit(5, false));
    EXPECT_EQ(closeRequests, 2);

    // The second argument forces the exit: the window is closed in spite of its handler, and the
    // code is that of this request, not the refused 5.
    EXPECT_TRUE(app.RequestExit(6, true));
    EXPECT_TRUE(stubborn->IsClosed());
    EXPECT_EQ(app.ExitCode(), 6);
}

TEST_F(ApplicationBaseTest, StartupFailureIsRetriedByTheNextRun)
{
    TestApplication app(MakeOptions());
    app.onStartup = [] { throw std::runtime_error("startup failed"); };
    EXPECT_THROW(app.Run(), std::runtime_error);
    // A startup that throws skips the exit hook. The session is still destroyed, and it was never
    // reported as ready.
    EXPECT_EQ(app.exits, 0);
    EXPECT_TRUE(backend->sessionLog->destroyed);
    EXPECT_EQ(backend->sessionLog->readyCalls, 0);

    app.onStartup = nullptr;
    EXPECT_EQ(app.Run(), 0);
    // Startup counts as done only once it has succeeded, so the second run calls it again. The
    // failed attempt is included in the 2.
    EXPECT_EQ(app.startups, 2);
}

TEST_F(ApplicationBaseTest, RunIsNotReentrant)
{
    TestApplication app(MakeOptions());
    std::string message;
    // The nested call is made and caught inside the hook, so the outer run is unaffected and
    // finishes normally.
    app.onStartup = [&] {
        try {
            app.Run();
        } catch (const std::logic_error& error) {
            message = error.what();
        }
    };
    app.Run();
    EXPECT_EQ(message, "ApplicationBase is already running.");
}

TEST_F(ApplicationBaseTest, RunRequiresABackend)
{
    ApplicationOptions options;
    // Construction without a backend succeeds; the requirement is enforced by Run.
    TestApplication app(std::move(options));
    try {
        app.Run();
        FAIL();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "ApplicationBase requires a platform backend.");
    }
    // Not left running.
    EXPECT_THROW(app.Run(), std::logic_error);
}

TEST_F(ApplicationBaseTest, OperationsFromAnotherThreadAreRefused)
{
    TestApplication app(MakeOptions());
    std::string message;
    std::thread([&] {
        // The exception has to be caught on the thread that raised it, because leaving a thread
        // function with an exception ends the process. The message is read only after the join, so
        // the two threads do not race for it.
        try {
            app.RequestExit(1, true);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

// Adds platform settings and a theme that depends on their colours. The settings object is shared
// between the fixture and the backend, so a test can report new values while the application is
// running.
class PlatformColorsTest : public ApplicationBaseTest {
protected:
    ApplicationOptions MakeThemedOptions(bool settingsHaveValues)
    {
        auto options = MakeOptions();
        settings = std::make_shared<FakePlatformSettings>();
        // Set before the application is constructed, because this decides whether colours are
        // available from the beginning.
        settings->hasValues = settingsHaveValues;
        backend->settings = settings;
        // The builder writes into the fixture's vector, which outlives an application that is
        // local to a test.
        options.theme = std::make_unique<RecordingThemeBuilder>(ThemeVariant::Light(), true, &builds);
        return options;
    }

    std::shared_ptr<FakePlatformSettings> settings;
    std::vector<std::optional<PlatformColorValues>> builds;
};

TEST_F(PlatformColorsTest, StartsWithDefaultColorsWhenThePlatformNeverReports)
{
    TestApplication app(MakeThemedOptions(false));
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(app.Run(), 0);
    auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(app.startups, 1);
    // The application asks the platform for its colours once before it gives up waiting.
    EXPECT_EQ(settings->refreshRequests.load(), 1);
    // The lower bound is the wait configured in the fixture, which shows that the application did
    // wait. The upper bound is generous so that a slow machine does not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(50));
    EXPECT_LT(waited, std::chrono::seconds(5));
    ASSERT_EQ(builds.size(), 1u); // only the build at construction
    EXPECT_FALSE(builds[0].has_value());
}

TEST_F(PlatformColorsTest, ColorsReportedDuringTheWaitAreApplied)
{
    auto options = MakeThemedOptions(false);
    // Twice the five seconds allowed below, so finishing in time proves that the report ended the
    // wait and not the timeout.
    options.platformColorsWaitMs = 10'000;
    TestApplication app(std::move(options));
    PlatformColorValues dark;
    dark.ThemeKind = PlatformThemeKind::Dark;
    dark.Accent = Color(0xFFD47800);
    std::thread reporter;
    // Waiting for colours runs the platform loop, so this hook fires although the application has
    // no window.
    backend->onLoopStarted = [&](int) {
        reporter = std::thread([&, fake = backend] {
            // The values are stored before the loop is woken; in the opposite order the loop could
            // wake, find nothing new and go back to waiting.
            settings->ReportValues(dark);
            fake->WakeEventLoop();
        });
    };
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(app.Run(), 0);
    reporter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The first build took place at construction, the second with the reported colours.
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[1], dark);
}

TEST_F(PlatformColorsTest, ColorChangesRebuildADependentTheme)
{
    TestApplication app(MakeThemedOptions(true));
    PlatformColorValues changed;
    changed.ThemeKind = PlatformThemeKind::HighContrast;
    // The change is handled without Run: the rebuild has already happened when this call returns.
    settings->RaiseColorValuesChanged(changed);
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[1], changed);
}

TEST_F(ApplicationBaseTest, ThemeReplacementSetsVariantAndRefusesReentry)
{
    TestApplication app(MakeOptions());
    auto window = ShowWindow<RecordingWindow>(app);
    EXPECT_EQ(app.ActualThemeVariant(), ThemeVariant::Default());
    try {
        app.SetTheme(nullptr);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Application theme cannot be null.");
    }

    std::string reentryMessage;
    IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread();
    ASSERT_NE(scope, nullptr);
    // Called while the replacement is under way. The nested attempt is caught here, so the
    // exception does not reach the outer SetTheme, which then completes with the dark theme.
    Subscription onTheme = scope->SubscribeThemeChanged([&] {
        try {
            app.SetTheme(std::make_unique<RecordingThemeBuilder>(ThemeVariant::Light(), false, nullptr));
        } catch (const std::logic_error& error) {
            reentryMessage = error.what();
        }
    });
    app.SetTheme(std::make_unique<RecordingThemeBuilder>(ThemeVariant::Dark(), false, nullptr));
    EXPECT_EQ(reentryMessage, "ThemePackage replacement cannot be reentrant.");
    EXPECT_EQ(app.ActualThemeVariant(), ThemeVariant::Dark());
    EXPECT_EQ(scope->GetThemePackage().GetThemeVariant(), ThemeVariant::Dark());
    // The theme reset, after the notification of the window's new variant.
    EXPECT_EQ(window->resourceChanges.back(), ResourceChangeKind::Reset);
    // One notification of each kind for the whole replacement; the refused nested attempt added
    // none.
    EXPECT_EQ(window->styleNotifications, 1);
    EXPECT_EQ(window->dataTemplateNotifications, 1);
    EXPECT_EQ(&scope->GetThemeDataTemplates(), &scope->GetThemePackage().GetDataTemplates());
    // Once a theme is in use its data templates can no longer be changed.
    EXPECT_TRUE(scope->GetThemeDataTemplates().IsSealed());

    // The replacement is over: a new theme is accepted.
    onTheme.Reset();
    // With the handler disconnected, this replacement does not set off another nested attempt.
    app.SetTheme(std::make_unique<RecordingThemeBuilder>(ThemeVariant::Light(), false, nullptr));
    EXPECT_EQ(app.ActualThemeVariant(), ThemeVariant::Light());
}

// Builds a theme whose one deferred group, when first looked up, runs `duringFactory`
// and adds a resource and a style rule.
class DeferredGroupThemeBuilder final : public ThemeBuilder {
public:
    explicit DeferredGroupThemeBuilder(std::function<void()> duringFactory) : duringFactory(std::move(duringFactory)) {}

    // Only registers the group under its key; the factory runs later. It captures this builder,
    // which must therefore still be alive when the group is first looked up.
    void Build(const std::optional<PlatformColorValues>&, ThemePackage& package) override
    {
        const ResourceKey<> keys[] = { Key() };
        package.AddDeferredGroup(keys, {}, [this](ThemePackage& target) {
            duringFactory();
            target.GetResources().Add(ResourceKey<int>(Key()), 1);
            target.GetStyles().AddRule(StyleRule());
        });
    }

    // The same key announces the group, is filled by the factory and is looked up by the test, so
    // all three have to go through this function.
    static ResourceKey<> Key() { return ResourceKey<>("ApplicationBaseTests.Deferred"); }

private:
    std::function<void()> duringFactory;
};

TEST_F(ApplicationBaseTest, ThemeReplacementWaitsForDeferredGroupsEvenWhenTheirAnnouncementFails)
{
    TestApplication app(MakeOptions());
    IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread();
    ASSERT_NE(scope, nullptr);
    std::string refusal;
    // The factory does not run during this SetTheme. It runs at the lookup further down, and only
    // then is the inner replacement tried and refused.
    app.SetTheme(std::make_unique<DeferredGroupThemeBuilder>([&] {
        try {
            app.SetTheme(std::make_unique<RecordingThemeBuilder>(ThemeVariant::Light(), false, nullptr));
        } catch (const std::logic_error& error) {
            refusal = error.what();
        }
    }));
    // Refers to the package in use and is not touched again after the replacement at the end of
    // the test.
    ThemePackage& package = scope->GetThemePackage();
    // The rule added by the factory raises this event, so the failure comes after the group has
    // been filled and while its changes are being announced.
    Subscription failing = package.GetStyles().ConnectChanged([] { throw std::runtime_error("style handler failed"); });

    ValueBox value;
    // The lookup materializes the group, and the handler's exception travels out through it to the
    // caller.
    EXPECT_THROW(package.GetResources().TryGetResource(DeferredGroupThemeBuilder::Key(), &typeid(int), value, ThemeVariant::Light()),
        std::runtime_error);
    EXPECT_EQ(refusal, "ThemePackage replacement cannot occur while a deferred theme group is materializing.");
    // The flag must be cleared on the failing path too; if it stayed set, later theme replacements
    // would be refused.
    EXPECT_FALSE(package.IsMaterializing());

    failing.Reset();
    app.SetTheme(std::make_unique<RecordingThemeBuilder>(ThemeVariant::Dark(), false, nullptr));
    EXPECT_EQ(app.ActualThemeVariant(), ThemeVariant::Dark());
}

TEST_F(ApplicationBaseTest, ApplicationDataTemplateChangesReachEveryWindow)
{
    TestApplication app(MakeOptions());
    auto first = ShowWindow<RecordingWindow>(app);
    auto second = ShowWindow<RecordingWindow>(app);
    IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread();
    ASSERT_NE(scope, nullptr);

    // A null template is enough here, since only the change notification matters.
    scope->GetDataTemplates().Add(nullptr);
    EXPECT_EQ(first->dataTemplateNotifications, 1);
    EXPECT_EQ(second->dataTemplateNotifications, 1);
    // A change of data templates must not be announced as a change of styles.
    EXPECT_EQ(first->styleNotifications, 0);
}

TEST_F(ApplicationBaseTest, ActivationShowsOrActivatesTheMainWindow)
{
    TestApplication app(MakeOptions());
    // Mode 2 lets the loop start although the main window has not been shown yet.
    app.Lifetime().SetShutdownMode(2);
    auto main = std::make_shared<Window>();
    app.Lifetime().SetMainWindow(main.get());

    struct Case {
        std::int32_t kind;
        bool handled;
        std::size_t shows;
        int activations;
    };
    const Case cases[] = {
        {0, true, 1, 0}, // no native window yet: shown with activation
        {7, true, 1, 1}, // unknown kinds count as 1; a live window is activated
        {2, false, 1, 1},
        {3, false, 1, 1},
    };
    // Forwarded launches arrive while the loop runs.
    backend->onLoopStarted = [&](int) {
        // This is the callback handed to the platform for forwarded launches. It belongs to the
        // session request, so it can be reached only once Run has opened the session.
        auto& activate = backend->sessionRequest->activate;
        int activationsBefore = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            EXPECT_EQ(activate({c.kind, {"--open"}}), c.handled);
            // Looked up after each activation, because the native window is created only by the
            // first one.
            auto* native = dynamic_cast<Testing::FakeWindowBackend*>(main->GetBackend());
            ASSERT_NE(native, nullptr);
            // Showing the window may count as an activation of its own, so the count after the
            // first case is the baseline for the others.
            if (c.kind == 0)
                activationsBefore = native->activations;
            EXPECT_EQ(native->shows.size(), c.shows);
            EXPECT_EQ(native->activations - activationsBefore, c.activations);
        }
        // Nothing else ends the loop in this test; the shutdown also closes the main window.
        app.Lifetime().Shutdown(0);
    };
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(main->IsClosed());
}

TEST_F(ApplicationBaseTest, MainWindowRefusesAClosedWindow)
{
    TestApplication app(MakeOptions());
    app.Lifetime().SetShutdownMode(2);
    auto main = ShowWindow(app);
    auto closed = ShowWindow(app);
    closed->Close();
    app.Dispatcher().ProcessQueue(); // closes run from the queue
    try {
        app.Lifetime().SetMainWindow(closed.get());
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Main window cannot be a closed window.");
    }
    EXPECT_EQ(app.Lifetime().MainWindow(), main.get());
    // The refused call left the earlier main window in place, whereas null is accepted and clears
    // it.
    app.Lifetime().SetMainWindow(nullptr);
    EXPECT_EQ(app.Lifetime().MainWindow(), nullptr);
}

TEST_F(ApplicationBaseTest, CultureFollowsThePlatformAndOverrides)
{
    auto options = MakeOptions();
    auto settings = std::make_shared<FakePlatformSettings>();
    // Set before construction, since the application takes its first culture from the settings at
    // that point.
    settings->localeName = "ar-EG";
    backend->settings = settings;
    TestApplication app(std::move(options));
    EXPECT_EQ(app.Localization().CurrentCulture(), "ar-EG");
    EXPECT_TRUE(app.IsRightToLeft());

    int changes = 0;
    Subscription onChange = app.SubscribeCultureChanged([&changes] { ++changes; });
    app.SetCultureOverride("de");
    EXPECT_FALSE(app.IsRightToLeft());
    // The platform's locale moves on behind the override. The new value becomes visible only after
    // the override has been lifted.
    settings->localeName = "fa-IR";
    app.RefreshSystemCulture(); // the override stays in force
    EXPECT_EQ(app.Localization().CurrentCulture(), "de");
    app.SetCultureOverride("");
    EXPECT_EQ(app.Localization().CurrentCulture(), "fa-IR");
    // One change to "de" and one to "fa-IR". The refresh in between left the effective culture
    // alone and raised nothing.
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace Tovalin
