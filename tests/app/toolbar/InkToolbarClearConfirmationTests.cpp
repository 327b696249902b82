#include "app/toolbar/InkToolbarWindow.h"

#include "app/session/InkSessionController.h"
#include "app/session/InkSettings.h"
#include "tests/app/toolbar/InkToolbarSession.h"
#include "tests/app/ink/InkTestStrokes.h"
#include "tests/support/FakeDesktopWindowService.h"
#include "tests/support/WindowTestApplication.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::Testing::WindowTestApplication;

// The desktop as the fake answers it, with a hook on each question for the foreground window: the controller
// asks each time it brings one of its windows forward.
class ObservedDesktopWindows final : public Tovalin::IDesktopWindowService {
public:
    std::int32_t GetAvailability() override { return desktop.GetAvailability(); }
    Tovalin::PlatformValueResult<std::string> GetForegroundWindowId() override
    {
        if (onForegroundQuery)
            onForegroundQuery();
        return desktop.GetForegroundWindowId();
    }
    Tovalin::PlatformValueResult<std::shared_ptr<Tovalin::IDesktopActivationTarget>> CaptureActivationTarget(
        const std::string& windowId) override
    {
        return desktop.CaptureActivationTarget(windowId);
    }
    std::vector<Tovalin::DesktopWindowInfo> ListWindows() override { return desktop.ListWindows(); }
    std::optional<Tovalin::DesktopWindowInfo> FindWindowAt(
        Tovalin::DisplayPosition position, const std::vector<std::string>& excluded) override
    {
        return desktop.FindWindowAt(position, excluded);
    }

    Tovalin::Testing::FakeDesktopWindowService desktop;
    std::function<void()> onForegroundQuery;
};

// The buttons and texts of a dialog's content, in tree order.
struct DialogParts {
    std::vector<Tovalin::Button*> buttons;
    std::vector<Tovalin::TextBlock*> texts;
    std::vector<Tovalin::Panel*> panels;
    Tovalin::Border* frame = nullptr;
};

void CollectParts(Tovalin::Visual* visual, DialogParts& parts)
{
    if (visual == nullptr)
        return;
    if (auto* button = dynamic_cast<Tovalin::Button*>(visual)) {
        parts.buttons.push_back(button);
        CollectParts(button->GetContent().GetElement().get(), parts);
    } else if (auto* text = dynamic_cast<Tovalin::TextBlock*>(visual)) {
        parts.texts.push_back(text);
    } else if (auto* panel = dynamic_cast<Tovalin::Panel*>(visual)) {
        parts.panels.push_back(panel);
        for (const std::shared_ptr<Tovalin::Visual>& child : panel->GetChildren())
            CollectParts(child.get(), parts);
    } else if (auto* border = dynamic_cast<Tovalin::Border*>(visual)) {
        if (parts.frame == nullptr)
            parts.frame = border;
        CollectParts(border->GetChild().get(), parts);
    }
}

class InkToolbarClearConfirmationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Canvas("A").AddStroke(Testing::MakePenStroke(10, 10)));
        ASSERT_TRUE(session.Canvas("B").AddStroke(Testing::MakePenStroke(20, 20)));
    }

    void TearDown() override { session.platform->onLoopStarted = nullptr; }

    InkToolbarWindow& Toolbar() const { return *session.controller->Toolbar(); }

    // The modal window the toolbar owns.
    Tovalin::Window* FindDialog() const
    {
        for (Tovalin::Window* window : session.application->Lifetime().GetWindows()) {
            if (window != nullptr && window->GetOwner() == &Toolbar() && window->IsShowingAsDialog())
                return window;
        }
        return nullptr;
    }

    // Asks to clear; `answer` runs on the dialog once its modal loop is running.
    void ClearAnswering(std::function<void(Tovalin::Window&)> answer)
    {
        dialogSeen = false;
        session.platform->onLoopStarted = [this, answer](int) {
            session.application->Dispatcher().Post([this, answer] {
                Tovalin::Window* dialog = FindDialog();
                if (dialog == nullptr)
                    return;
                dialogSeen = true;
                answer(*dialog);
                // An answer that did not end the question fails the test instead of hanging it.
                const std::weak_ptr<Tovalin::Visual> answered = dialog->GetSharedSelf();
                session.application->Dispatcher().Post([answered] {
                    const auto open = std::dynamic_pointer_cast<Tovalin::Window>(answered.lock());
                    if (open != nullptr && !open->IsClosed() && !open->IsClosing()) {
                        ADD_FAILURE() << "the dialog stayed open";
                        open->Close();
                    }
                });
            });
        };
        session.controller->ClearAll();
        session.platform->onLoopStarted = nullptr;
    }

    // The platform makes the dialog the active window with the keyboard, then the key goes down.
    static void PressKey(Tovalin::Window& dialog, Tovalin::Key key)
    {
        WindowTestApplication::BackendOf(dialog).SendInputState({ 1, Tovalin::WindowInputState::FocusInWindow });
        Tovalin::KeyboardInputEvent input;
        input.key = key;
        WindowTestApplication::BackendOf(dialog).SendKey(input);
    }

    std::uint64_t MarksLeft() const { return session.Shown("A") + session.Shown("B"); }

    std::shared_ptr<ObservedDesktopWindows> desktopWindows = std::make_shared<ObservedDesktopWindows>();
    Testing::InkToolbarSession toolbar { [this](Testing::InkSessionWithFakeServices& session) {
        session.platform->desktopWindowService = desktopWindows;
        session.application->Settings().confirmClear = true;
    } };
    Testing::InkSessionWithFakeServices& session = toolbar.session;
    bool dialogSeen = false;
};

