#pragma once

#include "tovalin/properties/ValidationError.h"
#include "tovalin/properties/AttachedProperty.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tovalin {

class Control;
class LogicalObject;

namespace Internal {

// The validation of one control: its sources' results and the summary last
// published to listeners. The owner thread does everything except removing a
// source, which any thread may do; the lock guards what those threads share.
class ValidationTargetState : public std::enable_shared_from_this<ValidationTargetState> {
public:
    using SummaryCallback = std::function<void(const ValidationSummary&)>;

    ValidationTargetState(Control& target, std::uint32_t ownerThreadId);
    ~ValidationTargetState();
    ValidationTargetState(const ValidationTargetState&) = delete;
    ValidationTargetState& operator=(const ValidationTargetState&) = delete;

    std::uint32_t GetOwnerThreadId() const noexcept { return m_ownerThreadId; }
    bool IsTargetAlive() const noexcept { return !m_targetLifetime.expired(); }
    // Throws when the target is gone or this is not its owner thread.
    void VerifyTarget() const;

    // Owner thread. A new source with an empty result; costs no recompute.
    std::uint64_t AddSource();
    void SetSourceResult(std::uint64_t id, ValidationResult result);
    // Any thread; an unknown id does nothing.
    void RemoveSource(std::uint64_t id);
    // As RemoveSource, but a recompute that fails on the owner thread is
    // posted to the dispatcher rather than thrown.
    void RemoveSourceNoThrow(std::uint64_t id) noexcept;

    // Any thread: at most one recompute is queued at a time.
    void ScheduleRecompute();
    void CaptureDispatcher();
    bool NeedsRecompute() const;
    // The control's own result changed.
    void OnAttachedResultChanged();
    void Recompute();

    ValidationSummary GetSummary();
    Subscription SubscribeSummaryChanged(SummaryCallback callback);

private:
    struct Source {
        std::uint64_t id = 0;
        ValidationResult result;
    };

    static void OnRecomputePosted(const std::weak_ptr<ValidationTargetState>& weakState);
    std::vector<ValidationResult> CollectSourceResults(std::uint64_t& revision) const;
    void NotifyListeners();
    void RecomputeIfNeeded();

    Control* m_target;
    std::weak_ptr<LogicalObject> m_targetLifetime;
    const std::uint32_t m_ownerThreadId;

    mutable std::mutex m_mutex;
    std::vector<Source> m_sources;
    ValidationSummary m_summary;
    DispatcherHandle m_dispatcher;
    std::uint64_t m_revision = 0;
    std::uint64_t m_publishedRevision = 0;
    bool m_dirty = true;

    // Owner thread only.
    Signal<const ValidationSummary&> m_summaryChanged;
    std::uint64_t m_nextSourceId = 1;
    bool m_notifying = false;
    bool m_notifyAgain = false;

    std::atomic<bool> m_recomputePosted { false };
};

} // namespace Internal

// Holds each control's validation state in an attached property of its own,
// so that the state lives exactly as long as the control.
class ValidationStorage {
public:
    using StatePointer = std::shared_ptr<Internal::ValidationTargetState>;

    ValidationStorage() = delete;

    static const AttachedProperty<ValidationStorage, Control, StatePointer>& ValidationStateProperty();

    // Owner thread. The state of a control, made (and recomputed once) on first use.
    static StatePointer GetOrCreateState(Control& control);
    // Null when the control has none yet.
    static StatePointer TryGetState(const Control& control);
};

} // namespace Tovalin
