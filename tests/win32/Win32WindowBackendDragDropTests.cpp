/*
 * Checks both ends of OLE drag and drop for framework windows: drags that come in from elsewhere,
 * and drags that a window starts itself. The fixture places two windows side by side, and
 * recording handlers copy each event and answer with the effects they accept. Incoming drags come
 * from the simulated OLE layer or from direct calls on a drop target; outgoing ones run modally in
 * StartDrag while a second thread injects mouse and key input. Exceptions from handlers are parked
 * during the OLE callbacks and surface later, from RethrowPendingException or from StartDrag.
 */
#include "tests/win32/WindowBackendTestSupport.h"

#include "tovalin/win32/Win32DragDataObject.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/OleTesting.h"
#include "tovalin/services/datatransfer/DataTransfer.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace Tovalin;
using Tovalin::Platform::Win32::DragDataObject;

// The first three are bits of the key state that OLE passes along with each drag call, so they can
// be combined with a bitwise or.
constexpr DWORD DragTestShift = 0x0004;
constexpr DWORD DragTestControl = 0x0008;
constexpr DWORD DragTestLeftButton = 0x0001;
constexpr UINT DragTestVkEscape = 0x1B;

// A copy of what the handler saw, so it can be examined after the event is gone. Kind is 0 for
// enter, 1 for over, 2 for leave and 3 for drop; it and the timestamp start at -1 because 0 is a
// real value for both.
struct SeenDrag {
    std::int32_t kind = -1;
    Point position;
    std::int32_t effectsIn = 0;
    KeyModifiers modifiers = 0;
    std::optional<std::string> text;
    std::int64_t timestamp = -1;
    std::uint64_t deviceId = 0;
};

// Two shown framework windows side by side: left at x 100..499, right at x 600..999.
class Win32WindowBackendDragDropTest : public Testing::WindowBackendTest {
protected:
    void SetUp() override
    {
        WindowBackendTest::SetUp();
        left = &CreateBackend();
        right = &CreateBackend();
        Place(*left, 100);
        Place(*right, 600);
    }

    // Showing without activation leaves the focus alone. Both windows cover y 100..399, so a point
    // such as 900, 900 is outside of them.
    static void Place(Backend& backend, int x)
    {
        ShowWindow(backend.GetHandle(), SW_SHOWNOACTIVATE);
        MoveWindow(backend.GetHandle(), x, 100, 400, 300, FALSE);
    }

    // Records every drag event and accepts `accepts`.
    void Accept(Backend& backend, std::vector<SeenDrag>& seen, std::int32_t accepts)
    {
        // The vector is held by reference and must outlive the events that reach this handler; the
        // accepted effects are copied.
        backend.SetDragHandler([&seen, accepts](DragInputEvent& event) {
            SeenDrag drag;
            drag.kind = event.kind;
            drag.position = event.position;
            drag.effectsIn = event.effects;
            drag.modifiers = event.modifiers;
            drag.text = event.payload ? event.payload->GetText() : std::nullopt;
            drag.timestamp = event.header.timestamp;
            drag.deviceId = event.header.deviceId;
            seen.push_back(drag);
            // Written after the offered effects were recorded: the field carries the offer in and
            // the answer out.
            event.effects = accepts;
        });
    }

    // The caller owns the one reference and has to release it. Tests that start a drag release
    // theirs right after, or after the last start, and the running drag keeps the object alive.
    // The text has to survive the local payload, which ends here.
    static IDataObject* TextObject(const std::string& text)
    {
        DataTransfer payload;
        payload.SetText(text);
        return new DragDataObject(payload);
    }

    // The point is passed by value, so the conversion in place does not change the caller's.
    static Point ClientPoint(const Backend& backend, POINT screen)
    {
        ScreenToClient(backend.GetHandle(), &screen);
        return Point { static_cast<double>(screen.x), static_cast<double>(screen.y) };
    }

    Backend* left = nullptr;
    Backend* right = nullptr;
};

