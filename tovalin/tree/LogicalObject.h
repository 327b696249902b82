#pragma once

#include "tovalin/properties/StyledObject.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/IRoot.h"
#include "tovalin/tree/RoutedEvent.h"
#include "tovalin/tree/RoutedEventArgs.h"
#include "tovalin/tree/RoutingStrategies.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class EventRoute;
class LogicalObject;
class LogicalTreeChange;
class Visual;

enum class LogicalRootState : std::uint8_t {
    Detached = 0,
    Attaching = 1,
    Attached = 2,
    Detaching = 3,
};

// Handed to the attach and detach callbacks: the root joined or left, and
// the element's logical parent at that moment.
struct LogicalTreeAttachmentArgs {
    IRoot* root = nullptr;
    LogicalObject* parent = nullptr;
};

// The element of the logical tree: a logical parent, the ordered children it
// owns, the logical root it is attached to and the templated control whose
// template created it. Elements are owned by std::shared_ptr and used on
// their owner thread; the destructor terminates the process elsewhere.
// Attaching and detaching a subtree goes through LogicalTreeChange, whose
// callbacks run once the structure is consistent.
class LogicalObject : public StyledObject, public std::enable_shared_from_this<LogicalObject> {
public:
    using ChildList = std::vector<std::shared_ptr<LogicalObject>>;
    struct EventState;
    struct TemplatedParentBinding;
    // Run when the templated parent lets go of the element.
    using TemplatedParentDetachedHook = void (*)(LogicalObject& element, LogicalObject& templatedParent,
        TemplatedParentBinding& binding);
    using StructureChangedCallback = Internal::SmallFunction<void(std::int32_t), 16>;

    LogicalObject();
    ~LogicalObject() override;

    std::weak_ptr<PropertyObject> WeakSelf() override;
    // The logical root's dispatcher, or null when detached.
    const DispatcherHandle* GetDispatcher() const override;
    LogicalObject* GetTemplatedParent() const override;
    Subscription SubscribeTemplatedParentChanged(NotifyCallback callback) override;
    Subscription SubscribeLostFocus(NotifyCallback callback) override;
    LogicalObject* GetLogicalParent() const override;
    std::size_t GetLogicalChildCount() const noexcept override;
    StyledObject* GetLogicalChildAt(std::size_t index) const noexcept override;

    // Tree queries.
    IRoot* GetLogicalRoot() const;
    bool IsAttachedToLogicalRoot() const;
    LogicalRootState GetLogicalRootState() const;
    // Advances whenever the element loses its root without callbacks; never 0.
    std::uint32_t GetRootGeneration() const;
    // The children in order, or one shared empty list; no thread check.
    const ChildList& GetLogicalChildren() const noexcept;
    // The list itself, which later mutations never change; null without children.
    std::shared_ptr<const ChildList> GetLogicalChildrenSnapshot() const;

    // Tree mutation.
    void AddLogicalChild(std::shared_ptr<LogicalObject> child);
    void InsertLogicalChild(std::size_t index, std::shared_ptr<LogicalObject> child);
    void RemoveLogicalChild(LogicalObject* child);
    // Remove without callbacks, inheritance update or notification.
    void DetachLogicalChild(LogicalObject* child);
    void DetachLogicalChildUnchecked(LogicalObject* child);
    void AttachToLogicalRoot(IRoot* root);
    void DetachFromLogicalRoot(IRoot* root);
    void VerifyTreeMutationAllowed() const;
    // Every check AddLogicalChild makes before it changes anything, for an
    // owner that must refuse a child before committing to it.
    void VerifyLogicalChildCanBeAdded(LogicalObject& child) const;
    // Silent detach of the element and its descendants: no callbacks.
    static void ClearLogicalRootOfSubtree(LogicalObject& element) noexcept;
    // Kind 0 comes from logical inserts and removals; the visual tree adds others.
    Subscription SubscribeLogicalStructureChanged(StructureChangedCallback callback);
    void NotifyLogicalStructureChanged(std::int32_t kind);

    // Templated parent.
    void SetTemplatedParent(LogicalObject* control);
    void SetTemplatedParentDetachedHook(TemplatedParentDetachedHook hook);
    void NotifyTemplatedParentDetached(LogicalObject* control);
    // Template teardown: forgets the templated parent without callback or signal.
    void ClearTemplatedParentQuietly() noexcept;

