/*
 * Puts the simulated system back to its defaults by calling the setters and reset functions of the
 * layer's parts, so that one test's settings do not reach the next. It holds no state itself: a
 * new setting or record needs its own call in ResetState, or a reset function called there, or its
 * value carries over.
 */
#include "tovalin/platform/win32/compat/CompatTesting.h"

#include "tovalin/platform/win32/compat/Bcrypt.h"
#include "tovalin/platform/win32/compat/ClipboardTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DirectoryChangesTesting.h"
#include "tovalin/platform/win32/compat/FrameTesting.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/HostSystem.h"
#include "tovalin/platform/win32/compat/ImeTesting.h"
#include "tovalin/platform/win32/compat/KeyboardTesting.h"
#include "tovalin/platform/win32/compat/KernelObjectsTesting.h"
#include "tovalin/platform/win32/compat/MessageBox.h"
#include "tovalin/platform/win32/compat/ProcessSignals.h"
#include "tovalin/platform/win32/compat/PaintTesting.h"
#include "tovalin/platform/win32/compat/PointerTesting.h"
#include "tovalin/platform/win32/compat/OleTesting.h"
#include "tovalin/platform/win32/compat/ShellDialogsTesting.h"
#include "tovalin/platform/win32/compat/ShellExecuteTesting.h"
#include "tovalin/platform/win32/compat/ShellTesting.h"
#include "tovalin/platform/win32/compat/StartupTaskTesting.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"

namespace Win32Compat::Testing {

void ResetState()
{
    SetWindowStationVisible(true);
    SetMessageBoxResult(IDOK);
    // Called only for its side effect of emptying the record; the returned list is dropped. The
    // synced folders and files below are cleared the same way.
    TakeMessageBoxes();
    // Passing none removes the override and brings the real value back, which an empty string
    // would not do.
    SetModuleFileName(std::nullopt);
    SetCommandLine(std::nullopt);
    SetRenameInfoExSupported(true);
    SetUserDatabaseHidden(false);
    TakeSyncedFolders();
    TakeSyncedFiles();
    // Availability is switched by name, one algorithm or procedure a call.
    SetCryptoAlgorithmAvailable(BCRYPT_SHA256_ALGORITHM, true);
    SetCryptoAlgorithmAvailable(BCRYPT_ECDSA_P256_ALGORITHM, true);
    SetTrustedCertificateAuthorities(std::nullopt);
    SetNativeMachine(std::nullopt);
    SetProcedureAvailable("IsWow64Process2", true);
    SetProcedureAvailable("RtlGetVersion", true);
    SetComputerName(std::nullopt);
    SetSystemVersion(std::nullopt);
    SetHostSystem(std::nullopt);
    // Also drops injections that would never be spent, such as one with a count of 0, which fails
    // every later matching call.
    ClearInjectedFileErrors();
    ResetConfiguration();
    SetProcessSessionId(std::nullopt);
    SetSimulatedPeerUid(std::nullopt);
    ResetWindowState();
    ResetInput();
    ResetKeyboard();
    ResetIme();
    ResetPointers();
    ResetGdiState();
    ResetShell();
    ResetClipboard();
    ResetShellExecute();
    ResetStartupTaskRuntime();
    ResetDirectoryChanges();
    ResetShellDialogs();
    ResetTerminationSignals();
    ResetPaintState();
    ResetFrame();
    ResetOle();
    ResetUiAutomation();
}

} // namespace Win32Compat::Testing
