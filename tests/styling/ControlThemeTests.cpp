#include "tovalin/styling/ControlTheme.h"

#include "tovalin/controls/Control.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using ThemeKey = Control::ControlThemeKey;

const char* const ThemeSealedMessage = "A sealed ControlTheme cannot be modified.";
const char* const ThemeCycleMessage = "ControlTheme Extends contains a cycle.";

class ThemeTestButton : public Control {
public:
    ThemeKey GetStyleKey() const override { return ThemeKey::ForType(typeid(ThemeTestButton)); }
};
class ThemeTestToggle : public ThemeTestButton {};

// A control whose class names no theme key at all.
class ThemeKeylessControl : public Control {
public:
    ThemeKey GetStyleKey() const override { return ThemeKey(); }
};

// Answers every lookup with a fixed status and value, however inconsistent.
class ThemeScriptedLookupControl : public Control {
public:
    ResourceLookupStatus status = ResourceLookupStatus::NotFound;
    ValueBox value;

    ResourceLookupStatus TryFindResource(const ResourceKey<>&, const std::type_info*, ValueBox& out) override
    {
        out = value;
        return status;
    }
};


std::vector<const PropertyBase*> ThemeSetterProperties(std::span<const StyleSetter> setters)
{
    std::vector<const PropertyBase*> properties;
    for (const StyleSetter& setter : setters)
        properties.push_back(&setter.GetProperty());
    return properties;
}

double ThemeConstantOf(const StyleSetter& setter)
{
    return setter.GetConstantValue().Unbox<double>();
}

std::shared_ptr<ControlTheme> ThemeWithTest(std::function<bool(const Control&)> test)
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetTest(std::move(test));
    return theme;
}

TEST(ControlTheme, EffectiveSettersKeepTheBasePositionsWithTheDerivedValues)
{
    const auto& a = Control::WidthProperty();
    const auto& b = Control::HeightProperty();
    const auto& c = Control::MinWidthProperty();
    const auto& d = Control::MinHeightProperty();
    auto base = std::make_shared<ControlTheme>();
    base->AddSetter(a, 1.0).AddSetter(b, 2.0);
    auto middle = std::make_shared<ControlTheme>();
    middle->AddSetter(b, 20.0).AddSetter(c, 30.0);
    middle->SetExtends(base);
    auto top = std::make_shared<ControlTheme>();
    top->AddSetter(a, 100.0).AddSetter(d, 400.0);
    top->SetExtends(middle);

    const auto middleSetters = middle->GetEffectiveSetters();
    EXPECT_EQ(ThemeSetterProperties(middleSetters), (std::vector<const PropertyBase*> { &a, &b, &c }));
    EXPECT_EQ(ThemeConstantOf(middleSetters[1]), 20.0);
    EXPECT_TRUE(base->IsSealed()) << "sealing a theme seals its base";

    const auto topSetters = top->GetEffectiveSetters();
    EXPECT_EQ(ThemeSetterProperties(topSetters), (std::vector<const PropertyBase*> { &a, &b, &c, &d }));
    EXPECT_EQ(ThemeConstantOf(topSetters[0]), 100.0);
    EXPECT_EQ(ThemeConstantOf(topSetters[1]), 20.0);
    EXPECT_EQ(ThemeConstantOf(topSetters[2]), 30.0);
    EXPECT_EQ(ThemeConstantOf(topSetters[3]), 400.0);
    EXPECT_EQ(ThemeSetterProperties(base->GetEffectiveSetters()), (std::vector<const PropertyBase*> { &a, &b }));
}

TEST(ControlTheme, EffectiveSettersSealAnOpenTheme)
{
    ControlTheme theme;
    theme.AddSetter(Control::MarginProperty(), Thickness(1, 2, 3, 4));
    EXPECT_FALSE(theme.IsSealed());
    EXPECT_EQ(theme.GetEffectiveSetters().size(), 1u);
    EXPECT_TRUE(theme.IsSealed());
    EXPECT_TRUE(theme.GetStyleSheet().IsSealed());
}

