/*
 * Checks how an ApplicationBase makes itself reachable through two global scopes, one for
 * framework services and one for text services, and what those services hand out. The tests build
 * an application over a fake platform backend, look up its scope on the constructing thread and
 * then work through the interface they get back. The scopes are process-wide and the text scope
 * admits one active object, so each application must be destroyed before the next one is built.
 */
#include "tovalin/runtime/ApplicationRuntimeServices.h"

#include "tests/support/FakePlatformBackend.h"
#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/ShapedTextCache.h"
#include "tovalin/text/TextLayoutCache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

ApplicationOptions OptionsWithFakeBackend()
{
    ApplicationOptions options;
    options.identity.id = "com.example.scopes";
    options.platformBackend = std::make_unique<Testing::FakePlatformBackend>();
    return options;
}

TEST(FrameworkScopes, ApplicationPublishesAndWithdrawsBothScopes)
{
    std::vector<std::pair<IFrameworkApplicationScope*, std::uint64_t>> changes;
    Subscription subscription = FrameworkApplicationScope::Subscribe(
        [&changes](IFrameworkApplicationScope* scope, std::uint64_t generation) {
            changes.emplace_back(scope, generation);
        });
    // Earlier tests may already have advanced these process-wide counters, so only differences are
    // checked: from 4, construction gives 5 and destruction 6.
    std::uint64_t frameworkBefore = FrameworkApplicationScope::Generation();
    std::uint64_t textBefore = TextServicesScope::Generation();
    {
        ApplicationBase app(OptionsWithFakeBackend());
        IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread();
        ASSERT_NE(scope, nullptr);
        EXPECT_EQ(FrameworkApplicationScope::Current(), scope);
        EXPECT_NE(TextServicesScope::CurrentOnThisThread(), nullptr);
        EXPECT_EQ(FrameworkApplicationScope::Generation(), frameworkBefore + 1);
        EXPECT_EQ(TextServicesScope::Generation(), textBefore + 1);

        // Starts as the live scope, so the null expected below can only come from the lookup on
        // the other thread.
        IFrameworkApplicationScope* elsewhere = scope;
        ITextServices* textElsewhere = nullptr;
        // The join ends the thread before the captured locals are read, so there is no data race.
        std::thread([&] {
            elsewhere = FrameworkApplicationScope::CurrentOnThisThread();
            textElsewhere = TextServicesScope::CurrentOnThisThread();
        }).join();
        EXPECT_EQ(elsewhere, nullptr);
        EXPECT_EQ(textElsewhere, nullptr);
    }
    EXPECT_EQ(FrameworkApplicationScope::CurrentOnThisThread(), nullptr);
    EXPECT_EQ(TextServicesScope::Generation(), textBefore + 2);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NE(changes[0].first, nullptr);
    // The cast gives make_pair the pointer type of the recorded pair; a bare nullptr would deduce
    // std::nullptr_t and a different pair type.
    EXPECT_EQ(changes[1], std::make_pair(static_cast<IFrameworkApplicationScope*>(nullptr), frameworkBefore + 2));
}

TEST(FrameworkScopes, ASecondActivationIsRefusedAndAnUnpublishedScopeLeavesSilently)
{
    ApplicationBase app(OptionsWithFakeBackend());
    class OtherScope final : public ITextServices {
    public:
        // The test needs only this object's address, so a call to either getter is an error and
        // throws.
        TextLayoutCache& GetTextLayoutCache() override { throw std::logic_error("unused"); }
        ShapedTextCache& GetShapedTextCache() override { throw std::logic_error("unused"); }
    } other;
    try {
        TextServicesScope::Activate(&other);
        FAIL();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Only one Tovalin text services scope can be active at a time.");
    }
    // Publish throws for an object that is not the active one; Activate has to succeed first.
    EXPECT_THROW(TextServicesScope::Publish(&other), std::logic_error);
    // Withdrawing an object that is not the active one leaves the active one alone.
    TextServicesScope::Withdraw(&other);
    EXPECT_NE(TextServicesScope::CurrentOnThisThread(), nullptr);
}

TEST(ApplicationRuntimeServices, CreatesTextCachesOnceWithTheirLimits)
{
    ApplicationBase app(OptionsWithFakeBackend());
    ITextServices* text = TextServicesScope::CurrentOnThisThread();
    ASSERT_NE(text, nullptr);
    TextLayoutCache& layouts = text->GetTextLayoutCache();
    EXPECT_EQ(layouts.GetMaxEntries(), 128u);
    EXPECT_EQ(layouts.GetMaxBytes(), 0x100000u);
    // Comparing addresses shows that a repeated call returns the same cache, not an equal new one.
    EXPECT_EQ(&text->GetTextLayoutCache(), &layouts);
    ShapedTextCache& shaped = text->GetShapedTextCache();
    EXPECT_EQ(shaped.GetMaxEntries(), 512u);
    EXPECT_EQ(shaped.GetMaxBytes(), 0x200000u);
    EXPECT_EQ(&text->GetShapedTextCache(), &shaped);
}

TEST(ApplicationRuntimeServices, FallsBackToTheDefaultThemePackageAndChecksTheThread)
{
    ApplicationBase app(OptionsWithFakeBackend());
    IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread();
    ASSERT_NE(scope, nullptr);
    ThemePackage& package = scope->GetThemePackage();
    EXPECT_EQ(&scope->GetThemeStyles(), &package.GetStyles());
    EXPECT_EQ(&scope->GetThemeDataTemplates(), &package.GetDataTemplates());
    // The application's own templates are a separate collection from those of the theme package.
    EXPECT_NE(&scope->GetDataTemplates(), &package.GetDataTemplates());
    EXPECT_EQ(scope->GetActualThemeVariant(), ThemeVariant::Default());
    EXPECT_EQ(scope->GetCurrentCulture(), "en");
    // A key without a translation comes back unchanged, braces included.
    EXPECT_EQ(scope->Translate("scrivlet.tool.{pen}", {}), "scrivlet.tool.{pen}");

    std::string message;
    // The exception is caught inside the thread, because one that leaves a thread function calls
    // std::terminate; the string carries its text out.
    std::thread([&] {
        try {
            scope->GetResources();
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

} // namespace
} // namespace Tovalin
