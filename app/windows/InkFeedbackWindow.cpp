#include "app/windows/InkFeedbackWindow.h"

#include "app/windows/ApplicationVersion.h"
#include "app/shell/InkApplication.h"
#include "app/windows/LocalizedText.h"
#include "app/windows/SecondaryForeground.h"
#include "app/windows/SupportLinks.h"
#include "app/windows/WindowTitleBar.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/controls/WrapPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/HyperlinkButton.h"
#include "tovalin/library/content/Expander.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/platform/IClipboard.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/system/SystemDescription.h"
#include "tovalin/text/TextBlock.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace Scrivlet {
namespace {

constexpr double FeedbackMinWidth = 420;
constexpr double FeedbackMaxWidth = 520;
constexpr double FeedbackMinHeight = 320;
// Without a known work area the window may grow this tall.
constexpr double FeedbackUnknownWorkAreaHeight = 720;
constexpr double FeedbackWorkAreaReserve = 48;
constexpr double FeedbackLowestMaxHeight = 160;
constexpr double FeedbackScreenMargin = 24;

std::shared_ptr<Tovalin::TextBlock> MakeFeedbackText(std::string key, bool wrap = true)
{
    auto text = std::make_shared<Tovalin::TextBlock>();
    if (wrap)
        text->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    BindLocalizedText(*text, Tovalin::TextBlock::TextProperty(), MakeSupportLocalizedText(std::move(key)));
    return text;
}

// A small secondary line: hints, the diagnostics and the privacy note.
std::shared_ptr<Tovalin::TextBlock> MakeFeedbackHint(std::string key)
{
    std::shared_ptr<Tovalin::TextBlock> text = MakeFeedbackText(std::move(key));
    Tovalin::TextElement::SetFontSize(*text, 12);
    SetSecondaryForeground(*text);
    return text;
}

template <class TButton>
std::shared_ptr<TButton> MakeFeedbackButton(std::string key)
{
    auto button = std::make_shared<TButton>();
    button->SetContentElement(MakeFeedbackText(std::move(key), false));
    return button;
}

} // namespace

std::string DescribeOperatingSystem(const Tovalin::SystemDescription& system)
{
    std::string text = system.productName;
    if (text.empty())
        text = std::string(Tovalin::OperatingSystemFamilyName(system.family));
    if (!system.kernelVersion.empty())
        text += " (" + system.kernelName + " " + system.kernelVersion + ")";
    return text;
}

std::string BuildDiagnosticsText(std::string_view appLanguage, std::string_view systemLocale)
{
    std::string text = "Scrivlet: ";
    text += ApplicationVersion;
    text += "\nOS: ";
    text += DescribeOperatingSystem(Tovalin::SystemDescription::Current());
    text += "\nApp language: ";
    text += appLanguage;
    text += "\nSystem locale: ";
    text += systemLocale;
    return text;
}

InkFeedbackWindow::InkFeedbackWindow(InkApplication& application)
    : m_application(application)
{
    SetKind(Tovalin::WindowKind::Dialog);
    SetModality(Tovalin::WindowModality::Modeless);
    SetStartupLocation(Tovalin::WindowStartupLocation::CenterPrimaryDisplay);
    SetContentProvidesTitleBar(true);
    SetShowInTaskbar(true);
    SetCanResize(false);
    SetCanMaximize(false);
    SetClientSize({ FeedbackMaxWidth, 450 });
    SetMinSize({ FeedbackMinWidth, FeedbackMinHeight });
    if (std::shared_ptr<Tovalin::DesktopIcon> icon = m_application.WindowIcon())
        SetIcon(std::move(icon));
    SetTitle(m_application.Localize("scrivlet.feedback.title"));

    auto root = std::make_shared<Tovalin::Grid>();
    root->AddRowDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Auto()));
    root->AddRowDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Star(1)));
    root->AddRowDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Auto()));
    std::shared_ptr<Tovalin::TitleBar> titleBar = CreateWindowTitleBar();
    Tovalin::Grid::SetRow(*titleBar, 0);
    root->AddChild(titleBar);
    SetTitleBar(titleBar);

    std::shared_ptr<Tovalin::Visual> content = BuildContent();
    BuildNotice();

    m_closeButton = MakeFeedbackButton<Tovalin::Button>("scrivlet.feedback.close");
    m_closeButton->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Right);
    m_closeButton->SetMinWidth(100);
    m_closeButton->SetMargin({ 24, 12, 24, 16 });
    m_closeButton->SetIsCancel(true);
    m_closeButton->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [this](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            args.SetHandled();
            Close();
        },
        this, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    Tovalin::Grid::SetRow(*m_closeButton, 2);
    root->AddChild(m_closeButton);

    auto scroller = std::make_shared<Tovalin::ScrollViewer>();
    scroller->SetHorizontalScrollBarVisibility(Tovalin::ScrollBarVisibility::Disabled);
    scroller->SetContentElement(std::move(content));
    Tovalin::Grid::SetRow(*scroller, 1);
    root->AddChild(scroller);
    SetContentElement(root);

    m_cultureSubscription = m_application.SubscribeCultureChanged([this] { OnCultureChanged(); });
    m_closedSubscription = SubscribeClosed([this](Tovalin::Window&, const Tovalin::WindowClosedEventArgs&) {
        HideNotice();
    });
    m_boundsSubscription = SubscribePropertyChanged(
        Tovalin::Visual::LocalBoundsProperty(), [this](const Tovalin::PropertyChangedEventArgs&) { KeepOnScreen(); });
    m_displaySubscription = SubscribeDisplayChanged([this](Tovalin::Window&) { FitToDisplay(); });
    if (std::shared_ptr<Tovalin::IDisplayService> displays = m_application.PlatformServices().GetDisplayService())
        m_displaysSubscription = displays->ConnectDisplaysChanged([this] { FitToDisplay(); });

    FitToDisplay();
    SetFitToContent(Tovalin::FitHeight);
}

