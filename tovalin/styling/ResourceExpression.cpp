#include "tovalin/styling/ResourceExpression.h"

namespace Tovalin {

std::shared_ptr<ResourceExpression> ResourceExpression::Create(StyleResourceReference reference)
{
    return std::make_shared<ResourceExpression>(CreationToken {}, reference);
}

ResourceExpression::ResourceExpression(CreationToken, StyleResourceReference reference)
    : m_reference(reference)
{
}

// Lookup and publication go through the target's expression context, which the
// property system provides; until it does, the expression supplies no value and
// the property keeps its other sources.
void ResourceExpression::SetContext(const ExpressionContext&)
{
}

void ResourceExpression::Attach()
{
}

void ResourceExpression::Detach()
{
}

} // namespace Tovalin
