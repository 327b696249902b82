/*
 * Checks that Tab presses on a real FocusManager, which may reuse a kept order, land where a
 * freshly collected order would. TabOrderModel builds a seeded random tree and changes it between
 * presses, and RebuildProbeFocus reports which element a fresh collection picks. The probe has to
 * go first for each press, because it reads the focused element from the real manager and the real
 * press moves it.
 */
#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/FocusNavigation.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/input/FocusManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Records the first element a press tries to focus and refuses it, so the
// press changes nothing. Being a derived manager, its presses collect the
// Tab order afresh: it tells what a rebuild would choose.
class RebuildProbeFocus final : public FocusManager {
public:
    explicit RebuildProbeFocus(const FocusManager& real)
        : m_real(real)
    {
    }

    bool Focus(Control* element, std::int32_t, KeyModifiers) override
    {
        // A refused press may go on to other elements, so only the first is kept. With a flag
        // instead of a null test, a null first element would count as a try too.
        if (!m_tried) {
            m_tried = true;
            firstTarget = element;
        }
        return false;
    }
    Control* GetFocusedElement() const override { return m_real.GetFocusedElement(); }

    void Reset()
    {
        m_tried = false;
        firstTarget = nullptr;
    }

    Control* firstTarget = nullptr;

private:
    const FocusManager& m_real;
    bool m_tried = false;
};

// Drawn as numbers below Count and printed in failures: "0 9 " means Tree, then FocusByCode. A new
// kind goes before Count and needs a case in ChangeSomething.
enum class TabChange {
    Tree,
    Attachment,
    Visibility,
    Enablement,
    Focusability,
    TabIndex,
    IsTabStop,
    TabNavigation,
    TabOnceActiveElement,
    FocusByCode,
    Count,
};

// A random tree of controls and plain visuals under a panel attached to a
// root, changed at random between Tab presses.
class TabOrderModel {
public:
    explicit TabOrderModel(std::uint32_t seed)
        : m_random(seed)
    {
        for (int index = 0; index < 36; ++index) {
            auto control = std::make_shared<Control>();
            control->SetIsFocusable(Chance(3, 4));
            m_controls.push_back(control);
            m_nodes.push_back(control);
        }
        for (int index = 0; index < 4; ++index)
            m_nodes.push_back(std::make_shared<Visual>());
        // The chosen parent may not have a place itself yet. PickParent refuses the node's own
        // subtree, so no cycle can form, and in the end all 40 nodes hang from the panel.
        for (const std::shared_ptr<Visual>& node : m_nodes)
            PickParent(*node).AddChild(node);
        m_panel->AttachToVisualRoot(&m_root);
    }

    ~TabOrderModel()
    {
        // The members are destroyed only after this body, so the root and the nodes still exist
        // here.
        if (m_panel->IsAttachedToVisualTree())
            m_panel->DetachFromVisualRoot(&m_root);
    }

    TabChange ChangeSomething()
    {
        const auto change = static_cast<TabChange>(Pick(static_cast<std::size_t>(TabChange::Count)));
        // Drawn even for changes that don't use it; moving it would change what each seed
        // produces.
        Control& control = *m_controls[Pick(m_controls.size())];
        switch (change) {
        case TabChange::Tree: {
            const std::shared_ptr<Visual> node = m_nodes[Pick(m_nodes.size())];
            if (Visual* parent = node->GetVisualParent(); parent != nullptr)
                parent->RemoveChild(node);
            // The removed node keeps its children, so PickParent can still tell its descendants
            // and refuse them.
            Visual& target = PickParent(*node);
            // The index may also be the end: with 3 children it is 0 to 3.
            target.InsertChildAt(Pick(target.GetVisualChildren().size() + 1), node);
            break;
        }
        case TabChange::Attachment:
            m_panel->DetachFromVisualRoot(&m_root);
            m_panel->AttachToVisualRoot(&m_root);
            break;
        // Mostly back to what makes a stop, so the tree keeps stops to visit.
        case TabChange::Visibility: {
            Visual& node = *m_nodes[Pick(m_nodes.size())];
            node.SetIsVisible(Chance(4, 5));
            break;
        }
        case TabChange::Enablement:
            control.SetIsEnabled(Chance(4, 5));
            break;
        case TabChange::Focusability:
            control.SetIsFocusable(Chance(4, 5));
            break;
        case TabChange::TabIndex:
            // Just four values for 36 controls, so equal indexes are common and ties are tested as
            // well.
            KeyboardNavigation::SetTabIndex(control, static_cast<std::int32_t>(Pick(4)));
            break;
        case TabChange::IsTabStop:
            KeyboardNavigation::SetIsTabStop(control, Chance(4, 5));
            break;
        case TabChange::TabNavigation:
            // Half of the draws give Continue outright; the others take a value from 0 to 5.
            KeyboardNavigation::SetTabNavigation(control,
                Chance(1, 2) ? KeyboardNavigationMode::Continue : static_cast<KeyboardNavigationMode>(Pick(6)));
            break;
        case TabChange::TabOnceActiveElement:
            // May name any control, even this one or one outside its subtree.
            KeyboardNavigation::SetTabOnceActiveElement(control, m_controls[Pick(m_controls.size())]);
            break;
        case TabChange::FocusByCode:
            focus.Focus(m_controls[Pick(m_controls.size())].get(), NavigationMethod::Programmatic, KeyModifier::None);
            break;
        case TabChange::Count:
            break;
        }
        return change;
    }

