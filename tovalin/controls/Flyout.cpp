/*
 * Supplies the popup's visual from a styled property. Changing Content, through SetContent or the
 * property system, arrives in OnPropertyChanged, which asks the base class to update its
 * presenter; CreatePresenter returns the content itself with no wrapper around it.
 */
#include "tovalin/controls/Flyout.h"

#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/tree/Visual.h"

#include <utility>

namespace Tovalin {

Flyout::Flyout() = default;
Flyout::~Flyout() = default;

const StyledProperty<std::shared_ptr<Visual>>& Flyout::ContentProperty()
{
    static const auto& property = *StyledProperty<std::shared_ptr<Visual>>::Register<Flyout>(
        "Content", StyledPropertyMetadata<std::shared_ptr<Visual>>(nullptr));
    return property;
}

std::shared_ptr<Visual> Flyout::GetContent() const { return GetValue<std::shared_ptr<Visual>>(ContentProperty()); }

void Flyout::SetContent(std::shared_ptr<Visual> content) { SetValue(ContentProperty(), std::move(content)); }

void Flyout::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    // The base class handles the change first, before the presenter is updated.
    PopupFlyoutBase::OnPropertyChanged(args);
    if (args.property == &ContentProperty())
        UpdatePresenter();
}

std::shared_ptr<Visual> Flyout::CreatePresenter() { return GetContent(); }

} // namespace Tovalin
