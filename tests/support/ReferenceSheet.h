#pragma once

#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/properties/ContentValue.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// One state of a family's pictures: how to make a fresh control and how to
// bring it to the state once shown, by real input through the scene where
// there is some (none for its rest state).
struct ReferenceCase {
    std::string state;
    std::function<std::shared_ptr<Control>()> make;
    std::function<void(ReferenceScene&)> reach;
};

// A fresh control of type T with the text as its content.
template <class T>
std::function<std::shared_ptr<Control>()> ReferenceControlWithText(std::string text)
{
    return [text = std::move(text)] {
        auto control = std::make_shared<T>();
        control->SetContent(ContentValue::FromData(text));
        return std::static_pointer_cast<Control>(control);
    };
}

// Clicked that many times at its centre, the pointer gone again, then
// disabled if asked.
std::function<void(ReferenceScene&)> ReferenceClicks(int count, bool disable);

// A family's states and the variants each is drawn in.
struct ReferenceFamily {
    std::string family;
    std::vector<ReferenceCase> cases;
    std::vector<ReferenceVariant> variants = StandardReferenceVariants();
};

// Every case in every variant, each in a scene of its own, against
// "<family>-<state>-<variant>.png".
void ExpectFamilyMatchesReferences(const ReferenceFamily& family);

// A test file registers its families for the review sheets at static
// initialisation:
//     const bool kButtonReferencesRegistered = RegisterReferenceFamily(ButtonReferenceFamily);
// Answers true.
bool RegisterReferenceFamily(ReferenceFamily (*make)());
std::vector<ReferenceFamily> RegisteredReferenceFamilies();

// Every state (rows) in every variant (columns), side by side on a neutral
// ground, with the states and variants written beside them: a picture to
// look at before the references are committed.
RgbaImage ComposeReviewSheet(const ReferenceFamily& family);

} // namespace Tovalin::Testing
