/*
 * Realises containers for the items of a list that fall inside a viewport plus a cache margin,
 * stacked along one axis, and estimates the offsets and extent of the rest. Measuring picks an
 * anchor item, realises outwards from it in both directions and retires what is left over;
 * arranging puts containers at the offsets that measuring stored. The shared state is m_entries,
 * sorted by item index: an entry holds a slot handle, offset and extent, while its index and
 * container live in the base's slot table. Item changes renumber or retire entries and leave new
 * offsets to the next measure. Retiring and realising run inside a PassScope, and a request that
 * arrives during a pass sets m_deferredRefresh instead of starting another.
 */
#include "tovalin/library/items/VirtualizingStackPanel.h"

#include "tovalin/controls/PanelValues.h"
#include "tovalin/library/items/ItemsControl.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr double VirtualizingStackLargest = std::numeric_limits<double>::max();
// Stands for "no index" when an entry's slot no longer resolves. Being the largest value, it makes
// such entries sort after the real ones.
constexpr std::uint64_t VirtualizingStackNoIndex = std::numeric_limits<std::uint64_t>::max();
// Scratch retire lists keep their storage between passes up to this size.
constexpr std::size_t VirtualizingStackScratchKeep = 1638;

// An estimate below 1 is refused because the estimated stride divides the scroll offset in
// MeasureRange.
bool VirtualizingStackIsEstimate(const double& value) { return std::isfinite(value) && value >= 1.0; }

double VirtualizingStackMainOf(Size size, bool vertical) { return vertical ? size.height : size.width; }
double VirtualizingStackCrossOf(Size size, bool vertical) { return vertical ? size.width : size.height; }
double VirtualizingStackMainOf(Point point, bool vertical) { return vertical ? point.y : point.x; }

// Keeps the first failure of a series of steps that must all run.
class VirtualizingStackFailure {
public:
    template <class Step>
    void Run(Step&& step)
    {
        try {
            step();
        } catch (...) {
            Keep(std::current_exception());
        }
    }
    void Keep(std::exception_ptr failure)
    {
        // Later failures are dropped, so the caller sees the one that came first.
        if (m_first == nullptr)
            m_first = std::move(failure);
    }
    bool Failed() const noexcept { return m_first != nullptr; }
    // Call only when Failed() is true: rethrowing a null exception_ptr is undefined.
    [[noreturn]] void Rethrow() const { std::rethrow_exception(m_first); }

private:
    std::exception_ptr m_first;
};

} // namespace

// A retire list borrowed from the thread's scratch array; a nested user while
// the scratch array is busy gets a private one.
template <class Entry>
class VirtualizingStackScratch {
public:
    VirtualizingStackScratch()
    {
        // The array belongs to the thread and to this Entry type, so panels on one thread share
        // it. If retiring a container leads to another retirement before this object is gone, busy
        // is already set and the inner user falls back to m_private.
        Shared& shared = GetShared();
        if (shared.busy) {
            m_list = &m_private;
            return;
        }
        shared.busy = true;
        m_list = &shared.list;
    }
    ~VirtualizingStackScratch()
    {
        // Clearing first drops the entries and hands the next borrower an empty list. Storage
        // above the limit is freed by the swap, so one huge retirement does not pin memory for the
        // life of the thread.
        m_list->clear();
        Shared& shared = GetShared();
        if (m_list != &shared.list)
            return;
        if (shared.list.capacity() > VirtualizingStackScratchKeep)
            std::vector<Entry>().swap(shared.list);
        shared.busy = false;
    }
    // Copying is barred because m_list may point at this object's own m_private, and because two
    // owners would both release the busy flag.
    VirtualizingStackScratch(const VirtualizingStackScratch&) = delete;
    VirtualizingStackScratch& operator=(const VirtualizingStackScratch&) = delete;

    std::vector<Entry>& List() noexcept { return *m_list; }

private:
    struct Shared {
        std::vector<Entry> list;
        bool busy = false;
    };
    static Shared& GetShared()
    {
        thread_local Shared shared;
        return shared;
    }

    std::vector<Entry>* m_list = nullptr;
    std::vector<Entry> m_private;
};

