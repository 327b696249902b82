// Temporary: stands in for the type-ahead members of SelectingItemsControl until their file lands; removed then.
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

} // namespace Tovalin
