#include "app/windows/InkFeedbackWindow.h"

#include "app/shell/InkApplication.h"
#include "app/windows/SupportLinks.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
#include "tests/runtime/DispatcherPump.h"
#include "tests/support/FakeDisplayService.h"
#include "tests/support/FakeLauncher.h"
#include "tests/support/FakePlatformBackend.h"
#include "tests/support/FakeWindowBackend.h"
#include "tests/support/ManualDelayedCallbacks.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/HyperlinkButton.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/platform/IClipboard.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/datatransfer/DataTransfer.h"
#include "tovalin/services/system/SystemDescription.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

// A clipboard that keeps the texts written to it, or refuses them.
class FeedbackTestClipboard final : public Tovalin::IClipboard {
public:
    bool supportsSystem = true;
    bool writes = true;
    std::vector<std::string> texts;

    bool SupportsKind(Tovalin::ClipboardKind kind) override
    {
        return supportsSystem && kind == Tovalin::ClipboardKind::System;
    }
    Tovalin::AsyncOperation ReadAsync(Tovalin::ClipboardKind, std::function<void(Tovalin::ClipboardReadResult)>) override
    {
        return {};
    }
    bool Clear(Tovalin::ClipboardKind) override { return true; }
    Tovalin::Subscription ConnectChanged(std::function<void(Tovalin::ClipboardKind)>) override { return {}; }
    Tovalin::NativeFileExportCheck ExportNativeFiles(const Tovalin::DataTransfer& data) override
    {
        return data.ExportNativeFiles();
    }
    bool Write(Tovalin::ClipboardKind, const Tovalin::DataTransfer& data) override
    {
        if (!writes)
            return false;
        texts.push_back(data.GetText().value_or("<no text>"));
        return true;
    }
};

// The application on the fake desktop with its feedback window open; the
// notice's hide runs on a clock the test moves.
class FeedbackWindowTest : public ::testing::Test {
protected:
    explicit FeedbackWindowTest(std::string systemLocale = "en-US")
        : fixture(Testing::InkApplicationOnFakePlatform::Options { true, nullptr, std::move(systemLocale) })
    {
        fixture.platform->clipboard = clipboard;
        fixture.platform->launcher = launcher;
    }

    void Run(std::function<void(InkFeedbackWindow&)> body)
    {
        ASSERT_EQ(fixture.RunThen([&] {
            App().OpenFeedbackWindow();
            InkFeedbackWindow* window = App().FeedbackWindow();
            ASSERT_NE(window, nullptr);
            window->SetDelayedCallbackScheduler(delayed.Scheduler());
            body(*window);
        }),
            0);
    }

    InkApplication& App() { return *fixture.application; }

    static Tovalin::Testing::FakeWindowBackend& Backend(InkFeedbackWindow& window)
    {
        auto* backend = dynamic_cast<Tovalin::Testing::FakeWindowBackend*>(window.GetBackend());
        EXPECT_NE(backend, nullptr);
        return *backend;
    }

    void ChooseLocale(std::string locale)
    {
        InkSettings edited = App().Settings();
        edited.locale = std::move(locale);
        App().ApplySettings(edited);
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        lines.push_back(text.substr(start));
        return lines;
    }

    Testing::InkApplicationOnFakePlatform fixture;
    std::shared_ptr<FeedbackTestClipboard> clipboard = std::make_shared<FeedbackTestClipboard>();
    std::shared_ptr<Tovalin::Testing::FakeLauncher> launcher = std::make_shared<Tovalin::Testing::FakeLauncher>();
    Tovalin::Testing::ManualDelayedCallbacks delayed;
};

