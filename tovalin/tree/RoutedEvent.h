#pragma once

#include "tovalin/properties/RuntimeTypeMemo.h"
#include "tovalin/tree/RoutedEventArgs.h"
#include "tovalin/tree/RoutedEventRegistry.h"
#include "tovalin/tree/RoutingStrategies.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Tovalin {

class EventRouteLease;
class LogicalObject;

// What RegisterClassHandler hands back. Destroying it unregisters nothing.
// Unregister answers whether the handler was still active; UnregisterAndWait
// also waits until no route holds a lease on it and its callback is destroyed.
struct ClassHandlerToken {
    std::function<bool()> Unregister;
    std::function<void()> UnregisterAndWait;
};

// The untyped part of a routed-event descriptor: name, strategies, owner and
// argument types, and the event's class handlers. Descriptors are created
// once by their owners' accessors, registered, and live until process exit.
// Shared by every thread: the class-handler list is an immutable snapshot
// replaced as a whole, so raising never takes the class-handler lock.
class RoutedEventBase {
public:
    class ClassHandlerRegistration;
    using OwnerCheck = bool (*)(const LogicalObject* element);
    using ClassHandler = std::function<void(LogicalObject&, RoutedEventArgs&)>;
    using ClassHandlerList = std::vector<std::shared_ptr<ClassHandlerRegistration>>;

    RoutedEventBase(std::string name, RoutingStrategies strategies, const std::type_info* ownerType,
        const std::type_info* argsType, OwnerCheck ownerCheck);
    RoutedEventBase(const RoutedEventBase&) = delete;
    RoutedEventBase& operator=(const RoutedEventBase&) = delete;
    ~RoutedEventBase();

    std::uint64_t GetId() const noexcept { return m_id; }
    const std::string& GetName() const noexcept { return m_name; }
    RoutingStrategies GetStrategies() const noexcept { return m_strategies; }
    const std::type_info& GetOwnerType() const noexcept { return *m_ownerType; }
    const std::type_info& GetArgsType() const noexcept { return *m_argsType; }
    // Whether the element is an instance of the owner class.
    bool IsCompatibleSource(const LogicalObject* element) const { return m_ownerCheck(element); }

    ClassHandlerToken RegisterClassHandler(const std::type_info& targetType, OwnerCheck targetCheck,
        ClassHandler callback, RoutingStrategies phases, bool handledToo, std::int32_t order);
    // Null when no class handler was ever registered.
    std::shared_ptr<const ClassHandlerList> GetClassHandlers() const;
    bool HasClassHandlerFor(const LogicalObject* element) const;

protected:
    // The element's dynamic type, out of line: LogicalObject is still
    // incomplete where this header is first included.
    static const std::type_info& RuntimeTypeOf(const LogicalObject& element) noexcept;

private:
    friend class RoutedEventRegistry;

    bool UnregisterClassHandler(std::uint64_t id);
    void UnregisterClassHandlerAndWait(const std::shared_ptr<ClassHandlerRegistration>& registration);
    void RemoveFromClassHandlers(std::uint64_t id);

    std::uint64_t m_id = 0;
    std::string m_name;
    RoutingStrategies m_strategies;
    const std::type_info* m_ownerType;
    const std::type_info* m_argsType;
    OwnerCheck m_ownerCheck;
    std::mutex m_classHandlerLock;
    std::atomic<std::shared_ptr<const ClassHandlerList>> m_classHandlers;
    std::uint64_t m_nextClassHandlerId = 1;
};

// One class handler of one event. Active from creation until unregistered;
// routes lease it per raise, and UnregisterAndWait waits for the leases to
// end before it destroys the callback, exactly once.
class RoutedEventBase::ClassHandlerRegistration {
public:
    ClassHandlerRegistration(const std::type_info& targetType, OwnerCheck targetCheck, ClassHandler callback,
        RoutingStrategies phases, bool handledToo, std::int32_t order);
    ClassHandlerRegistration(const ClassHandlerRegistration&) = delete;
    ClassHandlerRegistration& operator=(const ClassHandlerRegistration&) = delete;
    ~ClassHandlerRegistration();

    static std::shared_ptr<ClassHandlerRegistration> Create(const std::type_info& targetType, OwnerCheck targetCheck,
        ClassHandler callback, RoutingStrategies phases, bool handledToo, std::int32_t order);

    std::uint64_t GetId() const noexcept { return m_id; }
    const std::type_info& GetTargetType() const noexcept { return *m_targetType; }
    RoutingStrategies GetPhases() const noexcept { return m_phases; }
    bool HandlesHandledEvents() const noexcept { return m_handledToo; }
    std::int32_t GetOrder() const noexcept { return m_order; }
    bool IsActive() const noexcept { return m_active.load(std::memory_order_acquire); }

    // An empty lease when the registration is no longer active.
    EventRouteLease AcquireLease();

private:
    friend class RoutedEventBase;
    friend class EventRouteLease;

    struct ThreadLeases {
        std::uint32_t thread = 0;
        std::uint64_t count = 0;
    };

    enum class ReleaseState : std::uint8_t { Held = 0, Releasing = 1, Released = 2 };