// A pass of the panel: a presentation transaction on the owner with the
// in-pass flag set, both undone however the pass ends.
class VirtualizingStackPanel::PassScope {
public:
    // Needs a panel with an owner, since GetOwner() is dereferenced. The flag is set after the
    // transaction has begun, so a throw from beginning it leaves m_inPass untouched.
    explicit PassScope(VirtualizingStackPanel& panel)
        : m_panel(panel), m_transaction(panel.GetOwner()->BeginPresentationTransaction(PresentationTransactionKind::NoPasses))
    {
        m_panel.m_inPass = true;
    }
    ~PassScope() { m_panel.m_inPass = false; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

    void Commit()
    {
        // Cleared before the transaction commits, so that whatever the commit calls back into is
        // treated as outside the pass and is not merely deferred.
        m_panel.m_inPass = false;
        m_transaction.Commit();
    }

private:
    VirtualizingStackPanel& m_panel;
    ItemsControl::PresentationTransaction m_transaction;
};

VirtualizingStackPanel::VirtualizingStackPanel() = default;
VirtualizingStackPanel::~VirtualizingStackPanel() = default;

const StyledProperty<double>& VirtualizingStackPanel::CacheLengthProperty()
{
    // Registered once, on the first call, and the same object is returned from then on;
    // OnPropertyChanged relies on that when it compares addresses. The value is a multiple of the
    // viewport length: 1.0 keeps one viewport's worth of items before and one after the visible
    // part.
    static const auto& property = *StyledProperty<double>::Register<VirtualizingStackPanel>(
        "CacheLength", StyledPropertyMetadata<double>(1.0).SetValidator(&Internal::IsFiniteNonNegative));
    return property;
}

const StyledProperty<double>& VirtualizingStackPanel::EstimatedItemExtentProperty()
{
    static const auto& property = *StyledProperty<double>::Register<VirtualizingStackPanel>(
        "EstimatedItemExtent", StyledPropertyMetadata<double>(24.0).SetValidator(&VirtualizingStackIsEstimate));
    return property;
}

const StyledProperty<double>& VirtualizingStackPanel::SpacingProperty()
{
    static const auto& property = *StyledProperty<double>::Register<VirtualizingStackPanel>(
        "Spacing", StyledPropertyMetadata<double>(0.0).SetValidator(&Internal::IsFiniteNonNegative));
    return property;
}

const StyledProperty<Orientation>& VirtualizingStackPanel::OrientationProperty()
{
    static const auto& property = *StyledProperty<Orientation>::Register<VirtualizingStackPanel>(
        "Orientation", StyledPropertyMetadata<Orientation>(Orientation::Vertical));
    return property;
}

void VirtualizingStackPanel::SetCacheLength(double length) { SetValue(CacheLengthProperty(), length); }
void VirtualizingStackPanel::SetEstimatedItemExtent(double extent) { SetValue(EstimatedItemExtentProperty(), extent); }
double VirtualizingStackPanel::GetEstimatedItemExtent() const { return GetValue<double>(EstimatedItemExtentProperty()); }
void VirtualizingStackPanel::SetOrientation(Orientation orientation) { SetValue(OrientationProperty(), orientation); }
// Goes through the styled property, so the change reaches OnPropertyChanged and invalidates the
// positions there.
void VirtualizingStackPanel::SetItemSpacing(double spacing) { SetValue(SpacingProperty(), spacing); }

double VirtualizingStackPanel::GetItemOffset(std::uint64_t index) const { return OffsetOfIndex(index); }

// Any value other than Horizontal counts as vertical.
bool VirtualizingStackPanel::IsVertical() const { return GetValue<Orientation>(OrientationProperty()) != Orientation::Horizontal; }

double VirtualizingStackPanel::GetSpacingValue() const { return GetValue<double>(SpacingProperty()); }

UniformItemLayout VirtualizingStackPanel::EstimateLayout() const
{
    // Built anew on each call, because the average follows what was last measured. The floor of 1
    // keeps the stride usable as a divisor.
    return UniformItemLayout(GetValue<Orientation>(OrientationProperty()), std::max(m_averageItemExtent, 1.0), GetSpacingValue());
}

// Entries

std::uint64_t VirtualizingStackPanel::EntryIndex(const RealizedItemEntry& entry) const
{
    // The slot table is the one source of an entry's index, so renumbering a slot renumbers its
    // entry without touching m_entries. That can break the sort order, and whoever does it must
    // call SortEntries before the next LowerBound.
    const RealizedItemSlot* slot = GetSlotTable().TryGet(entry.handle);
    return slot != nullptr ? slot->Record.index : VirtualizingStackNoIndex;
}

std::shared_ptr<Control> VirtualizingStackPanel::EntryContainer(const RealizedItemEntry& entry) const
{
    const RealizedItemSlot* slot = GetSlotTable().TryGet(entry.handle);
    return slot != nullptr ? slot->Record.container : nullptr;
}

std::size_t VirtualizingStackPanel::LowerBound(std::uint64_t index) const
{
    // A binary search, valid only while m_entries is sorted by index. It returns the first
    // position whose index is not below the one asked for, which is also where a new entry for
    // that index belongs. With realised indices 4, 5 and 9, asking for 7 gives position 2.
    const auto found = std::partition_point(m_entries.begin(), m_entries.end(),
        [&](const RealizedItemEntry& entry) { return EntryIndex(entry) < index; });
    return static_cast<std::size_t>(found - m_entries.begin());
}

const VirtualizingStackPanel::RealizedItemEntry* VirtualizingStackPanel::FindEntry(std::uint64_t index) const
{
    const std::size_t position = LowerBound(index);
    if (position < m_entries.size() && EntryIndex(m_entries[position]) == index)
        return &m_entries[position];
    return nullptr;
}

const VirtualizingStackPanel::RealizedItemEntry* VirtualizingStackPanel::FindEntry(const Visual& container) const
{
    // Containers have no order to search by, so this is a linear scan. It returns only entries
    // whose slot resolves, and ItemFromContainer depends on that.
    for (const RealizedItemEntry& entry : m_entries) {
        const RealizedItemSlot* slot = GetSlotTable().TryGet(entry.handle);
        if (slot != nullptr && slot->Record.container.get() == &container)
            return &entry;
    }
    return nullptr;
}

void VirtualizingStackPanel::SortEntries()
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
        [&](const RealizedItemEntry& a, const RealizedItemEntry& b) { return EntryIndex(a) < EntryIndex(b); });
}

// Window arithmetic

