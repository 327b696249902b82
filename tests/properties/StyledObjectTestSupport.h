/*
 * Supplies an inherited probe property and elements that record which change hooks ran on them. A
 * test builds its tree with MakeElement, triggers a change and then reads the counters and stored
 * arguments, or a journal that several elements share and that therefore shows the order of their
 * calls.
 */
#pragma once

#include "tovalin/properties/StyledObject.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/tree/LogicalObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// An inherited int that every styled object carries, default 0.
inline const StyledProperty<int>& InheritedProbeProperty()
{
    // Registered on first use and kept in a function static, so later calls reuse the property and
    // do not register the name again.
    static const StyledProperty<int>* property = StyledProperty<int>::Register<StyledObject>(
        "InheritedProbe", StyledPropertyMetadata<int>(0, PropertyFlags { .Inherits = true }));
    return *property;
}

inline int ReadProbe(const StyledObject& object)
{
    return object.GetValue(InheritedProbeProperty()).value.Unbox<int>();
}

inline void WriteProbe(StyledObject& object, int value)
{
    object.SetValue(InheritedProbeProperty(), ValueBox::Box(value), ValueSource::Local, ValueKind::Constant, {});
}

// Records the hooks that change fan-out calls, and optionally runs an action in them.
template <class Base>
class Recording : public Base {
public:
    std::string name;
    int stylesChanged = 0;
    int dataTemplatesChanged = 0;
    std::vector<ResourceChangedEventArgs> resourceChanges;
    std::function<void(Recording&)> onStylesChanged;
    // Not owned, and must outlive the hook calls that write to it; null means that nothing is
    // journalled.
    std::vector<std::string>* journal = nullptr;

    void OnStylesChanged() override
    {
        ++stylesChanged;
        if (journal)
            journal->push_back(name);
        // Runs last, so the counter and the journal are already up to date if the action destroys
        // this object.
        if (onStylesChanged)
            onStylesChanged(*this);
    }

    void OnResourcesChanged(const ResourceChangedEventArgs& args) override { resourceChanges.push_back(args); }
    void OnDataTemplatesChanged() override { ++dataTemplatesChanged; }

    using StyledObject::SubscribeExpressionDataContextChanged;
};

using RecordingElement = Recording<LogicalObject>;
using RecordingStyledObject = Recording<StyledObject>;

inline std::shared_ptr<RecordingElement> MakeElement(std::string name = {}, std::vector<std::string>* journal = nullptr)
{
    auto element = std::make_shared<RecordingElement>();
    element->name = std::move(name);
    element->journal = journal;
    return element;
}

} // namespace Tovalin::Testing
