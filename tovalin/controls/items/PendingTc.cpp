// Temporary: stand-ins for the items control's own bodies until they land; removed then.
#include "tovalin/controls/ContentPresenter.h"
#include "tovalin/controls/items/ItemsControl.h"

#include <stdexcept>
#include <string>

namespace Tovalin {

DataTemplateRef ItemsControl::GetItemTemplate() const { return {}; }

void ItemsControl::BeginContainerCallback()
{
    if (m_inContainerCallback)
        throw std::logic_error("Item-container lifecycle callbacks cannot recursively run container generation");
    m_inContainerCallback = true;
}

void ItemsControl::EndContainerCallback() noexcept { m_inContainerCallback = false; }

void ItemsControl::EnsureNotInContainerCallback(const char* operation) const
{
    if (m_inContainerCallback)
        throw std::logic_error(std::string(operation) + " cannot run from an item-container lifecycle callback.");
}

std::shared_ptr<Control> ItemsControl::CreateContainerForItem(const ContentValue&, std::uint64_t, const ContainerPolicy&)
{
    return std::make_shared<ContentPresenter>();
}

void ItemsControl::PrepareContainerForItem(Control&, const ContentValue&, std::uint64_t) {}
void ItemsControl::OnContainerPrepared(Control&, const ContentValue&, std::uint64_t) {}
void ItemsControl::OnContainerIndexChanged(Control&, std::uint64_t, std::uint64_t) {}
void ItemsControl::ClearContainerForItem(Control&, const ContentValue&, std::uint64_t) {}
void ItemsControl::OnContainerCleared(Control&, const ContentValue&) {}

} // namespace Tovalin