double VirtualizingStackPanel::OffsetOfIndex(std::uint64_t index) const
{
    const UniformItemLayout layout = EstimateLayout();
    // Stored offsets are used only while they are valid; after a change and until the next measure
    // the whole list is treated as uniform.
    if (!m_positionsValid || m_entries.empty())
        return layout.OffsetOf(index);
    if (const RealizedItemEntry* entry = FindEntry(index))
        return entry->offset;
    const RealizedItemEntry& first = m_entries.front();
    const RealizedItemEntry& last = m_entries.back();
    const std::uint64_t firstIndex = EntryIndex(first);
    const std::uint64_t lastIndex = EntryIndex(last);
    // Before the realised block, count back from its first item. If item 10 sits at 300 and two
    // estimated items take 50, item 8 is put at 250. The floor at 0 covers items before the block
    // that were estimated too large.
    if (index < firstIndex)
        return std::max(first.offset - layout.OffsetOf(firstIndex - index), 0.0);
    if (index > lastIndex) {
        const double end = last.offset + last.extent;
        // After the block, the gap covers the unrealised items in between. With the last realised
        // index at 6, asking for 9 gives a gap of OffsetOf(2), for items 7 and 8, added to the end
        // of item 6 and one spacing.
        const double gap = layout.OffsetOf(index - lastIndex - 1);
        const double spacing = GetSpacingValue();
        // The limit is compared by subtraction so the sum is never formed when it would overflow;
        // the result sticks at the largest finite double instead of becoming infinite.
        if (end >= VirtualizingStackLargest - gap - spacing)
            return VirtualizingStackLargest;
        return end + spacing + gap;
    }
    // Between realised items: the estimate, as for an unmeasured list.
    return layout.OffsetOf(index);
}

double VirtualizingStackPanel::TotalExtent(std::uint64_t count) const
{
    if (count == 0)
        return 0.0;
    if (!m_positionsValid || m_entries.empty())
        return EstimateLayout().TotalExtent(count);
    const RealizedItemEntry& last = m_entries.back();
    double end = last.offset + last.extent;
    const std::uint64_t lastIndex = EntryIndex(last);
    // Adds an estimate for the items after the last realised one. With 10 items and index 6 last,
    // three remain and OffsetOf(3) is added, held at the largest double if it would overflow. An
    // unresolved last entry adds nothing, which also keeps lastIndex + 1 from wrapping to 0.
    if (lastIndex != VirtualizingStackNoIndex && lastIndex + 1 < count) {
        const double rest = EstimateLayout().OffsetOf(count - lastIndex - 1);
        end = end > VirtualizingStackLargest - rest ? VirtualizingStackLargest : end + rest;
    }
    return std::max(end, 0.0);
}

Rect VirtualizingStackPanel::BoundsForIndex(std::uint64_t index, Size size) const
{
    // A desired size that is zero or not finite along the main axis is replaced by the average
    // extent, so a container that is not measured yet still gets a usable length. The cross size
    // is passed on unchanged.
    const double offset = OffsetOfIndex(index);
    const double estimate = std::max(m_averageItemExtent, 1.0);
    if (IsVertical())
        return Rect { 0.0, offset, size.width, std::isfinite(size.height) && size.height > 0.0 ? size.height : estimate };
    return Rect { offset, 0.0, std::isfinite(size.width) && size.width > 0.0 ? size.width : estimate, size.height };
}

// Layout

Size VirtualizingStackPanel::MeasureOverride(Size available)
{
    if (!HasItems()) {
        ReleaseAll();
        return Size {};
    }
    const bool vertical = IsVertical();
    const std::uint64_t count = GetItemCount();
    if (m_inPass) {
        // A layout pass reached from inside one of ours: answer with the
        // estimate and measure again once the outer pass is over.
        m_deferredRefresh = true;
        const double main = TotalExtent(count);
        return vertical ? Size { 0.0, main } : Size { main, 0.0 };
    }
    PassScope pass(*this);
    // Without a usable viewport length the available size is tried. If that is no good either, as
    // when the panel is measured with infinite room, the window stays at 0 to infinity and the
    // whole list is realised.
    double length = VirtualizingStackMainOf(GetViewportSize(), vertical);
    if (!(length > 0.0) || !std::isfinite(length))
        length = VirtualizingStackMainOf(available, vertical);
    const double offset = VirtualizingStackMainOf(GetViewportOffset(), vertical);
    double start = 0.0;
    double end = Internal::Infinity;
    if (std::isfinite(length) && length > 0.0 && std::isfinite(offset)) {
        // The cache margin is added on both sides. An offset of 500, a length of 200 and a cache
        // length of 1 give a window from 300 to 900; at offset 100 the start would be -100 and is
        // held at 0, with the end at 500.
        const double margin = GetValue<double>(CacheLengthProperty()) * length;
        start = std::max(offset - margin, 0.0);
        end = offset + length + margin;
    }
    MeasureRange(start, end, available, count);

    // Learns the average from the items just realised, so extents of 20, 30 and 40 make the
    // estimate 30. With nothing realised the old average stays. It is updated before TotalExtent
    // below, so the reported size already uses it.
    double extentSum = 0.0;
    std::size_t measured = 0;
    for (const RealizedItemEntry& entry : m_entries) {
        if (std::isfinite(entry.extent) && entry.extent > 0.0) {
            extentSum += entry.extent;
            ++measured;
        }
    }
    if (measured > 0)
        m_averageItemExtent = std::max(extentSum / static_cast<double>(measured), 1.0);
    // Something asked for a refresh while items were being realised, so what was realised may be
    // out of date and is retired. The average above has been taken by then and serves the
    // estimated extent. The flag is cleared again afterwards because retiring can set it too.
    if (m_deferredRefresh) {
        m_deferredRefresh = false;
        RetireAll();
        m_deferredRefresh = false;
    }
    double cross = 0.0;
    for (const RealizedItemEntry& entry : m_entries) {
        if (const std::shared_ptr<Control> container = EntryContainer(entry))
            cross = std::max(cross, VirtualizingStackCrossOf(container->GetDesiredSize(), vertical));
    }
    pass.Commit();
    const double main = TotalExtent(count);
    return vertical ? Size { cross, main } : Size { main, cross };
}

