/*
 * Runs the balloon notification manager against a simulated shell, so icons and balloons are read
 * back through test hooks. Show hands its result to a callback that runs later from the
 * dispatcher, which is why the tests go through ShowAndWait: it calls Show, pumps, then reads what
 * arrived. Clicks and time-outs follow a similar path, with a hook ending the balloon, Pump
 * delivering the outcome and the icon list checked last. The fixture resets the simulated state
 * before and after each test.
 */
#include "tovalin/win32/Win32NotificationManager.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ShellTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/Dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using Tovalin::NotificationAction;
using Tovalin::NotificationActivation;
using Tovalin::NotificationRequest;
using Tovalin::NotificationShowResult;
using Tovalin::Platform::Win32::Win32NotificationManager;

// An empty id asks the manager to make one up; a given id comes back in the result.
NotificationRequest Balloon(std::string title, std::string body, std::string id = {})
{
    NotificationRequest request;
    request.Id = std::move(id);
    request.Title = std::move(title);
    request.Body = std::move(body);
    return request;
}

class Win32NotificationManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Simulated::ResetState(); }
    // The manager goes first, while its dispatcher still exists; pumping then drains whatever its
    // destruction left queued, and the reset comes last.
    void TearDown() override
    {
        manager.reset();
        Pump();
        Simulated::ResetState();
    }

    // Window messages are drained before the dispatcher runs, so work that a message handler
    // queues is done within the same call. PeekMessageW does not wait, so an empty queue ends the
    // loop at once.
    void Pump()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        dispatcher.ProcessQueue();
    }

    // Shows and returns the result once the dispatcher delivered it.
    NotificationShowResult ShowAndWait(const NotificationRequest& request)
    {
        std::optional<NotificationShowResult> result;
        Tovalin::AsyncOperation operation
            = manager->Show(request, [&](NotificationShowResult shown) { result = std::move(shown); });
        EXPECT_FALSE(result.has_value()) << "never inside Show";
        Pump();
        EXPECT_TRUE(result.has_value());
        // The EXPECT above does not stop the test, so a missing result becomes status -1, which no
        // test here expects, instead of reading an empty optional.
        return result.value_or(NotificationShowResult { -1, {} });
    }

    std::vector<Simulated::NotifyIconRecord> Icons() const { return Simulated::GetNotifyIcons(); }

    std::optional<Simulated::NotifyIconRecord> IconWithTip(const std::u16string& tip) const
    {
        for (const auto& icon : Icons())
            if (icon.tip == tip)
                return icon;
        return std::nullopt;
    }

    // Declared before the manager, whose initializer needs this handle; members are built in
    // declaration order.
    Tovalin::Dispatcher dispatcher;
    std::unique_ptr<Win32NotificationManager> manager = std::make_unique<Win32NotificationManager>(dispatcher.GetHandle());
};

