/*
 * Checks that a window carries its focused text client through to its input method and lets go of
 * both when it is destroyed. The fixture puts scripted backends under a real Window and sends it a
 * focus state. Each test then changes the client or the window's state and reads the shared call
 * log and the manager's session id. Realize has to run first in a test, because the raw backend
 * pointers are null until then.
 */
#include "tests/text/TextInputFakes.h"

#include "tests/support/FakeWindowBackend.h"
#include "tovalin/presentation/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::FakeTextInputClient;
using Testing::InputCallLog;
using Testing::ScriptedInputMethodBackend;

bool WindowInputLogHas(const InputCallLog& log, const std::string& call)
{
    return std::find(log.begin(), log.end(), call) != log.end();
}

// A window realized on fake backends, its input method logging into `log`.
class TextInputWindowTest : public ::testing::Test {
protected:
    void Realize()
    {
        auto textInput = std::make_unique<ScriptedInputMethodBackend>(log);
        // The raw pointers are taken before AttachBackend receives the owners, as the two
        // unique_ptrs are empty after the move.
        backend = textInput.get();
        auto made = std::make_unique<Testing::FakeWindowBackend>();
        windowBackend = made.get();
        ASSERT_TRUE(window->AttachBackend(std::move(made), std::move(textInput), device, 0));
        window->CommitBackendSession();
        window->PublishBackendSession();
        windowBackend->SendInputState({ 1, WindowInputState::FocusInWindow });
    }

    // Declared ahead of the client and the window so that it outlives both: members are destroyed
    // in reverse order, and a window going away still writes to the log.
    InputCallLog log;
    FakeTextInputClient client { log };
    Testing::FakeWindowRenderDevice device;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    ScriptedInputMethodBackend* backend = nullptr;
    Testing::FakeWindowBackend* windowBackend = nullptr;
};

TEST_F(TextInputWindowTest, TheFocusedClientOfAWindowReachesItsInputMethod)
{
    Realize();
    ITextInputHost& host = *window;
    host.SetFocusedTextInputClient(&client);
    EXPECT_EQ(host.GetFocusedTextInputClient(), &client);
    EXPECT_EQ(client.GetAttachedManager(), window->GetTextInputMethodManager());
    ASSERT_NE(window->GetTextInputMethodManager(), nullptr);
    const TextInputSessionId session = window->GetTextInputMethodManager()->GetSessionId();
    EXPECT_NE(session, 0u);
    EXPECT_TRUE(WindowInputLogHas(log, "backend: begin " + std::to_string(session)));
    ASSERT_TRUE(backend->deleteSurroundingHandler);

    // Deactivation ends the session; the client stays focused for the next one.
    windowBackend->SendInputState({ 0, WindowInputState::FocusElsewhere });
    EXPECT_EQ(window->GetTextInputMethodManager()->GetSessionId(), 0u);
    EXPECT_TRUE(WindowInputLogHas(log, "client: cancel composition"));
    windowBackend->SendInputState({ 1, WindowInputState::FocusInWindow });
    // Reactivation opens a new session, one id further on, instead of resuming the old one.
    EXPECT_EQ(window->GetTextInputMethodManager()->GetSessionId(), session + 1);

    host.SetFocusedTextInputClient(nullptr);
    EXPECT_EQ(host.GetFocusedTextInputClient(), nullptr);
    EXPECT_EQ(window->GetTextInputMethodManager()->GetSessionId(), 0u);
}

TEST_F(TextInputWindowTest, ADestroyedWindowLetsGoOfItsClientAndInputMethod)
{
    Realize();
    window->SetFocusedTextInputClient(&client);
    // The backends went to the window with AttachBackend, so neither raw pointer may be used after
    // this.
    window.reset();
    EXPECT_EQ(client.GetAttachedManager(), nullptr);
    EXPECT_TRUE(WindowInputLogHas(log, "backend: end 1"));
}

} // namespace
} // namespace Tovalin