// Left sees enter, over and leave, right sees enter and drop. No move goes to the right window
// beforehand: the drop itself has to produce the leave on one side and the enter on the other.
TEST_F(Win32WindowBackendDragDropTest, AForeignDragBecomesDragEventsForTheWindowUnderTheCursor)
{
    std::vector<SeenDrag> leftSeen;
    std::vector<SeenDrag> rightSeen;
    Accept(*left, leftSeen, DROPEFFECT_COPY);
    Accept(*right, rightSeen, DROPEFFECT_MOVE);
    IDataObject* data = TextObject("dragged");
    Win32Compat::Testing::BeginForeignDrag(data, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    data->Release();

    EXPECT_EQ(Win32Compat::Testing::ForeignDragMove(POINT { 150, 150 }, DragTestLeftButton), DROPEFFECT_COPY);
    EXPECT_EQ(Win32Compat::Testing::ForeignDragMove(POINT { 160, 170 }, DragTestLeftButton), DROPEFFECT_COPY);
    // Right accepts nothing but a move, so the answer changes from copy to move with the window.
    EXPECT_EQ(Win32Compat::Testing::ForeignDragDrop(POINT { 700, 200 }, DragTestShift), DROPEFFECT_MOVE);

    ASSERT_EQ(leftSeen.size(), 3u);
    EXPECT_EQ(leftSeen[0].kind, 0);
    EXPECT_EQ(leftSeen[0].position, ClientPoint(*left, POINT { 150, 150 }));
    EXPECT_EQ(leftSeen[0].effectsIn, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_EQ(leftSeen[0].text, "dragged");
    EXPECT_EQ(leftSeen[0].deviceId, 1u);
    EXPECT_EQ(leftSeen[1].kind, 1);
    EXPECT_EQ(leftSeen[1].position, ClientPoint(*left, POINT { 160, 170 }));
    EXPECT_EQ(leftSeen[1].text, "dragged") << "each event carries the drag's data";
    EXPECT_EQ(leftSeen[2].kind, 2);
    ASSERT_EQ(rightSeen.size(), 2u);
    EXPECT_EQ(rightSeen[0].kind, 0);
    EXPECT_EQ(rightSeen[1].kind, 3);
    EXPECT_EQ(rightSeen[1].position, ClientPoint(*right, POINT { 700, 200 }));
    EXPECT_EQ(rightSeen[1].modifiers, KeyModifier::Shift);
    EXPECT_EQ(rightSeen[1].text, "dragged");
}

TEST_F(Win32WindowBackendDragDropTest, DragEventsCarryTheWindowsMessageClockAdvancedSinceItsLastMessage)
{
    std::vector<SeenDrag> seen;
    Accept(*left, seen, DROPEFFECT_COPY);
    IDataObject* data = TextObject("timed");
    Win32Compat::Testing::BeginForeignDrag(data, DROPEFFECT_COPY);
    Win32Compat::Testing::ForeignDragMove(POINT { 150, 150 }, DragTestLeftButton);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].timestamp, 0) << "the window's clock has produced nothing yet";
    // Outside both windows, so the drag ends without a drop on either.
    Win32Compat::Testing::ForeignDragDrop(POINT { 900, 900 }, DragTestLeftButton);

    // Gives the window a real input message to set its clock by, which the first drag did not
    // have.
    left->SetPointerInputHandler([](const PointerInputFrame&) { });
    PostMessageW(left->GetHandle(), WM_MOUSEMOVE, 0, static_cast<LPARAM>(5 | (5 << 16)));
    PumpUntilIdle();
    // The message time is in milliseconds and the event clock in microseconds. Going through DWORD
    // keeps the value positive once the 32-bit tick count passes its sign bit.
    const auto messageTime = static_cast<std::int64_t>(static_cast<DWORD>(GetMessageTime())) * 1000;
    seen.clear();
    Win32Compat::Testing::BeginForeignDrag(data, DROPEFFECT_COPY);
    data->Release();
    Win32Compat::Testing::ForeignDragMove(POINT { 150, 150 }, DragTestLeftButton);
    // At least 5 ms pass between the two moves although no message arrives, so the timestamps must
    // differ by 5000 or more.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Win32Compat::Testing::ForeignDragMove(POINT { 160, 150 }, DragTestLeftButton);
    Win32Compat::Testing::ForeignDragDrop(POINT { 900, 900 }, DragTestLeftButton);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_GE(seen[0].timestamp, messageTime);
    EXPECT_GE(seen[1].timestamp - seen[0].timestamp, 5000) << "advanced by the time since, in microseconds";
}

// One negotiation: what the source allows, what the handler accepts and the keys held lead to the
// effect that the drop returns.
struct EffectCase {
    const char* name;
    DWORD allowed;
    std::int32_t accepts;
    DWORD keyState;
    DWORD expected;
    KeyModifiers modifiers;
};

