/*
 * Builds the About and Help pages of the settings window and opens the legal files that the About
 * page links to. Each builder creates its controls, stores those needed later in m_controls, and
 * returns a panel for the window to place. A legal link's click goes through OpenLegalDocument or
 * OpenThirdPartyNotices to the platform launcher, and the returned status decides whether the line
 * under the links shows. That line is dereferenced without a check, so the About page must be
 * built before either function is called. The captions, apart from the product name and the mail
 * address, are bound to localization keys.
 */
#include "app/windows/InkSettingsWindow.h"

#include "app/windows/ApplicationVersion.h"
#include "app/session/HotKeyActions.h"
#include "app/shell/InkApplication.h"
#include "app/windows/LocalizedText.h"
#include "app/windows/SupportLinks.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/GridDefinition.h"
#include "tovalin/controls/GridLength.h"
#include "tovalin/controls/GridSharedSizeScope.h"
#include "tovalin/controls/Orientation.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/controls/Typeface.h"
#include "tovalin/controls/WrapPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/HyperlinkButton.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/platform/ILauncher.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/runtime/PlatformServices.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextFormattingTypes.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Scrivlet {
namespace {

constexpr std::string_view AboutProductName = "Scrivlet";
// Lower bound only: a caption that needs 80 still gets a button 112 wide, while one that needs 150
// widens it to 150.
constexpr double UpdateActionMinWidth = 112;
constexpr Tovalin::Color AboutErrorTextColor = Tovalin::Color::FromArgb(0xFF, 0xC4, 0x2B, 0x1C);
// Any status other than 0, for the case without a launcher.
constexpr std::int32_t AboutNoLauncherStatus = 1;

// Refers to the theme's brush by resource key instead of storing a colour, so the theme stays the
// one source of the secondary text colour.
void SetAboutSecondaryForeground(Tovalin::TextBlock& text)
{
    text.SetResourceReference(Tovalin::TextElement::ForegroundProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("TextFillColorSecondary"), Tovalin::ValueSource::Local);
}

// An empty key leaves the button without content, for a button whose caption depends on state. The
// caller then has to see that a caption is set before the button is of use.
std::shared_ptr<Tovalin::Button> MakeAboutButton(std::string_view key)
{
    auto button = std::make_shared<Tovalin::Button>();
    if (!key.empty())
        BindLocalizedText(*button, Tovalin::ContentControl::ContentProperty(), MakeLocalizedText(std::string(key)));
    return button;
}

// Takes a localization key, never finished text. The mail link on the Help page shows a literal
// address and is therefore put together by hand.
std::shared_ptr<Tovalin::HyperlinkButton> MakeAboutLink(std::string_view key)
{
    auto link = std::make_shared<Tovalin::HyperlinkButton>();
    link->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    BindLocalizedText(*link, Tovalin::ContentControl::ContentProperty(), MakeLocalizedText(std::string(key)));
    return link;
}

// The first gap lies between neighbours on a line, the second between wrapped lines: with 10 and
// 3, two items side by side are 10 apart, and 3 apart once the second wraps below.
std::shared_ptr<Tovalin::WrapPanel> MakeAboutWrapPanel(double itemSpacing, double lineSpacing)
{
    auto panel = std::make_shared<Tovalin::WrapPanel>();
    panel->SetItemSpacing(itemSpacing);
    panel->SetLineSpacing(lineSpacing);
    return panel;
}

// Hands the file to the system's default application; 0 when it took it.
std::int32_t OpenFileBesideProgram(InkApplication& application, const std::filesystem::path& path)
{
    const std::shared_ptr<Tovalin::ILauncher> launcher = application.PlatformServices().GetLauncher();
    // A missing launcher is reported as a failed open, so the user gets the same message as when
    // the system refuses the file.
    if (launcher == nullptr)
        return AboutNoLauncherStatus;
    // The launcher gets the path as UTF-8 bytes. u8string yields char8_t units, which are copied
    // one by one into a plain string; path.string() could instead convert to the system's code
    // page on Windows and lose characters.
    const std::u8string utf8 = path.u8string();
    return launcher->OpenFile(std::string(utf8.begin(), utf8.end()));
}

// The line under the legal links tells of the last attempt only.
void ShowLegalResult(InkSettingsWindow& window, std::int32_t status, const char* failureKey)
{
    // Both kinds of link share this one text block, so the message is bound anew on every attempt,
    // before it can become visible. A status of 0 hides the line and so clears an earlier failure;
    // any other value shows it.
    Tovalin::TextBlock& message = *window.GetControls().legalMessageText;
    BindLocalizedText(message, Tovalin::TextBlock::TextProperty(), MakeLocalizedText(failureKey));
    message.SetIsVisible(status != 0);
}

} // namespace

