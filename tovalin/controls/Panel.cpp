/*
 * Lays its children over one another in the same area and paints an optional background behind
 * them. The public child operations first check that no ItemsPresenter owns the panel; the
 * item-container operations skip that check and share the insert and remove helpers. Ownership
 * follows an order: attach while empty, change the containers, empty the panel, then release.
 * Layout walks a snapshot and tests each entry before using it, so a list that changes during the
 * walk does no harm to the loop.
 */
#include "tovalin/controls/Panel.h"

#include "tovalin/tree/DrawingContext.h"
#include "tovalin/tree/TreeVersion.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

[[noreturn]] void ThrowNullChild()
{
    throw std::invalid_argument("Panel child cannot be null.");
}

[[noreturn]] void ThrowChildIndexOutOfRange()
{
    throw std::out_of_range("Panel child index is out of range.");
}

} // namespace

Panel::Panel() = default;
Panel::~Panel() = default;

const StyledProperty<std::shared_ptr<Brush>>& Panel::BackgroundProperty()
{
    // The only flag set is AffectsRender, as a new brush changes no sizes. The null default paints
    // nothing.
    static const auto& property = *StyledProperty<std::shared_ptr<Brush>>::Register<Panel>(
        "Background", StyledPropertyMetadata<std::shared_ptr<Brush>>(nullptr, PropertyFlags { .AffectsRender = true }));
    return property;
}

// Children

void Panel::VerifyNotOwnedByItemsPresenter() const
{
    if (m_itemsPresenter != nullptr)
        throw std::logic_error("An items panel's child collection is owned by its ItemsPresenter.");
}

void Panel::AddChild(std::shared_ptr<Visual> child)
{
    VerifyNotOwnedByItemsPresenter();
    if (child == nullptr)
        ThrowNullChild();
    Visual::AddChild(std::move(child));
}

void Panel::InsertChild(std::size_t index, std::shared_ptr<Visual> child)
{
    VerifyNotOwnedByItemsPresenter();
    InsertCheckedChild(index, std::move(child));
}

bool Panel::RemoveChild(Visual& child)
{
    VerifyNotOwnedByItemsPresenter();
    return RemoveOwnChild(child);
}

void Panel::ClearChildren()
{
    VerifyNotOwnedByItemsPresenter();
    RemoveAllChildren();
}

void Panel::InsertCheckedChild(std::size_t index, std::shared_ptr<Visual> child)
{
    if (child == nullptr)
        ThrowNullChild();
    // An index equal to the count is allowed and appends: with three children, 3 is accepted and 4
    // throws.
    if (index > GetChildCount())
        ThrowChildIndexOutOfRange();
    InsertChildAt(index, std::move(child));
}

bool Panel::RemoveOwnChild(Visual& child)
{
    // Either parent link is enough; the child is refused only when both point elsewhere.
    if (child.GetLogicalParent() != this && child.GetVisualParent() != this)
        return false;
    // The qualified call bypasses Panel::RemoveChild, whose ownership check would refuse
    // containers while a presenter owns the panel.
    Visual::RemoveChild(child.GetSharedSelf());
    return true;
}

std::vector<std::shared_ptr<Visual>> Panel::GetChildren() const
{
    return GetVisualChildren();
}

std::shared_ptr<Visual> Panel::GetChildAt(std::size_t index) const
{
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    // An entry without a child is reported as out of range too, so the caller never receives null.
    if (index >= children.Size() || children.At(index).child == nullptr)
        ThrowChildIndexOutOfRange();
    return children.At(index).child;
}

std::size_t Panel::GetChildCount() const
{
    return SnapshotVisualChildren().Size();
}

// Items-panel protocol

void Panel::AttachItemsPresenter(ItemsPresenter& presenter)
{
    VerifyOwnerThread(*this);
    // Even the presenter that already owns the panel may not attach twice.
    if (m_itemsPresenter != nullptr)
        throw std::logic_error("An items panel is already owned by an ItemsPresenter.");
    // Starting empty keeps children added by others from mixing with the presenter's containers.
    if (GetChildCount() != 0)
        throw std::logic_error("An items panel must be empty before ItemsPresenter takes ownership.");
    m_itemsPresenter = &presenter;
}

