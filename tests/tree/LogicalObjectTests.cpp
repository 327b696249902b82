#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace Tovalin {
namespace {

class TemplatedParentRecorder : public LogicalObject {
public:
    std::vector<std::pair<LogicalObject*, LogicalObject*>> changes;

protected:
    void OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent) override
    {
        changes.emplace_back(oldParent, newParent);
    }
};

template <class Exception>
std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& error) {
        return error.what();
    }
    return "no exception";
}

TEST(LogicalObject, InsertsRemovesAndKeepsEarlierListsUnchanged)
{
    auto parent = std::make_shared<LogicalObject>();
    auto first = std::make_shared<LogicalObject>();
    auto second = std::make_shared<LogicalObject>();
    parent->AddLogicalChild(second);
    const LogicalObject::ChildList& before = parent->GetLogicalChildren();
    auto snapshot = before;
    parent->InsertLogicalChild(0, first);
    parent->InsertLogicalChild(2, first); // already a child: nothing changes

    EXPECT_EQ(parent->GetLogicalChildren(), (LogicalObject::ChildList { first, second }));
    EXPECT_EQ(first->GetLogicalParent(), parent.get());
    EXPECT_EQ(snapshot, LogicalObject::ChildList { second });

    parent->RemoveLogicalChild(first.get());
    EXPECT_EQ(first->GetLogicalParent(), nullptr);
    EXPECT_EQ(parent->GetLogicalChildren(), LogicalObject::ChildList { second });
    EXPECT_TRUE(LogicalObject::IsLogicalAncestorOrSelf(parent.get(), second.get()));
    EXPECT_FALSE(LogicalObject::IsLogicalAncestorOrSelf(second.get(), parent.get()));
}

TEST(LogicalObject, RefusesChildrenThatBreakTheTree)
{
    auto grandparent = std::make_shared<LogicalObject>();
    auto parent = std::make_shared<LogicalObject>();
    auto adopted = std::make_shared<LogicalObject>();
    grandparent->AddLogicalChild(parent);
    grandparent->AddLogicalChild(adopted);

    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { parent->AddLogicalChild(nullptr); }), "Logical child cannot be null.");
    EXPECT_EQ(MessageOf<std::out_of_range>([&] { parent->InsertLogicalChild(1, std::make_shared<LogicalObject>()); }),
        "Logical child index is out of range.");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { parent->AddLogicalChild(grandparent); }),
        "Logical child would create a parent cycle.");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { parent->AddLogicalChild(parent); }),
        "Logical child would create a parent cycle.");
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { parent->AddLogicalChild(adopted); }), "Logical child already has a parent.");
    EXPECT_TRUE(parent->GetLogicalChildren().empty());
}

TEST(LogicalObject, DestroyedParentReleasesChildrenSilently)
{
    auto child = std::make_shared<LogicalObject>();
    auto parent = std::make_shared<LogicalObject>();
    parent->AddLogicalChild(child);
    parent.reset();
    EXPECT_EQ(child->GetLogicalParent(), nullptr);
    EXPECT_EQ(child->GetInheritanceParent(), nullptr);
}

TEST(LogicalObject, TemplatedParentChangesOnce)
{
    auto control = std::make_shared<LogicalObject>();
    auto part = std::make_shared<TemplatedParentRecorder>();
    int signalled = 0;
    Subscription subscription = part->SubscribeTemplatedParentChanged([&signalled] { ++signalled; });
    EXPECT_FALSE(part->SubscribeTemplatedParentChanged({}));

    part->SetTemplatedParent(control.get());
    part->SetTemplatedParent(control.get());

    EXPECT_EQ(part->GetTemplatedParent(), control.get());
    ASSERT_EQ(part->changes.size(), 1u);
    EXPECT_EQ(part->changes[0], std::make_pair(static_cast<LogicalObject*>(nullptr), control.get()));
    EXPECT_EQ(signalled, 1);
    EXPECT_FALSE(part->SubscribeLostFocus([] {}));
}

TEST(LogicalObject, WeakSelfAndThreadChecks)
{
    auto element = std::make_shared<LogicalObject>();
    EXPECT_EQ(element->WeakSelf().lock().get(), static_cast<PropertyObject*>(element.get()));
    EXPECT_EQ(element->GetDispatcher(), nullptr);

    std::string message;
    std::thread([&] { message = MessageOf<std::runtime_error>([&] { element->GetLogicalParent(); }); }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

TEST(Visual, AttachmentToARootNotifiesStyledObservers)
{
    static int rootStorage[2];
    auto* first = reinterpret_cast<IVisualRoot*>(&rootStorage[0]);
    auto* second = reinterpret_cast<IVisualRoot*>(&rootStorage[1]);
    auto visual = std::make_shared<Visual>();
    auto& state = visual->GetOrCreateExtendedState();
    state.VisualTreeAttachmentChanged = std::make_unique<Signal<>>();
    int notifications = 0;
    Subscription subscription = state.VisualTreeAttachmentChanged->Connect([&notifications] { ++notifications; });

    visual->AttachToVisualRoot(first);
    visual->AttachToVisualRoot(first);
    EXPECT_TRUE(visual->IsAttachedToVisualTree());
    EXPECT_EQ(notifications, 1);

    visual->DetachFromVisualRoot(second); // not its root: nothing happens
    EXPECT_EQ(visual->GetVisualRoot(), first);
    visual->AttachToVisualRoot(second); // leaves the first root before joining
    EXPECT_EQ(notifications, 3);
    visual->DetachFromVisualRoot(second);
    EXPECT_FALSE(visual->IsAttachedToVisualTree());
    EXPECT_EQ(notifications, 4);

    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { visual->AttachToVisualRoot(nullptr); }), "Visual root cannot be null.");
}

} // namespace
} // namespace Tovalin
