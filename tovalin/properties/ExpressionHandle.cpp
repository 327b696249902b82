/*
 * Ties a handle to one attached expression through a weak target reference and two plain functions
 * that do the actual removal and lookup. The detach function doubles as the attached mark, so
 * moving from a handle, Reset and a completed Detach all null it. A slot elsewhere may point back
 * at the handle, and moves and destruction keep that slot from naming a stale address.
 */
#include "tovalin/properties/ExpressionHandle.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr const char* kReplacingAttachedHandle = "An attached ExpressionHandle must be detached before replacement.";

} // namespace

ExpressionHandle::ExpressionHandle(TargetState target, const PropertyBase& property, std::uint64_t entryId,
    ValueSource source, DetachFunction detach, IsAttachedFunction isAttached) noexcept
    : m_target(std::move(target))
    , m_property(&property)
    , m_entryId(entryId)
    , m_source(source)
    , m_detach(detach)
    , m_isAttached(isAttached)
{
}

ExpressionHandle::ExpressionHandle(ExpressionHandle&& other) noexcept { TakeFrom(other); }

ExpressionHandle& ExpressionHandle::operator=(ExpressionHandle&& other)
{
    if (this == &other)
        return *this;
    if (IsAttached())
        throw std::logic_error(kReplacingAttachedHandle);
    // TakeFrom overwrites m_link, so a slot that still names this handle must be cleared first. A
    // slot that has since been given to another handle is left alone.
    if (m_link != nullptr && *m_link == this)
        *m_link = nullptr;
    TakeFrom(other);
    return *this;
}

ExpressionHandle::~ExpressionHandle()
{
    if (m_link != nullptr && *m_link == this)
        *m_link = nullptr;
    m_link = nullptr;
}

void ExpressionHandle::TakeFrom(ExpressionHandle& other) noexcept
{
    m_target = std::move(other.m_target);
    m_property = std::exchange(other.m_property, nullptr);
    m_entryId = std::exchange(other.m_entryId, 0);
    m_source = std::exchange(other.m_source, ValueSource::Default);
    m_detach = std::exchange(other.m_detach, nullptr);
    m_isAttached = std::exchange(other.m_isAttached, nullptr);
    // A registration follows the handle to its new place.
    m_link = std::exchange(other.m_link, nullptr);
    if (m_link != nullptr && *m_link == &other)
        *m_link = this;
}

// Leaves m_link untouched: a registered slot goes on naming the emptied handle until that handle
// is moved, assigned to or destroyed.
void ExpressionHandle::Reset() noexcept
{
    m_target.reset();
    m_property = nullptr;
    m_entryId = 0;
    m_source = ValueSource::Default;
    m_detach = nullptr;
    m_isAttached = nullptr;
}

bool ExpressionHandle::HasAttachedExpression() const
{
    if (m_isAttached == nullptr || m_property == nullptr)
        return false;
    return m_isAttached(m_target, *m_property, m_entryId);
}

bool ExpressionHandle::Detach()
{
    // The constructor sets m_detach and m_property together and Reset clears both, so this one
    // test also covers the dereference below.
    if (m_detach == nullptr)
        return false;
    // A failed detach (wrong thread, say) leaves the handle attached.
    const bool removed = m_detach(m_target, *m_property, m_entryId, m_source);
    Reset();
    return removed;
}

} // namespace Tovalin
