#pragma once

#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/properties/Point.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Tovalin {

class DataTransfer;

// The arguments of the drag-and-drop events of visuals. Effects (1 copy,
// 2 move, 4 link) come in as those the source allows; handlers leave in
// them the effect they accept, which the drag-and-drop device reads back.
class DragEventArgs : public RoutedEventArgs {
public:
    DragEventArgs() = default;
    DragEventArgs(std::shared_ptr<DataTransfer> data, Point position, std::uint32_t effects, KeyModifiers modifiers,
        const InputRecordHeader& header)
        : m_data(std::move(data)), m_position(position), m_effects(effects), m_modifiers(modifiers), m_header(header)
    {
    }
    DragEventArgs(Point position, std::uint32_t effects, KeyModifiers modifiers = KeyModifier::None)
        : m_position(position), m_effects(effects), m_modifiers(modifiers)
    {
    }

    // The dragged payload; the drag events only carry it.
    const std::shared_ptr<DataTransfer>& GetData() const noexcept { return m_data; }
    Point GetPosition() const noexcept { return m_position; }
    std::uint32_t GetEffects() const noexcept { return m_effects; }
    void SetEffects(std::uint32_t effects) noexcept { m_effects = effects; }
    KeyModifiers GetModifiers() const noexcept { return static_cast<KeyModifiers>(m_modifiers); }
    std::int64_t GetTimestamp() const noexcept { return m_header.timestamp; }
    InputDeviceHandle GetDeviceHandle() const noexcept { return m_header.deviceHandle; }
    std::uint64_t GetDeviceId() const noexcept { return m_header.deviceId; }

private:
    std::shared_ptr<DataTransfer> m_data;
    Point m_position;
    std::uint32_t m_effects = 0;
    std::uint32_t m_modifiers = KeyModifier::None;
    InputRecordHeader m_header;
};

} // namespace Tovalin