void VirtualizingStackPanel::MeasureRange(double start, double end, Size available, std::uint64_t count)
{
    if (!HasOwner() || count == 0) {
        RetireAll();
        m_resetAnchor = false;
        return;
    }
    // Mark and sweep: EnsureRealized sets the mark again on the entries this pass wants, and
    // RetireUnused removes the rest at the end.
    for (RealizedItemEntry& entry : m_entries)
        entry.used = false;
    // Retiring before realising lets containers that left the window go to the pool, where the new
    // items of this same pass can take them. Offsets that are not valid cannot be tested against
    // the window, so then only entries with no finite offset go.
    if (m_positionsValid)
        RetireOutsideWindow(start, end);
    else
        RetireUnplaced();

    const UniformItemLayout layout = EstimateLayout();
    const double spacing = GetSpacingValue();
    // The anchor is the item the rest is laid out from. A window that starts at 0 always anchors
    // at item 0, offset 0, which brings the stack back to exact positions at the top however far
    // the estimates had drifted.
    std::uint64_t anchor = 0;
    double position = 0.0;
    if (start > 0.0) {
        bool found = false;
        if (!m_resetAnchor) {
            // Prefer a realised item that overlaps the window and keep its offset, even when
            // positions were marked invalid. Items on screen then stay put after an insertion
            // above them instead of jumping to an estimated place.
            for (const RealizedItemEntry& entry : m_entries) {
                const std::uint64_t index = EntryIndex(entry);
                if (index == VirtualizingStackNoIndex || !std::isfinite(entry.offset) || !std::isfinite(entry.extent)
                    || !(entry.extent > 0.0))
                    continue;
                if (start < entry.offset + entry.extent && end > entry.offset) {
                    anchor = index;
                    position = entry.offset;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            // No item to hold on to, so the anchor is estimated. A start of 500 with a stride of
            // 25 gives item 20; in a list of 10 items it is held at 9. The comparison is done in
            // double before the cast, because converting a double too large for the integer type
            // is undefined.
            const double estimate = std::floor(start / layout.Stride());
            anchor = estimate < static_cast<double>(count - 1) ? static_cast<std::uint64_t>(estimate) : count - 1;
            position = layout.OffsetOf(anchor);
        }
    }

    // Offsets are about to be rewritten one at a time. If realising or measuring throws, this
    // stays false and the half-written offsets are not taken as valid.
    m_positionsValid = false;
    const bool vertical = IsVertical();
    const Size constraint = vertical ? Size { available.width, Internal::Infinity }
                                     : Size { Internal::Infinity, available.height };
    // Runs until one item is realised, then lays out its neighbours and leaves. An index that
    // yields no container is skipped, and the next one is placed further on by one stride for each
    // index skipped.
    for (std::uint64_t index = anchor; index < count; ++index) {
        RealizedItemEntry* entry = EnsureRealized(index, constraint);
        if (entry == nullptr)
            continue;
        if (index > anchor)
            position += layout.Stride() * static_cast<double>(index - anchor);
        entry->offset = position;
        std::uint64_t realised = 1;
        // Read now, because the EnsureRealized calls below insert into m_entries and can
        // invalidate the entry pointer.
        double next = position + entry->extent;

        double first = position;
        for (std::uint64_t back = 0; back < index; ++back) {
            // Walks back until the item before would end at or above the start. From an anchor at
            // 100 with spacing 4, extents of 20 and a start of 30, items are placed at 76, 52 and
            // 28; the next would end at 24, so the walk stops. RetireOutsideWindow uses the same
            // edge rule, so an item is not retired and realised again for the same window.
            if (start >= first - spacing || realised >= count)
                break;
            RealizedItemEntry* before = EnsureRealized(index - back - 1, constraint);
            if (before == nullptr)
                continue;
            first -= spacing + before->extent;
            before->offset = first;
            ++realised;
        }

        next += spacing;
        // An item starting exactly at the end of the window is still realised, matching the strict
        // comparison in RetireOutsideWindow.
        for (std::uint64_t after = index + 1; after < count && end >= next && realised < count; ++after) {
            RealizedItemEntry* following = EnsureRealized(after, constraint);
            if (following == nullptr)
                continue;
            following->offset = next;
            ++realised;
            next += spacing + following->extent;
        }
        break;
    }

    RetireUnused();
    SortEntries();
    // A window that shrinks at the ends of the list, or whose item count
    // wavers by one as it moves, would otherwise drop containers that the
    // next pass makes again. Up to one window's worth wait for it.
    if (GetRecyclePool().GetCount() > m_entries.size())
        DiscardRecyclePool();
    m_positionsValid = true;
    m_resetAnchor = false;
}

double VirtualizingStackPanel::MeasureEntry(RealizedItemEntry& entry, Size constraint)
{
    // The container must exist: EnsureRealized checks for it before calling. A zero or non-finite
    // desired length becomes the average extent, because a zero extent would let the walks in
    // MeasureRange go on through the list without getting nearer the window edge.
    const std::shared_ptr<Control> container = EntryContainer(entry);
    container->Measure(constraint);
    const double extent = VirtualizingStackMainOf(container->GetDesiredSize(), IsVertical());
    entry.extent = std::isfinite(extent) && extent > 0.0 ? extent : std::max(m_averageItemExtent, 1.0);
    return entry.extent;
}

VirtualizingStackPanel::RealizedItemEntry* VirtualizingStackPanel::EnsureRealized(std::uint64_t index, Size constraint)
{
    // Returns the entry for an index, marked as used and freshly measured, making it if needed, or
    // null if no container results. The pointer is good only until m_entries next changes, so
    // callers use it before asking for another index.
    std::size_t position = LowerBound(index);
    while (position < m_entries.size() && EntryIndex(m_entries[position]) == index) {
        RealizedItemEntry& entry = m_entries[position];
        if (EntryContainer(entry) == nullptr) {
            // An empty reservation left behind; let its slot go with it.
            DiscardReservation(entry.handle);
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
            position = LowerBound(index);
            continue;
        }
        entry.used = true;
        MeasureEntry(entry, constraint);
        return &entry;
    }
    if (!HasOwner() || index >= GetItemCount())
        return nullptr;

    // Room is made before the slot is reserved, so the insert below needs no allocation that could
    // fail and leave a reserved slot with no entry naming it. Capacity doubles from at least 8: 0
    // becomes 8, then 16.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(std::max({ m_entries.size() + 1, m_entries.capacity() * 2, std::size_t { 8 } }));
    RealizedItemEntry reserved;
    reserved.handle = ReserveItem(index);
    reserved.used = true;
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(position), reserved);
    const RealizedItemHandle handle = reserved.handle;

    // Undoes the reservation and removes its entry. The entry is found by handle, since its index
    // is lost once the slot is discarded and other entries may have shifted.
    const auto dropReservation = [&] {
        RealizedItemHandle stale = handle;
        DiscardReservation(stale);
        const std::size_t at = LowerBound(index);
        for (std::size_t scan = at; scan < m_entries.size(); ++scan) {
            if (m_entries[scan].handle == handle) {
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(scan));
                return;
            }
        }
        // The slot no longer resolves, so the entry sorts last.
        for (std::size_t scan = 0; scan < m_entries.size(); ++scan) {
            if (m_entries[scan].handle == handle) {
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(scan));
                return;
            }
        }
    };
    try {
        // Children follow the order of the entries, so the entry's position is also its child
        // index, capped at the number of children present.
        RealizeItem(handle, std::min<std::uint64_t>(position, GetChildCount()));
    } catch (...) {
        // A container that made it into the slot before the failure stays with its entry, so it
        // can still be retired later; an empty reservation is taken back.
        const RealizedItemSlot* slot = TryGetSlot(handle);
        if (slot == nullptr || slot->Record.container == nullptr)
            dropReservation();
        throw;
    }
    const RealizedItemSlot* slot = TryGetSlot(handle);
    if (slot == nullptr || slot->Record.container == nullptr) {
        dropReservation();
        return nullptr;
    }
    // Looked up afresh, as the iterator and position from before RealizeItem may no longer hold.
    RealizedItemEntry& entry = m_entries[LowerBound(index)];
    try {
        MeasureEntry(entry, constraint);
    } catch (...) {
        // The item is realised but has no usable extent, so the owner is asked to reset its
        // presentation before the failure goes on.
        GetOwner()->RequestPresentationReset();
        throw;
    }
    return &entry;
}

