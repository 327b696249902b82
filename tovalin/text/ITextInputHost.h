#pragma once

#include "tovalin/properties/Point.h"

#include <memory>

namespace Tovalin {

class IClipboard;
class IPlatformSettings;
class TextInputClient;

// The side of a window that hosts text input: it offers the clipboard and
// the platform settings, connects the focused text control to the window's
// input method, and shows the text context menu. Text controls find it
// through their outermost visual root, so a control in a popup reaches its
// owner window.
class ITextInputHost {
public:
    virtual ~ITextInputHost() = default;

    // The window's platform clipboard, else the general one, else an empty one.
    virtual std::shared_ptr<IClipboard> GetClipboard() = 0;
    // The active application's platform settings, or empty.
    virtual std::shared_ptr<IPlatformSettings> GetPlatformSettings() = 0;
    // A different client first dismisses an open text context menu.
    virtual void SetFocusedTextInputClient(TextInputClient* client) = 0;
    virtual TextInputClient* GetFocusedTextInputClient() const = 0;
    // The point is in root coordinates; whether a menu opened.
    virtual bool ShowTextContextMenu(TextInputClient& client, Point point) = 0;
};

} // namespace Tovalin
