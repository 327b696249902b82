/*
 * Forwards each operation to the held template. An empty reference answers with zero, an empty
 * instance or an empty context, and only Recycle treats it as an error.
 */
#include "tovalin/properties/DataTemplateRef.h"

#include <stdexcept>

namespace Tovalin {

std::int32_t DataTemplateRef::Match(const ValueBox& content) const
{
    // Zero is the score that DataTemplateCollection::Resolve takes as no match.
    return m_template ? m_template->Match(content) : 0;
}

DataTemplateInstance DataTemplateRef::Build(const ValueBox& content) const
{
    if (!m_template)
        return {};
    return m_template->Build(content);
}

DataContextValue DataTemplateRef::GetDataContext(const ValueBox& content) const
{
    if (!m_template)
        return {};
    return m_template->GetDataContext(content);
}

std::int32_t DataTemplateRef::GetRecyclePolicy() const
{
    return m_template ? m_template->GetRecyclePolicy() : 0;
}

void DataTemplateRef::Recycle(const std::shared_ptr<Visual>& root, const ValueBox& content,
    TemplateTeardownStack& teardown) const
{
    // Callers have to check for an empty reference before recycling.
    if (!m_template)
        throw std::logic_error("Cannot recycle with an empty DataTemplateRef.");
    m_template->Recycle(root, content, teardown);
}

} // namespace Tovalin
