/*
 * Checks how a Pointer moves its capture between elements and mirrors it to the input roots.
 * Elements and roots write to one log, so the expected lists fix the order of a change: an element
 * is asked, the platform capture is set or released, the loss is announced, and the root is told
 * last. Voluntary changes can be vetoed, while forced ones skip the question. Further tests cover
 * requests made during a change, ending pointers, implicit capture tokens, throwing handlers, and
 * the pending chain and key of a Pointer.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerCaptureChangingEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakeInputRoot;

// A window with two elements and a log of capture events and root calls.
struct CaptureFixture {
    // Comes before the window, which is given a pointer to it, so it is still alive while the
    // window is destroyed.
    std::vector<std::string> log;
    std::shared_ptr<FakeInputRoot> window = FakeInputRoot::Create("window", &log);
    std::shared_ptr<Visual> first = window->AddElement();
    std::shared_ptr<Visual> second = window->AddElement();
    Pointer pointer { 1, nullptr, 7, PointerType::Pen, true };

    // The changing handler ignores events from other sources, so a watched ancestor adds no line
    // for its descendant. The line is written before onChanging runs, so a vetoed change shows up
    // too.
    void Watch(const std::shared_ptr<Visual>& element, const std::string& name,
        std::function<void(PointerCaptureChangingEventArgs&)> onChanging = {})
    {
        element->AddHandler(Visual::PointerCaptureChangingEvent(), [this, name, onChanging](LogicalObject& current,
                                                                     RoutedEventArgs& args) {
            if (&current != args.GetSource())
                return;
            log.push_back(name + " changing");
            if (onChanging)
                onChanging(static_cast<PointerCaptureChangingEventArgs&>(args));
        });
        element->AddHandler(Visual::PointerCaptureLostEvent(),
            [this, name](LogicalObject&, RoutedEventArgs&) { log.push_back(name + " lost"); });
    }
};

TEST(PointerCapture, CaptureAndReleaseMirrorToThePlatformAndAnnounceTheLoss)
{
    CaptureFixture fixture;
    fixture.Watch(fixture.first, "first");
    fixture.Watch(fixture.second, "second");

    EXPECT_TRUE(fixture.pointer.Capture(fixture.first.get()));
    EXPECT_EQ(fixture.pointer.GetCaptured(), fixture.first.get());
    EXPECT_TRUE(fixture.pointer.Capture(fixture.second.get()));
    EXPECT_TRUE(fixture.pointer.ReleaseCapture());
    EXPECT_EQ(fixture.pointer.GetCaptured(), nullptr);
    // A voluntary release leaves the kind as it was; after a forced one it is None, as tests below
    // show.
    EXPECT_EQ(fixture.pointer.GetCaptureKind(), PointerCaptureKind::Explicit);

    // A first capture asks its new element, while a move asks the element that is losing the
    // pointer and not the new one.
    const std::vector<std::string> expected {
        "first changing", "window capture 7", "window changed 7",                       // capture
        "first changing", "window capture 7", "first lost", "window changed 7",        // move
        "second changing", "window release 7", "second lost", "window changed 7",      // release
    };
    EXPECT_EQ(fixture.log, expected);
    EXPECT_EQ(fixture.pointer.GetCaptureGeneration(), 3u);
}

TEST(PointerCapture, RefusedAndRepeatedRequestsChangeNothing)
{
    CaptureFixture fixture;
    auto outside = std::make_shared<Visual>();
    // Vetoes explicit releases alone: a capture names a new element and passes, a release leaves
    // it empty and is stopped.
    fixture.Watch(fixture.first, "first", [](PointerCaptureChangingEventArgs& args) {
        if (args.GetCaptureKind() == PointerCaptureKind::Explicit && args.GetNewElement().IsEmpty())
            args.SetCancel(true);
    });

    EXPECT_FALSE(fixture.pointer.Capture(outside.get()));
    EXPECT_TRUE(fixture.log.empty());

    ASSERT_TRUE(fixture.pointer.Capture(fixture.first.get()));
    fixture.log.clear();
    EXPECT_TRUE(fixture.pointer.Capture(fixture.first.get())) << "already captured";
    EXPECT_TRUE(fixture.log.empty());

    EXPECT_FALSE(fixture.pointer.ReleaseCapture()) << "vetoed by the capturing element";
    EXPECT_EQ(fixture.pointer.GetCaptured(), fixture.first.get());
    EXPECT_EQ(fixture.log, std::vector<std::string> { "first changing" });
}

TEST(PointerCapture, MovesBetweenAWindowAndItsPopupButNotToAnotherWindow)
{
    CaptureFixture fixture;
    // The popup is created with the window as its last argument, which ties the two together;
    // other has no such tie.
    auto popup = FakeInputRoot::Create("popup", &fixture.log, fixture.window.get());
    auto inPopup = popup->AddElement();
    auto other = FakeInputRoot::Create("other", &fixture.log);
    auto inOther = other->AddElement();

    ASSERT_TRUE(fixture.pointer.Capture(fixture.first.get()));
    fixture.log.clear();
    EXPECT_FALSE(fixture.pointer.Capture(inOther.get()));
    EXPECT_TRUE(fixture.log.empty());

    EXPECT_TRUE(fixture.pointer.Capture(inPopup.get()));
    // Crossing roots takes two platform calls, a release on the old root and then a capture on the
    // new one, and both roots hear of the change.
    const std::vector<std::string> expected {
        "window release 7", "popup capture 7", "window changed 7", "popup changed 7"
    };
    EXPECT_EQ(fixture.log, expected);
}

TEST(PointerCapture, RequestsDuringAChangeAreDroppedButAForcedReleaseRunsAfterIt)
{
    CaptureFixture fixture;
    ASSERT_TRUE(fixture.pointer.Capture(fixture.first.get()));
    bool nestedResult = true;
    // Runs while the capture is moving from first to second. The nested Capture is refused on the
    // spot, whereas CancelCapture is put off until the move is complete.
    fixture.Watch(fixture.first, "first", [&](PointerCaptureChangingEventArgs&) {
        nestedResult = fixture.pointer.Capture(fixture.first.get());
        fixture.pointer.CancelCapture();
    });
    fixture.Watch(fixture.second, "second");
    fixture.log.clear();

    EXPECT_FALSE(fixture.pointer.Capture(fixture.second.get())) << "the deferred cancel overtakes it";
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(fixture.pointer.GetCaptured(), nullptr);
    EXPECT_EQ(fixture.pointer.GetCaptureKind(), PointerCaptureKind::None);
    // The second half has no "second changing" line, because a forced release takes no veto.
    const std::vector<std::string> expected {
        "first changing", "window capture 7", "first lost", "window changed 7", // the change itself
        "window release 7", "second lost", "window changed 7",                  // then the forced release
    };
    EXPECT_EQ(fixture.log, expected);
}

TEST(PointerCapture, ForcedReleaseReachesAnElementThatLeftTheTree)
{
    CaptureFixture fixture;
    auto child = fixture.window->AddElement(fixture.first);
    fixture.Watch(child, "child");
    ASSERT_TRUE(fixture.pointer.Capture(child.get()));
    fixture.log.clear();

    fixture.window->RemoveChild(fixture.first);
    // The capture outlives the removal from the window, and child still counts as within first
    // after first has been detached. The release goes to the window that held the capture.
    EXPECT_TRUE(fixture.pointer.ReleaseCaptureWithin(*fixture.first));
    EXPECT_EQ(fixture.pointer.GetCaptureKind(), PointerCaptureKind::None);
    const std::vector<std::string> expected { "window release 7", "child lost", "window changed 7" };
    EXPECT_EQ(fixture.log, expected);
    EXPECT_FALSE(fixture.pointer.ReleaseCaptureWithin(*fixture.first)) << "nothing is captured any more";
}

TEST(PointerCapture, EndingPointersAndSuspendedCapturesRefuseNewTargets)
{
    CaptureFixture fixture;
    ASSERT_TRUE(fixture.pointer.Capture(fixture.first.get()));
    fixture.Watch(fixture.first, "first", [](PointerCaptureChangingEventArgs& args) { args.SetCancel(true); });

    bool suspended = true;
    fixture.pointer.SetCaptureSuspendFlag(&suspended);
    EXPECT_FALSE(fixture.pointer.Capture(fixture.second.get()));
    fixture.pointer.SetCaptureSuspendFlag(nullptr);

    // Storing an end position marks a pen as ending but not a mouse. An ending pointer can be
    // removed once its capture is gone.
    fixture.pointer.StoreEndPosition({ 3, 4 });
    EXPECT_TRUE(fixture.pointer.IsEnding());
    EXPECT_FALSE(fixture.pointer.Capture(fixture.second.get()));
    fixture.log.clear();
    EXPECT_TRUE(fixture.pointer.ReleaseCapture()) << "a release of an ending pointer is forced: no veto";
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "window release 7", "first lost", "window changed 7" }));
    EXPECT_TRUE(fixture.pointer.CanRemove());

    Pointer mouse(0, nullptr, 0, PointerType::Mouse, true);
    mouse.StoreEndPosition({ 3, 4 });
    EXPECT_FALSE(mouse.IsEnding());
    EXPECT_FALSE(mouse.CanRemove());
}

TEST(PointerCapture, ImplicitCaptureTokensSkipZeroAndReleaseOnlyTheirOwnCapture)
{
    CaptureFixture fixture;
    // Adding one to the highest value wraps to 0, which means no implicit capture, so 1 is handed
    // out.
    fixture.pointer.SetTokenCounter(std::numeric_limits<std::uint64_t>::max());
    const std::uint64_t token = fixture.pointer.CaptureImplicit(fixture.first.get());
    EXPECT_EQ(token, 1u);
    EXPECT_EQ(fixture.pointer.GetImplicitCaptureToken(), 1u);

    // A token other than the current one changes nothing, so a late release cannot end a newer
    // capture.
    fixture.pointer.ReleaseImplicitCapture(token + 1);
    EXPECT_EQ(fixture.pointer.GetCaptured(), fixture.first.get());
    fixture.pointer.ReleaseImplicitCapture(token);
    EXPECT_EQ(fixture.pointer.GetCaptured(), nullptr);

    EXPECT_EQ(fixture.pointer.CaptureImplicit(fixture.second.get()), 2u);
    // The element is already captured, yet this is no repeat: the kind goes from implicit to
    // explicit and the token is dropped, so the implicit release below has no effect.
    ASSERT_TRUE(fixture.pointer.Capture(fixture.second.get()));
    EXPECT_EQ(fixture.pointer.GetCaptureKind(), PointerCaptureKind::Explicit);
    EXPECT_EQ(fixture.pointer.GetImplicitCaptureToken(), 0u) << "an explicit capture replaces the implicit one";
    fixture.pointer.ReleaseAnyImplicitCapture();
    EXPECT_EQ(fixture.pointer.GetCaptured(), fixture.second.get());
}

TEST(PointerCapture, AThrowingLostHandlerLeavesTheChangeCommittedAndNotified)
{
    CaptureFixture fixture;
    ASSERT_TRUE(fixture.pointer.Capture(fixture.first.get()));
    fixture.first->AddHandler(Visual::PointerCaptureLostEvent(),
        [](LogicalObject&, RoutedEventArgs&) { throw std::runtime_error("lost failed"); });
    fixture.log.clear();

    // The exception comes out after the change is finished: second holds the capture, the root has
    // been notified and the changing state is cleared. If that state stayed set, later requests
    // would be refused.
    EXPECT_EQ(Testing::ExceptionMessageOf([&] { fixture.pointer.Capture(fixture.second.get()); }), "lost failed");
    EXPECT_EQ(fixture.pointer.GetCaptured(), fixture.second.get());
    EXPECT_FALSE(fixture.pointer.IsChangingCapture());
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "window capture 7", "window changed 7" }));
}

TEST(Pointer, DestroysALongPendingChainWithoutRecursion)
{
    auto head = std::make_unique<Pointer>(1, nullptr, 1, PointerType::Touch, false);
    Pointer* tail = head.get();
    // Each Pointer owns the next one, so plain member destruction would nest 200000 destructor
    // calls and could exhaust the stack.
    for (int index = 0; index < 200000; ++index) {
        tail->NextPending() = std::make_unique<Pointer>(1, nullptr, index + 2, PointerType::Touch, false);
        tail = tail->NextPending().get();
    }
    head.reset();
    SUCCEED();
}

TEST(Pointer, KeysTreatDefaultIdsAsOne)
{
    const Pointer pointer(0, nullptr, -3, PointerType::Touch, false);
    // Device id 0, a null handle and pointer id -3 all become 1; the type is kept.
    const PointerKey expected { 1, reinterpret_cast<InputDeviceHandle>(std::uintptr_t { 1 }), PointerType::Touch, 1 };
    EXPECT_EQ(pointer.GetKey(), expected);
}

} // namespace
} // namespace Tovalin
