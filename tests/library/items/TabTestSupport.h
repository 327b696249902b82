/*
 * Builds a small window with one tab strip in it for the tab tests, with focus, layout and key
 * input under the test's control. TabScene creates the root and the strip, gives the strip a
 * template and keeps pointers to the parts that the template made. A test adds tabs, which also
 * runs a layout, then sends keys and reads the containers or the focus. After other changes to the
 * items the test calls Layout itself, since nothing here runs one on its own.
 */
#pragma once

#include "tests/support/CodeTemplate.h"
#include "tests/support/FakeInputRoot.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/TabStrip.h"
#include "tovalin/library/items/TabStripItem.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"

#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// Focus as the tabs see it: what was focused last, while it is still in a tree.
class TabFocusManager : public FocusManager {
public:
    // Accepts any request and returns true without checking that the element can take the focus.
    // Null clears the focus. The element must be owned by a shared pointer, as shared_from_this
    // needs.
    bool Focus(Control* element, std::int32_t, KeyModifiers) override
    {
        ++focusRequests;
        focused = element != nullptr ? std::dynamic_pointer_cast<Control>(element->shared_from_this()) : nullptr;
        return true;
    }
    Control* GetFocusedElement() const override
    {
        // An element that was destroyed or taken out of the tree counts as no focus, which is how
        // a test sees that the focus went with a removed tab. The returned pointer does not keep
        // the element alive.
        const std::shared_ptr<Control> element = focused.lock();
        return element != nullptr && element->GetVisualRoot() != nullptr ? element.get() : nullptr;
    }

    // Weak, so that remembering the focus does not keep a removed tab alive.
    std::weak_ptr<Control> focused;
    int focusRequests = 0;
};

class TabInputRoot : public FakeInputRoot {
public:
    // Roots are to be made here: the root is attached to itself, and one made without this step
    // would have no visual root to share with its children.
    static std::shared_ptr<TabInputRoot> Create()
    {
        auto root = std::make_shared<TabInputRoot>();
        root->name = "window";
        root->AttachToVisualRoot(root.get());
        return root;
    }

    FocusManager* GetFocusManager() const override { return &focus; }

    // Mutable because the const GetFocusManager hands out a non-const pointer to it.
    mutable TabFocusManager focus;
};

// A strip of the given type in a window, its tabs in a horizontal row inside
// a scroll viewer (its "PART_ScrollViewer"), laid out at the given size;
// the scroll buttons, when asked for, sit below the row.
template <class Strip>
struct TabScene {
    // The template code runs during construction and fills in viewer and, with buttons, decrease
    // and increase. These pointers keep the parts of this template even if a test gives the strip
    // another one later.
    explicit TabScene(double width = 400, double height = 30, bool withButtons = false)
        : width(width), height(height)
    {
        root->AddChild(strip);
        strip->SetItemsPanelFactory([] {
            auto panel = std::make_shared<StackPanel>();
            panel->SetOrientation(Orientation::Horizontal);
            return std::static_pointer_cast<Panel>(panel);
        });
        ApplyCodeTemplate<Strip>(*strip, [this, withButtons](Strip&, TemplateBuildContext& context) {
            auto items = std::make_shared<ItemsPresenter>();
            context.RegisterPart("PART_ItemsPresenter", items);
            auto scroller = std::make_shared<ScrollViewer>();
            // Hidden takes the bar away but still lets the row scroll sideways, which the overflow
            // and drag tests rely on.
            scroller->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Hidden);
            scroller->SetVerticalScrollBarVisibility(ScrollBarVisibility::Disabled);
            scroller->SetTemplate(ControlTemplate<ScrollViewer>::Create([](ScrollViewer&, TemplateBuildContext& inner) {
                auto presenter = std::make_shared<ScrollContentPresenter>();
                inner.RegisterPart("PART_ContentPresenter", presenter);
                return std::static_pointer_cast<Visual>(presenter);
            }));
            scroller->SetContent(ContentValue(std::static_pointer_cast<Visual>(items)));
            context.RegisterPart("PART_ScrollViewer", scroller);
            viewer = scroller;
            if (!withButtons)
                return std::static_pointer_cast<Visual>(scroller);
            auto row = std::make_shared<StackPanel>();
            decrease = std::make_shared<ButtonBase>();
            increase = std::make_shared<ButtonBase>();
            context.RegisterPart("PART_ScrollDecreaseButton", decrease);
            context.RegisterPart("PART_ScrollIncreaseButton", increase);
            row->AddChild(scroller);
            row->AddChild(decrease);
            row->AddChild(increase);
            return std::static_pointer_cast<Visual>(row);
        });
    }

    // Tabs of the given width, each its own container.
    void AddTabs(int count, double tabWidth = 100)
    {
        for (int index = 0; index < count; ++index) {
            auto tab = std::make_shared<TabStripItem>();
            tab->SetWidth(tabWidth);
            tab->SetHeight(height);
            static_cast<IHeadered&>(*tab).SetHeader(ContentValue::FromData("tab " + std::to_string(index)));
            strip->AddItem(ContentValue(std::static_pointer_cast<Visual>(tab)));
        }
        Layout();
    }

    // The window takes its visuals' invalidations for a layout pass of its
    // own, which this stands in for: everything is measured and arranged again.
    void Layout()
    {
        // Repeated so that what one pass brings about, such as new containers or buttons that
        // appear, is measured by the next. Only the strip's tree is laid out, not other children
        // of the root.
        for (int pass = 0; pass < 3; ++pass) {
            InvalidateTree(*strip);
            strip->Measure(Size { width, height });
            strip->Arrange(Rect { 0, 0, width, height });
        }
    }

    // Walks down the visual tree and marks each visual by itself, parent before children, so that
    // no part keeps an earlier size.
    static void InvalidateTree(Visual& visual)
    {
        visual.InvalidateMeasureLocal();
        visual.InvalidateArrangeLocal();
        for (const std::shared_ptr<Visual>& child : visual.GetVisualChildren())
            InvalidateTree(*child);
    }

    // The index is unsigned: a negative int passed here turns into a very large number. Ask again
    // after items change, since the same index may then mean another tab.
    std::shared_ptr<Control> Tab(std::uint64_t index) const { return strip->ContainerFromIndex(index); }

    // Raises a key press on the source, or on the strip if none is given, and returns whether it
    // was handled.
    bool Key(Key key, KeyModifiers modifiers, LogicalObject* source = nullptr)
    {
        KeyboardEventArgs args(key, PhysicalKey::None, modifiers);
        (source != nullptr ? source : static_cast<LogicalObject*>(strip.get()))->RaiseEvent(Control::KeyDownEvent(), args);
        return args.IsHandled();
    }

    Control* Focused() const { return root->focus.GetFocusedElement(); }

    double width;
    double height;
    std::shared_ptr<TabInputRoot> root = TabInputRoot::Create();
    std::shared_ptr<Strip> strip = std::make_shared<Strip>();
    std::shared_ptr<ScrollViewer> viewer;
    // Both buttons stay null unless the scene was made with buttons.
    std::shared_ptr<ButtonBase> decrease;
    std::shared_ptr<ButtonBase> increase;
};

} // namespace Tovalin::Testing