    NavigationRequest PressRequest(const FocusManager& manager)
    {
        NavigationRequest request;
        request.root = m_panel.get();
        request.current = manager.GetFocusedElement();
        request.direction = Chance(1, 4) ? NavigationDirection::Previous : NavigationDirection::Next;
        return request;
    }

    bool Chance(std::uint32_t numerator, std::uint32_t denominator)
    {
        // Draws from 1 to the denominator: Chance(3, 4) holds for 1, 2 and 3.
        return std::uniform_int_distribution<std::uint32_t>(1, denominator)(m_random) <= numerator;
    }

    FocusManager focus;

private:
    std::size_t Pick(std::size_t count)
    {
        // The count must be at least 1, since 0 - 1 wraps to the largest size_t.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random);
    }

    // The panel or a node outside the given subtree.
    Visual& PickParent(const Visual& child)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            Visual& candidate = *m_nodes[Pick(m_nodes.size())];
            if (!IsInSubtree(candidate, child))
                return candidate;
        }
        // Fits as a parent for any node, because the panel is not in m_nodes and so lies in no
        // node's subtree.
        return *m_panel;
    }

    static bool IsInSubtree(const Visual& visual, const Visual& top)
    {
        for (const Visual* step = &visual; step != nullptr; step = step->GetVisualParent()) {
            if (step == &top)
                return true;
        }
        return false;
    }

    std::mt19937 m_random;
    Testing::InertVisualRoot m_root;
    std::shared_ptr<Control> m_panel = std::make_shared<Control>();
    std::vector<std::shared_ptr<Control>> m_controls;
    std::vector<std::shared_ptr<Visual>> m_nodes;
};

TEST(TabOrderKeptBetweenPresses, EveryPressAfterAnyChangeFocusesWhatAFreshlyCollectedOrderGives)
{
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        TabOrderModel model(seed);
        RebuildProbeFocus probe(model.focus);
        std::string lastChanges;
        int moves = 0;
        for (int step = 0; step < 1500; ++step) {
            // Often no change at all, so kept orders are used, not only rebuilt.
            lastChanges.clear();
            // Half of the presses follow no change, a quarter exactly one, and so on.
            while (model.Chance(1, 2))
                lastChanges += std::to_string(static_cast<int>(model.ChangeSomething())) + " ";

            // Built once for both presses, because the direction is drawn at random and has to be
            // the same.
            const NavigationRequest request = model.PressRequest(model.focus);
            NavigationRequest probeRequest = request;
            probe.Reset();
            FocusNavigation::NavigateTab(probeRequest, probe);
            const NavigationOutcome outcome = FocusNavigation::NavigateTab(request, model.focus);

            // A press that moves nothing must match a probe that was offered nothing. The assert
            // ends the test at once, as later steps build on this focus.
            ASSERT_EQ(outcome.moved ? outcome.focused : nullptr, probe.firstTarget)
                << "seed " << seed << " step " << step << " after changes [" << lastChanges << "]";
            moves += outcome.moved ? 1 : 0;
        }
        // Without this floor, a seed whose presses never found a stop would pass by comparing null
        // with null.
        EXPECT_GT(moves, 300) << "seed " << seed;
    }
}

} // namespace
} // namespace Tovalin
