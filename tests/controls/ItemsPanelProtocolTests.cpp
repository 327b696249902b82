/*
 * Checks how a panel hands its child collection over to an ItemsPresenter and back. An empty panel
 * is attached to one presenter, after which the public child operations throw and containers go in
 * and out through the item container methods. Release needs the owner and an empty panel, whereas
 * forgetting just drops the link. Container operations keep the visual and the logical child lists
 * in step, and detaching all of them also clears inherited state.
 */
#include "PanelTestSupport.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/controls/StackPanel.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tovalin::Testing {
namespace {

// The four public child operations share this text, so one constant covers them all.
constexpr const char* OwnedMessage = "An items panel's child collection is owned by its ItemsPresenter.";

TEST(ItemsPanelProtocol, AnOwnedPanelRefusesPublicChildOperationsBeforeLookingAtArguments)
{
    auto panel = std::make_shared<Panel>();
    auto presenter = std::make_shared<ItemsPresenter>();
    // The panel is attached while still empty, because attaching is refused once it has a child.
    panel->AttachItemsPresenter(*presenter);
    auto container = MakeSized(1, 1);
    panel->InsertItemContainer(0, container);
    auto stranger = MakeSized(1, 1);

    // Each call below also has a bad argument: a null child, index 9 in a panel of one child, or a
    // control that is not a child. Getting the ownership message shows that this check runs first.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel->AddChild(nullptr); }), OwnedMessage);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel->InsertChild(9, MakeSized(1, 1)); }), OwnedMessage);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel->RemoveChild(*stranger); }), OwnedMessage);
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel->ClearChildren(); }), OwnedMessage);
    // The refused calls, ClearChildren included, must leave the existing container in place.
    EXPECT_EQ(panel->GetChildren(), (std::vector<std::shared_ptr<Visual>> { container }));
}

TEST(ItemsPanelProtocol, OwnershipIsTakenOnlyOfAnEmptyUnownedPanel)
{
    auto panel = std::make_shared<Panel>();
    auto owner = std::make_shared<ItemsPresenter>();
    auto other = std::make_shared<ItemsPresenter>();

    panel->AddChild(MakeSized(1, 1));
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel->AttachItemsPresenter(*owner); }),
        "An items panel must be empty before ItemsPresenter takes ownership.");
    panel->ClearChildren();

    panel->AttachItemsPresenter(*owner);
    // Attaching twice is an error even for the same presenter, so a caller cannot repeat the call
    // harmlessly.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel->AttachItemsPresenter(*owner); }),
        "An items panel is already owned by an ItemsPresenter.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel->AttachItemsPresenter(*other); }),
        "An items panel is already owned by an ItemsPresenter.");
    // Forgetting with the wrong presenter is ignored silently, while releasing with the wrong one
    // throws when the panel is owned.
    panel->ForgetItemsPresenter(*other);
    EXPECT_EQ(panel->GetItemsPresenter(), owner.get()) << "only the owner is forgotten";
    panel->ForgetItemsPresenter(*owner);
    EXPECT_EQ(panel->GetItemsPresenter(), nullptr);
}

TEST(ItemsPanelProtocol, ReleaseRequiresTheOwnerAndAnEmptyPanel)
{
    auto panel = std::make_shared<Panel>();
    auto owner = std::make_shared<ItemsPresenter>();
    auto other = std::make_shared<ItemsPresenter>();
    panel->ReleaseItemsPresenter(*other);
    EXPECT_EQ(panel->GetItemsPresenter(), nullptr) << "releasing an unowned panel does nothing";

    panel->AttachItemsPresenter(*owner);
    auto container = MakeSized(1, 1);
    panel->InsertItemContainer(0, container);
    // Both conditions are broken here, a wrong presenter and a panel that is not empty. The owner
    // check is the one reported, so it comes before the emptiness check.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel->ReleaseItemsPresenter(*other); }),
        "Only the owning ItemsPresenter can release an items panel.");
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { panel->ReleaseItemsPresenter(*owner); }),
        "ItemsPresenter cannot release a panel that still owns item containers.");
    // Containers have to be removed before the release, and the panel keeps its owner until then.
    EXPECT_TRUE(panel->RemoveItemContainer(*container));
    panel->ReleaseItemsPresenter(*owner);
    EXPECT_EQ(panel->GetItemsPresenter(), nullptr);
    // The public operations work again as soon as the panel has no owner.
    panel->AddChild(MakeSized(1, 1));
    EXPECT_EQ(panel->GetChildCount(), 1u);
}

