/*
 * Lets a test play the part of a value expression: the manual expression exposes the context it
 * was given, and the test publishes through it whenever it likes. The context has to be set before
 * Attach runs, because an optional first value is published through it there. A node with an
 * optional dispatcher and a helper that returns the attach handle complete the setup.
 */
#pragma once

#include "tests/properties/EngineTestSupport.h"

#include "tovalin/properties/ExpressionContext.h"
#include "tovalin/properties/ExpressionHandle.h"
#include "tovalin/properties/IValueExpression.h"
#include "tovalin/runtime/Dispatcher.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ExpressionTesting {

using namespace Tovalin;
using namespace EngineTesting;

// An expression driven by the test: it keeps its context, optionally
// publishes a first value when attached, and counts attaches and detaches.
class ManualExpression final : public IValueExpression {
public:
    explicit ManualExpression(std::optional<ValueBox> first = std::nullopt, bool providesValue = true)
        : m_first(std::move(first))
        , m_providesValue(providesValue)
    {
    }

    void SetContext(const ExpressionContext& context) override { this->context = context; }
    void Attach() override
    {
        ++attachCount;
        // Runs before the first value goes out, so a test can act on the context while nothing has
        // been published.
        if (onAttach)
            onAttach(*this);
        if (m_first)
            context.PublishValue(*m_first);
    }
    void Detach() override
    {
        ++detachCount;
        // Cuts the context off from the target, after which publications through it are ignored.
        context.Detach();
    }
    bool ProvidesValue() const override { return m_providesValue; }

    ExpressionContext context;
    int attachCount = 0;
    int detachCount = 0;
    std::function<void(ManualExpression&)> onAttach;

private:
    std::optional<ValueBox> m_first;
    bool m_providesValue;
};

inline std::shared_ptr<ManualExpression> MakeManual(std::optional<ValueBox> first = std::nullopt, bool providesValue = true)
{
    return std::make_shared<ManualExpression>(std::move(first), providesValue);
}

// A node of a dispatcher-backed tree when the test gives it a dispatcher.
class DispatchedNode : public Node {
public:
    using Node::Node;

    // The pointer leads into the optional member, so it is good only while the node lives and the
    // handle stays in place. An empty optional answers null.
    const DispatcherHandle* GetDispatcher() const override { return dispatcher ? &*dispatcher : nullptr; }

    std::optional<DispatcherHandle> dispatcher;
};

inline ExpressionHandle Attach(PropertyObject& object, const PropertyBase& property,
    std::shared_ptr<IValueExpression> expression, ValueSource source = ValueSource::Local,
    ValueKind kind = ValueKind::Binding)
{
    ExpressionHandle handle;
    // The handle is filled through the last parameter. If the attach throws, the caller receives
    // no handle.
    object.AttachExpression(property, std::move(expression), source, kind, {}, handle);
    return handle;
}

} // namespace ExpressionTesting
