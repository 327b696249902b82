#pragma once

#include "tovalin/presentation/Window.h"

namespace Scrivlet {

class InkApplication;

// The feedback window. This form carries its title and icon; the message
// form and the diagnostics text come with the window's own work.
class InkFeedbackWindow : public Tovalin::Window {
public:
    explicit InkFeedbackWindow(InkApplication& application);
    ~InkFeedbackWindow() override;

    // Reads the title anew, after a change of culture.
    void Refresh();

private:
    InkApplication& m_application;
};

} // namespace Scrivlet
