/*
 * Checks the order in which commands and key bindings are tried along a chain of controls, and
 * what happens when that chain changes. On one control the instance's bindings come before those
 * of the class, and nearer controls come before their ancestors. A live call walks the tree as it
 * stands, whereas a captured route keeps the path it saw at capture. Both give false once the
 * target is destroyed. Callbacks append to a log owned by the test, which shows who ran and in
 * what order.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/input/CommandRoute.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/CommandBinding.h"
#include "tovalin/input/KeyBinding.h"

#include "tests/support/CountingCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// A control with bindings of its class besides those of the instance.
class ClassBoundControl : public Control {
public:
    // The returned span views the vector directly. Adding a binding can reallocate the vector and
    // leave an earlier span dangling, so the tests change bindings between calls and not while a
    // route is being walked.
    std::span<const CommandBinding> GetClassCommandBindings() const override { return classBindings; }
    std::span<const KeyBinding> GetClassKeyBindings() const override { return classKeyBindings; }

    std::vector<CommandBinding> classBindings;
    std::vector<KeyBinding> classKeyBindings;
};

// root > middle > leaf, joined as visual children.
struct RoutingChain {
    RoutingChain()
    {
        root->AddVisualChild(middle);
        middle->AddVisualChild(leaf);
    }

    std::shared_ptr<ClassBoundControl> root = std::make_shared<ClassBoundControl>();
    std::shared_ptr<ClassBoundControl> middle = std::make_shared<ClassBoundControl>();
    std::shared_ptr<ClassBoundControl> leaf = std::make_shared<ClassBoundControl>();
};

CommandBinding::ExecutedCallback Logging(std::vector<std::string>& log, std::string name, bool handled = true)
{
    // The log is captured by reference and must outlive every call of the callback, while the name
    // is moved into the closure. Passing handled as false makes the binding log its name and then
    // decline, so routing goes on.
    return [&log, name = std::move(name), handled](CommandExecutedEventArgs& args) {
        log.push_back(name);
        args.handled = handled;
    };
}

CommandBinding::CanExecuteCallback Answering(bool canExecute)
{
    // Calling SetCanExecute with false is an answer too: it refuses, which differs from a callback
    // that doesn't call it at all.
    return [canExecute](CommandCanExecuteEventArgs& args) { args.SetCanExecute(canExecute); };
}

TEST(CommandRouting, AsksInstanceBindingsBeforeClassBindingsAndNearestControlFirst)
{
    auto command = std::make_shared<RoutedCommand>("Print");
    RoutingChain chain;
    std::vector<std::string> log;
    // The class binding is added before the instance binding, yet the instance must be logged
    // first, so the order comes from the kind of binding and not from the time it was added. Both
    // decline, which lets the call climb to the middle control; that one handles it, so the root
    // isn't reached.
    chain.leaf->classBindings.emplace_back(command, Logging(log, "leaf class", false), nullptr);
    chain.leaf->GetMutableCommandBindings().emplace_back(command, Logging(log, "leaf instance", false), nullptr);
    chain.middle->classBindings.emplace_back(command, Logging(log, "middle class"), nullptr);
    chain.root->GetMutableCommandBindings().emplace_back(command, Logging(log, "root instance"), nullptr);

    EXPECT_TRUE(ExecuteCommand(command, nullptr, chain.leaf.get()));
    EXPECT_EQ(log, (std::vector<std::string>{"leaf instance", "leaf class", "middle class"}));

    // The routing start may differ from the target that handlers are told of.
    LogicalObject* seenTarget = nullptr;
    LogicalObject* seenElement = nullptr;
    // Assigning to front replaces the logging binding, so the root now records what it is told
    // instead.
    chain.root->GetMutableCommandBindings().front() = CommandBinding(command, [&](CommandExecutedEventArgs& args) {
        seenTarget = args.target;
        seenElement = args.element;
    }, nullptr);
    // The third argument is the target reported to the handler and the fourth is the control where
    // routing starts. Starting at the root skips the leaf and the middle control, so the handler
    // sees the leaf as target and the root as element.
    EXPECT_TRUE(ExecuteCommand(command, nullptr, chain.leaf.get(), chain.root.get()));
    EXPECT_EQ(seenTarget, chain.leaf.get());
    EXPECT_EQ(seenElement, chain.root.get());
}

TEST(CommandRouting, CanExecuteFollowsTheFirstBindingThatAnswers)
{
    struct Case {
        const char* name;
        bool leafAnswers;
        bool leafAnswer;
        bool expected;
    };
    const Case cases[] = {
        {"a refusal near the target blocks an accepting ancestor", true, false, false},
        {"an acceptance near the target", true, true, true},
        {"a binding that leaves the question open lets the ancestor answer", false, false, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto command = std::make_shared<RoutedCommand>("Save");
        RoutingChain chain;
        std::vector<std::string> log;
        chain.leaf->GetMutableCommandBindings().emplace_back(command, Logging(log, "leaf"),
            [&entry](CommandCanExecuteEventArgs& args) {
                // When the row leaves the question open, SetCanExecute isn't called, and the
                // search moves on to the root, which accepts.
                if (entry.leafAnswers)
                    args.SetCanExecute(entry.leafAnswer);
            });
        chain.root->GetMutableCommandBindings().emplace_back(command, Logging(log, "root"), Answering(true));

        // Asking, executing and the command's own CanExecute must agree, so that a command shown
        // as available can also run.
        EXPECT_EQ(CanExecuteCommand(command, nullptr, chain.leaf.get()), entry.expected);
        EXPECT_EQ(ExecuteCommand(command, nullptr, chain.leaf.get()), entry.expected);
        EXPECT_EQ(command->CanExecute(nullptr, chain.leaf.get()), entry.expected);
    }
}

TEST(CommandRouting, WithoutATargetOrStartARoutedCommandDoesNothing)
{
    auto command = std::make_shared<RoutedCommand>("Save");
    EXPECT_FALSE(CanExecuteCommand(command, nullptr, nullptr));
    EXPECT_FALSE(ExecuteCommand(command, nullptr, nullptr));
    EXPECT_FALSE(command->CanExecute(nullptr, nullptr));
    // Execute returns nothing to check. The call passes if it comes back without throwing.
    command->Execute(nullptr, nullptr);
    // The first call lacks the command and the second has a route captured without target or
    // start; either gap is enough for false.
    EXPECT_FALSE(ExecuteCommand(nullptr, nullptr, CommandRoute::Capture(command, nullptr, nullptr)));
    EXPECT_FALSE(ExecuteCommand(command, nullptr, CommandRoute::Capture(command, nullptr, nullptr)));
}

TEST(CommandRouting, RoutingEndsFalseWhenAHandlerDestroysTheTarget)
{
    auto command = std::make_shared<RoutedCommand>("Close");
    RoutingChain chain;
    std::vector<std::string> log;
    // The local pointer and the tree now hold the leaf in place of the chain, so the handler below
    // can let go of both.
    std::shared_ptr<ClassBoundControl> leaf = chain.leaf;
    chain.leaf.reset();
    chain.middle->GetMutableCommandBindings().emplace_back(command, Logging(log, "middle"),
        [&](CommandCanExecuteEventArgs& args) {
            // The can-execute handler removes the leaf and drops the local reference while routing
            // from that leaf is still under way. Its acceptance must not count any more, so
            // neither executed callback runs.
            chain.middle->RemoveVisualChild(leaf);
            leaf.reset();
            args.SetCanExecute(true);
        });
    chain.root->GetMutableCommandBindings().emplace_back(command, Logging(log, "root"), nullptr);
    LogicalObject* target = leaf.get();

    EXPECT_FALSE(ExecuteCommand(command, nullptr, target));
    EXPECT_TRUE(log.empty());
}

TEST(CommandRouting, ACapturedRouteExecutesAfterTheStartLeftTheTree)
{
    auto command = std::make_shared<RoutedCommand>("Open");
    RoutingChain chain;
    std::vector<std::string> log;
    chain.root->GetMutableCommandBindings().emplace_back(command, Logging(log, "root"), nullptr);
    // The target stands outside the tree, so removing the start from the tree doesn't affect
    // whether the target is alive.
    auto target = std::make_shared<Control>();

    // The capture has to come before the removal, while the path from the leaf still leads to the
    // root.
    const CommandRoute route = CommandRoute::Capture(command, target.get(), chain.leaf.get());
    chain.middle->RemoveVisualChild(chain.leaf);
    // The live walk starts at a leaf that no longer has a parent and finds no binding. The
    // captured route still reaches the root.
    EXPECT_FALSE(ExecuteCommand(command, nullptr, chain.leaf.get()));
    EXPECT_TRUE(ExecuteCommand(command, nullptr, route));
    EXPECT_EQ(log, std::vector<std::string>{"root"});

    // Destroying the target ends the route's use even though the root and its binding are still
    // there. The log keeps its single entry.
    target.reset();
    EXPECT_TRUE(route.IsTargetGone());
    EXPECT_FALSE(ExecuteCommand(command, nullptr, route));
    EXPECT_EQ(log.size(), 1u);
}

using Testing::CountingCommand;

TEST(CommandRouting, APlainCommandOverACapturedRouteAsksItselfAndNeedsItsTarget)
{
    struct Case {
        const char* name;
        bool canExecute;
        bool keepTarget;
        bool expected;
    };
    const Case cases[] = {
        {"executes", true, true, true},
        {"refuses", false, true, false},
        {"target destroyed", true, false, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto command = std::make_shared<CountingCommand>(entry.canExecute);
        auto target = std::make_shared<Control>();
        const CommandRoute route = CommandRoute::Capture(command, target.get(), target.get());
        // A command that isn't routed asks itself whether it can run, so the capture stores no
        // path of bindings even though a start was given.
        EXPECT_TRUE(route.GetRoute().empty());
        // The local pointer is the one owner the test holds, so resetting it destroys the target.
        // The command must then stay idle although it would accept.
        if (!entry.keepTarget)
            target.reset();
        EXPECT_EQ(ExecuteCommand(command, nullptr, route), entry.expected);
        EXPECT_EQ(command->executions, entry.expected ? 1 : 0);
    }
}

TEST(CommandRouting, KeyBindingsOfTheClassRunAfterTheInstancesAndARefusedCommandLeavesTheKeyUnhandled)
{
    auto command = std::make_shared<RoutedCommand>("Find");
    RoutingChain chain;
    std::vector<std::string> log;
    const KeyGesture gesture(Key::F, KeyModifierRole::PrimaryCommand, 0);
    // The key is bound on the class and the command on the instance of the same control. The key
    // binding matches but its command is refused, so the key event stays unhandled.
    chain.middle->classKeyBindings.emplace_back(gesture, command, nullptr);
    chain.middle->GetMutableCommandBindings().emplace_back(command, Logging(log, "middle"), Answering(false));

    KeyboardEventArgs refused(Key::F, PhysicalKey::KeyF, KeyModifier::Control);
    EXPECT_FALSE(InvokeKeyBindings(refused, chain.leaf.get()));
    EXPECT_FALSE(refused.IsHandled());

    chain.middle->GetMutableCommandBindings().clear();
    chain.root->GetMutableCommandBindings().emplace_back(command, Logging(log, "root"), nullptr);
    auto plain = std::make_shared<CountingCommand>(true);
    // The instance's key binding now competes with the class binding for the same gesture. It runs
    // the plain command and the log stays empty, which shows that the class binding wasn't tried
    // as well.
    chain.middle->GetMutableKeyBindings().emplace_back(gesture, plain, nullptr);
    KeyboardEventArgs accepted(Key::F, PhysicalKey::KeyF, KeyModifier::Control);
    EXPECT_TRUE(InvokeKeyBindings(accepted, chain.leaf.get()));
    EXPECT_TRUE(accepted.IsHandled());
    EXPECT_EQ(plain->executions, 1);
    EXPECT_TRUE(log.empty());

    // With the instance binding gone, the class binding gets its turn, and its routed command
    // climbs to the binding on the root.
    chain.middle->GetMutableKeyBindings().clear();
    KeyboardEventArgs routed(Key::F, PhysicalKey::KeyF, KeyModifier::Control);
    EXPECT_TRUE(InvokeKeyBindings(routed, chain.leaf.get()));
    EXPECT_EQ(log, std::vector<std::string>{"root"});
}

} // namespace
} // namespace Tovalin
