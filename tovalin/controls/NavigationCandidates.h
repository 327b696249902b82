#pragma once

#include "tovalin/runtime/InlineVector.h"

#include <memory>

namespace Tovalin {

class Control;
class Visual;

// The first element of a panel child's subtree that can take focus.
struct NavigationCandidate {
    std::shared_ptr<Control> element;
    const Visual* panelChild = nullptr;
};

// Panels rarely hold more than a few focusable children.
using NavigationCandidateList = Internal::InlineVector<NavigationCandidate, 8>;

// One candidate per current child of the panel that has one, in child order;
// each child's subtree is searched depth first, the child itself first.
NavigationCandidateList CollectNavigationCandidates(const Visual& panel);

// One step through the candidates from the one whose panel child holds the
// current element; without such a candidate a forward step answers the
// first and a backward step the last. Past either end: null, or the other
// end when wrapping.
std::shared_ptr<Control> StepThroughCandidates(const NavigationCandidateList& candidates, const Control* current,
    bool forward, bool wrap);

} // namespace Tovalin
