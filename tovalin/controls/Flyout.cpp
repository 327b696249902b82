#include "tovalin/controls/Flyout.h"

#include "tovalin/tree/Visual.h"

#include <utility>

namespace Tovalin {

Flyout::Flyout() = default;
Flyout::~Flyout() = default;

void Flyout::SetContent(std::shared_ptr<Visual> content)
{
    m_content = std::move(content);
    RefreshOpenPresenter();
}

} // namespace Tovalin
