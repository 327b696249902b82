/*
 * Mirrors the validation state of the content element whenever that element is a Control. A
 * content change renews the subscription to the control's summary, and that change, a newly
 * applied template and a summary notification all lead to UpdateFromValidation. There a loop runs
 * ApplyResultOnce, which reads the result afresh and writes it to the property, the pseudo-classes
 * and the message part, in that order. Two flags shared by these methods turn nested requests into
 * further passes.
 */
#include "tovalin/library/content/ValidationPresenter.h"

#include "tovalin/controls/Validation.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/text/TextBlock.h"

#include <utility>

namespace Tovalin {

ValidationPresenter::ValidationPresenter() = default;

ValidationPresenter::~ValidationPresenter()
{
    // The subscription's callback holds a raw pointer to this object, so it goes first, before any
    // teardown that could set off a notification.
    m_summarySubscription.Reset();
    DetachTemplate();
    m_messagePart.reset();
}

const ReadOnlyPropertyKey<ValidationResult>& ValidationPresenter::ResultPropertyKey()
{
    static const ReadOnlyPropertyKey<ValidationResult> key(*StyledProperty<ValidationResult>::RegisterReadOnly<ValidationPresenter>(
        "Result", StyledPropertyMetadata<ValidationResult>()));
    return key;
}

const StyledProperty<ValidationResult>& ValidationPresenter::ResultProperty()
{
    return ResultPropertyKey().GetProperty();
}

const TemplatePartKey& ValidationPresenter::MessagePartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<TextBlock>("PART_Message", false);
    return key;
}

ValidationResult ValidationPresenter::GetResult() const
{
    return GetValue<ValidationResult>(ResultProperty());
}

Control::ControlThemeKey ValidationPresenter::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(ValidationPresenter));
}

void ValidationPresenter::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    ContentControl::VisitTemplatePartNames(visitor);
    visitor(MessagePartKey().CheckedByControl());
}

void ValidationPresenter::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ContentControl::OnPropertyChanged(args);
    if (args.property == &ContentProperty())
        ResubscribeValidation();
}

void ValidationPresenter::OnTemplateChanging()
{
    ContentControl::OnTemplateChanging();
    m_messagePart.reset();
}

void ValidationPresenter::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ContentControl::OnApplyTemplate(args);
    // An earlier template's part must not linger when the new scope has no such text block; the
    // pointer then stays empty and a pass skips the message.
    m_messagePart.reset();
    if (const std::shared_ptr<NameScope> scope = args.GetNameScope())
        m_messagePart = TemplatePartKey::Find<TextBlock>(MessagePartKey(), *scope);
    UpdateFromValidation();
}

void ValidationPresenter::ResubscribeValidation()
{
    // The old control's subscription ends before the new content is looked at. Content that is
    // null or no Control gets none, and the update below falls back to a default result.
    m_summarySubscription.Reset();
    if (auto control = std::dynamic_pointer_cast<Control>(GetContentElement())) {
        m_summarySubscription = Validation::SubscribeSummaryChanged(*control,
            [this](const ValidationSummary&) { UpdateFromValidation(); });
    }
    UpdateFromValidation();
}

// A listener or style that reacts to "Result" may ask for another update;
// the running loop repeats instead of recursing.
void ValidationPresenter::UpdateFromValidation()
{
    // Listeners run during a pass may drop the last outside reference; this one keeps the members
    // valid until the loop has ended.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    m_updateAgain = true;
    // A nested call only leaves its request in m_updateAgain; the outer call's loop serves it.
    if (m_updating)
        return;
    m_updating = true;
    try {
        while (m_updateAgain) {
            // Cleared before the pass, not after, or a request made during the pass would be lost.
            // If a "Result" listener asks once, the first pass stops after SetValue and a second
            // one starts from a fresh result.
            m_updateAgain = false;
            ApplyResultOnce();
        }
    } catch (...) {
        // With m_updating left true after an exception, every later update would return early.
        m_updating = false;
        m_updateAgain = false;
        throw;
    }
    m_updating = false;
}

void ValidationPresenter::ApplyResultOnce()
{
    ValidationResult result;
    if (auto control = std::dynamic_pointer_cast<Control>(GetContentElement()))
        result = Validation::GetResult(*control);
    const ValidationKind kind = result.GetKind();
    ResultPropertyKey().SetValue(*this, result);
    // Going on would write pseudo-classes and text from a result that may be outdated; the next
    // pass writes them all.
    if (m_updateAgain)
        return;
    SetPseudoClass("invalid", kind == ValidationKind::Invalid);
    if (m_updateAgain)
        return;
    SetPseudoClass("pending", kind == ValidationKind::Pending);
    if (m_updateAgain)
        return;
    if (const std::shared_ptr<TextBlock> message = m_messagePart.lock()) {
        message->SetText(result.Message());
        if (m_updateAgain)
            return;
        message->SetIsVisible(!result.Message().empty());
    }
}

} // namespace Tovalin
