/*
 * Exercises command bindings from the single binding up to routing through a chain of controls,
 * and then the key bindings that start commands. A binding is matched to a command by object
 * identity, and its callbacks decide whether the command may run and whether the run counts as
 * handled. Routing and the key pass both climb from the given control towards the root. The
 * callbacks write to a log or a counting command, so the tests can check who ran as well as the
 * result returned.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/input/CommandBinding.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/KeyBinding.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/RoutedCommands.h"

#include "tests/support/CountingCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

std::shared_ptr<RoutedCommand> MakeCommand(const char* name)
{
    return std::make_shared<RoutedCommand>(name);
}

TEST(CommandBinding, WithOnlyAnExecutedCallbackItAnswersForItsOwnCommandOnly)
{
    auto command = MakeCommand("Save");
    // Two commands share a name but are separate objects, so a binding that compared names would
    // wrongly answer for the second.
    auto sameName = MakeCommand("Save");
    CommandBinding binding(command, [](CommandExecutedEventArgs&) {}, nullptr);
    const CommandParameter parameter;

    const CommandCanExecuteEventArgs own = binding.RaiseCanExecute(command.get(), parameter, nullptr, nullptr);
    EXPECT_TRUE(own.canExecute);
    EXPECT_TRUE(own.handled);
    const CommandCanExecuteEventArgs other = binding.RaiseCanExecute(sameName.get(), parameter, nullptr, nullptr);
    EXPECT_FALSE(other.canExecute);
    EXPECT_FALSE(other.handled);
    EXPECT_FALSE(binding.Matches(sameName.get()));
    EXPECT_FALSE(binding.Execute(sameName.get(), parameter, nullptr, nullptr));

    // With neither callback, the binding doesn't answer even for its own command: it can't execute
    // it and reports no run.
    CommandBinding inert(command, nullptr, nullptr);
    EXPECT_FALSE(inert.RaiseCanExecute(command.get(), parameter, nullptr, nullptr).canExecute);
    EXPECT_FALSE(inert.Execute(command.get(), parameter, nullptr, nullptr));
}

TEST(CommandBinding, ExecuteReportsWhatTheCallbackLeftInHandled)
{
    auto command = MakeCommand("Save");
    const CommandParameter parameter = std::make_shared<const std::any>(7);
    int seenParameter = 0;
    CommandBinding accepting(command, [&](CommandExecutedEventArgs& args) {
        // The first dereference reaches the shared parameter and the second the std::any inside
        // it. any_cast throws unless the stored type is exactly int.
        seenParameter = std::any_cast<int>(**args.parameter);
    }, nullptr);
    CommandBinding declining(command, [](CommandExecutedEventArgs& args) { args.handled = false; }, nullptr);

    // The accepting callback leaves handled alone and Execute still returns true, so handled is
    // already true when a callback starts. A callback has to clear it to decline.
    EXPECT_TRUE(accepting.Execute(command.get(), parameter, nullptr, nullptr));
    EXPECT_EQ(seenParameter, 7);
    EXPECT_FALSE(declining.Execute(command.get(), parameter, nullptr, nullptr));
}

TEST(RoutedCommands, EachAccessorAlwaysAnswersItsOwnSingleInstance)
{
    using Accessor = std::shared_ptr<RoutedCommand> (*)();
    const std::pair<Accessor, const char*> accessors[] = {{&RoutedCommands::Copy, "Copy"}, {&RoutedCommands::Cut, "Cut"},
        {&RoutedCommands::Paste, "Paste"}, {&RoutedCommands::Redo, "Redo"},
        {&RoutedCommands::SelectAll, "SelectAll"}, {&RoutedCommands::Undo, "Undo"}};
    std::vector<RoutedCommand*> seen;
    for (const auto& [accessor, name] : accessors) {
        SCOPED_TRACE(name);
        const auto instance = accessor();
        // A second call must return the same object, since bindings compare pointers. An accessor
        // that built a new command for each call would break every binding made earlier.
        EXPECT_EQ(accessor().get(), instance.get());
        EXPECT_EQ(instance->GetName(), name);
        // Comparing with all the earlier instances proves the six commands pairwise distinct, so
        // two accessors can't share one object.
        for (RoutedCommand* other : seen)
            EXPECT_NE(other, instance.get());
        seen.push_back(instance.get());
    }
    CommandBinding copyBinding(RoutedCommands::Copy(), [](CommandExecutedEventArgs&) {}, nullptr);
    EXPECT_TRUE(copyBinding.Matches(RoutedCommands::Copy().get()));
    // A fresh command that is also named Copy doesn't match, which shows again that the name plays
    // no part.
    EXPECT_FALSE(copyBinding.Matches(MakeCommand("Copy").get()));
}

// root > middle > leaf controls, joined as visual children.
struct ControlChain {
    ControlChain()
    {
        // The member initializers below have already run when the constructor body starts, so the
        // three controls exist before they are joined.
        root->AddVisualChild(middle);
        middle->AddVisualChild(leaf);
    }

    std::shared_ptr<Control> root = std::make_shared<Control>();
    std::shared_ptr<Control> middle = std::make_shared<Control>();
    std::shared_ptr<Control> leaf = std::make_shared<Control>();
};

TEST(RoutedCommandRouting, AsksTheNearestControlFirstAndARefusalBlocksTheAncestors)
{
    auto command = MakeCommand("Print");
    ControlChain chain;
    std::vector<std::string> log;
    chain.root->GetMutableCommandBindings().emplace_back(command, [&](CommandExecutedEventArgs&) { log.push_back("root"); },
        nullptr);
    const CommandParameter parameter;

    // Just the root has a binding, so a true result from the leaf means the question climbed
    // through two controls without one.
    EXPECT_TRUE(CanExecuteCommand(command, parameter, chain.leaf.get()));
    EXPECT_TRUE(ExecuteCommand(command, parameter, chain.leaf.get()));
    EXPECT_EQ(log, std::vector<std::string>{"root"});

    // A declining executed callback lets routing go on up.
    chain.leaf->GetMutableCommandBindings().emplace_back(command, [&](CommandExecutedEventArgs& args) {
        log.push_back("leaf");
        args.handled = false;
    }, nullptr);
    log.clear();
    EXPECT_TRUE(ExecuteCommand(command, parameter, chain.leaf.get()));
    EXPECT_EQ(log, (std::vector<std::string>{"leaf", "root"}));

    // The declining leaf binding goes first, so that the next checks depend on the middle control
    // alone.
    chain.leaf->GetMutableCommandBindings().clear();
    chain.middle->GetMutableCommandBindings().emplace_back(command, [&](CommandExecutedEventArgs&) { log.push_back("middle"); },
        [](CommandCanExecuteEventArgs& args) { args.SetCanExecute(false); });
    log.clear();
    // The middle control refuses explicitly, and that ends the search although the root would
    // accept. The log stays empty because the refusal also keeps both executed callbacks from
    // running.
    EXPECT_FALSE(CanExecuteCommand(command, parameter, chain.leaf.get()));
    EXPECT_FALSE(ExecuteCommand(command, parameter, chain.leaf.get()));
    EXPECT_TRUE(log.empty());
    // Starting at the root passes the middle control by, so its refusal has no effect on this
    // call.
    EXPECT_TRUE(ExecuteCommand(command, parameter, chain.root.get()));

    EXPECT_FALSE(CanExecuteCommand(command, parameter, nullptr));
    EXPECT_FALSE(ExecuteCommand(nullptr, parameter, chain.leaf.get()));
}

using Testing::CountingCommand;

TEST(KeyBinding, HandlesTheKeyOnlyWhenTheGestureMatchesAndTheCommandRuns)
{
    struct Case {
        const char* name;
        KeyGesture gesture;
        bool canExecute;
        bool expectedHandled;
    };
    const Case cases[] = {
        {"matching", KeyGesture(Key::S, KeyModifier::Control), true, true},
        {"cannot execute", KeyGesture(Key::S, KeyModifier::Control), false, false},
        {"extra modifier held", KeyGesture(Key::S, KeyModifier::Shift), true, false},
        {"primary command role", KeyGesture(Key::S, KeyModifierRole::PrimaryCommand, KeyModifier::None), true, true},
    };
    Control target;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto command = std::make_shared<CountingCommand>(entry.canExecute);
        KeyBinding binding(entry.gesture, command, nullptr);
        // The event is the same in each row, S with Control held, and the rows vary the gesture
        // and the command. The Shift row fails because the held modifier differs; the
        // PrimaryCommand row passes, so that role accepts Control here. New args are needed per
        // row because a successful invoke marks them handled.
        KeyboardEventArgs args(Key::S, PhysicalKey::None, KeyModifier::Control);
        EXPECT_EQ(binding.TryInvoke(args, &target), entry.expectedHandled);
        EXPECT_EQ(args.IsHandled(), entry.expectedHandled);
        EXPECT_EQ(command->executions, entry.expectedHandled ? 1 : 0);
    }
    // The gesture matches, but without a command there is nothing to run and the key stays
    // available to others.
    KeyBinding withoutCommand(KeyGesture(Key::S, KeyModifier::Control), nullptr, nullptr);
    KeyboardEventArgs args(Key::S, PhysicalKey::None, KeyModifier::Control);
    EXPECT_FALSE(withoutCommand.TryInvoke(args, &target));
}

TEST(KeyBinding, TheKeyBindingPassTriesTheRouteNearestFirstAndStopsAtTheFirstThatRuns)
{
    ControlChain chain;
    auto refusing = std::make_shared<CountingCommand>(false);
    auto accepting = std::make_shared<CountingCommand>(true);
    auto unreached = std::make_shared<CountingCommand>(true);
    const KeyGesture gesture(Key::F5, KeyModifier::None);
    // Both bindings of the middle control match F5. The refusing one comes first, so the pass has
    // to go on to the next binding of the same control before it climbs to the root.
    chain.middle->GetMutableKeyBindings().emplace_back(gesture, refusing, nullptr);
    chain.middle->GetMutableKeyBindings().emplace_back(gesture, accepting, nullptr);
    chain.root->GetMutableKeyBindings().emplace_back(gesture, unreached, nullptr);

    KeyboardEventArgs args(Key::F5, PhysicalKey::None, KeyModifier::None);
    EXPECT_TRUE(InvokeKeyBindings(args, chain.leaf.get()));
    EXPECT_TRUE(args.IsHandled());
    EXPECT_EQ(accepting->executions, 1);
    EXPECT_EQ(unreached->executions, 0);
    // The args are still marked handled from the first pass, and a second pass over them reports
    // that nothing ran.
    EXPECT_FALSE(InvokeKeyBindings(args, chain.leaf.get()));
}

} // namespace
} // namespace Tovalin
