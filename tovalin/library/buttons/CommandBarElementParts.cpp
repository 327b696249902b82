/*
 * Finds the icon presenter and label text block in an applied template and shows or hides them
 * from the owner's property values. Take replaces both references and UpdateVisibility then works
 * on whatever is still alive, so it can be called at any time, even before a template exists.
 */
#include "tovalin/library/buttons/CommandBarElementParts.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/text/TextBlock.h"

namespace Tovalin {

const TemplatePartKey& CommandBarElementParts::IconPresenterPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ContentPresenter>("PART_IconPresenter", false);
    return key;
}

const TemplatePartKey& CommandBarElementParts::LabelTextBlockPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<TextBlock>("PART_LabelTextBlock", false);
    return key;
}

void CommandBarElementParts::Take(const TemplateAppliedEventArgs& args)
{
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    // Without a name scope there is nothing to search, and the references to an earlier template's
    // parts must not stay.
    if (scope == nullptr) {
        Clear();
        return;
    }
    m_icon = TemplatePartKey::Find<ContentPresenter>(IconPresenterPartName(), *scope);
    m_label = TemplatePartKey::Find<TextBlock>(LabelTextBlockPartName(), *scope);
}

void CommandBarElementParts::Clear() noexcept
{
    m_label.reset();
    m_icon.reset();
}

void CommandBarElementParts::UpdateVisibility(const PropertyObject& owner, const StyledProperty<ContentValue>& icon,
    const StyledProperty<std::string>& label, const StyledProperty<bool>& isCompact) const
{
    if (const std::shared_ptr<ContentPresenter> part = m_icon.lock())
        part->SetIsVisible(!owner.GetValue<ContentValue>(icon).IsEmpty());
    if (const std::shared_ptr<TextBlock> part = m_label.lock()) {
        // A compact button hides its label whatever it says.
        const bool compact = owner.GetValue<bool>(isCompact);
        // Label "Save" shows when compact is false and hides when it is true; an empty label hides
        // in both cases.
        part->SetIsVisible(!compact && !owner.GetValue<std::string>(label).empty());
    }
}

} // namespace Tovalin
