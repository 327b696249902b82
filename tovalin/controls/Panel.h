#pragma once

#include "tovalin/controls/Control.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Tovalin {

class Brush;
class ItemsPresenter;

// The base of controls that lay out a list of children. The children are the
// element's logical and visual children at once, always in the same order.
// While an ItemsPresenter owns the panel, only the item-container operations
// may change them.
class Panel : public Control {
public:
    Panel();
    ~Panel() override;

    static const StyledProperty<std::shared_ptr<Brush>>& BackgroundProperty();

    // Children; each refuses to run while an items presenter owns the panel.
    void AddChild(std::shared_ptr<Visual> child);
    void InsertChild(std::size_t index, std::shared_ptr<Visual> child);
    // False, changing nothing, when this panel is not the child's parent.
    bool RemoveChild(Visual& child);
    void ClearChildren();

    std::vector<std::shared_ptr<Visual>> GetChildren() const;
    std::shared_ptr<Visual> GetChildAt(std::size_t index) const;
    std::size_t GetChildCount() const;

    // The items-panel protocol.
    void AttachItemsPresenter(ItemsPresenter& presenter);
    void ReleaseItemsPresenter(ItemsPresenter& presenter);
    void ForgetItemsPresenter(ItemsPresenter& presenter);
    ItemsPresenter* GetItemsPresenter() const noexcept { return m_itemsPresenter; }

    // Realising and recycling item containers; these never ask who owns the panel.
    void InsertItemContainer(std::size_t index, std::shared_ptr<Visual> container);
    bool RemoveItemContainer(Visual& container);
    bool MoveItemContainer(Visual& container, std::size_t index);
    void MoveItemContainers(std::size_t first, std::size_t count, std::size_t destination);
    // Removes every container at once, without the per-child detach callbacks.
    void DetachAllItemContainers();

    void Render(DrawingContext& context) override;

protected:
    // Every child over the whole area.
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

    // The child loops of the panels that give hidden children no place.
    // Measures every current child under the constraint and hands each one
    // still current and visible afterwards to visit, with its desired size.
    template <class Visit>
    static void MeasureVisibleChildren(const VisualChildrenSnapshot& children, Size constraint, Visit&& visit)
    {
        for (std::size_t index = 0; index < children.Size(); ++index) {
            if (!children.IsCurrent(index))
                continue;
            Visual& child = *children.At(index).child;
            child.Measure(constraint);
            if (children.IsCurrent(index) && child.GetIsVisible())
                visit(child, child.GetDesiredSize());
        }
    }

    // Arranges every current hidden child in the empty rectangle and hands
    // each visible one, with its index in the snapshot, to place.
    template <class Place>
    static void ArrangeVisibleChildren(const VisualChildrenSnapshot& children, Place&& place)
    {
        for (std::size_t index = 0; index < children.Size(); ++index) {
            if (!children.IsCurrent(index))
                continue;
            Visual& child = *children.At(index).child;
            if (child.GetIsVisible())
                place(child, index);
            else
                child.Arrange(Rect {});
        }
    }

private:
    void VerifyNotOwnedByItemsPresenter() const;
    void InsertCheckedChild(std::size_t index, std::shared_ptr<Visual> child);
    bool RemoveOwnChild(Visual& child);

    // Not owning: the presenter releases or forgets the panel before it goes.
    ItemsPresenter* m_itemsPresenter = nullptr;
};

} // namespace Tovalin
