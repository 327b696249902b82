// Temporary: stands in for the type-ahead members of SelectingItemsControl and for items-control members whose bodies have not landed; removed then.
#include "tovalin/controls/Panel.h"
#include "tovalin/controls/items/ItemsSourceView.h"
#include "tovalin/controls/items/SelectingItemsControl.h"
#include "tovalin/input/TextInputEventArgs.h"

namespace Tovalin {

void SelectingItemsControl::OnTextInput(TextInputEventArgs&) { }

TextSearchState& SelectingItemsControl::EnsureTextSearchState()
{
    if (m_textSearch == nullptr)
        m_textSearch = std::make_unique<TextSearchState>();
    return *m_textSearch;
}

int SelectingItemsControl::FindTextSearchMatch(std::string_view, int, std::uint64_t) { return -1; }

ItemTextCallback SelectingItemsControl::GetItemTextProvider() const { return {}; }

ItemsSourceView& ItemsControl::GetItemsView() const
{
    static ItemsSourceView view;
    return view;
}

std::int64_t ItemsControl::IndexFromContainer(const Visual&) const { return -1; }

std::shared_ptr<Control> ItemsControl::ContainerFromIndex(std::uint64_t) const { return nullptr; }

std::vector<std::shared_ptr<Visual>> ItemsControl::GetRealizedContainers() const { return {}; }

std::shared_ptr<Panel> ItemsControl::GetItemsPanel() const { return nullptr; }

bool ItemsControl::ScrollIntoView(std::uint64_t) { return false; }

} // namespace Tovalin