TEST_F(Win32NotificationManagerTest, RequestsAreCheckedBeforeAnythingIsShown)
{
    const NotificationAction ok { "open", "Open" };
    struct Case {
        const char* name;
        NotificationRequest request;
        std::vector<NotificationAction> actions;
        std::int32_t status;
    };
    // Status 0 means shown. A malformed request gives 1, while a well-formed one that carries an
    // action gives 3, in line with SupportsActions() being false below. Eleven actions give 1 and
    // not 3, so the shape of the request is judged before the support for actions.
    const Case cases[] = {
        { "title only", Balloon("Saved", ""), {}, 0 },
        { "body only", Balloon("", "Saved to Pictures"), {}, 0 },
        { "nothing to say", Balloon("", ""), {}, 1 },
        { "one valid action", Balloon("Saved", ""), { ok }, 3 },
        { "eleven actions", Balloon("Saved", ""), std::vector<NotificationAction>(11, ok), 1 },
        { "action without a label", Balloon("Saved", ""), { { "open", "" } }, 1 },
        { "action without an id", Balloon("Saved", ""), { { "", "Open" } }, 1 },
        { "duplicate action ids", Balloon("Saved", ""), { ok, { "open", "Again" } }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationRequest request = c.request;
        request.Id = "given";
        request.Actions = c.actions;
        const NotificationShowResult result = ShowAndWait(request);
        EXPECT_EQ(result.Status, c.status);
        EXPECT_EQ(result.Id, "given");
        // Removes the icon of the accepted cases without needing a Pump. For refused requests the
        // id is unknown and the call changes nothing.
        manager->Withdraw("given");
        EXPECT_TRUE(Icons().empty());
    }
    EXPECT_EQ(manager->GetAvailability(), 0);
    EXPECT_FALSE(manager->SupportsActions());
}

TEST_F(Win32NotificationManagerTest, ABalloonRidesAHiddenIconOfItsOwn)
{
    struct Case {
        const char* name;
        std::string title;
        std::string body;
        std::int32_t kind;
        std::u16string tip;
        std::size_t titleUnits;
        std::size_t bodyUnits;
        DWORD infoFlags;
    };
    // The tip takes the title, then the body, then "Tovalin"? The rows pin it down: no title gives
    // "Tovalin" even with a body. A lone title moves into the balloon text, leaving 0 title units
    // and 5 text units. Lengths are UTF-16 units without the terminator: 70 becomes 63, 300
    // becomes 255, and the 70-unit tip stays whole because it is below 127.
    const Case cases[] = {
        { "information", "Saved", "To Pictures", 0, u"Saved", 5, 11, NIIF_INFO },
        { "warning", "Low disk", "x", 2, u"Low disk", 8, 1, NIIF_WARNING },
        { "plain kind, no title", "", "Body", 1, u"Tovalin", 0, 4, NIIF_NONE },
        { "only a title shows as the text", "Saved", "", 0, u"Saved", 0, 5, NIIF_INFO },
        { "long texts are cut", std::string(70, 't'), std::string(300, 'b'), 7, std::u16string(70, u't').substr(0, 127), 63, 255,
            NIIF_NONE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Discards the balloons recorded so far, so the count of one below covers this case alone.
        Simulated::TakeShownBalloons();
        NotificationRequest request = Balloon(c.title, c.body);
        request.Kind = c.kind;
        ASSERT_EQ(ShowAndWait(request).Status, 0);
        // Icons of earlier cases are still present, since nothing withdraws them, so this one is
        // looked up by its tip.
        const auto icon = IconWithTip(c.tip);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(icon->state & NIS_HIDDEN, NIS_HIDDEN);
        EXPECT_EQ(icon->callbackMessage, static_cast<UINT>(WM_APP + 302));
        const auto balloons = Simulated::TakeShownBalloons();
        ASSERT_EQ(balloons.size(), 1u);
        EXPECT_EQ(balloons[0].title.size(), c.titleUnits);
        EXPECT_EQ(balloons[0].text.size(), c.bodyUnits);
        EXPECT_EQ(balloons[0].infoFlags, c.infoFlags);
    }
}

TEST_F(Win32NotificationManagerTest, IdsAreMadeUpCountingAndSkipLiveOnes)
{
    EXPECT_EQ(ShowAndWait(Balloon("a", "")).Id, "tovalin-notification-1");
    EXPECT_EQ(ShowAndWait(Balloon("b", "")).Id, "tovalin-notification-2");
    EXPECT_EQ(ShowAndWait(Balloon("c", "", "tovalin-notification-3")).Id, "tovalin-notification-3");
    // The next made-up id would end in 3, but the caller's own notification holds that one, so the
    // number moves on to 4.
    EXPECT_EQ(ShowAndWait(Balloon("d", "")).Id, "tovalin-notification-4");
    EXPECT_EQ(Icons().size(), 4u);
}

TEST_F(Win32NotificationManagerTest, ShowingALiveIdReplacesItsIcon)
{
    ASSERT_EQ(ShowAndWait(Balloon("old", "", "same")).Status, 0);
    // The replacement must get a different icon number, so that a late callback for the old icon
    // cannot match the new one.
    const UINT oldIcon = IconWithTip(u"old")->id;
    ASSERT_EQ(ShowAndWait(Balloon("new", "", "same")).Status, 0);
    ASSERT_EQ(Icons().size(), 1u);
    EXPECT_EQ(Icons()[0].tip, u"new");
    EXPECT_NE(Icons()[0].id, oldIcon);
    manager->Withdraw("same");
    EXPECT_TRUE(Icons().empty());
}

TEST_F(Win32NotificationManagerTest, The129thNotificationPushesOutTheOldest)
{
    // Notifications 1 to 128 fill the limit; number 129 removes n1 and leaves n2 as the oldest.
    for (int i = 1; i <= 129; ++i)
        ASSERT_EQ(ShowAndWait(Balloon("n" + std::to_string(i), "")).Status, 0);
    EXPECT_EQ(Icons().size(), 128u);
    EXPECT_FALSE(IconWithTip(u"n1").has_value());
    EXPECT_TRUE(IconWithTip(u"n2").has_value());
    EXPECT_TRUE(IconWithTip(u"n129").has_value());
}

TEST_F(Win32NotificationManagerTest, AClickActivatesOnceAndEveryEndRemovesTheIcon)
{
    struct Case {
        const char* name;
        bool (*end)(HWND, UINT);
        std::size_t activations;
    };
    // All three endings remove the icon, but only the click reports an activation. The id "shot"
    // can be reused in each case because the previous ending freed it.
    const Case cases[] = {
        { "clicked", &Simulated::ClickNotifyBalloon, 1 },
        { "timed out", &Simulated::TimeOutNotifyBalloon, 0 },
        { "hidden", &Simulated::HideNotifyBalloon, 0 },
    };
    std::vector<NotificationActivation> activations;
    Tovalin::Subscription subscription
        = manager->SubscribeActivated([&](const NotificationActivation& activation) { activations.push_back(activation); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activations.clear();
        ASSERT_EQ(ShowAndWait(Balloon("Saved", "", "shot")).Status, 0);
        const auto icon = Icons().at(0);
        ASSERT_TRUE(c.end(icon.window, icon.id));
        Pump();
        ASSERT_EQ(activations.size(), c.activations);
        if (c.activations == 1) {
            EXPECT_EQ(activations[0].NotificationId, "shot");
            EXPECT_FALSE(activations[0].ActionId.has_value());
        }
        EXPECT_TRUE(Icons().empty());
    }
    EXPECT_TRUE(manager->SubscribeActivated({}).IsEmpty());
}

TEST_F(Win32NotificationManagerTest, AnActivationMayShowTheSameIdAgain)
{
    // The handler shows a notification under the id that is just ending. Removing the ended one
    // must not take the new one with it, so exactly one icon, "again", has to remain. The empty
    // result callback is accepted too.
    Tovalin::Subscription subscription = manager->SubscribeActivated([&](const NotificationActivation& activation) {
        manager->Show(Balloon("again", "", activation.NotificationId), {});
    });
    ASSERT_EQ(ShowAndWait(Balloon("first", "", "shot")).Status, 0);
    const auto icon = Icons().at(0);
    ASSERT_TRUE(Simulated::ClickNotifyBalloon(icon.window, icon.id));
    Pump();
    ASSERT_EQ(Icons().size(), 1u);
    EXPECT_EQ(Icons()[0].tip, u"again");
}

TEST_F(Win32NotificationManagerTest, StaleCallbacksAndUnknownWithdrawalsDoNothing)
{
    ASSERT_EQ(ShowAndWait(Balloon("one", "", "one")).Status, 0);
    const auto icon = Icons().at(0);
    // A genuine click event for an icon number that is not live: wParam carries the number, lParam
    // the event. Only the mismatched number keeps the balloon from being ended.
    PostMessageW(icon.window, WM_APP + 302, icon.id + 50, NIN_BALLOONUSERCLICK);
    manager->Withdraw("unknown");
    Pump();
    EXPECT_EQ(Icons().size(), 1u);
}

TEST_F(Win32NotificationManagerTest, AShellRefusalLeavesNoIconBehind)
{
    struct Case {
        const char* name;
        DWORD refused;
    };
    // With NIM_ADD refused no icon ever exists. With NIM_MODIFY refused the icon has already been
    // added, so the manager has to take it away again before reporting status 6.
    const Case cases[] = { { "add refused", NIM_ADD }, { "balloon refused", NIM_MODIFY } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulated::FailNotifyIconMessages(c.refused, 1);
        const NotificationShowResult result = ShowAndWait(Balloon("x", "", "id"));
        EXPECT_EQ(result.Status, 6);
        EXPECT_EQ(result.Id, "id");
        EXPECT_TRUE(Icons().empty());
    }
}

TEST_F(Win32NotificationManagerTest, NoResultAfterTheDispatcherIsGone)
{
    auto local = std::make_unique<Tovalin::Dispatcher>();
    Win32NotificationManager orphaned(local->GetHandle());
    // The manager keeps only a handle to a dispatcher that no longer exists. Pump then runs the
    // fixture's own dispatcher, which must not receive the callback either.
    local.reset();
    bool called = false;
    Tovalin::AsyncOperation operation = orphaned.Show(Balloon("x", ""), [&](NotificationShowResult) { called = true; });
    Pump();
    EXPECT_FALSE(called);
}

} // namespace
