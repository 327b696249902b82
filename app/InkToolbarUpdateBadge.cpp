#include "app/InkToolbarWindow.h"

#include "tovalin/text/TextBlock.h"

namespace Scrivlet {

void InkToolbarWindow::RefreshUpdateBadge()
{
}

std::shared_ptr<Tovalin::TextBlock> InkToolbarWindow::CreateUpdatePromptContent(const std::string&)
{
    return nullptr;
}

bool InkToolbarWindow::ShowUpdatePrompt(const std::string&)
{
    return false;
}

} // namespace Scrivlet
