/*
 * Tests an expression that keeps a property equal to a translated text. When attached, it asks the
 * active application scope to translate its key with its arguments, and it does so again when the
 * culture changes or a scope is published or withdrawn. Label offers target properties of three
 * types, and LocalizedScope supplies real catalogs and counts the translations. Detaching ends the
 * updates for that one property.
 */
#include "tovalin/services/localization/LocalizedExpression.h"

#include "tovalin/properties/ContentValue.h"
#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/properties/ExpressionHandle.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/services/AssetManager.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/styling/ThemePackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace Tovalin;

// A target with one property for each conversion of interest: plain text, content that can hold a
// boxed string, and a number that cannot take text. The function-local statics register each
// property once, on first use, and it then lives until the program ends.
class Label : public PropertyObject {
public:
    static const StyledProperty<std::string>& TextProperty()
    {
        static const auto* property = StyledProperty<std::string>::Register<Label>(
            "LocalizedText", StyledPropertyMetadata<std::string>(std::string("unset")));
        return *property;
    }
    static const StyledProperty<ContentValue>& ContentProperty()
    {
        static const auto* property =
            StyledProperty<ContentValue>::Register<Label>("LocalizedContent", StyledPropertyMetadata<ContentValue>(ContentValue()));
        return *property;
    }
    static const StyledProperty<int>& NumberProperty()
    {
        static const auto* property = StyledProperty<int>::Register<Label>("LocalizedNumber", StyledPropertyMetadata<int>(7));
        return *property;
    }
};

// An application scope whose translations come from a real localisation manager.
class LocalizedScope final : public IFrameworkApplicationScope {
public:
    // The catalogs are loaded before the scope is published. Publishing makes attached expressions
    // evaluate at once, and they must already find their texts.
    LocalizedScope()
    {
        localization.LoadCatalogs(assets, AssetUri::Parse("asset://com.tovalin.tests/i18n/"));
        FrameworkApplicationScope::Activate(this);
        FrameworkApplicationScope::Publish(this);
    }
    // Withdrawing in the destructor body, while the members still exist, means that nothing
    // reaches the localization manager through this scope after it is destroyed.
    ~LocalizedScope() override { FrameworkApplicationScope::Withdraw(this); }

    ThemeVariant GetActualThemeVariant() override { return ThemeVariant::Light(); }
    ResourceDictionary& GetResources() override { return package.GetResources(); }
    ThemePackage& GetThemePackage() override { return package; }
    StyleSheet& GetStyles() override { return package.GetStyles(); }
    StyleSheet& GetThemeStyles() override { return package.GetStyles(); }
    DataTemplateCollection& GetDataTemplates() override { return package.GetDataTemplates(); }
    DataTemplateCollection& GetThemeDataTemplates() override { return package.GetDataTemplates(); }
    // Theme and resource changes play no part in these tests, so both subscriptions are empty and
    // their callbacks are not kept.
    Subscription SubscribeThemeChanged(std::function<void()>) override { return {}; }
    Subscription SubscribeResourcesChanged(std::function<void()>) override { return {}; }
    std::string GetCurrentCulture() override { return localization.CurrentCulture(); }
    std::string Translate(std::string_view key, const MessageArguments& arguments) override
    {
        // Counts evaluations, which lets a test tell one update per change from repeated ones that
        // would give the same text.
        ++translations;
        return localization.Translate(key, arguments);
    }
    // Passes the callback on to the real manager, so SetCulture on it reaches the expressions
    // without further help from the scope.
    Subscription SubscribeCultureChanged(std::function<void()> callback) override
    {
        return localization.SubscribeCultureChanged(std::move(callback));
    }

    AssetManager assets { true };
    LocalizationManager localization;
    ThemePackage package;
    int translations = 0;
};

MessageArguments Named(const char* name)
{
    MessageArguments arguments;
    arguments.Add("name", name);
    return arguments;
}

// Attaches the same greeting to whichever property is given. AttachExpression fills the handle,
// through which the caller can detach later.
ExpressionHandle AttachGreeting(Label& label, const PropertyBase& property)
{
    ExpressionHandle handle;
    label.AttachExpression(property, LocalizedExpression::Create("greeting", Named("Ada")), ValueSource::Local,
        ValueKind::Default, {}, handle);
    return handle;
}

// With no scope to ask, the key itself is shown, not the default "unset" and not an empty text.
TEST(LocalizedExpression, WithoutAScopeShowsTheKey)
{
    Label label;
    ExpressionHandle handle = AttachGreeting(label, Label::TextProperty());
    EXPECT_EQ(label.GetValue<std::string>(Label::TextProperty()), "greeting");
}

TEST(LocalizedExpression, FollowsCultureChangesUntilDetached)
{
    // Declared before the label, so the label and its expressions are destroyed while the scope
    // still exists.
    LocalizedScope scope;
    Label label;
    ExpressionHandle text = AttachGreeting(label, Label::TextProperty());
    ExpressionHandle content = AttachGreeting(label, Label::ContentProperty());
    ExpressionHandle number = AttachGreeting(label, Label::NumberProperty());
    EXPECT_EQ(label.GetValue<std::string>(Label::TextProperty()), "Hello Ada");
    EXPECT_EQ(label.GetValue<ContentValue>(Label::ContentProperty()), ContentValue(ValueBox::Box(std::string("Hello Ada"))));
    // Text does not fit an int property, so it keeps its default of 7 instead of failing.
    EXPECT_EQ(label.GetValue<int>(Label::NumberProperty()), 7);

    // Attaching has already translated, so the count starts again here. The three expected calls
    // include the one for the number, which evaluates although its result cannot be used.
    scope.translations = 0;
    scope.localization.SetCulture("de");
    EXPECT_EQ(scope.translations, 3) << "each attached expression evaluates once per change";
    EXPECT_EQ(label.GetValue<std::string>(Label::TextProperty()), "Hallo Ada");

    text.Detach();
    // The value is read after detaching instead of being written out, so the test does not fix
    // what remains. It requires just that the next culture change leaves it alone, while the
    // content expression still follows back to English.
    const std::string afterDetach = label.GetValue<std::string>(Label::TextProperty());
    scope.localization.SetCulture("en");
    EXPECT_EQ(label.GetValue<std::string>(Label::TextProperty()), afterDetach);
    EXPECT_EQ(label.GetValue<ContentValue>(Label::ContentProperty()), ContentValue(ValueBox::Box(std::string("Hello Ada"))));
}

// The expression is attached before any scope exists and must pick up the one that appears later.
// Leaving the block withdraws that scope, and the text goes back to the key instead of keeping the
// last translation.
TEST(LocalizedExpression, EvaluatesAgainWhenAScopeIsPublished)
{
    Label label;
    ExpressionHandle handle = AttachGreeting(label, Label::TextProperty());
    {
        LocalizedScope scope;
        EXPECT_EQ(label.GetValue<std::string>(Label::TextProperty()), "Hello Ada");
    }
    EXPECT_EQ(label.GetValue<std::string>(Label::TextProperty()), "greeting");
}

} // namespace