    bool Deactivate() noexcept { return m_active.exchange(false, std::memory_order_acq_rel); }
    void ReleaseLease(std::uint32_t thread) noexcept;
    void WaitAndReleaseCallback();
    bool CurrentThreadHoldsLease() const;
    bool AppliesTo(const LogicalObject* element) const;
    void Invoke(LogicalObject& element, RoutedEventArgs& args) const;

    std::uint64_t m_id = 0;
    const std::type_info* m_targetType;
    OwnerCheck m_targetCheck;
    std::unique_ptr<ClassHandler> m_callback;
    RoutingStrategies m_phases;
    bool m_handledToo;
    std::int32_t m_order;
    mutable std::mutex m_lock;
    std::condition_variable m_waitCondition;
    std::atomic<bool> m_active { true };
    std::uint64_t m_liveLeases = 0;
    std::vector<ThreadLeases> m_threadLeases;
    ReleaseState m_releaseState = ReleaseState::Held;
    std::uint32_t m_releasingThread = 0;
    std::weak_ptr<ClassHandlerRegistration> m_self;
};

// A route's hold on one class handler for the length of one raise; releasing
// it (or destroying it) lets a waiting UnregisterAndWait go on.
class EventRouteLease {
public:
    EventRouteLease() noexcept = default;
    EventRouteLease(std::shared_ptr<RoutedEventBase::ClassHandlerRegistration> registration,
        std::uint32_t thread) noexcept;
    EventRouteLease(EventRouteLease&& other) noexcept;
    EventRouteLease& operator=(EventRouteLease&& other) noexcept;
    EventRouteLease(const EventRouteLease&) = delete;
    EventRouteLease& operator=(const EventRouteLease&) = delete;
    ~EventRouteLease() { Release(); }

    bool IsEmpty() const noexcept { return m_registration == nullptr; }
    explicit operator bool() const noexcept { return m_registration != nullptr; }
    const std::shared_ptr<RoutedEventBase::ClassHandlerRegistration>& GetRegistration() const noexcept
    {
        return m_registration;
    }

    void Release() noexcept;
    bool AppliesTo(const LogicalObject* element) const;
    void Invoke(LogicalObject& element, RoutedEventArgs& args) const;
    RoutingStrategies GetPhases() const noexcept { return m_registration->GetPhases(); }
    bool HandlesHandledEvents() const noexcept { return m_registration->HandlesHandledEvents(); }

private:
    std::shared_ptr<RoutedEventBase::ClassHandlerRegistration> m_registration;
    std::uint32_t m_thread = 0;
};

// The typed descriptor: Owner is the class that may raise the event, Args its
// argument record. Accessors keep the pointer that Register returns:
//     static RoutedEvent<Control, RoutedEventArgs>* const event =
//         RoutedEvent<Control, RoutedEventArgs>::Register("Control.LostFocus", RoutingStrategies::Bubble);
template <class Owner, class Args = RoutedEventArgs>
class RoutedEvent : public RoutedEventBase {
public:
    using RoutedEventBase::RegisterClassHandler;

    RoutedEvent(std::string name, RoutingStrategies strategies, const std::type_info* ownerType,
        const std::type_info* argsType, OwnerCheck ownerCheck)
        : RoutedEventBase(std::move(name), strategies, ownerType, argsType, ownerCheck)
    {
    }

    // Asked for the elements an event reaches, and for every handler check;
    // the answer depends only on the element's runtime type.
    static bool IsOwner(const LogicalObject* element)
    {
        if (element == nullptr)
            return false;
        static const auto* owners = new Detail::RuntimeTypeMemo<bool>;
        const std::type_info& type = RuntimeTypeOf(*element);
        if (const bool* known = owners->Find(type))
            return *known;
        return owners->Add(type, dynamic_cast<const Owner*>(element) != nullptr);
    }

    // Constructs the descriptor and registers it for the life of the process.
    static RoutedEvent* Register(std::string name, RoutingStrategies strategies)
    {
        auto descriptor = std::make_shared<RoutedEvent>(std::move(name), strategies, &typeid(Owner), &typeid(Args),
            &RoutedEvent::IsOwner);
        return static_cast<RoutedEvent*>(RoutedEventRegistry::Instance().Register(std::move(descriptor)));
    }

    // A class handler for every element of class Target.
    template <class Target>
    ClassHandlerToken RegisterClassHandler(std::function<void(Target&, Args&)> handler, RoutingStrategies phases,
        bool handledToo = false, std::int32_t order = 0)
    {
        ClassHandler callback;
        if (handler) {
            callback = [handler = std::move(handler)](LogicalObject& element, RoutedEventArgs& args) {
                handler(static_cast<Target&>(element), static_cast<Args&>(args));
            };
        }
        return RegisterClassHandler(typeid(Target), &IsTarget<Target>, std::move(callback), phases, handledToo,
            order);
    }

private:
    template <class Target>
    static bool IsTarget(const LogicalObject* element)
    {
        return dynamic_cast<const Target*>(element) != nullptr;
    }
};

} // namespace Tovalin
