/*
 * Adds icon, label and compact properties to a button type and keeps two template parts shown or
 * hidden to match them. Applying a template finds the parts and sets their visibility at once;
 * later changes of the three properties set it again through the same UpdatePartVisibility. The
 * part lookup and the visibility rule live in CommandBarElementParts, which needs no knowledge of
 * the button's type. The template bodies stay in this source file, so the two instantiations at
 * its end supply the code for both buttons.
 */
#include "tovalin/library/buttons/CommandBarButtonBase.h"

#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"

#include <utility>

namespace Tovalin {

template <class Base, class Derived>
CommandBarButtonBase<Base, Derived>::CommandBarButtonBase() = default;

template <class Base, class Derived>
CommandBarButtonBase<Base, Derived>::~CommandBarButtonBase() = default;

// The static belongs to one instantiation, so CommandBarButton and CommandBarToggleButton each
// register an Icon property of their own. Code that handles both kinds cannot use one button's
// property to read the other's icon.
template <class Base, class Derived>
const StyledProperty<ContentValue>& CommandBarButtonBase<Base, Derived>::IconProperty()
{
    static const auto& property = *StyledProperty<ContentValue>::template Register<Derived>(
        "Icon", StyledPropertyMetadata<ContentValue>(ContentValue {}, MeasureAndRenderFlags));
    return property;
}

template <class Base, class Derived>
const StyledProperty<std::string>& CommandBarButtonBase<Base, Derived>::LabelProperty()
{
    static const auto& property = *StyledProperty<std::string>::template Register<Derived>(
        "Label", StyledPropertyMetadata<std::string>(std::string(), MeasureAndRenderFlags));
    return property;
}

template <class Base, class Derived>
const StyledProperty<bool>& CommandBarButtonBase<Base, Derived>::IsCompactProperty()
{
    static const auto& property = *StyledProperty<bool>::template Register<Derived>("IsCompact",
        StyledPropertyMetadata<bool>(false, { .AffectsMeasure = true, .AffectsArrange = true, .AffectsRender = true }));
    return property;
}

template <class Base, class Derived>
void CommandBarButtonBase<Base, Derived>::SetIcon(ContentValue value)
{
    // The base class depends on a template parameter, so its members are found only through
    // this->.
    this->SetValue(IconProperty(), std::move(value));
}

template <class Base, class Derived>
void CommandBarButtonBase<Base, Derived>::SetLabel(std::string value)
{
    this->SetValue(LabelProperty(), std::move(value));
}

template <class Base, class Derived>
void CommandBarButtonBase<Base, Derived>::SetIsCompact(bool value)
{
    this->SetValue(IsCompactProperty(), value);
}

template <class Base, class Derived>
const TemplatePartKey& CommandBarButtonBase<Base, Derived>::IconPresenterPartName()
{
    return CommandBarElementParts::IconPresenterPartName();
}

template <class Base, class Derived>
const TemplatePartKey& CommandBarButtonBase<Base, Derived>::LabelTextBlockPartName()
{
    return CommandBarElementParts::LabelTextBlockPartName();
}

template <class Base, class Derived>
void CommandBarButtonBase<Base, Derived>::UpdatePartVisibility()
{
    m_parts.UpdateVisibility(*this, IconProperty(), LabelProperty(), IsCompactProperty());
}

template <class Base, class Derived>
void CommandBarButtonBase<Base, Derived>::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    Base::OnPropertyChanged(args);
    // Properties are compared by address, which works because each accessor returns the same
    // static object on every call.
    if (args.property == &IconProperty() || args.property == &LabelProperty() || args.property == &IsCompactProperty())
        UpdatePartVisibility();
}

template <class Base, class Derived>
void CommandBarButtonBase<Base, Derived>::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    Base::VisitTemplatePartNames(visitor);
    visitor(IconPresenterPartName().CheckedByControl());
    visitor(LabelTextBlockPartName().CheckedByControl());
}

template <class Base, class Derived>
void CommandBarButtonBase<Base, Derived>::OnTemplateChanging()
{
    // Forgets the outgoing parts, so a property change before the next template is applied finds
    // no part to update.
    m_parts.Clear();
}

// Properties set before the template take effect here.
template <class Base, class Derived>
void CommandBarButtonBase<Base, Derived>::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    Base::OnApplyTemplate(args);
    // Take must come before the update, which acts only on the parts held at that moment.
    m_parts.Take(args);
    UpdatePartVisibility();
}

// Other sources see only the extern declarations of these instances. A new button built on this
// template needs its own line here, or its members fail to link.
template class CommandBarButtonBase<Button, CommandBarButton>;
template class CommandBarButtonBase<ToggleButton, CommandBarToggleButton>;

} // namespace Tovalin