void Panel::ReleaseItemsPresenter(ItemsPresenter& presenter)
{
    VerifyOwnerThread(*this);
    // Releasing a panel nobody owns does nothing, so a repeated release is harmless.
    if (m_itemsPresenter == nullptr)
        return;
    if (m_itemsPresenter != &presenter)
        throw std::logic_error("Only the owning ItemsPresenter can release an items panel.");
    if (GetChildCount() != 0)
        throw std::logic_error("ItemsPresenter cannot release a panel that still owns item containers.");
    m_itemsPresenter = nullptr;
}

// Unlike a release, this accepts a panel that still has children and ignores a presenter that is
// not the owner, instead of throwing.
void Panel::ForgetItemsPresenter(ItemsPresenter& presenter)
{
    VerifyOwnerThread(*this);
    if (m_itemsPresenter == &presenter)
        m_itemsPresenter = nullptr;
}

void Panel::InsertItemContainer(std::size_t index, std::shared_ptr<Visual> container)
{
    InsertCheckedChild(index, std::move(container));
}

bool Panel::RemoveItemContainer(Visual& container)
{
    return RemoveOwnChild(container);
}

bool Panel::MoveItemContainer(Visual& container, std::size_t index)
{
    // The target must be an existing position: with three children 0 to 2 are valid, while an
    // insert also takes 3. This is checked before parentage, so an empty panel throws and does not
    // answer false.
    if (index >= GetChildCount())
        ThrowChildIndexOutOfRange();
    if (container.GetLogicalParent() != this && container.GetVisualParent() != this)
        return false;
    return MoveChild(container.GetSharedSelf(), index);
}

void Panel::MoveItemContainers(std::size_t first, std::size_t count, std::size_t destination)
{
    MoveChildren(first, count, destination);
}

void Panel::DetachAllItemContainers()
{
    VerifyOwnerThread(*this);
    // Keeps the panel alive to the end of the method, in case a child being let go held the last
    // other reference to it.
    const std::shared_ptr<Visual> self = GetSharedSelf();
    DiscardAllVisualChildren();
    // Emptying the member list first lets the loop run over a private copy, which also keeps the
    // children alive until the method ends.
    const ChildList taken = std::exchange(MutableLogicalChildren(), ChildList {});
    for (const std::shared_ptr<LogicalObject>& child : taken) {
        if (child == nullptr)
            continue;
        ClearLogicalRootOfSubtree(*child);
        // Only a link that still points to this panel is cleared; a child with another parent
        // keeps it.
        if (child->GetLogicalParent() == this)
            SetLogicalParentOf(*child, nullptr);
    }
    // The visual discard moved it only for visual children, and before the
    // logical parents changed; no callback reaches the caches that read them.
    if (!taken.empty())
        TreeVersion::Increment();
}

// Layout and rendering

Size Panel::MeasureOverride(Size available)
{
    Size desired;
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    for (std::size_t index = 0; index < children.Size(); ++index) {
        if (!children.IsCurrent(index))
            continue;
        Visual& child = *children.At(index).child;
        child.Measure(available);
        // Measuring can run code that changes the children, so the entry is tested again before
        // its size counts.
        if (!children.IsCurrent(index))
            continue;
        const Size childSize = child.GetDesiredSize();
        // Width and height are taken separately: children of 100 by 20 and 40 by 50 ask for 100 by
        // 50.
        desired.width = std::max(desired.width, childSize.width);
        desired.height = std::max(desired.height, childSize.height);
    }
    return desired;
}

void Panel::ArrangeOverride(const Rect& finalRect)
{
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    for (std::size_t index = 0; index < children.Size(); ++index) {
        // Tested on each turn, not once up front, because arranging an earlier child may have
        // changed the list.
        if (children.IsCurrent(index))
            children.At(index).child->Arrange(finalRect);
    }
}

void Panel::Render(DrawingContext& context)
{
    // The background goes first so that the children are drawn on top of it.
    if (const std::shared_ptr<Brush> background = GetValue<std::shared_ptr<Brush>>(BackgroundProperty()))
        context.FillRectangle(GetLocalBounds(), background);
    RenderVisualChildren(context);
}

} // namespace Tovalin
