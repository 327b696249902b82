#include "tovalin/presentation/PopupManager.h"

#include "tovalin/presentation/NativePopupSession.h"

// Temporary: the native sessions land once the window's show and feature operations exist.
namespace Tovalin {

PopupRoot* PopupManager::GetNativeWindow(const Popup*) const noexcept { return nullptr; }
bool PopupManager::CanReusePopupRoot(const Window*) noexcept { return false; }
bool PopupManager::CreateNativeSession(Popup&, Window&) { return false; }
bool PopupManager::ShowNativeSession(Popup&) { return false; }
void PopupManager::ReleaseNativeSession(Popup&) {}
void PopupManager::RequestNativeUpdate() {}
void PopupManager::DisposePendingRoots() noexcept {}
void PopupManager::DisposeCachedToolTipRoot() noexcept {}
void PopupManager::DropCachedPopupRoot() noexcept {}

} // namespace Tovalin