TEST_F(InkToolbarClearConfirmationTest, OnlyTheClearButtonClearsEveryDisplay)
{
    struct Case {
        const char* name;
        std::function<void(Tovalin::Window&)> answer;
        bool cleared;
    };
    auto click = [](std::size_t index) {
        return [index](Tovalin::Window& dialog) {
            DialogParts parts;
            CollectParts(dialog.GetContent().GetElement().get(), parts);
            ASSERT_EQ(parts.buttons.size(), 2u);
            parts.buttons[index]->PerformClick();
        };
    };
    const std::vector<Case> cases = {
        { "cancel button", click(0), false },
        { "Enter picks the default button, Cancel", [](Tovalin::Window& d) { PressKey(d, Tovalin::Key::Enter); },
            false },
        { "Escape picks the cancel button", [](Tovalin::Window& d) { PressKey(d, Tovalin::Key::Escape); }, false },
        { "the window frame's close", [](Tovalin::Window& d) { WindowTestApplication::BackendOf(d).SendCloseRequest(); },
            false },
        { "clear button", click(1), true },
    };
    for (const Case& c : cases) {
        ClearAnswering(c.answer);
        EXPECT_TRUE(dialogSeen) << c.name;
        EXPECT_EQ(MarksLeft(), c.cleared ? 0u : 2u) << c.name;
        EXPECT_EQ(FindDialog(), nullptr) << c.name << ": the dialog is gone after the answer";
    }
    // Nothing is remembered between requests: with nothing left, the next request still asks.
    ClearAnswering(click(0));
    EXPECT_TRUE(dialogSeen);
}

// The clear hot key works over the modal question: a request made while it is open brings that one forward
// with the keyboard and opens no second one, which would leave the first behind it and the keys at neither.
TEST_F(InkToolbarClearConfirmationTest, ARequestWhileTheQuestionIsOpenLeavesItTheOnlyOneInFront)
{
    const auto openDialogs = [this] {
        std::vector<Tovalin::Window*> open;
        for (Tovalin::Window* window : session.application->Lifetime().GetWindows()) {
            if (window != nullptr && window->GetOwner() == &Toolbar() && window->IsShowingAsDialog() && !window->IsClosed())
                open.push_back(window);
        }
        return open;
    };
    std::size_t openRightAfter = 0;
    std::size_t openLater = 0;
    std::int32_t activationsAsked = 0;
    // Counts the questions open and ends them all, so that a second one cannot hold the test.
    const auto endQuestions = [&] {
        const std::vector<Tovalin::Window*> open = openDialogs();
        openLater = std::max(openLater, open.size());
        for (Tovalin::Window* window : open)
            window->Close();
    };
    ClearAnswering([&](Tovalin::Window& dialog) {
        // Inside a second question's loop, or after the requests when they opened none.
        session.platform->onLoopStarted = [&](int) { session.application->Dispatcher().Post(endQuestions); };
        session.application->Dispatcher().Post(endQuestions);
        const std::int32_t activationsBefore = WindowTestApplication::BackendOf(dialog).activations;
        for (int press = 0; press < 2; ++press)
            session.controller->ClearAll();
        openRightAfter = openDialogs().size();
        if (!dialog.IsClosed())
            activationsAsked = WindowTestApplication::BackendOf(dialog).activations - activationsBefore;
    });
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(openRightAfter, 1u);
    EXPECT_EQ(openLater, 1u);
    EXPECT_GE(activationsAsked, 1) << "the open question is not brought forward";
    EXPECT_EQ(MarksLeft(), 2u);
    // Nothing of the question stays: the next request asks again.
    ClearAnswering([](Tovalin::Window& dialog) { dialog.Close(); });
    EXPECT_TRUE(dialogSeen);
}