TEST(FeedbackDiagnostics, TheSystemIsItsProductOrFamilyWithTheKernelWhenKnown)
{
    struct Case {
        const char* product;
        Tovalin::OperatingSystemFamily family;
        const char* kernelName;
        const char* kernelVersion;
        const char* expected;
    };
    const Case cases[] = {
        { "Windows", Tovalin::OperatingSystemFamily::Windows, "winnt", "10.0.22631", "Windows (winnt 10.0.22631)" },
        { "Windows", Tovalin::OperatingSystemFamily::Windows, "winnt", "", "Windows" },
        { "", Tovalin::OperatingSystemFamily::Linux, "Linux", "6.1.0", "linux (Linux 6.1.0)" },
        { "", Tovalin::OperatingSystemFamily::Unknown, "", "", "unknown" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Tovalin::SystemDescription system;
        system.productName = c.product;
        system.family = c.family;
        system.familyName = std::string(Tovalin::OperatingSystemFamilyName(c.family));
        system.kernelName = c.kernelName;
        system.kernelVersion = c.kernelVersion;
        EXPECT_EQ(DescribeOperatingSystem(system), c.expected);
    }
}

// The line describes the machine the program runs on, not the Windows the
// layer's version query imitates.
TEST(FeedbackDiagnostics, TheSystemLineNamesThisMachinesKernel)
{
    utsname name {};
    ASSERT_EQ(::uname(&name), 0);
    const std::string os = DescribeOperatingSystem(Tovalin::SystemDescription::Current());
    EXPECT_FALSE(os.starts_with("Windows")) << os;
    EXPECT_TRUE(os.ends_with(std::string(" (") + name.sysname + " " + name.release + ")")) << os;
}

TEST(FeedbackDiagnostics, FourEnglishLinesWithoutATrailingBreak)
{
    EXPECT_EQ(BuildDiagnosticsText("ja", "pt-BR"),
        "Scrivlet: 1.2.3\nOS: " + DescribeOperatingSystem(Tovalin::SystemDescription::Current())
            + "\nApp language: ja\nSystem locale: pt-BR");
}

class FeedbackWindowWithBrazilianSystemTest : public FeedbackWindowTest {
protected:
    FeedbackWindowWithBrazilianSystemTest() : FeedbackWindowTest("pt-BR") {}
};

// The window speaks the interface language; what goes on the clipboard keeps English labels.
TEST_F(FeedbackWindowWithBrazilianSystemTest, TheWindowTranslatesTheLabelsAndTheCopyKeepsThemEnglish)
{
    Run([&](InkFeedbackWindow& window) {
        const std::string os = DescribeOperatingSystem(Tovalin::SystemDescription::Current());
        struct Step {
            const char* locale;
            const char* appLanguage;
            std::vector<std::string> shownLabels;
            const char* title;
        };
        const Step steps[] = {
            { "ja", "ja", { "オペレーティング システム: ", "アプリの言語: ", "システムのロケール: " }, "Scrivlet — フィードバック" },
            { "de", "de", { "Betriebssystem: ", "App-Sprache: ", "Systemgebietsschema: " }, "Scrivlet — Feedback" },
            // Back to the system default: the system's culture is the app language again.
            { "", "pt-BR", { "Sistema operacional: ", "Idioma do aplicativo: ", "Localidade do sistema: " },
                "Scrivlet — Comentários" },
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.locale);
            ChooseLocale(step.locale);
            EXPECT_EQ(window.GetTitle(), step.title);
            const std::vector<std::string> shown = Lines(window.DiagnosticsText()->GetText());
            ASSERT_EQ(shown.size(), 4u);
            EXPECT_EQ(shown[0], "Scrivlet: 1.2.3");
            EXPECT_EQ(shown[1], step.shownLabels[0] + os);
            EXPECT_EQ(shown[2], step.shownLabels[1] + step.appLanguage);
            EXPECT_EQ(shown[3], step.shownLabels[2] + "pt-BR");

            window.CopyDiagnosticsButton()->PerformClick();
            ASSERT_FALSE(clipboard->texts.empty());
            EXPECT_EQ(clipboard->texts.back(),
                "Scrivlet: 1.2.3\nOS: " + os + "\nApp language: " + step.appLanguage + "\nSystem locale: pt-BR");
        }
    });
}

TEST_F(FeedbackWindowTest, TheNoticeSaysWhetherTheClipboardTookTheText)
{
    struct Case {
        const char* name;
        bool supportsSystem;
        bool writes;
        const char* notice;
    };
    const Case cases[] = {
        { "written", true, true, "Copied to clipboard." },
        { "write refused", true, false, "Could not copy. Please try again." },
        { "no system channel", false, true, "Could not copy. Please try again." },
    };
    Run([&](InkFeedbackWindow& window) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            clipboard->texts.clear();
            clipboard->supportsSystem = c.supportsSystem;
            clipboard->writes = c.writes;
            window.CopyEmailButton()->PerformClick();
            EXPECT_TRUE(window.IsNoticeOpen());
            EXPECT_EQ(window.NoticeText()->GetText(), c.notice);
            EXPECT_EQ(clipboard->texts,
                c.supportsSystem && c.writes ? std::vector<std::string> { std::string(SupportEmailAddress) }
                                             : std::vector<std::string> {});
        }
    });
}