InkFeedbackWindow::~InkFeedbackWindow()
{
    m_noticeHide.Reset();
    try {
        if (IsNoticeOpen())
            CloseOverlay(*m_noticeOverlay, false);
    } catch (...) {
        // The window is going; its overlay layer goes with it.
    }
    m_closedSubscription.Reset();
    m_cultureSubscription.Reset();
    m_displaySubscription.Reset();
    m_displaysSubscription.Reset();
    m_boundsSubscription.Reset();
}

std::shared_ptr<Tovalin::Visual> InkFeedbackWindow::BuildContent()
{
    auto panel = std::make_shared<Tovalin::StackPanel>();
    panel->SetMargin({ 24, 20, 24, 0 });
    panel->SetSpacing(12);

    std::shared_ptr<Tovalin::TextBlock> heading = MakeFeedbackText("scrivlet.feedback.heading");
    Tovalin::TextElement::SetFontSize(*heading, 24);
    panel->AddChild(heading);
    std::shared_ptr<Tovalin::TextBlock> instructions = MakeFeedbackText("scrivlet.feedback.instructions");
    SetSecondaryForeground(*instructions);
    panel->AddChild(instructions);

    auto address = std::make_shared<Tovalin::TextBlock>();
    address->SetText(std::string(SupportEmailAddress));
    Tovalin::TextElement::SetFontSize(*address, 16);
    address->SetVerticalAlignment(Tovalin::VerticalAlignment::Center);
    m_copyEmailButton = MakeFeedbackButton<Tovalin::HyperlinkButton>("scrivlet.feedback.copyEmail");
    m_copyEmailButton->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [this](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            args.SetHandled();
            CopyText(std::string(SupportEmailAddress));
        },
        this, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    auto addressRow = std::make_shared<Tovalin::WrapPanel>();
    addressRow->SetItemSpacing(8);
    addressRow->AddChild(address);
    addressRow->AddChild(m_copyEmailButton);

    m_sendButton = MakeFeedbackButton<Tovalin::Button>("scrivlet.feedback.send");
    m_sendButton->SetControlThemeKey(Tovalin::Button::AccentThemeKey());
    m_sendButton->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    m_sendButton->SetMinWidth(120);
    m_sendButton->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [this](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            args.SetHandled();
            OnSendClicked();
        },
        this, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);

    auto cardPanel = std::make_shared<Tovalin::StackPanel>();
    cardPanel->SetSpacing(10);
    cardPanel->AddChild(addressRow);
    cardPanel->AddChild(m_sendButton);
    cardPanel->AddChild(MakeFeedbackHint("scrivlet.feedback.emailHint"));
    auto card = std::make_shared<Tovalin::Border>();
    card->SetPadding(Tovalin::Thickness(16));
    card->SetCornerRadius(Tovalin::CornerRadius(8));
    card->SetBorderThickness(Tovalin::Thickness(1));
    card->SetResourceReference(Tovalin::Border::BackgroundProperty(),
        Tovalin::NamedResourceReference { "LayerFillColorDefault", 1 }, Tovalin::ValueSource::Local);
    card->SetResourceReference(Tovalin::Border::BorderBrushProperty(),
        Tovalin::NamedResourceReference { "CardStrokeColorDefault", 1 }, Tovalin::ValueSource::Local);
    card->SetChild(cardPanel);
    panel->AddChild(card);

    auto diagnosticsPanel = std::make_shared<Tovalin::StackPanel>();
    diagnosticsPanel->SetSpacing(10);
    diagnosticsPanel->SetMargin({ 12, 8, 12, 12 });
    diagnosticsPanel->AddChild(MakeFeedbackHint("scrivlet.feedback.diagnosticsHint"));
    m_diagnosticsText = std::make_shared<Tovalin::TextBlock>();
    m_diagnosticsText->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    Tovalin::TextElement::SetFontSize(*m_diagnosticsText, 12);
    SetSecondaryForeground(*m_diagnosticsText);
    RefreshDiagnostics();
    diagnosticsPanel->AddChild(m_diagnosticsText);
    m_copyDiagnosticsButton = MakeFeedbackButton<Tovalin::Button>("scrivlet.feedback.copyDiagnostics");
    m_copyDiagnosticsButton->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    m_copyDiagnosticsButton->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [this](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            args.SetHandled();
            const Tovalin::LocalizationManager& localization = m_application.Localization();
            CopyText(BuildDiagnosticsText(localization.CurrentCulture(), localization.SystemCulture()));
        },
        this, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    diagnosticsPanel->AddChild(m_copyDiagnosticsButton);
    m_diagnosticsExpander = std::make_shared<Tovalin::Expander>();
    m_diagnosticsExpander->SetContentElement(diagnosticsPanel);
    SetDiagnosticsHeader();
    panel->AddChild(m_diagnosticsExpander);

    panel->AddChild(MakeFeedbackHint("scrivlet.feedback.privacy"));
    return panel;
}