std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildAboutPage()
{
    auto page = std::make_shared<Tovalin::StackPanel>();
    page->SetSpacing(16);
    Controls& c = m_controls;

    auto identity = MakeAboutWrapPanel(10, 3);
    identity->SetMargin(Tovalin::Thickness { 0, 0, 12, 0 });
    auto name = std::make_shared<Tovalin::TextBlock>();
    name->SetText(std::string(AboutProductName));
    Tovalin::TextElement::SetFontSize(*name, 24);
    Tovalin::TextElement::SetFontWeight(*name, Tovalin::FontWeight { 600 });
    identity->AddChild(std::move(name));
    auto version = std::make_shared<Tovalin::TextBlock>();
    Tovalin::TextElement::SetFontSize(*version, 13);
    version->SetVerticalAlignment(Tovalin::VerticalAlignment::Center);
    version->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    SetAboutSecondaryForeground(*version);
    Tovalin::MessageArguments versionArguments;
    versionArguments.Add("version", std::string(ApplicationVersion));
    BindLocalizedText(*version, Tovalin::TextBlock::TextProperty(),
        LocalizedText("scrivlet.settings.aboutVersion", std::move(versionArguments)));
    // The list takes its own reference before the next line moves the pointer into the panel. In
    // the reverse order a null pointer would be stored.
    m_flowDirectionElements.push_back(version);
    identity->AddChild(std::move(version));
    // Made without a caption, because its text follows the state of the update. No click is hooked
    // in this builder either, for this button or for the others of the update section.
    c.updateActionButton = MakeAboutButton({});
    c.updateActionButton->SetMinWidth(UpdateActionMinWidth);
    // One scope for the page's action rows, so their buttons share one width.
    auto actions = std::make_shared<Tovalin::GridSharedSizeScope>();
    page->AddChild(MakeActionRow(std::move(identity), c.updateActionButton, actions));

    page->AddChild(MakeSettingHint("scrivlet.settings.aboutBody"));

    auto legal = MakeAboutWrapPanel(4, 2);
    // A choice of 0 or more is passed on to OpenLegalDocument; -1 marks the notices, which have a
    // function of their own. A new legal document needs a number that OpenLegalDocument can tell
    // apart.
    const struct {
        const char* key;
        const char* helpKey;
        int choice;
    } legalLinks[] = {
        { "scrivlet.settings.productLicense", "scrivlet.settings.legalDocumentHelp", 0 },
        { "scrivlet.settings.privacyPolicy", "scrivlet.settings.legalDocumentHelp", 1 },
        { "scrivlet.settings.thirdPartyNotices", "scrivlet.settings.thirdPartyNoticesHelp", -1 },
    };
    for (const auto& entry : legalLinks) {
        std::shared_ptr<Tovalin::HyperlinkButton> link = MakeAboutLink(entry.key);
        BindLocalizedText(*link, Tovalin::AutomationProperties::HelpTextProperty(), MakeLocalizedText(entry.helpKey));
        // The click comes long after this local table is gone, so the handler captures a copy of
        // the number and not the loop's entry.
        const int choice = entry.choice;
        HookRoutedEvent(*link, Tovalin::IClickableControl::ClickEvent(), [this, choice](Tovalin::RoutedEventArgs&) {
            if (choice < 0)
                OpenThirdPartyNotices(*this);
            else
                OpenLegalDocument(*this, choice);
        });
        legal->AddChild(std::move(link));
    }
    page->AddChild(std::move(legal));

    c.legalMessageText = std::make_shared<Tovalin::TextBlock>();
    Tovalin::TextElement::SetFontSize(*c.legalMessageText, 12);
    c.legalMessageText->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    c.legalMessageText->SetForeground(AboutErrorTextColor);
    // Only a first text for a hidden line: each attempt to open a document binds the message that
    // fits it.
    BindLocalizedText(*c.legalMessageText, Tovalin::TextBlock::TextProperty(),
        MakeLocalizedText("scrivlet.settings.thirdPartyNoticesFailed"));
    c.legalMessageText->SetIsVisible(false);
    // Polite lets a screen reader announce the failure after its current speech, without moving
    // the keyboard focus to the line.
    Tovalin::AutomationProperties::SetLiveSetting(*c.legalMessageText, Tovalin::AutomationLiveSetting::Polite);
    m_flowDirectionElements.push_back(c.legalMessageText);
    page->AddChild(c.legalMessageText);

    // The update section goes between the product row and the description.
    c.updateStatusText = std::make_shared<Tovalin::TextBlock>();
    Tovalin::TextElement::SetFontSize(*c.updateStatusText, 12);
    c.updateStatusText->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    SetAboutSecondaryForeground(*c.updateStatusText);
    c.updateStatusText->SetIsVisible(false);
    Tovalin::AutomationProperties::SetLiveSetting(*c.updateStatusText, Tovalin::AutomationLiveSetting::Polite);
    m_flowDirectionElements.push_back(c.updateStatusText);
    // The three inserts rely on the action row being child 0 and on running in this order.
    // Positions 1, 2 and 3 give row, status, choices, cancel, and push the description from 1 to
    // 4, the legal links to 5 and their message to 6. Adding a child above the description means
    // changing these numbers.
    page->InsertChild(1, c.updateStatusText);

    c.updateChoicePanel = std::make_shared<Tovalin::StackPanel>();
    c.updateChoicePanel->SetOrientation(Tovalin::Orientation::Horizontal);
    c.updateChoicePanel->SetSpacing(8);
    // This button is not kept in the controls; it can be reached only as the panel's first child,
    // so keep it ahead of the skip button.
    c.updateChoicePanel->AddChild(MakeAboutButton("scrivlet.settings.update.later"));
    c.skipVersionButton = MakeAboutButton("scrivlet.settings.update.skip");
    c.updateChoicePanel->AddChild(c.skipVersionButton);
    page->InsertChild(2, c.updateChoicePanel);

    c.cancelDownloadButton = MakeAboutButton("scrivlet.settings.update.cancelDownload");
    c.cancelDownloadButton->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    page->InsertChild(3, c.cancelDownloadButton);

    // The notice is not part of the page: the update section opens it over the window.
    c.upToDateNotice = std::make_shared<Tovalin::Overlay>();
    // The notice lies over the window's lower edge, so pointer input has to pass through it to the
    // page beneath.
    c.upToDateNotice->SetIsHitTestVisible(false);
    c.upToDateNotice->SetVisualOption(false);
    // A notice only tells; the keyboard stays with the page.
    c.upToDateNotice->SetFocusPolicy(Tovalin::Overlay::FocusPolicyNone);
    auto noticeFrame = std::make_shared<Tovalin::Border>();
    noticeFrame->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Center);
    noticeFrame->SetVerticalAlignment(Tovalin::VerticalAlignment::Bottom);
    noticeFrame->SetMargin(Tovalin::Thickness { 24 });
    noticeFrame->SetMaxWidth(440);
    noticeFrame->SetPadding(Tovalin::Thickness { 16, 10, 16, 10 });
    noticeFrame->SetCornerRadius(Tovalin::CornerRadius { 6 });
    noticeFrame->SetBorderThickness(Tovalin::Thickness { 1 });
    noticeFrame->SetResourceReference(Tovalin::Border::BackgroundProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("MenuFlyoutBackground"), Tovalin::ValueSource::Local);
    noticeFrame->SetResourceReference(Tovalin::Border::BorderBrushProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("MenuFlyoutBorderBrush"), Tovalin::ValueSource::Local);
    std::shared_ptr<Tovalin::TextBlock> noticeText = MakeSettingLabel("scrivlet.settings.update.current");
    // The notice takes no focus, so this setting is what lets a screen reader tell of it.
    Tovalin::AutomationProperties::SetLiveSetting(*noticeText, Tovalin::AutomationLiveSetting::Polite);
    noticeFrame->SetChild(std::move(noticeText));
    c.upToDateNotice->SetContentElement(std::move(noticeFrame));
    return page;
}

