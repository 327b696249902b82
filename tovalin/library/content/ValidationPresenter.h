#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/properties/ValidationError.h"
#include "tovalin/properties/ReadOnlyPropertyKey.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>

namespace Tovalin {

class TextBlock;

// Shows the validation state of its content control: the primary result in
// "Result", the pseudo-classes "invalid" and "pending", and the message in
// the optional "PART_Message" text block, visible only while there is one.
class ValidationPresenter : public ContentControl {
public:
    ValidationPresenter();
    ~ValidationPresenter() override;

    static const StyledProperty<ValidationResult>& ResultProperty();
    static const TemplatePartKey& MessagePartKey();

    ValidationResult GetResult() const;

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnTemplateChanging() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

private:
    static const ReadOnlyPropertyKey<ValidationResult>& ResultPropertyKey();

    void ResubscribeValidation();
    void UpdateFromValidation();
    // One pass of the update; it stops early when another update was asked
    // for meanwhile, and the loop starts it again.
    void ApplyResultOnce();

    Subscription m_summarySubscription;
    std::weak_ptr<TextBlock> m_messagePart;
    bool m_updating = false;
    bool m_updateAgain = false;
};

} // namespace Tovalin
