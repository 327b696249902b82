/*
 * Turns platform text reports into routed events on the keyboard target, followed by the default
 * action where it still applies. Each entry point clears its handled flag and goes through
 * RunReport, which rejects nested reports and checks the session before any event is raised. The
 * Report object then pins the target and is asked again whether it is valid after handlers have
 * run, because they can move focus or close the window. Text and compositions default to the input
 * method manager, candidate lists to the root.
 */
#include "tovalin/input/TextInputDevice.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/TextCandidateEventArgs.h"
#include "tovalin/input/TextCompositionEventArgs.h"
#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/input/TextInputMethodManager.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/Visual.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Resets the flag on scope exit, also when a handler throws; otherwise every later report would be
// rejected as reentrant.
class TextProcessingFlag {
public:
    explicit TextProcessingFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~TextProcessingFlag() { m_flag = false; }
    TextProcessingFlag(const TextProcessingFlag&) = delete;
    TextProcessingFlag& operator=(const TextProcessingFlag&) = delete;

private:
    bool& m_flag;
};

// A request to delete `before` characters before the caret and `after`
// characters after it, as the manager's offset and length; false when the
// two do not fit its 32-bit range.
bool TryMakeSurroundingDeletion(
    std::int32_t before, std::int32_t after, std::int32_t& offset, std::int32_t& length) noexcept
{
    // Widened before the negation and the sum, either of which can overflow in 32 bits. For 3
    // before and 2 after, the offset is -3 and the length 5.
    const std::int64_t wideOffset = -static_cast<std::int64_t>(before);
    const std::int64_t wideLength = static_cast<std::int64_t>(before) + after;
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    // For 2147483647 before and 1 after, the length would be 2147483648, so the request is refused
    // and the outputs stay untouched.
    if (wideOffset < lowest || wideOffset > highest || wideLength < lowest || wideLength > highest)
        return false;
    offset = static_cast<std::int32_t>(wideOffset);
    length = static_cast<std::int32_t>(wideLength);
    return true;
}

} // namespace

// One report's pass: the keyboard target and the focus generation it was
// meant for, checked again before every event and default action, so that
// a handler that moves focus or closes the window drops the rest.
class TextInputDevice::Report {
public:
    explicit Report(IInputRoot& root)
        : m_root(root)
        , m_rootElement(root.GetRootElement())
        , m_rootHold(m_rootElement != nullptr ? m_rootElement->GetSharedSelf() : nullptr)
        , m_rootReference(m_rootElement)
    {
    }

    // Whether the report belongs to the current session of an active window
    // that has a keyboard target; then that target is the report's.
    bool Begin(TextInputSessionId sessionId)
    {
        TextInputMethodManager* manager = m_root.GetTextInputMethodManager();
        if (sessionId == 0 || manager == nullptr || manager->GetSessionId() != sessionId || !IsRootActive())
            return false;
        Visual* target = m_root.GetKeyboardTarget();
        if (target == nullptr)
            return false;
        // The reference tells later whether the target can still be resolved; the shared hold
        // keeps the object alive while its handlers run.
        m_target = ElementReference(target);
        m_targetHold = target->GetSharedSelf();
        // IsRootActive has already ruled out a null focus manager.
        m_generation = m_root.GetFocusManager()->GetFocusChangeGeneration();
        return true;
    }

    bool IsValid() const
    {
        if (!IsRootActive())
            return false;
        auto* target = dynamic_cast<Visual*>(m_target.Resolve());
        // The generation is compared as well as the target, so a report is dropped even if the
        // same target is current again after a focus change.
        return target != nullptr && m_root.GetKeyboardTarget() == target
            && m_root.GetFocusManager()->GetFocusChangeGeneration() == m_generation;
    }

    // Requires a successful Begin, which sets the hold; RunReport calls the work only in that
    // case.
    Visual& Target() const { return *m_targetHold; }
    IInputRoot& Root() const { return m_root; }
    // Fetched anew for each use, since handlers may have run in between; callers check for null.
    TextInputMethodManager* Manager() const { return m_root.GetTextInputMethodManager(); }

    // Empty text raises nothing. The result is the event's handled flag alone, so text committed
    // by the default action still returns false.
    bool RaiseTextInput(const PlatformTextInputEvent& input)
    {
        if (input.text.empty() || !IsValid())
            return false;
        TextInputEventArgs args(input.header, input.sessionId, input.text, input.hasReplacementRange,
            input.replacementStart, input.replacementEnd);
        Target().RaiseEvent(Control::TextInputEvent(), args);
        // The handler may have moved focus, in which case the text must not be committed to
        // whatever has it now.
        if (!args.IsHandled() && IsValid()) {
            if (TextInputMethodManager* manager = Manager())
                manager->CommitText(input);
        }
        return args.IsHandled();
    }