std::shared_ptr<Tovalin::StackPanel> InkSettingsWindow::BuildHelpPage()
{
    auto page = std::make_shared<Tovalin::StackPanel>();
    page->SetSpacing(12);
    Controls& c = m_controls;

    auto links = MakeAboutWrapPanel(12, 4);
    std::shared_ptr<Tovalin::HyperlinkButton> manual = MakeAboutLink("scrivlet.help.manual");
    HookRoutedEvent(*manual, Tovalin::IClickableControl::ClickEvent(), [this](Tovalin::RoutedEventArgs&) { OpenManual(); });
    links->AddChild(std::move(manual));
    auto mail = std::make_shared<Tovalin::HyperlinkButton>();
    mail->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Left);
    // The address is plain data, not a key, and so stays the same in every interface language.
    mail->SetContent(Tovalin::ContentValue::FromData(std::string(SupportEmailAddress)));
    HookRoutedEvent(*mail, Tovalin::IClickableControl::ClickEvent(), [this](Tovalin::RoutedEventArgs&) { SendSupportMail(); });
    links->AddChild(std::move(mail));
    page->AddChild(std::move(links));

    c.helpMessageText = MakeSettingLabel("scrivlet.help.openFailed");
    // The message gives the manual's address, from the support arguments.
    BindLocalizedText(*c.helpMessageText, Tovalin::TextBlock::TextProperty(),
        MakeSupportLocalizedText("scrivlet.help.openFailed"));
    c.helpMessageText->SetIsVisible(false);
    Tovalin::AutomationProperties::SetLiveSetting(*c.helpMessageText, Tovalin::AutomationLiveSetting::Polite);
    page->AddChild(c.helpMessageText);

    for (const char* key : { "scrivlet.help.offline", "scrivlet.help.start", "scrivlet.help.escape",
             "scrivlet.help.visibility", "scrivlet.help.edit", "scrivlet.help.eraser", "scrivlet.help.text",
             "scrivlet.help.lifetime", "scrivlet.help.currentKeys" })
        page->AddChild(MakeSettingLabel(key));

    c.helpGrid = std::make_shared<Tovalin::Grid>();
    c.helpGrid->SetRowSpacing(8);
    c.helpGrid->SetColumnSpacing(12);
    // Three equal star columns share what the two gaps of 12 leave: a grid 624 wide gives 200 to
    // each.
    for (int column = 0; column < 3; ++column)
        c.helpGrid->AddColumnDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Star(1)));
    // The heading row goes in first and sets the column order: action, annotation scope, global
    // scope. The command rows below must pass their cells in the same order.
    AddHelpTableRow(MakeSettingLabel("scrivlet.shortcut.action"), MakeSettingLabel("scrivlet.shortcut.annotationScope"),
        MakeSettingLabel("scrivlet.shortcut.globalScope"));
    // HotKeyActions must have an entry for each command, in command order, since one index picks
    // the label and both cells. The cells start as unassigned and stay in the controls under that
    // index, so their text can be replaced without rebuilding the table.
    for (std::size_t i = 0; i < InkCommandCount; ++i) {
        std::shared_ptr<Tovalin::TextBlock> label = MakeSettingLabel(HotKeyActions()[i].labelKey);
        c.shortcutReferenceAnnotation[i] = MakeSettingLabel("scrivlet.help.unassigned");
        c.shortcutReferenceGlobal[i] = MakeSettingLabel("scrivlet.help.unassigned");
        AddHelpTableRow(std::move(label), c.shortcutReferenceAnnotation[i], c.shortcutReferenceGlobal[i]);
    }
    page->AddChild(c.helpGrid);
    return page;
}

void OpenLegalDocument(InkSettingsWindow& window, int choice)
{
    InkApplication& application = window.Application();
    // The culture is read at each click, so a change of language takes effect on the next open
    // without rebuilding the page.
    const bool chinese = IsChineseInterfaceCulture(application.Localization().CurrentCulture());
    // Only 1 selects the privacy policy; any other number gives the licence terms. With a Chinese
    // culture and choice 1 the call is LegalDocumentPath(true, true), with German and 0 it is
    // LegalDocumentPath(false, false).
    const std::int32_t status = OpenFileBesideProgram(application, LegalDocumentPath(chinese, choice == 1));
    ShowLegalResult(window, status, "scrivlet.settings.legalDocumentFailed");
}

void OpenThirdPartyNotices(InkSettingsWindow& window)
{
    // The notices have a single path for all languages, so no culture is looked up here.
    const std::int32_t status = OpenFileBesideProgram(window.Application(), ThirdPartyNoticesPath());
    ShowLegalResult(window, status, "scrivlet.settings.thirdPartyNoticesFailed");
}

} // namespace Scrivlet