void VirtualizingStackPanel::ArrangeOverride(const Rect& finalRect)
{
    const bool vertical = IsVertical();
    for (const RealizedItemEntry& entry : m_entries) {
        const std::shared_ptr<Control> container = EntryContainer(entry);
        // A container whose visual parent is not this panel is left alone. The others keep their
        // desired length along the stack and are stretched across it when the panel is wider than
        // they want.
        if (container == nullptr || container->GetVisualParent() != this)
            continue;
        const Size desired = container->GetDesiredSize();
        if (vertical)
            container->Arrange(Rect { finalRect.x, finalRect.y + entry.offset, std::max(desired.width, finalRect.width),
                desired.height });
        else
            container->Arrange(Rect { finalRect.x + entry.offset, finalRect.y, desired.width,
                std::max(desired.height, finalRect.height) });
    }
}

// Lookups

bool VirtualizingStackPanel::TryGetItemBounds(std::uint64_t index, RealizedItemBounds& bounds)
{
    bounds = RealizedItemBounds {};
    if (index >= GetItemCount())
        return false;
    const auto boundsOf = [&](const std::shared_ptr<Control>& container) {
        const Size desired = container->GetDesiredSize();
        const bool measured = VirtualizingStackMainOf(desired, IsVertical()) > 0.0;
        // Real geometry is used only when the container has been measured and arranged and the
        // offsets are valid; otherwise the answer is calculated.
        if (m_positionsValid && container->IsArrangeValid() && measured)
            bounds.Bounds = container->TransformRectToVisual(*this, container->GetLocalBounds());
        else
            bounds.Bounds = BoundsForIndex(index, desired);
        bounds.Container = container;
        return true;
    };
    if (const std::shared_ptr<Control> container = ContainerFromIndex(index))
        return boundsOf(container);
    // Realising here would disturb the entries the running pass is working on, so the call fails
    // for now and a refresh is noted.
    if (m_inPass) {
        m_deferredRefresh = true;
        return false;
    }
    if (!HasOwner())
        return false;

    PassScope pass(*this);
    const Size viewport = GetViewportSize();
    const bool vertical = IsVertical();
    Size constraint { viewport.width > 0.0 ? viewport.width : Internal::Infinity,
        viewport.height > 0.0 ? viewport.height : Internal::Infinity };
    if (vertical)
        constraint.height = Internal::Infinity;
    else
        constraint.width = Internal::Infinity;
    // Taken before the item is realised: once it has an entry of its own, the lookup would return
    // that entry's unset offset rather than the estimate.
    const double offset = OffsetOfIndex(index);
    if (RealizedItemEntry* entry = EnsureRealized(index, constraint))
        entry->offset = offset;
    if (m_deferredRefresh) {
        m_deferredRefresh = false;
        RetireAll();
    }
    pass.Commit();
    // Looked up again because a deferred refresh may have just retired the container. One that
    // survives outside the window lasts until a later measure retires it.
    if (const std::shared_ptr<Control> container = ContainerFromIndex(index))
        return boundsOf(container);
    return false;
}

