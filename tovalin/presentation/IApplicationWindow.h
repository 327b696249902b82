#pragma once

#include <cstdint>

namespace Tovalin {

struct ResourceChangedEventArgs;

// What the application object asks of a window it keeps registered: state queries, showing and closing,
// and the change notifications it passes down the window's element tree.
class IApplicationWindow {
public:
    static constexpr std::int32_t PopupKind = 3;

    virtual ~IApplicationWindow() = default;

    virtual std::int32_t GetKind() const = 0;
    virtual bool IsClosed() const = 0;
    virtual bool IsDisposed() const = 0;
    virtual bool HasLivePlatformWindow() const = 0;

    virtual void Activate() = 0;
    virtual void Show() = 0; // with activation
    virtual void Close() = 0; // outright: closing handlers are not asked
    virtual void RequestClose() = 0; // closing handlers may refuse
    virtual void ReleasePlatformSession() = 0;

    virtual void NotifyResourcesChanged(const ResourceChangedEventArgs& args) = 0;
    virtual void NotifyStylesChanged() = 0;
    virtual void NotifyDataTemplatesChanged() = 0;
};

} // namespace Tovalin