    // Routed events
    class EventHandlerRegistration;
    class ReceiverEventHandlerRegistration;
    using RoutedEventHandler = std::function<void(LogicalObject&, RoutedEventArgs&)>;
    // A receiver-bound handler stops running once the receiver is destroyed.
    std::weak_ptr<EventHandlerRegistration> AddHandler(const RoutedEventBase* routedEvent, RoutedEventHandler handler,
        LogicalObject* receiver = nullptr, RoutingStrategies phases = RoutingStrategies::Direct | RoutingStrategies::Bubble,
        bool handledToo = false);
    std::shared_ptr<EventHandlerRegistration> RegisterHandler(const RoutedEventBase* routedEvent,
        RoutedEventHandler handler, LogicalObject* receiver = nullptr,
        RoutingStrategies phases = RoutingStrategies::Direct | RoutingStrategies::Bubble, bool handledToo = false);
    // Ending the subscription disconnects the handler, from any thread.
    Subscription SubscribeHandler(const RoutedEventBase* routedEvent, RoutedEventHandler handler,
        LogicalObject* receiver = nullptr, RoutingStrategies phases = RoutingStrategies::Direct | RoutingStrategies::Bubble,
        bool handledToo = false);
    // Tunnel from the far end of the route to this element, then bubble back;
    // afterTunnel runs between the two when nothing handled the event.
    void RaiseEvent(const RoutedEventBase* routedEvent, RoutedEventArgs& args,
        const std::function<void()>& afterTunnel = {});
    bool HasEventHandlers(const RoutedEventBase* routedEvent);
    std::shared_ptr<EventState> GetOrCreateEventState();
    // Null until the element first needs one.
    EventState* GetEventState() const noexcept;
    // Makes the element a route boundary whose route continues at the host
    // (null makes it an ordinary element again).
    void SetInteractiveRouteHost(LogicalObject* host);

protected:
    virtual void OnAttachedToLogicalTree(const LogicalTreeAttachmentArgs& args);
    virtual void OnDetachedFromLogicalTree(const LogicalTreeAttachmentArgs& args);
    virtual void OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent);

    // Copy-on-write access for classes that keep other child lists in step.
    ChildList& MutableLogicalChildren();
    static void SetLogicalParentOf(LogicalObject& child, LogicalObject* parent) noexcept { child.m_logicalParent = parent; }
    bool IsTreeMutationReserved() const noexcept { return m_reserved; }
    static void SetTreeMutationReserved(LogicalObject& element, bool reserved) noexcept { element.m_reserved = reserved; }

private:
    friend class LogicalTreeChange;
    friend class Visual;
    // Element references: advance the root generation.
    friend class ElementReference;

    struct SparseState {
        SparseState();
        ~SparseState();
        LogicalObject* templatedParent = nullptr;
        std::shared_ptr<EventState> eventState;
        std::unique_ptr<TemplatedParentBinding> templatedParentBinding;
        std::unique_ptr<Signal<std::int32_t>> structureChanged;
    };

    SparseState& GetOrCreateSparseState();
    TemplatedParentBinding& GetOrCreateTemplatedParentBinding();
    bool VerifyChildCanBeAdded(std::size_t index, LogicalObject& child) const;
    void ChangeLogicalRoot(IRoot* newRoot);
    static void ClearLogicalRootOfNode(LogicalObject& node) noexcept;
    LogicalObject* NextChildOf(const LogicalObject* previous) const noexcept;
    void DetachLogicalChildCore(LogicalObject* child);
    // Defined with the routing code: the state forgets its owner and every
    // registration that names this element, as owner or receiver, is disconnected.
    void ShutDownEventState() noexcept;
    // Routed events
    static void BuildEventRoute(LogicalObject& source, const RoutedEventBase& routedEvent, EventRoute& route);

    LogicalObject* m_logicalParent = nullptr;
    IRoot* m_logicalRoot = nullptr;
    LogicalRootState m_rootState = LogicalRootState::Detached;
    bool m_reserved = false;
    std::uint32_t m_rootGeneration = 1;
    // Copy-on-write, so a list handed out earlier never changes.
    std::shared_ptr<ChildList> m_children;
    std::unique_ptr<SparseState> m_sparseState;
};

// Announces templated-parent changes and keeps the hook that runs when the
// templated parent lets go of the element.
struct LogicalObject::TemplatedParentBinding {
    std::unique_ptr<Signal<>> changed;
    TemplatedParentDetachedHook detachedHook = nullptr;
};

} // namespace Tovalin

#include "tovalin/tree/LogicalTreeChange.h"
