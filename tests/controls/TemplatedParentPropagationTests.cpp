#include "ControlTestSupport.h"
#include "TemplatedTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tovalin::Testing {
namespace {

// root -> a -> a1, root -> b
struct Subtree {
    std::shared_ptr<TemplateElement> root = std::make_shared<TemplateElement>();
    std::shared_ptr<TemplateElement> a = std::make_shared<TemplateElement>();
    std::shared_ptr<TemplateElement> a1 = std::make_shared<TemplateElement>();
    std::shared_ptr<TemplateElement> b = std::make_shared<TemplateElement>();

    Subtree()
    {
        a->AddLogicalChild(a1);
        root->AddLogicalChild(a);
        root->AddLogicalChild(b);
    }

    std::vector<TemplateElement*> All() const { return { root.get(), a.get(), a1.get(), b.get() }; }
};

const std::string kSubtreeChanged = "ControlTemplate subtree changed outside the currently propagating branch.";

TEST(TemplatedParentPropagation, SetsEveryDescendantOnceAndSettingAgainChangesNothing)
{
    RecordingTemplatedControl control;
    Subtree tree;
    TemplatedControl::PropagateTemplatedParent(*tree.root, &control);
    TemplatedControl::PropagateTemplatedParent(*tree.root, &control);
    for (TemplateElement* element : tree.All()) {
        EXPECT_EQ(element->GetTemplatedParent(), &control);
        EXPECT_EQ(element->templatedParentChanges, 1);
    }
}

// Clearing the outer template leaves the parts of a nested control's own template alone.
TEST(TemplatedParentPropagation, ClearingStopsAtElementsOfNestedTemplates)
{
    RecordingTemplatedControl outer;
    RecordingTemplatedControl nested;
    Subtree tree;
    TemplatedControl::PropagateTemplatedParent(*tree.root, &outer);
    TemplatedControl::PropagateTemplatedParent(*tree.a, &nested);

    TemplatedControl::PropagateTemplatedParent(*tree.root, nullptr);

    EXPECT_EQ(tree.root->GetTemplatedParent(), nullptr);
    EXPECT_EQ(tree.b->GetTemplatedParent(), nullptr);
    EXPECT_EQ(tree.a->GetTemplatedParent(), &nested);
    EXPECT_EQ(tree.a1->GetTemplatedParent(), &nested);
}

TEST(TemplatedParentPropagation, CallbackFailureDoesNotStopTheWalk)
{
    RecordingTemplatedControl control;
    Subtree tree;
    tree.a->onTemplatedParentChanged = [](LogicalObject*, LogicalObject*) { throw std::runtime_error("first"); };
    tree.b->onTemplatedParentChanged = [](LogicalObject*, LogicalObject*) { throw std::runtime_error("second"); };

    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { TemplatedControl::PropagateTemplatedParent(*tree.root, &control); }), "first");
    for (TemplateElement* element : tree.All())
        EXPECT_EQ(element->GetTemplatedParent(), &control);
}

// A callback that moves an element out of the subtree: the element is
// cleared again and the call reports it after finishing.
TEST(TemplatedParentPropagation, ElementMovedOutDuringTheWalkIsClearedAndReported)
{
    RecordingTemplatedControl control;
    Subtree tree;
    auto elsewhere = std::make_shared<TemplateElement>();
    tree.a1->onTemplatedParentChanged = [&](LogicalObject*, LogicalObject* newParent) {
        if (newParent == nullptr)
            return;
        tree.a->RemoveLogicalChild(tree.a1.get());
        elsewhere->AddLogicalChild(tree.a1);
    };

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { TemplatedControl::PropagateTemplatedParent(*tree.root, &control); }),
        kSubtreeChanged);
    EXPECT_EQ(tree.a1->GetTemplatedParent(), nullptr);
    EXPECT_EQ(tree.b->GetTemplatedParent(), &control);
}

// A child added to an element already visited is missed by the walk and reported.
TEST(TemplatedParentPropagation, ChildAddedBehindTheWalkIsReported)
{
    RecordingTemplatedControl control;
    Subtree tree;
    auto late = std::make_shared<TemplateElement>();
    tree.b->onTemplatedParentChanged = [&](LogicalObject*, LogicalObject*) { tree.a->AddLogicalChild(late); };

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { TemplatedControl::PropagateTemplatedParent(*tree.root, &control); }),
        kSubtreeChanged);
    EXPECT_EQ(late->GetTemplatedParent(), nullptr);
}

// An element that joined the subtree behind the walk may be dropped by a
// callback of the final clean-up; the check that follows must not touch it.
TEST(TemplatedParentPropagation, ElementDroppedDuringTheCleanUpIsNotTouchedAfterwards)
{
    RecordingTemplatedControl control;
    Subtree tree;
    auto elsewhere = std::make_shared<TemplateElement>();
    std::weak_ptr<TemplateElement> late;
    tree.a1->onTemplatedParentChanged = [&](LogicalObject*, LogicalObject* newParent) {
        if (newParent != nullptr) {
            tree.a->RemoveLogicalChild(tree.a1.get());
            elsewhere->AddLogicalChild(tree.a1);
            auto joined = std::make_shared<TemplateElement>();
            tree.root->AddLogicalChild(joined);
            late = joined;
            return;
        }
        // Only the tree holds the joined element: removing it destroys it.
        if (auto joined = late.lock()) {
            tree.root->RemoveLogicalChild(joined.get());
            joined.reset();
        }
    };

    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { TemplatedControl::PropagateTemplatedParent(*tree.root, &control); }),
        kSubtreeChanged);
    EXPECT_EQ(tree.a1->GetTemplatedParent(), nullptr);
}

} // namespace
} // namespace Tovalin::Testing
