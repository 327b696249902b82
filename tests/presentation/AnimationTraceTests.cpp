/*
 * Drives one element and one AnimationManager through a skipped, a started, a retargeted and a
 * completed transition and a keyframe start, then compares the trace file with an exact expected
 * text. The scenario runs in a death-test child, which sets its environment before it animates
 * anything, reads the file back, deletes it and answers through its exit code. The order of the
 * ticks and value changes fixes the order of the expected lines.
 */
#include "tovalin/presentation/AnimationManager.h"
#include "tovalin/controls/DiagnosticsTrace.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

// Clock units per millisecond for Tick, so 50 * TraceMs is halfway through the 100 ms transition.
constexpr std::int64_t TraceMs = 1'000'000;

const StyledProperty<double>& TracedOpacity()
{
    // The function-local static registers the property once, on first use, so later calls return
    // that same property.
    static const auto& property = *StyledProperty<double>::Register<Visual>("AnimationTraceOpacity",
        StyledPropertyMetadata<double>(0.0));
    return property;
}

std::string AnimationTracePath()
{
    const char* temp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The process id keeps parallel runs of the test from sharing
    // a file.
    return std::string(temp && *temp ? temp : "/tmp") + "/animation-trace-" + std::to_string(getpid()) + ".log";
}

std::string TracedNumber(double value) { return DiagnosticsTrace::DescribeValue(ValueBox::Box(value)); }

// The trace reads its switch once per process, so the scenario runs in a
// fresh child process with the switch on and reports through its exit code.
void RunAnimationTraceScenario(const std::string& path)
{
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS", "On", 1);
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS_FILE", path.c_str(), 1);
    auto element = std::make_shared<Visual>();
    AnimationManager manager;
    const TransitionDefinition definition { &TracedOpacity(), 100, 0, nullptr };
    manager.TryStartTransition(*element, TracedOpacity(), std::any(1.0), std::any(1.0), definition, 0);
    element->SetValue<double>(TracedOpacity(), 100.0);
    // The local value is already 100, the end value of this transition, so the tick at 50 ms finds
    // nothing to retarget.
    manager.TryStartTransition(*element, TracedOpacity(), std::any(0.0), std::any(100.0), definition, 0);
    manager.Tick(50 * TraceMs);
    element->SetValue<double>(TracedOpacity(), 0.0);
    // The new value 0 is taken up at this tick, at 60 of 100 ms, hence current=60 in the expected
    // line.
    manager.Tick(60 * TraceMs);
    // The retargeted run gets its full 100 ms again: 60 + 100 = 160.
    manager.Tick(160 * TraceMs);
    manager.StartKeyframeAnimation(*element,
        { &TracedOpacity(), 250, 0, 0, { { 0.0, std::any(0.0), nullptr }, { 1.0, std::any(1.0), nullptr } } }, 0);

    const std::string subject = "target=" + DiagnosticsTrace::DescribeObject(*element)
        + " property=" + DiagnosticsTrace::DescribeProperty(TracedOpacity());
    const std::string expected = "[tovalin-animation][transition.skip] " + subject + " from=" + TracedNumber(1.0)
        + " to=" + TracedNumber(1.0) + "\n"
        + "[tovalin-animation][animation.cancel] " + subject + "\n"
        + "[tovalin-animation][transition.start] " + subject + " durationMs=100 delayMs=0 from=" + TracedNumber(0.0)
        + " to=" + TracedNumber(100.0) + "\n"
        + "[tovalin-animation][transition.retarget] " + subject + " current=" + TracedNumber(60.0)
        + " oldTo=" + TracedNumber(100.0) + " newTo=" + TracedNumber(0.0) + "\n"
        + "[tovalin-animation][transition.complete] " + subject + "\n"
        + "[tovalin-animation][keyframe.start] " + subject + " durationMs=250 keyFrames=2\n";

    std::ifstream file(path, std::ios::binary);
    std::string actual;
    for (std::string line; std::getline(file, line);) {
        // The opening line is dropped because it names the file, which differs between runs.
        if (line.find("[diagnostics.enabled]") == std::string::npos)
            actual += line + "\n";
    }
    std::remove(path.c_str());
    if (actual != expected) {
        std::cerr << "expected:\n" << expected << "actual:\n" << actual;
        std::exit(1);
    }
    std::exit(0);
}

TEST(AnimationTrace, LinesFollowSkipStartRetargetCompleteAndKeyframeStart)
{
    // In this style the child starts the test binary afresh, so the trace switch cannot have been
    // read before the scenario sets it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = AnimationTracePath();
    EXPECT_EXIT(RunAnimationTraceScenario(path), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Tovalin
