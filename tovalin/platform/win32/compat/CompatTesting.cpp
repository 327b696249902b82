#include "tovalin/platform/win32/compat/CompatTesting.h"

#include "tovalin/platform/win32/compat/MessageBox.h"

namespace Win32Compat::Testing {

void ResetState()
{
    SetWindowStationVisible(true);
    SetMessageBoxResult(IDOK);
    TakeMessageBoxes();
    SetModuleFileName(std::nullopt);
    SetRenameInfoExSupported(true);
    SetUserDatabaseHidden(false);
    TakeSyncedFolders();
}

} // namespace Win32Compat::Testing
