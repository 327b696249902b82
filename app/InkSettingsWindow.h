#pragma once

#include "tovalin/presentation/Window.h"

#include <cstdint>

namespace Scrivlet {

class InkApplication;

// The settings window. This form carries its title and which page is
// selected; the pages' contents come with the window's own work.
class InkSettingsWindow : public Tovalin::Window {
public:
    enum class Page : std::uint8_t {
        General = 0,
        HotKeys,
        About,
        Help,
    };

    explicit InkSettingsWindow(InkApplication& application);
    // Leaves hot-key recording, so the global hot keys come back.
    ~InkSettingsWindow() override;

    // Reads the title anew, after a change of culture or settings.
    void Refresh();
    // The about page, with the update section refreshed.
    void ShowAboutPage();
    // The about page, and an update check started from there.
    void ShowAboutPageAndCheck();
    // The help page; the note that the browser could not be opened shows or hides.
    void ShowHelpPage(bool openFailed);

    Page SelectedPage() const noexcept { return m_page; }
    bool IsHelpOpenFailedShown() const noexcept { return m_helpOpenFailed; }
    bool WasCheckStartedHere() const noexcept { return m_checkStartedHere; }

private:
    InkApplication& m_application;
    Page m_page = Page::General;
    bool m_helpOpenFailed = false;
    bool m_checkStartedHere = false;
};

} // namespace Scrivlet