TEST_F(FeedbackWindowTest, SendingSaysWhetherTheMailProgramOpenedAndNamesTheAddressWhenNot)
{
    Run([&](InkFeedbackWindow& window) {
        launcher->status = 0;
        window.SendButton()->PerformClick();
        ASSERT_EQ(launcher->openedUris.size(), 1u);
        EXPECT_EQ(launcher->openedUris[0].rfind("mailto:" + std::string(SupportEmailAddress), 0), 0u);
        EXPECT_EQ(window.NoticeText()->GetText(), "Email app opened. Review your message before sending.");

        launcher->status = 7;
        window.SendButton()->PerformClick();
        EXPECT_EQ(window.NoticeText()->GetText(),
            "Could not open your email app. Send your message to " + std::string(SupportEmailAddress) + ".");
    });
}

TEST_F(FeedbackWindowTest, TwoQuickCopiesShowOneNoticeThatGoesFourSecondsAfterTheSecond)
{
    Run([&](InkFeedbackWindow& window) {
        window.CopyEmailButton()->PerformClick();
        delayed.AdvanceMilliseconds(3000);
        clipboard->writes = false;
        window.CopyEmailButton()->PerformClick();
        EXPECT_EQ(window.NoticeText()->GetText(), "Could not copy. Please try again.");
        EXPECT_EQ(delayed.PendingCount(), 1u) << "the first hide was withdrawn";
        delayed.AdvanceMilliseconds(InkFeedbackWindow::NoticeMilliseconds - 1);
        EXPECT_TRUE(window.IsNoticeOpen());
        delayed.AdvanceMilliseconds(1);
        EXPECT_FALSE(window.IsNoticeOpen());
        EXPECT_EQ(delayed.PendingCount(), 0u);
    });
}

TEST_F(FeedbackWindowTest, ClosingTakesTheNoticeAlongAndLaterNoticesStayAway)
{
    Run([&](InkFeedbackWindow& window) {
        window.CopyEmailButton()->PerformClick();
        ASSERT_TRUE(window.IsNoticeOpen());
        // Held here: once closed, the application lets the window go.
        const std::shared_ptr<Tovalin::LogicalObject> keep = window.shared_from_this();
        ASSERT_TRUE(window.Close());
        ASSERT_TRUE(Tovalin::Testing::PumpUntil(App().Dispatcher(), [&] { return window.IsClosed(); }));
        EXPECT_FALSE(window.IsNoticeOpen());
        EXPECT_EQ(delayed.PendingCount(), 0u);
        window.ShowNotice("scrivlet.feedback.copied");
        EXPECT_FALSE(window.IsNoticeOpen());
        EXPECT_EQ(delayed.PendingCount(), 0u);
    });
}

TEST_F(FeedbackWindowTest, EscapeClosesTheWindow)
{
    Run([&](InkFeedbackWindow& window) {
        Tovalin::KeyboardInputEvent input;
        input.key = Tovalin::Key::Escape;
        Backend(window).SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
        EXPECT_TRUE(Backend(window).SendKey(input).handled);
        EXPECT_TRUE(window.IsClosing() || window.IsClosed());
    });
}

// A notice only tells: the key that showed it, and every key after it while it
// shows, go on to the window's controls as they would without it.
TEST_F(FeedbackWindowTest, KeysGoOnToTheWindowWhileANoticeShows)
{
    struct Case {
        const char* name;
        Tovalin::Control* (*button)(InkFeedbackWindow&);
        const char* notice;
    };
    const Case cases[] = {
        { "copied", [](InkFeedbackWindow& w) -> Tovalin::Control* { return w.CopyEmailButton().get(); },
            "Copied to clipboard." },
        { "mail opened", [](InkFeedbackWindow& w) -> Tovalin::Control* { return w.SendButton().get(); },
            "Email app opened. Review your message before sending." },
    };
    Run([&](InkFeedbackWindow& window) {
        Tovalin::Testing::FakeWindowBackend& backend = Backend(window);
        backend.SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
        Tovalin::FocusManager& focus = *window.GetFocusManager();
        const auto press = [&backend](Tovalin::Key key) {
            for (const std::int32_t kind : { 0, 1 }) {
                Tovalin::KeyboardInputEvent input;
                input.kind = kind;
                input.key = key;
                backend.SendKey(input);
            }
        };
        // The order Tab walks without a notice.
        std::vector<Tovalin::Control*> order;
        for (int tabs = 0; tabs < 8; ++tabs) {
            press(Tovalin::Key::Tab);
            order.push_back(focus.GetFocusedElement());
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Tovalin::Control* button = c.button(window);
            for (int tabs = 0; tabs < 8 && focus.GetFocusedElement() != button; ++tabs)
                press(Tovalin::Key::Tab);
            ASSERT_EQ(focus.GetFocusedElement(), button);
            press(Tovalin::Key::Space);
            ASSERT_TRUE(window.IsNoticeOpen());
            EXPECT_EQ(window.NoticeText()->GetText(), c.notice);
            EXPECT_EQ(focus.GetFocusedElement(), button) << "the notice took the focus";
            EXPECT_TRUE(button->GetIsFocusVisible());

            auto next = std::find(order.begin(), order.end(), button);
            ASSERT_NE(next, order.end());
            for (int tabs = 0; tabs < 4; ++tabs) {
                SCOPED_TRACE(tabs);
                press(Tovalin::Key::Tab);
                next = std::next(next) == order.end() ? order.begin() : std::next(next);
                EXPECT_EQ(focus.GetFocusedElement(), *next);
                EXPECT_TRUE(window.IsNoticeOpen());
            }
            delayed.AdvanceMilliseconds(InkFeedbackWindow::NoticeMilliseconds);
            EXPECT_FALSE(window.IsNoticeOpen());
        }
    });
}

