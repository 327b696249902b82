#include "app/InkToolbarWindow.h"

namespace Scrivlet {

void InkToolbarWindow::ShowClearConfirmation()
{
}

} // namespace Scrivlet
