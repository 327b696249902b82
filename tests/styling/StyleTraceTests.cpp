/*
 * Checks the lines that the animation diagnostics write for queued style updates and for
 * transition candidates. Each scenario runs in a child process that sets the environment switches,
 * drives a small window by hand, compares the log file with the expected text and turns the result
 * into an exit code. The parent test checks that code, so on a mismatch the child prints both
 * texts to stderr.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/controls/PropertyTransition.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/presentation/AnimationManager.h"
#include "tovalin/controls/DiagnosticsTrace.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/LayoutManager.h"
#include "tovalin/presentation/OverlayManager.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationStyleHost.h"
#include "tovalin/presentation/RenderManager.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/styling/PresentationChangeRouter.h"
#include "tovalin/styling/StyleApplicationQueue.h"
#include "tovalin/controls/AccessKeyManager.h"

#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace Tovalin {
namespace {

// Refuses focus and reports none, so the router gets the focus manager it needs without any focus
// moving.
class NoFocusDomain final : public FocusManager {
public:
    bool Focus(Control*, std::int32_t, KeyModifiers) override { return false; }
    Control* GetFocusedElement() const override { return nullptr; }
};

// Drops frame requests, so the window works without a frame loop.
class NoFrames final : public Internal::PresentationVisualUpdateHost {
public:
    void RequestFrame(int) override {}
};

// A window with the managers of its presentation services.
struct TracedWindow {
    // The order of the members matters: queue and router are given references to members above
    // them, which must be built first and destroyed last.
    Testing::InertVisualRoot root;
    std::shared_ptr<Control> content = std::make_shared<Control>();
    std::shared_ptr<Control> control = std::make_shared<Control>();
    std::shared_ptr<VisualLayerManager> layers = std::make_shared<VisualLayerManager>();
    Internal::PresentationStyleHost styleHost;
    StyleApplicationQueue queue { root, *layers, styleHost };
    PopupManager popups;
    OverlayManager overlays;
    NoFocusDomain focus;
    AccessKeyManager accessKeys;
    InputManager input;
    LayoutManager layout;
    RenderManager render;
    AnimationManager animations;
    NoFrames frames;
    PresentationChangeRouter router { PresentationChangeTargets {
        root, popups, overlays, *layers, focus, accessKeys, input, layout, render, animations, queue, frames } };

    // Makes control a child of content, so a scenario has two targets, parent and child, in one
    // tree under the root.
    TracedWindow()
    {
        layers->AttachToVisualRoot(&root);
        layers->SetContent(content);
        content->AddChild(control);
    }
};

// The lines of the wanted categories, in order.
std::string StyleTraceLinesOf(const std::string& path)
{
    // A file that cannot be opened yields an empty string, which fails the comparison because the
    // expected text is not empty.
    std::ifstream file(path, std::ios::binary);
    std::string line;
    std::string kept;
    while (std::getline(file, line)) {
        for (const char* category : { "[style.queue]", "[style.apply.queued]", "[transition.candidate]" }) {
            if (line.find(category) != std::string::npos) {
                kept += line + "\n";
                // Stops at the first match, so a line that names two categories is kept once.
                break;
            }
        }
    }
    return kept;
}

// Does not return: it ends the child with 0 on a match and 1 otherwise. The log is removed before
// comparing, so neither way out leaves it behind. std::exit does not unwind the stack, so the
// caller's window is not destroyed.
void ExitWithTraceComparison(const std::string& path, const std::string& expected)
{
    const std::string actual = StyleTraceLinesOf(path);
    std::remove(path.c_str());
    if (actual != expected) {
        std::cerr << "expected:\n" << expected << "actual:\n" << actual;
        std::exit(1);
    }
    std::exit(0);
}

std::string StyleTracePath(const char* name)
{
    // An unset or empty TMPDIR falls back to /tmp, and the process id keeps runs at the same time
    // apart.
    const char* temp = std::getenv("TMPDIR");
    return std::string(temp && *temp ? temp : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + ".log";
}

// The trace reads its switch once per process, so each scenario runs in a
// fresh child process with the switch on.
void RunQueueTraceScenario(const std::string& path)
{
    // Set before the window is built, since the switch is read once and a later change would go
    // unnoticed.
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS", "On", 1);
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS_FILE", path.c_str(), 1);
    TracedWindow window;
    // Flushing with nothing queued must write no line: the expected text has a single roots line,
    // from the second flush.
    window.queue.Flush();
    // The control is queued with its subtree and its parent just for itself. Neither covers the
    // other, so both count and the flush reports roots=2.
    window.queue.Enqueue(*window.control, StyleUpdateScope::Subtree, StyleUpdateReason::State);
    window.queue.Enqueue(*window.content, StyleUpdateScope::Self, StyleUpdateReason::Scope);
    window.queue.Flush();

    const std::string expected = "[tovalin-animation][style.queue] target="
        + DiagnosticsTrace::DescribeObject(*window.control) + " scope=subtree reason=state\n"
        + "[tovalin-animation][style.queue] target=" + DiagnosticsTrace::DescribeObject(*window.content)
        + " scope=self reason=scope\n" + "[tovalin-animation][style.apply.queued] roots=2\n";
    ExitWithTraceComparison(path, expected);
}

void RunTransitionTraceScenario(const std::string& path)
{
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS", "On", 1);
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS_FILE", path.c_str(), 1);
    TracedWindow window;
    window.control->AddTransition(std::make_unique<PropertyTransition>(Control::MarginProperty()));
    // The change is written out by hand and given straight to the router; the margin itself is not
    // set. Four different sides show the order in which they are printed, and the uniform 0.5 must
    // come out as four values.
    PropertyChangedEventArgs args;
    args.property = &Control::MarginProperty();
    args.source = ValueSource::Style;
    args.oldKind = ValueKind::Resource;
    args.newKind = ValueKind::Style;
    args.oldValue = ValueBox::Box(Thickness(1, 2, 3, 4));
    args.newValue = ValueBox::Box(Thickness(0.5));
    window.router.OnPropertyChanged(*window.control, args);

    // The layer is taken from args.source, while the two origins come from oldKind and newKind,
    // which is why Resource appears as the old origin of a change in the Style layer.
    const std::string expected = "[tovalin-animation][transition.candidate] target="
        + DiagnosticsTrace::DescribeObject(*window.control)
        + " property=Tovalin::Control.Margin<Tovalin::Thickness> layer=Style oldOrigin=Resource newOrigin=Style"
          " old=Thickness(1,2,3,4) new=Thickness(0.5,0.5,0.5,0.5)\n";
    ExitWithTraceComparison(path, expected);
}

TEST(StyleTrace, QueueLinesNameTheTargetScopeReasonAndRootCount)
{
    // In this style the child starts the test program afresh and runs the test up to EXPECT_EXIT,
    // so the switch has not been read yet. The child also works out the path again with its own
    // process id, and it alone writes, reads and removes that file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = StyleTracePath("style-queue-trace");
    EXPECT_EXIT(RunQueueTraceScenario(path), ::testing::ExitedWithCode(0), "");
}

TEST(StyleTrace, ATransitionCandidateLineDescribesTheChange)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = StyleTracePath("transition-candidate-trace");
    EXPECT_EXIT(RunTransitionTraceScenario(path), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Tovalin
