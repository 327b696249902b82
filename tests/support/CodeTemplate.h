#pragma once

#include "tovalin/controls/Panel.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// Control templates built in code for tests, the way a theme builds them.
//
//     ApplyCodeTemplate(slider, [](Slider&, TemplateBuildContext& context) {
//         auto root = std::make_shared<Border>();
//         context.RegisterPart("PART_Track", ...);
//         return root;
//     });

// Sets the template as the control's local "Template" and applies it now.
template <class T>
void ApplyCodeTemplate(T& control, typename ControlTemplate<T>::Builder build)
{
    control.SetTemplate(ControlTemplate<T>::Create(std::move(build)));
    control.ApplyTemplate();
}

// One named part of a parts template: its name and how to make a fresh one
// (every application of the template builds new parts).
struct CodeTemplatePart {
    std::string name;
    std::function<std::shared_ptr<Visual>()> make;
};

// Makes a part of type P, default-constructed.
template <class P>
CodeTemplatePart MakeCodeTemplatePart(std::string name)
{
    return { std::move(name), [] { return std::static_pointer_cast<Visual>(std::make_shared<P>()); } };
}

// A template whose root is a plain panel holding the parts in order, each
// registered under its name. The root itself is registered as "PART_Root"
// unless one of the parts takes that name.
template <class T>
std::shared_ptr<ControlTemplate<T>> MakePartsTemplate(std::vector<CodeTemplatePart> parts)
{
    return ControlTemplate<T>::Create([parts = std::move(parts)](T&, TemplateBuildContext& context) {
        auto root = std::make_shared<Panel>();
        const bool partIsRoot = std::any_of(
            parts.begin(), parts.end(), [](const CodeTemplatePart& part) { return part.name == "PART_Root"; });
        if (!partIsRoot)
            context.RegisterPart("PART_Root", root);
        for (const CodeTemplatePart& part : parts) {
            std::shared_ptr<Visual> element = part.make();
            root->AddChild(element);
            context.RegisterPart(part.name, element);
        }
        return std::static_pointer_cast<Visual>(root);
    });
}

// Sets a parts template on the control and applies it now.
template <class T>
void ApplyPartsTemplate(T& control, std::vector<CodeTemplatePart> parts)
{
    control.SetTemplate(MakePartsTemplate<T>(std::move(parts)));
    control.ApplyTemplate();
}

} // namespace Tovalin::Testing