    // Unlike text input, empty text is let through, because that is how a composition is cleared.
    bool RaiseComposition(const PlatformTextCompositionEvent& composition)
    {
        if (!IsValid())
            return false;
        TextCompositionEventArgs args(composition.header, composition.sessionId, composition.text,
            composition.selectionStart, composition.selectionLength);
        Target().RaiseEvent(Control::TextCompositionEvent(), args);
        if (!args.IsHandled() && IsValid()) {
            if (TextInputMethodManager* manager = Manager())
                manager->ApplyComposition(composition);
        }
        return args.IsHandled();
    }

private:
    bool IsRootActive() const
    {
        // A root without an element skips this test and depends on window activity alone.
        if (m_rootElement != nullptr && m_rootReference.Resolve() == nullptr)
            return false;
        FocusManager* focus = m_root.GetFocusManager();
        return focus != nullptr && focus->IsWindowActive();
    }

    IInputRoot& m_root;
    // Must stay declared before the hold and the reference: members are initialised in declaration
    // order, and both read it.
    Visual* m_rootElement;
    std::shared_ptr<Visual> m_rootHold;
    ElementReference m_rootReference;
    ElementReference m_target;
    std::shared_ptr<Visual> m_targetHold;
    std::uint64_t m_generation = 0;
};

template <class Work>
void TextInputDevice::RunReport(IInputRoot* root, TextInputSessionId sessionId, Work&& work)
{
    if (root == nullptr)
        return;
    // A handler that leads to another report while one is running ends up here, before the outer
    // report's state is touched.
    if (m_processing)
        throw std::logic_error("TextInputDevice rejects reentrant raw input.");
    const TextProcessingFlag processing(m_processing);
    Report report(*root);
    if (report.Begin(sessionId))
        std::forward<Work>(work)(report);
}

void TextInputDevice::HandleTextInput(TextInputRecord& record)
{
    // Cleared first, so a report that is dropped or throws comes back as unhandled.
    record.handled = false;
    RunReport(record.root, record.input.sessionId,
        [&](Report& report) { record.handled = report.RaiseTextInput(record.input); });
}

void TextInputDevice::HandleComposition(TextCompositionRecord& record)
{
    record.handled = false;
    RunReport(record.root, record.input.sessionId,
        [&](Report& report) { record.handled = report.RaiseComposition(record.input); });
}

void TextInputDevice::HandleTextCandidates(TextCandidateRecord& record)
{
    record.handled = false;
    RunReport(record.root, record.input.sessionId, [&](Report& report) {
        if (!report.IsValid())
            return;
        const TextCandidateEvent& input = record.input;
        TextCandidateEventArgs args(
            input.header, input.sessionId, input.flags, input.candidates, input.values, input.points);
        // Only the tunnel phase may keep the default list closed.
        bool showDefault = false;
        // The callback alone enables the default list; the handled flag read afterwards goes into
        // the record but does not decide whether the list is shown.
        report.Target().RaiseEvent(
            Control::TextCandidatesEvent(), args, [&] { showDefault = report.IsValid(); });
        record.handled = args.IsHandled();
        // Checked again because handlers that run after the callback can still invalidate the
        // report.
        if (showDefault && report.IsValid())
            report.Root().ShowTextCandidates(input);
    });
}

// Applies the parts in a fixed order: clear, delete, commit, then the new composition. Each part
// checks validity itself, so a handler that moves focus during one turns the rest into no-ops,
// while a handled result already gathered is kept.
void TextInputDevice::HandleTransaction(TextTransactionRecord& record)
{
    record.handled = false;
    const PlatformTextInputTransaction& transaction = record.input;
    RunReport(record.root, transaction.sessionId, [&](Report& report) {
        bool handled = false;
        if (transaction.clearComposition) {
            // The default record has empty text and a caret at 0, which replaces the old
            // composition with nothing.
            PlatformTextCompositionEvent cleared;
            cleared.header = transaction.header;
            cleared.sessionId = transaction.sessionId;
            handled = report.RaiseComposition(cleared) || handled;
        }
        std::int32_t offset = 0;
        std::int32_t length = 0;
        if (transaction.hasDeleteSurrounding && report.IsValid()
            && TryMakeSurroundingDeletion(transaction.deleteBefore, transaction.deleteAfter, offset, length)) {
            // Deletion raises no event; the manager's own result counts as handled.
            if (TextInputMethodManager* manager = report.Manager())
                handled = manager->DeleteSurroundingText(offset, length) || handled;
        }
        // The call stands left of the or, here and in the other parts, so that an earlier handled
        // part cannot short-circuit it away.
        if (transaction.commit.has_value())
            handled = report.RaiseTextInput(*transaction.commit) || handled;
        if (transaction.composition.has_value())
            handled = report.RaiseComposition(*transaction.composition) || handled;
        record.handled = handled;
    });
}

} // namespace Tovalin