std::shared_ptr<Control> VirtualizingStackPanel::ContainerFromIndex(std::uint64_t index)
{
    const RealizedItemEntry* entry = FindEntry(index);
    return entry != nullptr ? EntryContainer(*entry) : nullptr;
}

std::shared_ptr<Control> VirtualizingStackPanel::ContainerFromItem(const ContentValue& item)
{
    const ItemsControl* owner = GetOwner();
    if (owner == nullptr)
        return nullptr;
    // Entries run in index order, so if equal items occur more than once the lowest realised index
    // wins. Items that are not realised are not found.
    for (const RealizedItemEntry& entry : m_entries) {
        const RealizedItemSlot* slot = TryGetSlot(entry.handle);
        if (slot != nullptr && slot->Record.container != nullptr && owner->ItemsEqual(slot->Record.item, item))
            return slot->Record.container;
    }
    return nullptr;
}

std::int32_t VirtualizingStackPanel::IndexFromContainer(const Visual& container)
{
    const RealizedItemEntry* entry = FindEntry(container);
    if (entry == nullptr)
        return -1;
    const std::uint64_t index = EntryIndex(*entry);
    // An index that does not fit the 32-bit result is reported as -1, the same as a container that
    // is not found.
    if (index > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return -1;
    return static_cast<std::int32_t>(index);
}

ContentValue VirtualizingStackPanel::ItemFromContainer(const Visual& container)
{
    const RealizedItemEntry* entry = FindEntry(container);
    if (entry == nullptr)
        return ContentValue {};
    return GetSlotTable().TryGet(entry->handle)->Record.item;
}

std::vector<std::shared_ptr<Visual>> VirtualizingStackPanel::GetRealizedContainers()
{
    std::vector<std::shared_ptr<Visual>> containers;
    containers.reserve(m_entries.size());
    for (const RealizedItemEntry& entry : m_entries) {
        if (std::shared_ptr<Control> container = EntryContainer(entry))
            containers.push_back(std::move(container));
    }
    return containers;
}

RealizedItemRange VirtualizingStackPanel::GetRealizedRange()
{
    RealizedItemRange range;
    // Relies on the sorted order for First and Last. The realised items need not be contiguous:
    // indices 3, 4 and 9 give First 3, Last 9 and Count 3.
    for (const RealizedItemEntry& entry : m_entries) {
        if (EntryContainer(entry) == nullptr)
            continue;
        const std::uint64_t index = EntryIndex(entry);
        if (!range.Any) {
            range.First = index;
            range.Any = true;
        }
        range.Last = index;
        ++range.Count;
    }
    return range;
}

bool VirtualizingStackPanel::HasLiveRealizations() const
{
    // A reservation counts as live even while it has no container.
    return std::any_of(m_entries.begin(), m_entries.end(),
        [&](const RealizedItemEntry& entry) { return GetSlotTable().TryGet(entry.handle) != nullptr; });
}

void VirtualizingStackPanel::RequireNoLiveRealizations() const
{
    if (HasLiveRealizations())
        throw std::logic_error("A detached VirtualizingStackPanel still owns live realizations.");
}

// Retirement

void VirtualizingStackPanel::RetireEntries(std::vector<RealizedItemEntry>& retired, bool recycle)
{
    // Takes out every entry handed in, even if some fail, then rethrows the first failure. The
    // list must not be m_entries itself, because entries that could not leave are appended there;
    // the sort below puts them back in order.
    VirtualizingStackFailure failure;
    for (RealizedItemEntry& entry : retired) {
        // Held here so the container outlives its slot and the catch block can still ask for its
        // parent.
        const std::shared_ptr<Control> container = EntryContainer(entry);
        failure.Run([&] {
            // The panel clears the handle it is given; the entry keeps its own
            // in case the container cannot leave.
            RealizedItemHandle handle = entry.handle;
            try {
                if (container != nullptr)
                    RetireItem(handle, recycle);
                else
                    DiscardReservation(handle);
            } catch (...) {
                // A container that could not leave stays ours.
                if (container != nullptr && container->GetVisualParent() == this)
                    m_entries.push_back(entry);
                throw;
            }
        });
    }
    SortEntries();
    if (!failure.Failed())
        return;
    if (ItemsControl* owner = GetOwner())
        owner->RequestPresentationReset();
    failure.Rethrow();
}

void VirtualizingStackPanel::RetireAll()
{
    m_positionsValid = false;
    VirtualizingStackScratch<RealizedItemEntry> scratch;
    std::vector<RealizedItemEntry>& retired = scratch.List();
    retired.swap(m_entries);
    // The scratch list may have had storage to give; keep ours for the next pass.
    m_entries.clear();
    RetireEntries(retired, true);
}

template <class Predicate>
void VirtualizingStackPanel::RetireWhere(Predicate&& retire)
{
    VirtualizingStackScratch<RealizedItemEntry> scratch;
    std::vector<RealizedItemEntry>& retired = scratch.List();
    std::size_t kept = 0;
    // Splits the entries before any of them is retired, since RetireEntries may append to
    // m_entries and must not do so during this loop. Those kept are moved forward in place and
    // keep their order.
    for (RealizedItemEntry& entry : m_entries) {
        if (retire(entry))
            retired.push_back(entry);
        else
            m_entries[kept++] = entry;
    }
    m_entries.resize(kept);
    RetireEntries(retired, true);
}

void VirtualizingStackPanel::RetireOutsideWindow(double start, double end)
{
    // With no finite end nothing is retired here; entries the pass does not reach are dropped
    // later by RetireUnused.
    if (!std::isfinite(end))
        return;
    RetireWhere([&](const RealizedItemEntry& entry) { return start >= entry.offset + entry.extent || end < entry.offset; });
}

void VirtualizingStackPanel::RetireUnplaced()
{
    RetireWhere([](const RealizedItemEntry& entry) { return !std::isfinite(entry.offset); });
}

void VirtualizingStackPanel::RetireUnused()
{
    RetireWhere([](const RealizedItemEntry& entry) { return !entry.used; });
}

void VirtualizingStackPanel::ReleaseAll()
{
    // Unlike RetireAll, this hands containers over with recycling off and empties the pool as
    // well, for when the list has no items left to reuse them.
    if (m_inPass) {
        m_deferredRefresh = true;
        return;
    }
    if (!HasOwner()) {
        // Checked before the entries are cleared: without an owner a live item cannot be retired
        // properly, and dropping its entry would lose track of it.
        RequireNoLiveRealizations();
        m_entries.clear();
        m_positionsValid = false;
        DiscardRecyclePool();
        return;
    }
    PassScope pass(*this);
    VirtualizingStackFailure failure;
    {
        VirtualizingStackScratch<RealizedItemEntry> scratch;
        std::vector<RealizedItemEntry>& retired = scratch.List();
        retired.swap(m_entries);
        m_entries.clear();
        // Both steps run whatever happens to the first, and the failure is rethrown only after the
        // pass has been committed.
        failure.Run([&] { RetireEntries(retired, false); });
    }
    failure.Run([&] { DiscardRecyclePool(); });
    m_deferredRefresh = false;
    m_positionsValid = false;
    pass.Commit();
    if (failure.Failed())
        failure.Rethrow();
}

void VirtualizingStackPanel::RefreshRealizedItems()
{
    if (m_inPass) {
        m_deferredRefresh = true;
        return;
    }
    if (!HasOwner()) {
        RequireNoLiveRealizations();
        m_entries.clear();
        m_positionsValid = false;
        InvalidateMeasure();
        return;
    }
    {
        PassScope pass(*this);
        RetireAll();
        // Retiring may itself have asked for a refresh; a second round retires whatever has been
        // realised since.
        if (m_deferredRefresh) {
            m_deferredRefresh = false;
            RetireAll();
        }
        pass.Commit();
    }
    InvalidateMeasure();
}

void VirtualizingStackPanel::OnItemsCleared()
{
    ReleaseAll();
    InvalidateMeasure();
}

// Item changes

void VirtualizingStackPanel::ApplyItemsChange(const ItemsChange& change, std::vector<RealizedItemEntry>& retired,
    std::vector<std::pair<RealizedItemHandle, std::uint64_t>>& moved)
{
    // Carries one change over to the realised entries: survivors are renumbered, entries to be
    // removed go to retired, and moved records each renumbered handle with its old index. Nothing
    // is retired or announced here; the caller does both afterwards.
    const std::uint64_t oldStart = change.OldStartingIndex;
    const std::uint64_t oldCount = change.OldCount;
    const std::uint64_t newStart = change.NewStartingIndex;
    const std::uint64_t newCount = change.NewCount;
    // Tested by subtraction, so that the check cannot itself wrap.
    if ((change.Kind == ItemsChangeKind::Remove || change.Kind == ItemsChangeKind::Replace)
        && oldCount > VirtualizingStackNoIndex - oldStart)
        throw std::overflow_error("Item range exceeds the index domain.");
    const std::uint64_t oldEnd = oldStart + oldCount;

    std::size_t kept = 0;
    for (RealizedItemEntry& entry : m_entries) {
        const std::uint64_t index = EntryIndex(entry);
        std::uint64_t next = index;
        bool retire = false;
        if (index != VirtualizingStackNoIndex) {
            switch (change.Kind) {
            case ItemsChangeKind::Add:
                if (index >= newStart)
                    next = index + newCount;
                break;
            case ItemsChangeKind::Remove:
                if (index >= oldStart && index < oldEnd)
                    retire = true;
                else if (index >= oldEnd)
                    next = index - oldCount;
                break;
            case ItemsChangeKind::Replace:
                // Replaced items are retired and the next measure realises the new ones. Later
                // items shift by the difference: replacing 3 items at 4 with 1 takes index 9 to 7.
                // Equal counts leave them where they are.
                if (index >= oldStart && index < oldEnd)
                    retire = true;
                else if (index >= oldEnd && oldCount != newCount)
                    next = index + newCount - oldCount;
                break;
            case ItemsChangeKind::Move:
                if (oldCount == 0 || oldStart == newStart)
                    break;
                // The new start counts positions after the moved block has been taken out. Moving
                // 2 items from 2 to 5 sends 2 and 3 to 5 and 6. Index 4 closes the gap and becomes
                // 2; index 7 first becomes 5, is not below the new start, and goes back up to 7.
                if (index >= oldStart && index < oldEnd) {
                    next = index + newStart - oldStart;
                    // Its old place says nothing about its new one: it must
                    // not anchor the next measure.
                    entry.offset = std::numeric_limits<double>::quiet_NaN();
                } else {
                    next = index >= oldStart ? index - oldCount : index;
                    if (next >= newStart)
                        next += oldCount;
                }
                break;
            case ItemsChangeKind::Refresh:
                // An entry whose container cannot take the refreshed item is retired, and the next
                // measure realises the item again.
                if (index >= newStart && index - newStart < newCount && !UpdateItem(entry.handle))
                    retire = true;
                break;
            case ItemsChangeKind::Reset:
                retire = true;
                break;
            default:
                break;
            }
        }
        if (retire) {
            retired.push_back(entry);
            continue;
        }
        if (next != index) {
            UpdateRealizedIndex(entry.handle, next);
            moved.emplace_back(entry.handle, index);
        }
        m_entries[kept++] = entry;
    }
    m_entries.resize(kept);
}

void VirtualizingStackPanel::ApplyItemsChanges(std::span<const ItemsChange> changes)
{
    if (m_inPass) {
        m_deferredRefresh = true;
        InvalidateMeasure();
        return;
    }
    if (!HasOwner())
        return;
    PassScope pass(*this);
    // Offsets no longer match the indices, but they stay in the entries so the next measure can
    // still anchor on them.
    m_positionsValid = false;
    VirtualizingStackFailure failure;
    bool reordered = false;
    for (const ItemsChange& change : changes) {
        // Changes are applied one by one, in order, because the indices in each assume that the
        // ones before it have been carried out.
        VirtualizingStackScratch<RealizedItemEntry> scratch;
        std::vector<RealizedItemEntry>& retired = scratch.List();
        std::vector<std::pair<RealizedItemHandle, std::uint64_t>> moved;
        failure.Run([&] { ApplyItemsChange(change, retired, moved); });
        // Adds, removals, replacements and resets shift the survivors alike,
        // keeping entries and children in order; a move, a refresh that may
        // swap a container, or a change cut short by a failure may not.
        if (change.Kind == ItemsChangeKind::Move || change.Kind == ItemsChangeKind::Refresh || failure.Failed()) {
            SortEntries();
            reordered = true;
        }
        failure.Run([&] { RetireEntries(retired, true); });
        // Named through the pair: clang 14 cannot capture structured bindings.
        for (const auto& entry : moved)
            failure.Run([&] { NotifyRealizedIndexChanged(entry.first, entry.second); });
    }
    if (reordered)
        failure.Run([&] { PutContainersInEntryOrder(); });
    if (m_deferredRefresh) {
        m_deferredRefresh = false;
        failure.Run([&] { RetireAll(); });
    }
    InvalidateMeasure();
    if (failure.Failed()) {
        // The pass is left uncommitted here, so its transaction is undone when the scope ends.
        GetOwner()->RequestPresentationReset();
        failure.Rethrow();
    }
    pass.Commit();
}

void VirtualizingStackPanel::PutContainersInEntryOrder()
{
    // Position counts only entries with containers. Children before it already match, so each step
    // puts one more in place and a panel already in order moves nothing.
    std::size_t position = 0;
    for (const RealizedItemEntry& entry : m_entries) {
        const std::shared_ptr<Control> container = EntryContainer(entry);
        if (container == nullptr)
            continue;
        if (position >= GetChildCount() || GetChildAt(position) != container)
            MoveRealizedChild(entry.handle, position);
        ++position;
    }
}

// Notifications

void VirtualizingStackPanel::OnViewportChanged(Point previousOffset, Size previousSize)
{
    // Only the stacking axis decides which items are visible, so a change across it does not
    // trigger a measure from here.
    const bool vertical = IsVertical();
    const double oldOffset = VirtualizingStackMainOf(previousOffset, vertical);
    const double newOffset = VirtualizingStackMainOf(GetViewportOffset(), vertical);
    const double oldLength = VirtualizingStackMainOf(previousSize, vertical);
    const double newLength = VirtualizingStackMainOf(GetViewportSize(), vertical);
    // NaN compares unequal, so a NaN on either side measures again.
    if (!(oldOffset == newOffset) || !(oldLength == newLength))
        InvalidateMeasure();
}

void VirtualizingStackPanel::OnOwnerChanged(ItemsControl* previousOwner)
{
    // Entries left from before the panel had an owner name nothing in the new one. Resetting the
    // anchor makes the next measure estimate its starting item instead of trusting old offsets.
    if (previousOwner == nullptr)
        m_entries.clear();
    m_deferredRefresh = false;
    m_positionsValid = false;
    m_resetAnchor = true;
    InvalidateMeasure();
}

void VirtualizingStackPanel::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    VirtualizingPanel::OnPropertyChanged(args);
    const bool orientation = args.property == &OrientationProperty();
    const bool estimate = args.property == &EstimatedItemExtentProperty();
    if (!orientation && !estimate && args.property != &SpacingProperty() && args.property != &CacheLengthProperty())
        return;
    // A new estimate replaces the average learned from measured items, and the next measure learns
    // afresh from there.
    if (estimate)
        m_averageItemExtent = GetValue<double>(EstimatedItemExtentProperty());
    // Stored offsets lie along the old axis and cannot anchor the new one. Changes to spacing,
    // estimate or cache length keep the anchor, so the visible items hold their place.
    if (orientation)
        m_resetAnchor = true;
    m_positionsValid = false;
    if (m_inPass)
        m_deferredRefresh = true;
    InvalidateMeasure();
}

} // namespace Tovalin
