#pragma once

#include "tovalin/properties/ExpressionContext.h"
#include "tovalin/properties/IValueExpression.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>

namespace Tovalin {

// Gives a property the value of a resource looked up from the target's place in
// the tree; a dynamic reference keeps following the resource.
class ResourceExpression final : public IValueExpression, public std::enable_shared_from_this<ResourceExpression> {
public:
    static std::shared_ptr<ResourceExpression> Create(StyleResourceReference reference);

    const StyleResourceReference& GetReference() const noexcept { return m_reference; }

    void SetContext(const ExpressionContext& context) override;
    void Attach() override;
    void Detach() override;

private:
    struct CreationToken {};

public:
    ResourceExpression(CreationToken, StyleResourceReference reference);

private:
    void Evaluate();

    StyleResourceReference m_reference;
    ExpressionContext m_context;
    Subscription m_subscription;
};

} // namespace Tovalin