TEST(ItemsPanelProtocol, ContainerOperationsInsertMoveAndRemoveInBothCollections)
{
    // No presenter is attached here, so the container operations do not themselves require an
    // owner.
    auto panel = std::make_shared<Panel>();
    auto a = MakeSized(1, 1);
    auto b = MakeSized(1, 1);
    auto c = MakeSized(1, 1);
    panel->InsertItemContainer(0, a);
    panel->InsertItemContainer(1, c);
    // Inserting at 1 pushes c back and gives a, b, c. An index equal to the count is allowed and
    // appends, as the insert of c at 1 has just shown.
    panel->InsertItemContainer(1, b);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { panel->InsertItemContainer(0, nullptr); }),
        "Panel child cannot be null.");
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { panel->InsertItemContainer(4, MakeSized(1, 1)); }),
        "Panel child index is out of range.");
    // A move does not change the count, so with three children the highest target is 2, whereas an
    // insert would accept 3.
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { panel->MoveItemContainer(*a, 3); }),
        "Panel child index is out of range.");

    auto stranger = MakeSized(1, 1);
    // A control that is not a child gives false and no exception, so callers can tell it apart
    // from a bad index.
    EXPECT_FALSE(panel->MoveItemContainer(*stranger, 0));
    EXPECT_FALSE(panel->RemoveItemContainer(*stranger));
    EXPECT_TRUE(panel->MoveItemContainer(*a, 2));
    // The first move made the order b, c, a. This one takes two containers from index 0 and puts
    // them at index 1, counted after they are taken out, which restores a, b, c.
    panel->MoveItemContainers(0, 2, 1);
    const std::vector<std::shared_ptr<Visual>> expected { a, b, c };
    EXPECT_EQ(panel->GetChildren(), expected);
    const auto& logical = panel->GetLogicalChildren();
    ASSERT_EQ(logical.size(), 3u);
    // The logical list must have the same order as the visual one, not merely the same members.
    for (std::size_t index = 0; index < 3; ++index)
        EXPECT_EQ(logical[index], expected[index]) << index;
}

TEST(ItemsPanelProtocol, DetachAllContainersEmptiesBothCollectionsAndDetachesTheSubtrees)
{
    InertVisualRoot root;
    auto panel = std::make_shared<Panel>();
    panel->AttachToVisualRoot(&root);
    // The container has a child of its own, so the test can see whether detaching reaches below
    // the direct children.
    auto container = std::make_shared<Panel>();
    auto grandChild = MakeSized(1, 1);
    container->AddChild(grandChild);
    panel->InsertItemContainer(0, container);
    ASSERT_TRUE(grandChild->IsAttachedToVisualTree());

    panel->DetachAllItemContainers();
    EXPECT_EQ(panel->GetChildCount(), 0u);
    EXPECT_TRUE(panel->GetLogicalChildren().empty());
    // Both parent links of the container must be cleared, since a leftover one would still point
    // at the panel.
    EXPECT_EQ(container->GetVisualParent(), nullptr);
    EXPECT_EQ(container->GetLogicalParent(), nullptr);
    EXPECT_FALSE(container->IsAttachedToVisualTree());
    EXPECT_FALSE(grandChild->IsAttachedToVisualTree());
    EXPECT_EQ(grandChild->GetVisualParent(), container.get()) << "links inside the subtree stay";
}

// A container remembers its flow direction for its children per tree
// version; leaving the panel it inherits from must move it, here for a
// logical child that no visual removal stands for.
TEST(ItemsPanelProtocol, DetachAllContainersMovesTheTreeVersion)
{
    auto panel = std::make_shared<Panel>();
    panel->SetFlowDirection(FlowDirection::RightToLeft);
    auto container = std::make_shared<Panel>();
    // With a logical link alone, the container inherits the direction although the panel has no
    // visual child to remove.
    panel->AddLogicalChild(container);
    auto child = MakeSized(20, 5);
    container->AddChild(child);
    container->Arrange(Rect { 0, 0, 100, 50 });
    child->Arrange(Rect { 10, 5, 20, 5 });
    // Right to left mirrors the child in the 100 wide container: 100 - 10 - 20 = 70. Reading it
    // now also makes the container remember the direction before it leaves the panel.
    ASSERT_EQ(child->GetPlacementTransform(), Matrix::Translation(70, 5));

    panel->DetachAllItemContainers();
    ASSERT_EQ(container->GetLogicalParent(), nullptr);
    // Without a newer tree version the remembered direction would still give 70. Left to right
    // puts the child at its own x of 10.
    EXPECT_EQ(child->GetPlacementTransform(), Matrix::Translation(10, 5));
}

TEST(ItemsPanelProtocol, PresenterMakesAStackPanelByDefaultAndForgetsItOnTeardown)
{
    auto presenter = std::make_shared<ItemsPresenter>();
    // The test keeps its own reference so that the panel outlives the presenter and can be
    // examined afterwards.
    const std::shared_ptr<Panel> panel = presenter->GetItemsPanel();
    ASSERT_NE(std::dynamic_pointer_cast<StackPanel>(panel), nullptr);
    // Asking the presenter for its panel has not taken ownership yet, otherwise this attach would
    // throw.
    panel->AttachItemsPresenter(*presenter);
    auto container = MakeSized(8, 6);
    panel->InsertItemContainer(0, container);
    presenter->Measure(Size { 50, 50 });
    presenter->Arrange(Rect { 0, 0, 50, 50 });
    EXPECT_EQ(presenter->GetDesiredSize(), (Size { 8, 6 }));
    // The vertical stack gives the container the full width of 50 but just its desired height of
    // 6.
    EXPECT_EQ(container->GetLastArrangeSlot(), (Rect { 0, 0, 50, 6 }));

    // This drops the last reference, and the teardown must clear the panel's pointer to the
    // presenter as well as its containers.
    presenter.reset();
    EXPECT_EQ(panel->GetItemsPresenter(), nullptr);
    EXPECT_EQ(panel->GetChildCount(), 0u);
    EXPECT_EQ(container->GetVisualParent(), nullptr);
}

} // namespace
} // namespace Tovalin::Testing