// First the effects common to both sides are taken, then the keys choose among them, and a
// preferred effect that is not common gives way to another.
TEST_F(Win32WindowBackendDragDropTest, TheKeysPickTheEffectAmongThoseBothSidesAllow)
{
    // The value 7 is copy, move and link together (1 | 2 | 4). For "only move in common", (1 | 2)
    // & (2 | 4) = 2, which is move. In the last row 0x107 and 0x12 share just the bit 2, and the
    // higher bits are also kept from the handler.
    const EffectCase cases[] = {
        { "no keys prefer copy", DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY | DROPEFFECT_MOVE, 0,
            DROPEFFECT_COPY, KeyModifier::None },
        { "shift prefers move", DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY | DROPEFFECT_MOVE, DragTestShift,
            DROPEFFECT_MOVE, KeyModifier::Shift },
        { "shift and control without link allowed", DROPEFFECT_COPY | DROPEFFECT_MOVE,
            DROPEFFECT_COPY | DROPEFFECT_MOVE, DragTestShift | DragTestControl, DROPEFFECT_COPY,
            KeyModifier::Shift | KeyModifier::Control },
        { "shift and control prefer link", 7, 7, DragTestShift | DragTestControl, DROPEFFECT_LINK,
            KeyModifier::Shift | KeyModifier::Control },
        { "control prefers copy", 7, 7, DragTestControl, DROPEFFECT_COPY, KeyModifier::Control },
        { "only move in common", DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE | DROPEFFECT_LINK, 0,
            DROPEFFECT_MOVE, KeyModifier::None },
        { "the handler takes what the source forbids", DROPEFFECT_COPY, DROPEFFECT_LINK, 0, DROPEFFECT_NONE,
            KeyModifier::None },
        { "the handler refuses", 7, 0, 0, DROPEFFECT_NONE, KeyModifier::None },
        { "bits beyond the effects are ignored", 7 | 0x100, 0x10 | DROPEFFECT_MOVE, 0, DROPEFFECT_MOVE,
            KeyModifier::None },
    };
    for (const EffectCase& c : cases) {
        std::vector<SeenDrag> seen;
        Accept(*right, seen, c.accepts);
        IDataObject* data = TextObject("x");
        Win32Compat::Testing::BeginForeignDrag(data, c.allowed);
        data->Release();
        EXPECT_EQ(Win32Compat::Testing::ForeignDragDrop(POINT { 700, 200 }, c.keyState), c.expected) << c.name;
        // A drop without an earlier move still gives two events, an enter and then the drop; the
        // second one is checked.
        ASSERT_EQ(seen.size(), 2u) << c.name;
        EXPECT_EQ(seen[1].effectsIn, static_cast<std::int32_t>(c.allowed & 7)) << c.name;
        EXPECT_EQ(seen[1].modifiers, c.modifiers) << c.name;
    }
}

// Without a handler, even a source that allows all three effects gets the answer none, for the
// move as well as for the drop.
TEST_F(Win32WindowBackendDragDropTest, WithoutADragHandlerNothingIsAccepted)
{
    IDataObject* data = TextObject("x");
    Win32Compat::Testing::BeginForeignDrag(data, 7);
    data->Release();
    EXPECT_EQ(Win32Compat::Testing::ForeignDragMove(POINT { 700, 200 }, DragTestLeftButton), DROPEFFECT_NONE);
    EXPECT_EQ(Win32Compat::Testing::ForeignDragDrop(POINT { 700, 200 }, 0), DROPEFFECT_NONE);
}

