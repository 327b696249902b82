#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace Tovalin {

class RoutedEventBase;

// The process-wide set of routed-event descriptors, keyed by owner type and
// name. Created on first use and never freed; nothing is ever removed.
class RoutedEventRegistry {
public:
    static RoutedEventRegistry& Instance();

    // Stores the descriptor, assigns its id (1, 2, 3, ... in registration
    // order) and answers the stored descriptor.
    RoutedEventBase* Register(std::shared_ptr<RoutedEventBase> descriptor);

private:
    struct Key {
        std::type_index owner;
        std::string name;
        bool operator==(const Key&) const = default;
    };

    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    RoutedEventRegistry() = default;

    std::mutex m_mutex;
    std::unordered_map<Key, std::shared_ptr<RoutedEventBase>, KeyHash> m_events;
    std::atomic<std::uint64_t> m_nextId { 1 };
};

} // namespace Tovalin