TEST_F(InkToolbarClearConfirmationTest, TheDialogIsASmallFixedWindowWithCancelAsTheDefault)
{
    ClearAnswering([](Tovalin::Window& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Clear marks?");
        EXPECT_EQ(dialog.GetKind(), Tovalin::WindowKind::Dialog);
        EXPECT_FALSE(dialog.GetCanResize());
        EXPECT_FALSE(dialog.GetCanMinimize());
        EXPECT_FALSE(dialog.GetCanMaximize());
        EXPECT_FALSE(dialog.GetShowInTaskbar());
        EXPECT_EQ(dialog.GetFitToContent(), Tovalin::FitWidth | Tovalin::FitHeight);
        EXPECT_EQ(dialog.GetMinSize().width, 420);
        EXPECT_EQ(dialog.GetMinSize().height, 0);

        DialogParts parts;
        CollectParts(dialog.GetContent().GetElement().get(), parts);
        ASSERT_NE(parts.frame, nullptr);
        EXPECT_EQ(parts.frame->GetPadding(), (Tovalin::Thickness { 24, 20, 24, 20 }));
        ASSERT_EQ(parts.texts.size(), 3u);
        EXPECT_EQ(parts.texts[0]->GetText(), "This removes every annotation on all displays. This cannot be undone.");
        EXPECT_EQ(parts.texts[0]->GetTextWrapping(), Tovalin::TextWrapping::Wrap);
        EXPECT_EQ(parts.texts[0]->GetMaxWidth(), 372);
        ASSERT_EQ(parts.buttons.size(), 2u);
        EXPECT_EQ(parts.texts[1]->GetText(), "Cancel");
        EXPECT_EQ(parts.texts[2]->GetText(), "Delete all annotations");
        EXPECT_TRUE(parts.buttons[0]->GetIsDefault());
        EXPECT_TRUE(parts.buttons[0]->GetIsCancel());
        EXPECT_FALSE(parts.buttons[1]->GetIsDefault());
        EXPECT_FALSE(parts.buttons[1]->GetIsCancel());
        for (Tovalin::Button* button : parts.buttons)
            EXPECT_EQ(button->GetMinWidth(), 88);
        dialog.Close();
    });
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(MarksLeft(), 2u);
}

TEST_F(InkToolbarClearConfirmationTest, AHiddenToolbarComesForTheQuestionAndGoesAgain)
{
    session.controller->HideToolbar();
    ASSERT_FALSE(session.controller->IsToolbarVisible());
    bool toolbarShownDuringQuestion = false;
    ClearAnswering([&](Tovalin::Window& dialog) {
        toolbarShownDuringQuestion = Toolbar().GetIsPlatformVisible();
        dialog.Close();
    });
    EXPECT_TRUE(toolbarShownDuringQuestion);
    EXPECT_FALSE(session.controller->IsToolbarVisible());
    EXPECT_EQ(MarksLeft(), 2u);
}

TEST_F(InkToolbarClearConfirmationTest, WithoutConfirmationNothingAsks)
{
    session.application->Settings().confirmClear = false;
    ClearAnswering([](Tovalin::Window& dialog) { dialog.Close(); });
    EXPECT_FALSE(dialogSeen);
    EXPECT_EQ(MarksLeft(), 0u);
}

// The toolbar exists but its platform window went away while it was being brought forward: there is no
// one to ask, and a clear the user wanted confirmed cannot be undone, so nothing is cleared.
TEST_F(InkToolbarClearConfirmationTest, WithoutALiveToolbarWindowNothingIsCleared)
{
    int queries = 0;
    desktopWindows->onForegroundQuery = [&] {
        // The controller brings the toolbar forward first; the window dies as the toolbar brings itself forward.
        if (++queries != 2)
            return;
        WindowTestApplication::BackendOf(Toolbar()).SendNativeWindowDestroyed();
        session.application->Dispatcher().ProcessQueue();
    };
    ClearAnswering([](Tovalin::Window& dialog) { dialog.Close(); });
    desktopWindows->onForegroundQuery = nullptr;
    EXPECT_GE(queries, 2);
    EXPECT_FALSE(Toolbar().HasLivePlatformWindow());
    EXPECT_FALSE(dialogSeen);
    EXPECT_EQ(MarksLeft(), 2u);
}

} // namespace
} // namespace Scrivlet
