/*
 * Checks how a control counts changes to its style state and how it asks its visual root for a
 * restyle. The tests read the version before an action and compare it afterwards, while the root
 * from the test support records the requests that arrive. A table of resource changes pairs a
 * theme setup with a change and says whether the version moves. The trace test works differently:
 * it runs its scenario in a child process, which compares the written trace file with the expected
 * text and reports through its exit code.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/properties/ResourceChangedEventArgs.h"
#include "tovalin/runtime/StringInterner.h"
#include "tovalin/styling/ControlTheme.h"

#include "ControlStateTestSupport.h"
#include "ControlTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::LifecycleVisualRoot;
using Testing::PublishedChanges;
using ThemeKey = Control::ControlThemeKey;

// Published values arrive type-erased, so they are unboxed as the same 64-bit type the tests use
// for GetStyleStateVersion.
std::uint64_t VersionIn(const ValueBox& box)
{
    return box.Unbox<std::uint64_t>();
}

// With no root attached, the published property change is what an observer sees. Each class added
// moves the version by one, and the steps join up: 0 to 1 for the first class, then 1 to 2 for the
// second.
TEST(ControlStyleState, ADetachedControlPublishesEachBumpButRequestsNothing)
{
    auto control = std::make_shared<Control>();
    PublishedChanges published(*control, "StyleStateVersion");
    control->AddClass("first");
    control->AddClass("second");

    // An assertion that stops the test, because the lines below index both entries and a shorter
    // list would be read out of bounds.
    ASSERT_EQ(published.changes.size(), 2u);
    EXPECT_EQ(VersionIn(published.changes[0].oldValue), 0u);
    EXPECT_EQ(VersionIn(published.changes[0].newValue), 1u);
    EXPECT_EQ(VersionIn(published.changes[1].oldValue), 1u);
    EXPECT_EQ(VersionIn(published.changes[1].newValue), 2u);
}

// Class and pseudo-class changes ask for the element itself and name what changed; a theme or
// theme key asks for the whole subtree and carries no change record. Whatever the kind, one action
// gives one request and one version step.
TEST(ControlStyleState, EachKindOfChangeSendsItsRequestToTheRoot)
{
    struct Case {
        const char* name;
        std::function<void(Control&)> action;
        StyleUpdateScope scope;
        StyleUpdateReason reason;
        StyleStateChangeKind kind;
        const char* id; // interned name of the change record, or null
    };
    const Case cases[] = {
        { "add class", [](Control& c) { c.AddClass("style-state-added"); }, StyleUpdateScope::Self,
            StyleUpdateReason::State, StyleStateChangeKind::Class, "style-state-added" },
        { "remove class", [](Control& c) { c.RemoveClass("style-state-present"); }, StyleUpdateScope::Self,
            StyleUpdateReason::State, StyleStateChangeKind::Class, "style-state-present" },
        { "pseudo-class", [](Control& c) { c.SetPseudoClass("pressed", true); }, StyleUpdateScope::Self,
            StyleUpdateReason::State, StyleStateChangeKind::PseudoClass, "pressed" },
        { "theme", [](Control& c) { c.SetControlTheme(std::make_shared<ControlTheme>()); }, StyleUpdateScope::Subtree,
            StyleUpdateReason::Scope, StyleStateChangeKind::None, nullptr },
        { "theme key", [](Control& c) { c.SetControlThemeKey(ThemeKey("AccentButtonTheme")); },
            StyleUpdateScope::Subtree, StyleUpdateReason::Scope, StyleStateChangeKind::None, nullptr },
    };
    // Root and control are new for each row, so no class, theme or recorded request carries over.
    // The class added before attaching gives the removal row something to remove.
    for (const Case& c : cases) {
        LifecycleVisualRoot root;
        auto control = std::make_shared<Control>();
        control->AddClass("style-state-present");
        control->AttachToVisualRoot(&root);
        // Drops whatever the setup sent, so the count of one below belongs to the action alone.
        root.styleRequests.clear();
        // Read after the setup, because the class added there has already moved the version.
        const std::uint64_t version = control->GetStyleStateVersion();

        c.action(*control);
        // Stops here on a wrong count, since the next line takes the first request.
        ASSERT_EQ(root.styleRequests.size(), 1u) << c.name;
        const auto& request = root.styleRequests[0];
        EXPECT_EQ(request.element, control.get()) << c.name;
        EXPECT_EQ(request.scope, c.scope) << c.name;
        EXPECT_EQ(request.reason, c.reason) << c.name;
        EXPECT_EQ(request.change.kind, c.kind) << c.name;
        // The theme rows have no name and so expect id 0. The others look their name up after the
        // action has run.
        EXPECT_EQ(request.change.id, c.id ? StringInterner::TryFind(c.id) : 0u) << c.name;
        EXPECT_EQ(control->GetStyleStateVersion(), version + 1) << c.name;
    }
}

// The root's refusal surfaces as an exception from AddClass, but nothing is rolled back: the class
// stays, and the version step is both stored and published. A caller that catches the error must
// treat the class as added.
TEST(ControlStyleState, AFailedRequestStillPublishesTheVersionAndKeepsTheClass)
{
    LifecycleVisualRoot root;
    auto control = std::make_shared<Control>();
    control->AttachToVisualRoot(&root);
    PublishedChanges published(*control, "StyleStateVersion");
    root.failStyleRequests = true;

    EXPECT_THROW(control->AddClass("kept"), std::logic_error);
    EXPECT_TRUE(control->HasClass("kept"));
    // One step in all from a new control, so attaching to the root did not move the version by
    // itself.
    EXPECT_EQ(control->GetStyleStateVersion(), 1u);
    EXPECT_EQ(published.changes.size(), 1u);
}

// Joining a logical parent must move the child's version. The test asks for an increase and not
// for an exact step, so the number of bumps along the way is left open.
TEST(ControlStyleState, AChangeOfTreePlacementBumpsTheSubtreeScope)
{
    auto parent = std::make_shared<Control>();
    auto child = std::make_shared<Control>();
    const std::uint64_t version = child->GetStyleStateVersion();
    parent->AddLogicalChild(child);
    EXPECT_GT(child->GetStyleStateVersion(), version);
}

// A change matters when it could alter the theme the control looks up. With a theme key set, that
// is the same name or a reset. With an explicit theme, neither a reset nor the control's own type
// has an effect. With neither set, the control's type acts as the key, so a resource for Control
// counts and one for int does not.
TEST(ControlStyleState, ResourceChangesRestyleOnlyWhenTheyTouchTheThemeKey)
{
    enum class Theme { None, NamedKey, Explicit };
    struct Case {
        const char* name;
        Theme theme;
        ResourceChangedEventArgs change;
        bool restyles;
    };
    auto named = [](const char* key) {
        return ResourceChangedEventArgs { ResourceChangeKind::Replaced, ResourceKey<>(key) };
    };
    // A reset carries an empty key, so the row that restyles on it cannot be matching by name.
    const ResourceChangedEventArgs reset { ResourceChangeKind::Reset, ResourceKey<>() };
    const ResourceChangedEventArgs ownType { ResourceChangeKind::Added, ResourceKey<>::ForType(typeid(Control)) };
    const ResourceChangedEventArgs otherType { ResourceChangeKind::Added, ResourceKey<>::ForType(typeid(int)) };
    const Case cases[] = {
        { "named key, same name", Theme::NamedKey, named("AccentButtonTheme"), true },
        { "named key, other name", Theme::NamedKey, named("OtherTheme"), false },
        { "named key, reset", Theme::NamedKey, reset, true },
        { "explicit theme, reset", Theme::Explicit, reset, false },
        { "explicit theme, own type", Theme::Explicit, ownType, false },
        { "style key, own type", Theme::None, ownType, true },
        { "style key, other type", Theme::None, otherType, false },
        { "style key, named", Theme::None, named("AccentButtonTheme"), false },
    };
    for (const Case& c : cases) {
        auto control = std::make_shared<Control>();
        if (c.theme == Theme::NamedKey)
            control->SetControlThemeKey(ThemeKey("AccentButtonTheme"));
        if (c.theme == Theme::Explicit)
            control->SetControlTheme(std::make_shared<ControlTheme>());
        // Taken after the theme setup, since setting a theme or a key is itself a version step.
        const std::uint64_t version = control->GetStyleStateVersion();
        control->NotifyResourcesChanged(c.change);
        EXPECT_EQ(control->GetStyleStateVersion(), version + (c.restyles ? 1 : 0)) << c.name;
    }
}

// A file that cannot be opened gives an empty string, which then fails the comparison with the
// expected trace. Binary mode keeps the line ends as they were written.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes an address as upper-case hexadecimal padded to sixteen digits, so 0x7F00AB12 becomes
// 000000007F00AB12. The buffer has room for the digits and the terminator.
std::string AddressText(const void* object)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(object));
    return text;
}

// The trace reads its switch once per process, so the scenario runs in a
// fresh child process with the switch on.
void RunPseudoTraceScenario(const std::string& path)
{
    // Both variables are set before the control exists, since a switch that has been read once
    // ignores later changes. The last argument overwrites any inherited value.
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS", "On", 1);
    setenv("TOVALIN_ANIMATION_DIAGNOSTICS_FILE", path.c_str(), 1);
    auto control = std::make_shared<Control>();
    control->AddClass("fluent-button-root");
    control->SetPseudoClass("pressed", true);
    // Repeats the state the control is already in. The expected text has no line for it: three
    // calls give two trace lines.
    control->SetPseudoClass("pressed", true);
    control->SetPseudoClass("pressed", false);

    const std::string target = "target=class Tovalin::Control@" + AddressText(control.get());
    const std::string expected = "[tovalin-animation][diagnostics.enabled] file=" + path + "\n"
        + "[tovalin-animation][control.pseudo] " + target
        + " classes=[fluent-button-root] pseudos=[pressed] pseudo=pressed enabled=true\n"
        + "[tovalin-animation][control.pseudo] " + target
        + " classes=[fluent-button-root] pseudos=[] pseudo=pressed enabled=false\n";
    // Read and then removed before the comparison, so the file is gone whichever exit is taken.
    const std::string actual = ReadFile(path);
    std::remove(path.c_str());
    if (actual != expected) {
        std::cerr << "expected:\n" << expected << "actual:\n" << actual;
        std::exit(1);
    }
    // The exit is part of the contract with EXPECT_EXIT, which fails if the statement simply
    // returns.
    std::exit(0);
}

TEST(ControlPseudoClassTrace, WritesOneLinePerChangeWithTheStateAfterIt)
{
    // The threadsafe style starts the test program again for the child instead of continuing from
    // a fork, so the child has not yet read the trace switch. A plain fork would inherit a
    // decision made by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An unset and an empty TMPDIR both fall back to /tmp. The child runs these lines itself, so
    // the file name carries its own process id.
    const char* temp = std::getenv("TMPDIR");
    const std::string path = std::string(temp && *temp ? temp : "/tmp") + "/control-pseudo-trace-"
        + std::to_string(getpid()) + ".log";
    EXPECT_EXIT(RunPseudoTraceScenario(path), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Tovalin