void InkFeedbackWindow::BuildNotice()
{
    m_noticeText = std::make_shared<Tovalin::TextBlock>();
    m_noticeText->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    Tovalin::AutomationProperties::SetLiveSetting(*m_noticeText, Tovalin::AutomationLiveSetting::Polite);
    auto border = std::make_shared<Tovalin::Border>();
    border->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Center);
    border->SetVerticalAlignment(Tovalin::VerticalAlignment::Bottom);
    border->SetMargin({ 24, 24, 24, 64 });
    border->SetMaxWidth(440);
    border->SetPadding({ 16, 10, 16, 10 });
    border->SetCornerRadius(Tovalin::CornerRadius(6));
    border->SetBorderThickness(Tovalin::Thickness(1));
    border->SetResourceReference(Tovalin::Border::BackgroundProperty(),
        Tovalin::NamedResourceReference { "MenuFlyoutBackground", 1 }, Tovalin::ValueSource::Local);
    border->SetResourceReference(Tovalin::Border::BorderBrushProperty(),
        Tovalin::NamedResourceReference { "MenuFlyoutBorderBrush", 1 }, Tovalin::ValueSource::Local);
    border->SetChild(m_noticeText);
    m_noticeOverlay = std::make_shared<Tovalin::Overlay>();
    // A notice never takes a click meant for the window under it.
    m_noticeOverlay->SetIsHitTestVisible(false);
    m_noticeOverlay->SetVisualOption(false);
    // Nor does it take the keyboard: keys go on to the window while it shows.
    m_noticeOverlay->SetFocusPolicy(Tovalin::Overlay::FocusPolicyNone);
    m_noticeOverlay->SetContentElement(border);
}

// The header presenter sits inside the header button's template, which cannot
// present an element the expander owns: the header is text, set anew per culture.
void InkFeedbackWindow::SetDiagnosticsHeader()
{
    m_diagnosticsExpander->SetHeader(
        Tovalin::ContentValue::FromData(m_application.Localize("scrivlet.feedback.diagnostics")));
}

void InkFeedbackWindow::OnCultureChanged()
{
    SetTitle(m_application.Localize("scrivlet.feedback.title"));
    SetDiagnosticsHeader();
    RefreshDiagnostics();
}

void InkFeedbackWindow::OnSendClicked()
{
    const std::int32_t status = m_application.OpenFeedbackMail();
    ShowNotice(status == 0 ? "scrivlet.feedback.emailOpened" : "scrivlet.settings.emailFailed");
}

void InkFeedbackWindow::RefreshDiagnostics()
{
    const Tovalin::LocalizationManager& localization = m_application.Localization();
    std::string text = BuildDiagnosticsText(localization.CurrentCulture(), localization.SystemCulture());
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> Labels { {
        { "OS:", "scrivlet.feedback.os" },
        { "App language:", "scrivlet.feedback.appLanguage" },
        { "System locale:", "scrivlet.feedback.systemLocale" },
    } };
    for (const auto& [english, key] : Labels) {
        const std::size_t at = text.find(english);
        if (at != std::string::npos)
            text.replace(at, english.size(), m_application.Localize(key));
    }
    m_diagnosticsText->SetText(std::move(text));
}

