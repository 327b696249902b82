#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/styling/ControlTemplate.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin::Testing {

// A template element that can react to its templated parent changing.
class TemplateElement : public Control {
public:
    std::function<void(LogicalObject* oldParent, LogicalObject* newParent)> onTemplatedParentChanged;
    int templatedParentChanges = 0;
    Size desired;

protected:
    void OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent) override
    {
        Control::OnTemplatedParentChanged(oldParent, newParent);
        // Counted before the callback runs, so a callback that throws still leaves its change in
        // the count.
        ++templatedParentChanges;
        if (onTemplatedParentChanged)
            onTemplatedParentChanged(oldParent, newParent);
    }

    // The available size is ignored, so a test knows the measured result in advance.
    Size MeasureOverride(Size) override { return desired; }
};

// Records the template hooks in order and lets a test act inside them.
class RecordingTemplatedControl : public TemplatedControl {
public:
    // Holds "applying", "changing" and "apply" in the order the hooks ran.
    std::vector<std::string> calls;
    // Shared ownership keeps the scopes alive for inspection after a template has been replaced.
    std::vector<std::shared_ptr<NameScope>> appliedScopes;
    std::function<void()> onApplying;
    std::function<void()> onChanging;
    std::function<void(TemplateAppliedEventArgs&)> onApply;
    // Reported as the control's declared part names; empty by default, so no part is declared
    // unless a test adds one.
    std::vector<TemplatePartKey> partKeys;
    bool acceptsCustomTemplate = true;

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override
    {
        for (const TemplatePartKey& key : partKeys)
            visitor(key);
    }
    bool AcceptsCustomTemplate() const override { return acceptsCustomTemplate; }

    // Opens the protected override to tests, bypassing the Measure call that would normally lead
    // to it.
    Size MeasureThroughTemplate(Size available) { return MeasureOverride(available); }

protected:
    void OnTemplateApplying() override
    {
        calls.push_back("applying");
        if (onApplying)
            onApplying();
    }
    void OnTemplateChanging() override
    {
        calls.push_back("changing");
        if (onChanging)
            onChanging();
    }
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override
    {
        calls.push_back("apply");
        appliedScopes.push_back(args.GetNameScope());
        if (onApply)
            onApply(args);
    }
};

using RecordingTemplate = ControlTemplate<RecordingTemplatedControl>;

// A template whose root is a fresh element with the given parts under it,
// each registered under its name.
inline std::shared_ptr<RecordingTemplate> MakeTemplate(std::vector<std::string> partNames = {})
{
    // The names are captured by value because the template may be built long after this function
    // has returned, and each build makes new elements.
    return RecordingTemplate::Create([partNames](RecordingTemplatedControl&, TemplateBuildContext& context) {
        auto root = std::make_shared<TemplateElement>();
        for (const std::string& name : partNames) {
            auto part = std::make_shared<TemplateElement>();
            root->AddChild(part);
            context.RegisterPart(name, part);
        }
        return std::static_pointer_cast<Visual>(root);
    });
}

} // namespace Tovalin::Testing