TEST(ControlTheme, SealedThemeRefusesEveryModification)
{
    struct Case {
        const char* name;
        std::function<void(ControlTheme&)> modify;
    };
    const Case cases[] = {
        { "constant", [](ControlTheme& t) { t.AddSetter(Control::WidthProperty(), 1.0); } },
        { "resource", [](ControlTheme& t) { t.AddResourceSetter<double>(Control::WidthProperty(), { "ControlThemeTests.Width", 0 }); } },
        { "rule", [](ControlTheme& t) { t.AddRule(StyleRule(Selector::OfType<Control>())); } },
        { "extends", [](ControlTheme& t) { t.SetExtends(std::make_shared<ControlTheme>()); } },
        { "target type", [](ControlTheme& t) { t.SetTargetType(&typeid(ThemeTestButton)); } },
        { "target test", [](ControlTheme& t) { t.SetTargetTest([](const Control&) { return true; }); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlTheme theme;
        theme.AddSetter(Control::HeightProperty(), 2.0);
        theme.Seal();
        theme.Seal();
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { c.modify(theme); }), ThemeSealedMessage);
        EXPECT_EQ(theme.GetSetters().size(), 1u);
        EXPECT_EQ(theme.GetExtends(), nullptr);
        EXPECT_EQ(theme.GetTargetType(), nullptr);
        EXPECT_TRUE(theme.GetStyleSheet().IsEmpty());
    }
}

TEST(ControlTheme, RulesJoinTheThemesOwnSheet)
{
    ControlTheme theme;
    theme.AddRule(StyleRule(Selector::OfType<ThemeTestButton>().PseudoClass("pressed")).AddSetter(Control::WidthProperty(), 3.0));
    ASSERT_EQ(theme.GetStyleSheet().GetRules().size(), 1u);
    EXPECT_EQ(theme.GetStyleSheet().GetRules()[0]->GetDeclarationOrder(), 1u);
}

TEST(ControlTheme, ExtendingItselfIsRefusedAndKeepsThePreviousBase)
{
    auto base = std::make_shared<ControlTheme>();
    auto theme = std::make_shared<ControlTheme>();
    theme->SetExtends(base);
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { theme->SetExtends(theme); }), "A ControlTheme cannot extend itself.");
    EXPECT_EQ(theme->GetExtends(), base);
}

TEST(ControlTheme, ExtendsCycleFailsSealingAndLeavesEveryThemeOpen)
{
    for (const int length : { 2, 3 }) {
        SCOPED_TRACE(length);
        std::vector<std::shared_ptr<ControlTheme>> themes;
        for (int i = 0; i < length; ++i) {
            themes.push_back(std::make_shared<ControlTheme>());
            themes.back()->AddSetter(Control::WidthProperty(), double(i));
        }
        for (int i = 0; i < length; ++i)
            themes[i]->SetExtends(themes[(i + 1) % length]);

        for (const auto& start : themes)
            EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { start->Seal(); }), ThemeCycleMessage);
        for (const auto& theme : themes) {
            EXPECT_FALSE(theme->IsSealed());
            EXPECT_FALSE(theme->GetStyleSheet().IsSealed());
            EXPECT_NO_THROW(theme->AddSetter(Control::MarginProperty(), Thickness(1)));
        }

        // Breaking the cycle lets the same themes seal.
        themes.back()->SetExtends(nullptr);
        EXPECT_EQ(themes.front()->GetEffectiveSetters().size(), 2u);
        EXPECT_TRUE(themes.back()->IsSealed());
        themes.clear();
    }
}

TEST(ControlTheme, AppliesOnlyWhereEveryThemeOfTheChainAccepts)
{
    const auto buttonsOnly = [](const Control& c) { return dynamic_cast<const ThemeTestButton*>(&c) != nullptr; };
    const auto togglesOnly = [](const Control& c) { return dynamic_cast<const ThemeTestToggle*>(&c) != nullptr; };
    ThemeTestButton button;
    ThemeTestToggle toggle;
    Control plain;

    auto open = std::make_shared<ControlTheme>();
    auto forButtons = ThemeWithTest(buttonsOnly);
    auto togglesOnButtons = ThemeWithTest(togglesOnly);
    togglesOnButtons->SetExtends(forButtons);
    auto openOnToggles = std::make_shared<ControlTheme>();
    openOnToggles->SetExtends(ThemeWithTest(togglesOnly));
    auto cycleA = std::make_shared<ControlTheme>();
    auto cycleB = std::make_shared<ControlTheme>();
    cycleA->SetExtends(cycleB);
    cycleB->SetExtends(cycleA);

    struct Case {
        const char* name;
        const ControlTheme* theme;
        const Control* control;
        bool applies;
    };
    const Case cases[] = {
        { "no tests", open.get(), &plain, true },
        { "own test accepts", forButtons.get(), &toggle, true },
        { "own test refuses", forButtons.get(), &plain, false },
        { "whole chain accepts", togglesOnButtons.get(), &toggle, true },
        { "own test refuses within the chain", togglesOnButtons.get(), &button, false },
        { "base refuses though the theme has no test", openOnToggles.get(), &button, false },
        { "a repeated theme ends the walk", cycleA.get(), &plain, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.theme->IsApplicableTo(*c.control), c.applies);
    }
    cycleB->SetExtends(nullptr);
}

