#pragma once

#include "tovalin/tree/RoutedEventArgs.h"

#include <memory>
#include <string>
#include <utility>

namespace Tovalin {

// Carried by "Control.AccessKey": the chosen control may handle its key itself.
class AccessKeyEventArgs : public RoutedEventArgs {
public:
    AccessKeyEventArgs(std::string key, bool isMultiple) : m_key(std::move(key)), m_isMultiple(isMultiple) {}

    const std::string& GetKey() const noexcept { return m_key; }
    // More than one control shares the key.
    bool IsMultiple() const noexcept { return m_isMultiple; }

private:
    std::string m_key;
    bool m_isMultiple = false;
};

// Carried by "Control.AccessKeyPressed": the registered element (a label) may
// name the control it stands for.
class AccessKeyPressedEventArgs : public RoutedEventArgs {
public:
    AccessKeyPressedEventArgs(std::string key, bool isMultiple) : m_key(std::move(key)), m_isMultiple(isMultiple) {}

    const std::string& GetKey() const noexcept { return m_key; }
    bool IsMultiple() const noexcept { return m_isMultiple; }
    // Null once the target died.
    LogicalObject* GetTarget() const noexcept { return m_targetLifetime.expired() ? nullptr : m_target; }
    void SetTarget(LogicalObject* target);

private:
    std::string m_key;
    bool m_isMultiple = false;
    LogicalObject* m_target = nullptr;
    std::weak_ptr<void> m_targetLifetime;
};

} // namespace Tovalin