TEST_F(Win32WindowBackendDragDropTest, DragOverWithoutEffectsKeepsThoseOfTheEnterAndReleaseNeverFrees)
{
    std::vector<SeenDrag> seen;
    Accept(*right, seen, 7);
    // Called directly here, since the simulated drag would not pass a zero or null effect. The
    // object lives on the stack, so its reference count must never lead to a delete.
    Backend::DropTarget target(*right);
    IDataObject* data = TextObject("kept");
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target.DragEnter(data, 0, POINTL { 700, 200 }, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    // Zero stands for a caller that does not repeat the allowed effects. The target then uses copy
    // and move from the enter, of which Shift picks move.
    effect = 0;
    ASSERT_EQ(target.DragOver(DragTestShift, POINTL { 710, 200 }, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].effectsIn, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    EXPECT_EQ(seen[1].text, "kept");
    EXPECT_EQ(target.DragOver(0, POINTL { 710, 200 }, nullptr), S_OK);
    EXPECT_EQ(seen.size(), 2u) << "no effect to answer, no event";
    EXPECT_EQ(target.DragLeave(), S_OK);
    // The leave still reaches the handler after the call with the null effect.
    EXPECT_EQ(seen.back().kind, 2);
    data->Release();

    // Never below 0, never freed (it lives in the backend).
    EXPECT_EQ(target.AddRef(), 1u);
    EXPECT_EQ(target.Release(), 0u);
    EXPECT_EQ(target.Release(), 0u);
    EXPECT_EQ(target.ReferenceCount(), 0u);
}

TEST_F(Win32WindowBackendDragDropTest, AnExceptionFromTheHandlerIsParkedAndAnsweredAsWindowsExpects)
{
    int calls = 0;
    std::vector<SeenDrag> seen;
    right->SetDragHandler([&](DragInputEvent& event) {
        ++calls;
        SeenDrag drag;
        drag.kind = event.kind;
        drag.text = event.payload ? event.payload->GetText() : std::nullopt;
        seen.push_back(drag);
        // Enter succeeds, so that the target holds the drag's data when over and leave fail.
        if (event.kind == 1 || event.kind == 2)
            throw std::runtime_error("handler failed");
        event.effects = DROPEFFECT_COPY;
    });
    Backend::DropTarget target(*right);
    IDataObject* data = TextObject("payload");

    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(target.DragEnter(data, 0, POINTL { 700, 200 }, &effect), S_OK);
    // The effect is both input and output, so it is set again before each call.
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragOver(0, POINTL { 700, 200 }, &effect), E_FAIL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    // Takes the parked exception out, so that the next check sees a new one and not this one
    // again.
    EXPECT_THROW(Platform::Win32::RethrowPendingException(), std::runtime_error);
    // The drag's data stays after a failed DragOver.
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragOver(0, POINTL { 700, 200 }, &effect), E_FAIL);
    EXPECT_EQ(seen.back().text, "payload");
    EXPECT_THROW(Platform::Win32::RethrowPendingException(), std::runtime_error);
    // Leave has no effect to report and answers S_OK even though the handler threw; the exception
    // is parked all the same.
    EXPECT_EQ(target.DragLeave(), S_OK);
    EXPECT_THROW(Platform::Win32::RethrowPendingException(), std::runtime_error);

    // A failing enter forgets the data it read.
    right->SetDragHandler([](DragInputEvent&) { throw std::logic_error("enter failed"); });
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragEnter(data, 0, POINTL { 700, 200 }, &effect), E_FAIL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_THROW(Platform::Win32::RethrowPendingException(), std::logic_error);
    effect = DROPEFFECT_COPY;
    // A drop that comes after the failed enter still calls the handler, whose exception is
    // answered in the same way.
    EXPECT_EQ(target.Drop(data, 0, POINTL { 700, 200 }, &effect), E_FAIL);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_THROW(Platform::Win32::RethrowPendingException(), std::logic_error);
    // Released only here, because the same object is passed to the enter and to the drop above.
    data->Release();
}

// The expected status is 0 for a completed drop and 1 for a drag that ended without one, be it
// refused or cancelled; the effect is then 0.
struct StartDragCase {
    const char* name;
    std::int32_t rightAccepts;
    bool escape;
    bool handlerThrows;
    std::int32_t expectedStatus;
    std::uint32_t expectedEffect;
};

TEST_F(Win32WindowBackendDragDropTest, StartDragRunsTheDragFromOneWindowToAnother)
{
    const StartDragCase cases[] = {
        { "dropped on a window that copies", DROPEFFECT_COPY, false, false, 0, DROPEFFECT_COPY },
        { "released over a window that refuses", DROPEFFECT_NONE, false, false, 1, 0 },
        { "cancelled with escape", DROPEFFECT_COPY, true, false, 1, 0 },
    };
    for (const StartDragCase& c : cases) {
        std::vector<SeenDrag> seen;
        Accept(*right, seen, c.rightAccepts);
        // The drag runs once the window it starts over hears of it.
        std::promise<void> entered;
        // New for each round, since a promise can be fulfilled just once. The drag must therefore
        // enter the left window a single time per round.
        std::future<void> started = entered.get_future();
        left->SetDragHandler([&entered](DragInputEvent& event) {
            if (event.kind == 0)
                entered.set_value();
        });
        // The cursor has to be over the left window with the button down before the drag starts,
        // as the drag ends when the button is up.
        Win32Compat::Testing::InjectMouseMove(150, 150);
        Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
        // StartDrag does not return until the drag is over, so the input has to come from another
        // thread. Waiting for the enter keeps that input from arriving before the drag loop runs.
        std::thread script([&] {
            started.wait();
            Win32Compat::Testing::InjectMouseMove(700, 200);
            Win32Compat::Testing::InjectMouseMove(710, 210);
            if (c.escape) {
                Win32Compat::Testing::InjectKey(DragTestVkEscape, true);
                Win32Compat::Testing::InjectKey(DragTestVkEscape, false);
            }
            Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
        });
        DataTransfer payload;
        payload.SetText("from the left");
        const NativeDragResult result = left->StartDrag(payload, DROPEFFECT_COPY | DROPEFFECT_MOVE);
        // The thread uses locals of this round by reference, so it has to end before they do.
        script.join();
        EXPECT_EQ(result.status, c.expectedStatus) << c.name;
        EXPECT_EQ(result.effect, c.expectedEffect) << c.name;
        EXPECT_TRUE(result.message.empty()) << c.name;
        ASSERT_FALSE(seen.empty()) << c.name;
        EXPECT_EQ(seen.front().kind, 0) << c.name;
        EXPECT_EQ(seen.front().text, "from the left") << c.name;
        // The right window always hears how the drag ended for it: drop when it was carried out,
        // leave when it was refused or cancelled.
        EXPECT_EQ(seen.back().kind, c.expectedStatus == 0 ? 3 : 2) << c.name;
        // Clears what the injected input left behind, so that the next round starts with an empty
        // queue.
        PumpUntilIdle();
    }
}

TEST_F(Win32WindowBackendDragDropTest, StartDragWithoutEffectsFailsAndAnExceptionDuringTheDragIsRethrown)
{
    DataTransfer payload;
    payload.SetText("x");
    // With no effect allowed the call returns at once with its own status, 4. No input is injected
    // for it, so a drag loop would have nothing to end it.
    const NativeDragResult none = left->StartDrag(payload, 0);
    EXPECT_EQ(none.status, 4);
    EXPECT_EQ(none.effect, 0u);

    // Accepts the drag up to the drop, then throws, so that the exception arises while StartDrag
    // is running.
    right->SetDragHandler([](DragInputEvent& event) {
        if (event.kind == 3)
            throw std::runtime_error("drop failed");
        event.effects = DROPEFFECT_COPY;
    });
    std::promise<void> entered;
    std::future<void> started = entered.get_future();
    left->SetDragHandler([&entered](DragInputEvent& event) {
        if (event.kind == 0)
            entered.set_value();
    });
    Win32Compat::Testing::InjectMouseMove(150, 150);
    Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
    std::thread script([&started] {
        started.wait();
        Win32Compat::Testing::InjectMouseMove(710, 200);
        Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
    });
    // The exception comes out of StartDrag itself, with no separate call to fetch it. EXPECT_THROW
    // goes on after a failure, so the join below is reached; a thread destroyed without it would
    // end the process.
    EXPECT_THROW(left->StartDrag(payload, DROPEFFECT_COPY), std::runtime_error);
    script.join();
}

TEST_F(Win32WindowBackendDragDropTest, ExportNativeFilesReportsThePayloadsExport)
{
    DataTransfer fine;
    fine.SetFileSource(MakeLocalTransferFileSource({ "/tmp/a" }));
    EXPECT_EQ(left->ExportNativeFiles(fine).code, 0);
    // Enough paths to make the export fail.
    std::vector<std::string> paths(4097, "/tmp/many");
    DataTransfer tooMany;
    tooMany.SetFileSource(MakeLocalTransferFileSource(std::move(paths)));
    const NativeFileExportCheck check = left->ExportNativeFiles(tooMany);
    // Compared with the payload's own answer instead of a fixed code, so the window must pass the
    // result on unchanged. The check after it makes sure that this is a failure and not two equal
    // successes.
    EXPECT_EQ(check.code, tooMany.ExportNativeFiles().code);
    EXPECT_NE(check.code, 0);
}

} // namespace