TEST(ControlTheme, ResolvesThePropertyFirstThenTheEffectiveKey)
{
    auto own = std::make_shared<ControlTheme>();
    auto byClass = std::make_shared<ControlTheme>();
    auto byKey = std::make_shared<ControlTheme>();
    const ThemeKey namedKey("ControlThemeTests.Named");
    const ThemeKey classKey = ThemeKey::ForType(typeid(ThemeTestButton));

    struct Case {
        const char* name;
        std::function<void(ThemeTestButton&)> prepare;
        std::shared_ptr<ControlTheme> expected;
    };
    const Case cases[] = {
        { "nothing found", [](ThemeTestButton&) {}, nullptr },
        { "class key", [&](ThemeTestButton& c) { c.GetOrCreateResources().Add(classKey, byClass); }, byClass },
        { "theme key wins over the class key",
            [&](ThemeTestButton& c) {
                c.GetOrCreateResources().Add(classKey, byClass);
                c.GetOrCreateResources().Add(namedKey, byKey);
                c.SetControlThemeKey(namedKey);
            },
            byKey },
        { "property wins over every key",
            [&](ThemeTestButton& c) {
                c.GetOrCreateResources().Add(classKey, byClass);
                c.SetControlTheme(own);
            },
            own },
        { "another type under the class key",
            [&](ThemeTestButton& c) { c.GetOrCreateResources().Add(ResourceKey<double>(classKey), 4.0); }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThemeTestButton button;
        c.prepare(button);
        EXPECT_EQ(ResolveControlTheme(button), c.expected);
    }
}

TEST(ControlTheme, ResolvesFromAnAncestorsResources)
{
    auto theme = std::make_shared<ControlTheme>();
    auto parent = std::make_shared<Control>();
    auto button = std::make_shared<ThemeTestToggle>();
    parent->AddChild(button);
    parent->GetOrCreateResources().Add(ThemeKey::ForType(typeid(ThemeTestButton)), theme);
    EXPECT_EQ(ResolveControlTheme(*button), theme) << "a class that does not override is styled as its base";
}

TEST(ControlTheme, NoEffectiveKeyMeansNoTheme)
{
    ThemeKeylessControl control;
    EXPECT_EQ(ResolveControlTheme(control), nullptr);
}

TEST(ControlTheme, LookupAnswersMustAgreeWithTheirValue)
{
    struct Case {
        const char* name;
        ResourceLookupStatus status;
        ValueBox value;
        const char* message;
    };
    const Case cases[] = {
        { "found without value", ResourceLookupStatus::Found, ValueBox(), "Resource lookup status and value disagree." },
        { "not found with value", ResourceLookupStatus::NotFound, ValueBox::Box(std::make_shared<ControlTheme>()),
            "Resource lookup status and value disagree." },
        { "type mismatch with value", ResourceLookupStatus::TypeMismatch, ValueBox::Box(1.0),
            "Resource lookup status and value disagree." },
        { "type mismatch without value", ResourceLookupStatus::TypeMismatch, ValueBox(), "<no exception>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThemeScriptedLookupControl control;
        control.status = c.status;
        control.value = c.value;
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { ResolveControlTheme(control); }), c.message);
    }

    ThemeScriptedLookupControl wrongType;
    wrongType.status = ResourceLookupStatus::Found;
    wrongType.value = ValueBox::Box(1.0);
    EXPECT_THROW(ResolveControlTheme(wrongType), std::bad_cast);
}

} // namespace
} // namespace Tovalin
