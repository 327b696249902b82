#pragma once

#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"
#include "app/toolbar/InkToolbarWindow.h"

#include "tests/app/session/InkSessionWithFakeServices.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/Control.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"

#include <functional>
#include <string>

namespace Scrivlet::Testing {

// The annotation session with its toolbar, started over the fake platform with the program's message
// catalogs and a data folder of its own, and the mouse over the toolbar: moves go to the toolbar's platform
// window as the platform sends them, and every step ends with what was posted run and a frame of every open
// window drawn.
class InkToolbarSession {
public:
    // `beforeStart` sees the session before the controller builds its windows.
    explicit InkToolbarSession(const std::function<void(InkSessionWithFakeServices&)>& beforeStart = {})
    {
        session.application->Localization().LoadCatalogs(session.application->Assets(),
            Tovalin::AssetUri::Parse(InkApplication::MakeApplicationAssetUri("i18n/")));
        if (beforeStart)
            beforeStart(session);
        session.controller->Start();
        Settle();
    }

    InkApplication& Application() const { return *session.application; }
    InkSessionController& Controller() const { return *session.controller; }
    InkToolbarWindow& Toolbar() const { return *session.controller->Toolbar(); }
    InkSettings& Settings() const { return session.application->Settings(); }

    void Settle()
    {
        session.application->Dispatcher().ProcessQueue();
        for (Tovalin::Window* window : session.application->Lifetime().GetWindows()) {
            if (window == nullptr || !window->HasLivePlatformWindow())
                continue;
            window->GetPresentationServices()->ApplyPendingStyles();
            Tovalin::Testing::WindowCpuFrames(*window).Render();
        }
    }

    // Moves the manual clock of the session's timers, the toolbar's flyout-close delay among them.
    void AdvanceMilliseconds(std::int64_t ms)
    {
        session.AdvanceMilliseconds(ms);
        Settle();
    }

    // A control's tooltip text; empty when the tip is not text.
    static std::string TipText(const Tovalin::Control& control)
    {
        const Tovalin::ContentValue tip = Tovalin::ToolTip::GetTip(control);
        const std::string* text = tip.GetData().TryUnbox<std::string>();
        return text != nullptr ? *text : std::string {};
    }

    // The centre of the control, in the toolbar's client coordinates.
    static Tovalin::Point CenterOf(const Tovalin::Control& control)
    {
        const Tovalin::Rect bounds = control.TransformRectToRoot(control.GetLocalBounds());
        return { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
    }

    void MoveTo(Tovalin::Point at)
    {
        m_mouse.Send(Backend(), Tovalin::PointerAction::Move, at, Tovalin::PointerButton::None);
        Settle();
    }

    void Hover(const Tovalin::Control& control) { MoveTo(CenterOf(control)); }

    // Out of the toolbar's window altogether.
    void Leave()
    {
        m_mouse.Send(Backend(), Tovalin::PointerAction::Leave, { -10, -10 }, Tovalin::PointerButton::None);
        Settle();
    }

    // Onto the control, pressed and released there: the pointer stays over it.
    void Click(const Tovalin::Control& control)
    {
        const Tovalin::Point at = CenterOf(control);
        MoveTo(at);
        m_mouse.Send(Backend(), Tovalin::PointerAction::Press, at, Tovalin::PointerButton::Left);
        Settle();
        m_mouse.Send(Backend(), Tovalin::PointerAction::Release, at, Tovalin::PointerButton::Left);
        Settle();
    }

    Tovalin::Testing::FakeWindowBackend& Backend() const
    {
        return Tovalin::Testing::WindowTestApplication::BackendOf(Toolbar());
    }

private:
    // First, so that the session's saves land in it.
    Tovalin::Testing::TemporaryDirectory m_folder;
    Tovalin::Testing::ScopedEnvironmentVariable m_dataHome { "XDG_DATA_HOME", (m_folder.Path() / "data").string() };
    Tovalin::Testing::ScopedEnvironmentVariable m_configHome { "XDG_CONFIG_HOME",
        (m_folder.Path() / "config").string() };
    Tovalin::Testing::FakeMouse m_mouse;

public:
    InkSessionWithFakeServices session;
};

} // namespace Scrivlet::Testing
