#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/tree/ElementReference.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class DataTransfer;
class IInputRoot;
class RoutedEventBase;
class Visual;

// Keeps one drop target per drag in progress and raises "Visual.DragEnter",
// "Visual.DragOver", "Visual.DragLeave" and "Visual.Drop" so that exactly one
// element at a time is the target. UI thread only.
class DragDropDevice {
public:
    DragDropDevice();
    ~DragDropDevice();
    DragDropDevice(const DragDropDevice&) = delete;
    DragDropDevice& operator=(const DragDropDevice&) = delete;

    // Writes the chosen effect (0 when no target took it) and the handled flag.
    void HandleDragInput(IInputRoot* root, DragInputEvent& input);
    // Forgets the targets at or below the element, without "Visual.DragLeave".
    void OnElementDetached(const Visual& element);

    std::size_t GetTrackedDragCount() const noexcept;

private:
    struct DragKey {
        std::uint64_t pointer = 1;
        std::uint64_t device = 0;
        bool operator==(const DragKey&) const = default;
    };
    struct TargetEntry {
        DragKey key;
        ElementReference target;
    };
    struct TargetTable {
        Internal::InlineVector<TargetEntry, 2> entries;
        bool processing = false;
    };

    TargetEntry* Find(const DragKey& key);
    void Store(const DragKey& key, Visual& target);
    ElementReference Take(const DragKey& key);
    std::int32_t RaiseDragEvent(const ElementReference& target, const RoutedEventBase* routedEvent,
        const DragInputEvent& input, bool& handled);
    void HandleOver(IInputRoot& root, const ElementReference& rootReference, const DragKey& key,
        const DragInputEvent& input, std::int32_t& effect, bool& handled);

    std::unique_ptr<TargetTable> m_table;
};

} // namespace Tovalin