void InkFeedbackWindow::CopyText(std::string text)
{
    const std::shared_ptr<Tovalin::IClipboard> clipboard = GetClipboard();
    const bool copied = clipboard != nullptr && clipboard->WriteText(Tovalin::ClipboardKind::System, std::move(text));
    ShowNotice(copied ? "scrivlet.feedback.copied" : "scrivlet.feedback.copyFailed");
}

bool InkFeedbackWindow::IsNoticeOpen() const
{
    return m_noticeOverlay != nullptr && m_noticeOverlay->GetIsOpen();
}

void InkFeedbackWindow::ShowNotice(std::string key)
{
    HideNotice();
    if (IsClosing() || IsClosed())
        return;
    BindLocalizedText(*m_noticeText, Tovalin::TextBlock::TextProperty(), MakeSupportLocalizedText(std::move(key)));
    if (!OpenOverlay(std::shared_ptr<Tovalin::Overlay>(m_noticeOverlay), this) || !IsNoticeOpen())
        return;
    std::weak_ptr<InkFeedbackWindow> weak = std::static_pointer_cast<InkFeedbackWindow>(shared_from_this());
    auto hide = [weak] {
        if (const std::shared_ptr<InkFeedbackWindow> window = weak.lock())
            window->HideNotice();
    };
    const Tovalin::DispatcherHandle dispatcher = GetDispatcher().GetHandle();
    m_noticeHide = m_scheduler ? m_scheduler(dispatcher, NoticeMilliseconds, std::move(hide))
                               : dispatcher.PostDelayed(NoticeMilliseconds, std::move(hide));
}

void InkFeedbackWindow::HideNotice()
{
    m_noticeHide.Reset();
    if (IsNoticeOpen())
        CloseOverlay(*m_noticeOverlay, false);
}

void InkFeedbackWindow::FitToDisplay()
{
    std::optional<Tovalin::PlatformDisplay> display = GetCurrentDisplay();
    if (!display) {
        if (std::shared_ptr<Tovalin::IDisplayService> displays = m_application.PlatformServices().GetDisplayService())
            display = displays->GetPrimaryDisplay();
    }
    const double workHeight = display ? display->WorkArea.height : 0;
    const double height = workHeight > 0 ? std::max(workHeight - FeedbackWorkAreaReserve, FeedbackLowestMaxHeight)
                                         : FeedbackUnknownWorkAreaHeight;
    const Tovalin::Size minimum { FeedbackMinWidth, std::min(height, FeedbackMinHeight) };
    if (GetMinSize() != minimum)
        SetMinSize(minimum);
    const Tovalin::Size maximum { FeedbackMaxWidth, height };
    if (GetMaxSize() != maximum)
        SetMaxSize(maximum);
    KeepOnScreen();
}

void InkFeedbackWindow::KeepOnScreen()
{
    const std::optional<Tovalin::ScreenPoint> position = GetActualPosition();
    if (!position)
        return;
    std::shared_ptr<Tovalin::IDisplayService> displays = m_application.PlatformServices().GetDisplayService();
    const std::optional<Tovalin::PlatformDisplay> display
        = displays != nullptr ? displays->FindDisplay(position->displayId) : std::nullopt;
    if (!display)
        return;
    const auto& work = display->WorkArea;
    if (!(work.width > 0) || !(work.height > 0))
        return;
    const double marginX = std::min(work.width / 2, FeedbackScreenMargin);
    const double marginY = std::min(work.height / 2, FeedbackScreenMargin);
    const Tovalin::Size client = GetClientContentSize();
    const double minX = work.x + marginX;
    const double minY = work.y + marginY;
    const double maxX = minX + std::max(0.0, work.width - 2 * marginX - client.width);
    const double maxY = minY + std::max(0.0, work.height - 2 * marginY - client.height);
    double x = position->x;
    double y = position->y;
    // Above the maximum first, then below the minimum; a coordinate that is no number ends inside too.
    if (!(x <= maxX))
        x = maxX;
    if (!(x >= minX))
        x = minX;
    if (!(y <= maxY))
        y = maxY;
    if (!(y >= minY))
        y = minY;
    if (x != position->x || y != position->y)
        SetPosition(Tovalin::ScreenPoint { position->displayId, x, y });
}

} // namespace Scrivlet
