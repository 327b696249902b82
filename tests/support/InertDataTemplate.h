#pragma once

#include "tovalin/properties/IDataTemplate.h"

#include <cstdint>
#include <memory>

namespace Tovalin::Testing {

// A data template that is only compared and passed around, never built.
class InertDataTemplate final : public IDataTemplate {
public:
    std::int32_t Priority() const override { return 0; }
    std::int32_t Match(const ValueBox&) const override { return 0; }
    DataTemplateInstance Build(const ValueBox&) override { return {}; }
    DataContextValue GetDataContext(const ValueBox& content) const override { return DataContextValue::FromContent(content); }
    std::int32_t GetRecyclePolicy() const override { return 0; }
    void Recycle(const std::shared_ptr<Visual>&, const ValueBox&, TemplateTeardownStack&) override {}
};

} // namespace Tovalin::Testing
