#pragma once

#include "tovalin/properties/IDataTemplate.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Tovalin {

// How properties such as ContentTemplate hold a data template. Empty by
// default; two references are equal when they point to the same template.
class DataTemplateRef {
public:
    DataTemplateRef() noexcept = default;
    DataTemplateRef(std::shared_ptr<IDataTemplate> dataTemplate) noexcept : m_template(std::move(dataTemplate)) {}

    const std::shared_ptr<IDataTemplate>& Get() const noexcept { return m_template; }
    bool IsEmpty() const noexcept { return m_template == nullptr; }
    explicit operator bool() const noexcept { return m_template != nullptr; }

    std::int32_t Match(const ValueBox& content) const;
    DataTemplateInstance Build(const ValueBox& content) const;
    DataContextValue GetDataContext(const ValueBox& content) const;
    std::int32_t GetRecyclePolicy() const;
    void Recycle(const std::shared_ptr<Visual>& root, const ValueBox& content, TemplateTeardownStack& teardown) const;

    friend bool operator==(const DataTemplateRef& a, const DataTemplateRef& b) noexcept
    {
        return a.m_template == b.m_template;
    }

private:
    std::shared_ptr<IDataTemplate> m_template;
};

} // namespace Tovalin