TEST_F(FeedbackWindowTest, SizeLimitsFollowTheWorkAreaHeight)
{
    struct Case {
        double workAreaHeight;
        double minimumHeight;
        double maximumHeight;
    };
    const Case cases[] = {
        { 300, 252, 252 },
        { 2000, 320, 1952 },
        // Never below 160, however small the work area.
        { 150, 160, 160 },
        // An empty work area is no work area.
        { 0, 320, 720 },
    };
    Run([&](InkFeedbackWindow& window) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.workAreaHeight);
            fixture.displays->displays = { Tovalin::Testing::FakeDisplayService::MakeDisplay(
                "A", { 1280, 2100 }, { 0, 0, 1280, c.workAreaHeight }, true) };
            fixture.displays->RaiseDisplaysChanged();
            EXPECT_EQ(window.GetMinSize(), (Tovalin::Size { 420, c.minimumHeight }));
            EXPECT_EQ(window.GetMaxSize(), (Tovalin::Size { 520, c.maximumHeight }));
        }
        // Without any display the window keeps to the same rule as without a work area.
        fixture.displays->displays.clear();
        fixture.displays->RaiseDisplaysChanged();
        EXPECT_EQ(window.GetMaxSize(), (Tovalin::Size { 520, 720 }));
    });
}

TEST_F(FeedbackWindowTest, AWindowOffItsWorkAreaComesBackInside)
{
    struct Case {
        const char* name;
        Tovalin::PlatformDisplay::DipRect workArea;
        Tovalin::Point at;
        // From the window's client width: where it ends.
        std::function<Tovalin::Point(double)> expected;
    };
    const Case cases[] = {
        { "over the right edge", { 0, 0, 1280, 2000 }, { 1200, 100 },
            [](double width) { return Tovalin::Point { 1280 - 24 - width, 100 }; } },
        { "above and left of an offset work area", { 100, 40, 1000, 700 }, { 0, 0 },
            [](double) { return Tovalin::Point { 124, 64 }; } },
        // Narrower than 48 px: half the width is the margin.
        { "narrow work area", { 0, 0, 40, 2000 }, { 300, 100 }, [](double) { return Tovalin::Point { 20, 100 }; } },
        { "inside", { 0, 0, 1280, 2000 }, { 100, 100 }, [](double) { return Tovalin::Point { 100, 100 }; } },
    };
    Run([&](InkFeedbackWindow& window) {
        Tovalin::Testing::FakeWindowBackend& backend = Backend(window);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            fixture.displays->displays = { Tovalin::Testing::FakeDisplayService::MakeDisplay(
                "A", { 1280, 2000 }, c.workArea, true) };
            backend.actualPosition = Tovalin::ScreenPoint { "A", c.at.x, c.at.y };
            window.KeepOnScreen();
            const Tovalin::Point expected = c.expected(window.GetClientContentSize().width);
            ASSERT_TRUE(backend.actualPosition.has_value());
            EXPECT_EQ(backend.actualPosition->displayId, "A");
            EXPECT_NEAR(backend.actualPosition->x, expected.x, 1e-9);
            EXPECT_NEAR(backend.actualPosition->y, expected.y, 1e-9);
        }
    });
}

} // namespace
} // namespace Scrivlet
