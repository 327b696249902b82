#pragma once

#include "tovalin/tree/NameScope.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <memory>
#include <utility>

namespace Tovalin {

// Carried by "TemplatedControl.TemplateApplied"; shares the name scope of the
// template instance just applied, so handlers may keep it.
class TemplateAppliedEventArgs : public RoutedEventArgs {
public:
    explicit TemplateAppliedEventArgs(std::shared_ptr<NameScope> nameScope) noexcept
        : m_nameScope(std::move(nameScope))
    {
    }

    std::shared_ptr<NameScope> GetNameScope() const noexcept { return m_nameScope; }

private:
    std::shared_ptr<NameScope> m_nameScope;
};

} // namespace Tovalin
