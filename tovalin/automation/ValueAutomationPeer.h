#pragma once

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IValueProvider.h"

#include <string>
#include <utility>

namespace Tovalin {

// The base of a control's peer whose value pattern shows the owner's state
// as text: a control type and class name fixed at construction, and the
// owner as its own type.
template <typename Owner>
class ValueAutomationPeer : public ControlAutomationPeer, public IValueProvider {
protected:
    ValueAutomationPeer(Owner& owner, AutomationControlType controlType, std::string className)
        : ControlAutomationPeer(owner), m_controlType(controlType), m_className(std::move(className))
    {
    }

    AutomationControlType GetAutomationControlTypeCore() const override { return m_controlType; }
    std::string GetClassNameCore() const override { return m_className; }

    // Throws AutomationElementNotAvailableException once the owner is gone.
    Owner& RequireValueOwner() const { return static_cast<Owner&>(RequireOwner()); }

    void RaiseValueChanged(std::string oldValue, std::string newValue)
    {
        RaisePropertyChangedEvent(AutomationPropertyId::ValueValue, AutomationValue::FromString(std::move(oldValue)),
            AutomationValue::FromString(std::move(newValue)));
    }

private:
    AutomationControlType m_controlType;
    std::string m_className;
};

} // namespace Tovalin
