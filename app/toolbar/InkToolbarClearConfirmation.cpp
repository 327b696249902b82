#include "app/toolbar/InkToolbarWindow.h"

#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/presentation/WindowKind.h"
#include "tovalin/text/TextBlock.h"

#include <memory>
#include <string_view>

namespace Scrivlet {
namespace {

constexpr std::int32_t ClearChosen = 1;
constexpr std::int32_t CancelChosen = 2;

std::shared_ptr<Tovalin::Button> MakeDialogButton(InkApplication& application, std::string_view key,
    const std::weak_ptr<Tovalin::Window>& dialog, std::int32_t result)
{
    auto text = std::make_shared<Tovalin::TextBlock>();
    text->SetText(application.Localize(key));
    auto button = std::make_shared<Tovalin::Button>();
    button->SetMinWidth(88);
    button->SetContent(Tovalin::ContentValue(text));
    // The dialog owns its buttons: they only point back at it.
    button->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [dialog, result](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            if (const std::shared_ptr<Tovalin::Window> window = dialog.lock())
                window->SetDialogResult(result);
            args.SetHandled();
        },
        button.get(), Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    return button;
}

// Whatever leaves the question, the dialog window goes with it.
class DialogCloser {
public:
    explicit DialogCloser(Tovalin::Window& dialog) noexcept
        : m_dialog(dialog)
    {
    }
    DialogCloser(const DialogCloser&) = delete;
    DialogCloser& operator=(const DialogCloser&) = delete;
    ~DialogCloser()
    {
        try {
            if (!m_dialog.IsClosed())
                m_dialog.CloseNow(Tovalin::WindowCloseReason::Programmatic);
        } catch (...) {
            // Already leaving on an error or after the answer; the window ends with its last owner.
        }
    }

private:
    Tovalin::Window& m_dialog;
};

} // namespace

bool InkToolbarWindow::FocusOpenClearConfirmation()
{
    const std::shared_ptr<Tovalin::Window> dialog = m_clearConfirmation.lock();
    if (dialog == nullptr || dialog->IsClosed())
        return false;
    dialog->Activate();
    return true;
}

void InkToolbarWindow::ShowClearConfirmation()
{
    Show(false);
    m_controller.ActivateAppWindow(*this);
    // Without a live toolbar there is nothing to own the question: nothing is cleared then, since
    // the user asked to be asked and the marks cannot be brought back.
    if (!HasLivePlatformWindow())
        return;

    auto dialog = std::make_shared<Tovalin::Window>();
    dialog->SetTitle(m_application.Localize("scrivlet.settings.confirmClearTitle"));
    dialog->SetKind(Tovalin::WindowKind::Dialog);
    dialog->SetCanResize(false);
    dialog->SetCanMinimize(false);
    dialog->SetCanMaximize(false);
    dialog->SetShowInTaskbar(false);
    dialog->SetFitToContent(Tovalin::FitWidth | Tovalin::FitHeight);
    dialog->SetMinSize({ 420, 0 });
    // Centred on the toolbar, the question would open half under it or past the work area's edge.
    dialog->SetStartupLocation(Tovalin::WindowStartupLocation::CenterOwnerDisplay);

    auto content = std::make_shared<Tovalin::StackPanel>();
    content->SetSpacing(20);
    auto body = std::make_shared<Tovalin::TextBlock>();
    body->SetText(m_application.Localize("scrivlet.settings.confirmClearBody"));
    body->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    // A long translation grows the dialog downwards, not sideways.
    body->SetMaxWidth(372);
    content->AddChild(body);

    auto row = std::make_shared<Tovalin::StackPanel>();
    row->SetOrientation(Tovalin::Orientation::Horizontal);
    row->SetSpacing(8);
    row->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Right);
    // Enter and Escape both land on Cancel: only an explicit click on the clear button clears.
    std::shared_ptr<Tovalin::Button> cancel
        = MakeDialogButton(m_application, "scrivlet.settings.cancel", dialog, CancelChosen);
    cancel->SetIsDefault(true);
    cancel->SetIsCancel(true);
    std::shared_ptr<Tovalin::Button> clear = MakeDialogButton(m_application, "scrivlet.tool.clear", dialog, ClearChosen);
    row->AddChild(cancel);
    row->AddChild(clear);
    content->AddChild(row);

    auto frame = std::make_shared<Tovalin::Border>();
    frame->SetPadding({ 24, 20, 24, 20 });
    frame->SetChild(content);
    dialog->SetContent(Tovalin::ContentValue(frame));

    const DialogCloser closer(*dialog);
    m_clearConfirmation = dialog;
    if (dialog->ShowDialog(*this) == ClearChosen)
        m_controller.ClearAllNow();
}

} // namespace Scrivlet
