/*
 * Checks that properties bound to catalog messages show the right text and are rewritten when the
 * interface language changes. The single test binds a plain message, one carrying the support
 * address and one with a version argument, then changes the locale and calls ApplyCulture, after
 * which the new texts are expected. It ends by showing how a binding is dropped.
 */
#include "app/shell/InkApplication.h"
#include "app/windows/LocalizedText.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Scrivlet {
namespace {

TEST(LocalizedText, BoundTextsFollowTheInterfaceLanguageWithTheirArguments)
{
    Testing::InkApplicationOnFakePlatform shell;
    shell.RunThen([&] {
        InkApplication& application = *shell.application;
        auto plain = std::make_shared<Tovalin::TextBlock>();
        BindLocalizedText(*plain, Tovalin::TextBlock::TextProperty(), MakeLocalizedText("scrivlet.settings.general"));
        auto support = std::make_shared<Tovalin::TextBlock>();
        BindLocalizedText(
            *support, Tovalin::TextBlock::TextProperty(), MakeSupportLocalizedText("scrivlet.settings.emailFailed"));
        // The arguments are moved into the bound text, so the binding has to keep them itself: the
        // version must still be there after the language changes.
        Tovalin::MessageArguments version;
        version.Add("version", "9.8.7");
        auto content = std::make_shared<Tovalin::ContentControl>();
        BindLocalizedText(*content, Tovalin::ContentControl::ContentProperty(),
            LocalizedText("scrivlet.app.trayUpdateTooltip", std::move(version)));
        // Content can hold more than text, so the value is unboxed as a std::string.
        auto contentText = [&] { return content->GetContent().GetData().Unbox<std::string>(); };

        EXPECT_EQ(plain->GetText(), "General");
        EXPECT_EQ(support->GetText(), "Could not open your email app. Send your message to support@dovrendal.invalid.");
        EXPECT_EQ(contentText(), "Scrivlet · Version 9.8.7 available");

        application.Settings().locale = "de";
        application.ApplyCulture();
        EXPECT_EQ(plain->GetText(), "Allgemein");
        EXPECT_EQ(support->GetText(),
            "Ihre E-Mail-App konnte nicht geöffnet werden. Senden Sie Ihre Nachricht an support@dovrendal.invalid.");
        // Only the argument is looked for, which leaves the German wording free to change.
        EXPECT_NE(contentText().find("9.8.7"), std::string::npos);

        // A value set directly replaces the binding, which then no longer follows.
        plain->SetText("fixed");
        // Going back to English tells the two apart: the support text changes again while the
        // overwritten one stays.
        application.Settings().locale = "en";
        application.ApplyCulture();
        EXPECT_EQ(plain->GetText(), "fixed");
        EXPECT_EQ(support->GetText(), "Could not open your email app. Send your message to support@dovrendal.invalid.");
    });
}

} // namespace
} // namespace Scrivlet
