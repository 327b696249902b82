#pragma once

// What the desktop bridge needs of the notification area's shell: the icon
// as the shell holds it, the callback messages for what the user did to it,
// and the shell's answer when the desktop's notification area is new.

#include "tovalin/platform/win32/compat/ShellTesting.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace Win32Compat::Internal {

// The icon the shell holds for (window, id); none when it has no such icon.
std::optional<Testing::NotifyIconRecord> FindShellNotifyIcon(HWND window, UINT id);

// Posts one callback message per event, at `point` (screen pixels), in the
// icon's version; false when there is no such icon or it has no callback
// message.
bool PostNotifyIconEvents(HWND window, UINT id, std::span<const UINT> events, POINT point);

// The balloon of (window, id) ended as `event` says (NIN_BALLOONUSERCLICK,
// NIN_BALLOONTIMEOUT or NIN_BALLOONHIDE): the icon shows it no more and the
// event is posted; false when the icon shows no balloon, or, with a serial,
// when the balloon it shows is not that one.
bool EndShellNotifyBalloon(HWND window, UINT id, UINT event, std::optional<std::uint64_t> serial = std::nullopt);

// The desktop shows the balloon `serial` of (window, id): NIN_BALLOONSHOW is
// posted; false, with nothing posted, when the icon shows that balloon no
// more.
bool AnnounceShellNotifyBalloon(HWND window, UINT id, std::uint64_t serial);

// The desktop's notification area is new (the shell restarted): every icon
// is dropped and "TaskbarCreated" is posted to every top-level window, so
// programs add theirs again.
void RecreateNotifyArea();

// The desktop's tray that held these icons is gone: they are dropped as a
// restarted shell drops them. Icons it never held stay.
void DropNotifyIcons(std::span<const std::pair<HWND, UINT>> held);

// "TaskbarCreated" is posted to every top-level window.
void AnnounceNotifyArea();

} // namespace Win32Compat::Internal
