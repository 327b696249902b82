/*
 * Checks how theme families declared through AddGroup are built on the first lookup of a key they
 * claim, not when they are declared. The test families are plain functions that log their run in a
 * static vector and then may write a few resources. A test declares some, publishes the package,
 * looks keys up and reads from the log which families ran and in what order. A static one-shot
 * hook lets a test make the next run fail or write something extra. Both statics outlive a test,
 * so leftovers must be cleared before the next one relies on them.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/DeferredFluentThemeState.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Themes::Fluent::DeferredFluentThemeState;
using Themes::Fluent::FluentGroupNeedsButton;
using Themes::Fluent::FluentGroupNeedsScrollBar;
using Themes::Fluent::FluentThemeBuildContext;
using Themes::Fluent::GetControlThemeResource;
using Themes::Fluent::ThemeResourceWriter;

// What the test families saw when they ran, in order. Registration
// callbacks are plain functions, so they report here.
struct DeferredFluentTestRun {
    // A label chosen for the log, not a resource key.
    std::string family;
    Color accent;
    bool dark = false;
    // The scratch package's dictionary falls back to the package being built into.
    const ResourceDictionary* parent = nullptr;
};

// Returned by reference so that tests can clear the log as well as read it. Runs from an earlier
// test stay in it until then.
std::vector<DeferredFluentTestRun>& DeferredFluentTestRuns()
{
    static std::vector<DeferredFluentTestRun> runs;
    return runs;
}

// Set by a test to make the next family run do something more.
std::function<void(const FluentThemeBuildContext&)>& DeferredFluentTestHook()
{
    // Empty means that a family does nothing beyond its own writes.
    static std::function<void(const FluentThemeBuildContext&)> hook;
    return hook;
}

// The test families call this before writing anything, so a run is in the log even when the hook
// then throws.
void DeferredFluentTestRecord(const char* family, const FluentThemeBuildContext& context)
{
    DeferredFluentTestRuns().push_back(
        { family, context.palette.Accent, context.dark, context.target.GetResources().GetParent() });
    // Works on a copy and clears the stored hook before calling it. The hook therefore fires for
    // one run even if it throws, and a family built from inside the hook would not fire it again.
    if (auto hook = DeferredFluentTestHook()) {
        DeferredFluentTestHook() = nullptr;
        hook(context);
    }
}

// An empty ControlTheme is enough, because the tests ask only whether the lookup finds one.
template <class T>
void DeferredFluentTestAddTheme(const FluentThemeBuildContext& context)
{
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(T)), std::make_shared<ControlTheme>());
}

// Writes two keys, the Button type's and ButtonSize. When declared with the prefix "Button",
// either one starts the same build, and that build provides both.
void DeferredFluentTestButtons(const FluentThemeBuildContext& context)
{
    DeferredFluentTestRecord("button", context);
    ThemeResourceWriter(context).Add<double>("ButtonSize", 1);
    DeferredFluentTestAddTheme<Button>(context);
}

void DeferredFluentTestScrollBars(const FluentThemeBuildContext& context)
{
    DeferredFluentTestRecord("scrollbar", context);
    DeferredFluentTestAddTheme<ScrollBar>(context);
}

// Does not ask for the scroll bar's theme itself. That need is expressed by the flag given when
// the family is declared.
void DeferredFluentTestThumbs(const FluentThemeBuildContext& context)
{
    DeferredFluentTestRecord("thumb", context);
    DeferredFluentTestAddTheme<Thumb>(context);
}

// The value 2 differs from those of the other command-bar families, so the number found also tells
// which family wrote it.
void DeferredFluentTestShortPrefix(const FluentThemeBuildContext& context)
{
    DeferredFluentTestRecord("command", context);
    ThemeResourceWriter(context).Add<double>("CommandBarHeight", 2);
}

// The key begins with "CommandBar" too, so the short family's prefix would fit it as well.
void DeferredFluentTestLongPrefix(const FluentThemeBuildContext& context)
{
    DeferredFluentTestRecord("commandbutton", context);
    ThemeResourceWriter(context).Add<double>("CommandBarButtonBorderThickness", 3);
}

// The test declares this family with the prefix "Exact", which does not begin the key written
// here. Only the exact key can lead the lookup to it.
void DeferredFluentTestExact(const FluentThemeBuildContext& context)
{
    DeferredFluentTestRecord("exact", context);
    ThemeResourceWriter(context).Add<double>("CommandBarExact", 4);
}

// Runs without error but leaves the requested name missing, which is the case that sends a lookup
// on to another group.
void DeferredFluentTestNothing(const FluentThemeBuildContext& context)
{
    DeferredFluentTestRecord("nothing", context);
}

// Two families giving text a size, each with one exact key to build it by.
void DeferredFluentTestSmallText(const FluentThemeBuildContext& context)
{
    DeferredFluentTestRecord("small", context);
    ThemeResourceWriter(context).Add<double>("OrderSmall", 10);
    // Same selector and same property as the rule for large text, so nothing but the order of the
    // two rules decides between 10 and 20.
    context.target.GetStyles().AddRule(StyleRule(Selector::OfType<TextBlock>()).AddSetter<double>(TextElement::FontSizeProperty(), 10.0));
}

void DeferredFluentTestLargeText(const FluentThemeBuildContext& context)
{
    DeferredFluentTestRecord("large", context);
    ThemeResourceWriter(context).Add<double>("OrderLarge", 20);
    context.target.GetStyles().AddRule(StyleRule(Selector::OfType<TextBlock>()).AddSetter<double>(TextElement::FontSizeProperty(), 20.0));
}

// A theme of just the two text families, small declared before large.
class DeferredFluentTestTheme final : public ThemeBuilder {
public:
    // Ignores the platform's colours and uses the default palette, so the result does not depend
    // on the machine. Both groups share one state.
    void Build(const std::optional<PlatformColorValues>&, ThemePackage& package) override
    {
        const auto state = std::make_shared<const DeferredFluentThemeState>(Themes::Fluent::DefaultFluentPalette(), false);
        DeferredFluentThemeState::AddGroup(state, package, DeferredFluentTestSmallText, { ResourceKey<>("OrderSmall") }, {}, 0);
        DeferredFluentThemeState::AddGroup(state, package, DeferredFluentTestLargeText, { ResourceKey<>("OrderLarge") }, {}, 0);
    }
};

// Rules keep the order their families were declared in, whatever order the
// families are built in: the later declared family wins though built first.
TEST(DeferredFluentThemeStateOrder, FamiliesRulesKeepTheirDeclarationOrder)
{
    // This test has no fixture to clear the log for it.
    DeferredFluentTestRuns().clear();
    Testing::WindowTestApplication app;
    app.application->SetTheme(std::make_unique<DeferredFluentTestTheme>());
    ValueBox value;
    // The values found are not used; the two lookups are there to build the families, large first,
    // against the order of declaration.
    app.application->TryFindResource(ResourceKey<>("OrderLarge"), &typeid(double), value);
    app.application->TryFindResource(ResourceKey<>("OrderSmall"), &typeid(double), value);
    // Stops the test here if a family did not run, since the next line indexes the log.
    ASSERT_EQ(DeferredFluentTestRuns().size(), 2u);
    EXPECT_EQ(DeferredFluentTestRuns()[0].family, "large");

    auto window = std::make_shared<Window>();
    auto text = std::make_shared<TextBlock>();
    window->SetContent(ContentValue(std::static_pointer_cast<Visual>(text)));
    window->Show(false);
    window->GetPresentationServices()->ApplyPendingStyles();
    // Small was built second. Had its rule simply been appended at that moment, it would be the
    // last one and the size would be 10.
    EXPECT_EQ(TextElement::GetFontSize(*text), 20.0);
    window->CloseNow(WindowCloseReason::Programmatic);
    // Runs the work still posted while the application exists.
    app.RunPosted();
}

// A bare package with the test families declared through the registry's own
// AddGroup, as the theme build declares the real ones.
class DeferredFluentThemeStateTest : public ::testing::Test {
protected:
    // The state member was already made from the default palette when this body runs. A test that
    // checks the accent must therefore make a new state after the change below.
    DeferredFluentThemeStateTest()
    {
        DeferredFluentTestRuns().clear();
        DeferredFluentTestHook() = nullptr;
        palette.Accent = Color::FromArgb(0xFF, 0x12, 0x34, 0x56);
    }

    // A hook that was set but never fired would otherwise run in the next test that builds a
    // family.
    ~DeferredFluentThemeStateTest() override { DeferredFluentTestHook() = nullptr; }

    // Hands over whatever state is current at the call, so a test that replaces the state must do
    // so before declaring. It must also come before Publish, after which the package refuses new
    // groups.
    void Declare(Themes::Fluent::FluentThemeRegistration registration, std::initializer_list<ResourceKey<>> keys,
        std::initializer_list<std::string_view> prefixes, std::uint8_t flags = 0)
    {
        DeferredFluentThemeState::AddGroup(state, package, registration, keys, prefixes, flags);
    }

    // Forms a chain through the flags: the thumb needs the scroll bar, and the scroll bar needs
    // the button.
    void DeclareButtonsScrollBarsAndThumbs()
    {
        Declare(DeferredFluentTestButtons, { ResourceKey<>::ForType(typeid(Button)) }, { "Button" });
        Declare(DeferredFluentTestScrollBars, { ResourceKey<>::ForType(typeid(ScrollBar)) }, { "ScrollBar" },
            FluentGroupNeedsButton);
        Declare(DeferredFluentTestThumbs, { ResourceKey<>::ForType(typeid(Thumb)) }, { "Thumb" }, FluentGroupNeedsScrollBar);
    }

    // The lookup itself triggers the build, so some tests call this for that effect and drop the
    // result. An exception from a family or from a missing dependency comes out here.
    std::shared_ptr<ControlTheme> ThemeOf(const std::type_info& type)
    {
        return GetControlThemeResource(package.GetResources(), ResourceKey<>::ForType(type));
    }

    // Goes through the variant lookup, whose message for a missing name differs from that of
    // ThemeOf. It asks for the light variant although the fixture's state is made dark.
    double Size(const char* name)
    {
        return Themes::Fluent::GetThemeResourceForVariant<double>(
            package.GetResources(), ResourceKey<>(name), ThemeVariant::Light());
    }

    // Labels in the order of the runs; a label that appears twice means the family ran twice.
    std::vector<std::string> Families() const
    {
        std::vector<std::string> families;
        for (const DeferredFluentTestRun& run : DeferredFluentTestRuns())
            families.push_back(run.family);
        return families;
    }

    // Must stay declared before the state, whose initialiser reads it.
    PlatformColorValues palette = Themes::Fluent::DefaultFluentPalette();
    std::shared_ptr<const DeferredFluentThemeState> state = std::make_shared<const DeferredFluentThemeState>(palette, true);
    ThemePackage package;
};

// A family that needs the scroll bar builds it first, and the scroll bar
// builds the button before itself; each family sees the build's palette and
// variant and writes into a scratch package over the real one.
TEST_F(DeferredFluentThemeStateTest, DependenciesBuildFirstAndNest)
{
    // Made again so that it carries the accent set in the constructor; the declarations below then
    // pass this state on.
    state = std::make_shared<const DeferredFluentThemeState>(palette, true);
    DeclareButtonsScrollBarsAndThumbs();
    package.Publish();

    EXPECT_NE(ThemeOf(typeid(Thumb)), nullptr);
    // A family logs itself as its first act. Finding "button" first therefore shows that the
    // dependencies were finished before the thumb family was entered, not fetched halfway through
    // it.
    EXPECT_EQ(Families(), (std::vector<std::string> { "button", "scrollbar", "thumb" }));
    for (const DeferredFluentTestRun& run : DeferredFluentTestRuns()) {
        SCOPED_TRACE(run.family);
        EXPECT_EQ(run.accent, palette.Accent);
        EXPECT_TRUE(run.dark);
        EXPECT_EQ(run.parent, &package.GetResources());
    }

    // Built once: later lookups of any of their keys build nothing.
    EXPECT_NE(ThemeOf(typeid(Button)), nullptr);
    EXPECT_NE(ThemeOf(typeid(ScrollBar)), nullptr);
    // Written during the thumb lookup above, although it is asked for by name only now.
    EXPECT_EQ(Size("ButtonSize"), 1.0);
    EXPECT_EQ(DeferredFluentTestRuns().size(), 3u);
}

TEST_F(DeferredFluentThemeStateTest, ADependencyAlreadyBuiltIsNotBuiltAgain)
{
    DeclareButtonsScrollBarsAndThumbs();
    package.Publish();

    // Matches the prefix "Button" and builds the whole family, including the theme that the scroll
    // bar needs. The log then holds two entries: the button is not repeated, and the thumb does
    // not run because nothing asked for it.
    EXPECT_EQ(Size("ButtonSize"), 1.0);
    EXPECT_NE(ThemeOf(typeid(ScrollBar)), nullptr);
    EXPECT_EQ(Families(), (std::vector<std::string> { "button", "scrollbar" }));
}

// A family that needs a theme nobody provides fails before it runs, and stays pending.
TEST_F(DeferredFluentThemeStateTest, AMissingDependencyFailsBeforeTheFamilyRuns)
{
    // The scroll bar family is left undeclared on purpose, so the flag names a theme that cannot
    // be found.
    Declare(DeferredFluentTestThumbs, { ResourceKey<>::ForType(typeid(Thumb)) }, { "Thumb" }, FluentGroupNeedsScrollBar);
    package.Publish();

    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { ThemeOf(typeid(Thumb)); }), "Resource was not found.");
    EXPECT_TRUE(DeferredFluentTestRuns().empty());
    EXPECT_TRUE(package.IsDeferredKey(ResourceKey<>::ForType(typeid(Thumb))));
    // The package must leave its building state on the failure path too.
    EXPECT_FALSE(package.IsMaterializing());
}

// Exact keys win over prefixes, and among prefixes the longest one that
// begins the name decides; a name that no prefix begins builds nothing.
TEST_F(DeferredFluentThemeStateTest, ExactKeysFirstThenTheLongestPrefix)
{
    // The short prefix is declared first, so taking the first match in declaration order would
    // give the wrong family for the button name.
    Declare(DeferredFluentTestShortPrefix, {}, { "CommandBar" });
    Declare(DeferredFluentTestLongPrefix, {}, { "CommandBarButton" });
    Declare(DeferredFluentTestExact, { ResourceKey<>("CommandBarExact") }, { "Exact" });
    package.Publish();

    struct Case {
        const char* key;
        const char* family;
        double value;
    };
    // CommandBarButtonBorderThickness begins with both "CommandBar", 10 characters, and
    // "CommandBarButton", 16 characters, so the second decides. CommandBarHeight fits only the
    // first. CommandBarExact also fits the first, but its exact key comes before any prefix.
    const Case cases[] = {
        { "CommandBarExact", "exact", 4 },
        { "CommandBarButtonBorderThickness", "commandbutton", 3 },
        { "CommandBarHeight", "command", 2 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.key);
        // Leaves just this row's run in the log. Each row needs a family not built by an earlier
        // row, as a built one does not run again.
        DeferredFluentTestRuns().clear();
        EXPECT_EQ(Size(row.key), row.value);
        EXPECT_EQ(Families(), (std::vector<std::string> { row.family }));
    }

    DeferredFluentTestRuns().clear();
    EXPECT_EQ(ExceptionMessageOf<std::out_of_range>([&] { Size("UnclaimedName"); }),
        "Resource was not found for the requested theme variant.");
    EXPECT_TRUE(DeferredFluentTestRuns().empty());
}

// A prefix group that does not produce the name leaves the lookup to the
// next group whose prefix begins it.
TEST_F(DeferredFluentThemeStateTest, APrefixGroupWithoutTheNameHandsOnToTheNextPrefix)
{
    Declare(DeferredFluentTestShortPrefix, {}, { "CommandBar" });
    // One character longer than "CommandBar", so this group is tried first for CommandBarHeight.
    // It writes nothing, and the shorter prefix then supplies the value 2; both runs are logged.
    Declare(DeferredFluentTestNothing, {}, { "CommandBarH" });
    package.Publish();

    EXPECT_EQ(Size("CommandBarHeight"), 2.0);
    EXPECT_EQ(Families(), (std::vector<std::string> { "nothing", "command" }));
}

// A family that asks for one of its own keys gets the recursion error rather
// than a hang, and a failed family stays pending, so the next lookup runs it again.
TEST_F(DeferredFluentThemeStateTest, ARecursiveOrFailingFamilyStaysPending)
{
    Declare(DeferredFluentTestButtons, { ResourceKey<>::ForType(typeid(Button)) }, { "Button" });
    package.Publish();

    // Runs inside the button family, after it is logged and before it writes its theme. The
    // scratch dictionary does not hold the key yet, so the request falls back to the package,
    // where this same group is being built.
    DeferredFluentTestHook() = [](const FluentThemeBuildContext& context) {
        GetControlThemeResource(context.target.GetResources(), ResourceKey<>::ForType(typeid(Button)));
    };
    const std::string recursion = ExceptionMessageOf<std::logic_error>([&] { ThemeOf(typeid(Button)); });
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves its ending open.
    EXPECT_EQ(recursion.rfind("A deferred theme resource group recursively requested itself: ", 0), 0u) << recursion;
    EXPECT_FALSE(package.IsMaterializing());

    // The first hook was cleared when it fired, so a new one is needed. The lookup below reaches
    // the same family through its prefix instead of its type key.
    DeferredFluentTestHook() = [](const FluentThemeBuildContext&) { throw std::runtime_error("family failed"); };
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([&] { Size("ButtonSize"); }), "family failed");
    EXPECT_FALSE(package.IsMaterializing());

    EXPECT_NE(ThemeOf(typeid(Button)), nullptr);
    // One run for the recursion, one for the exception and one that succeeded with no hook left.
    EXPECT_EQ(Families(), (std::vector<std::string> { "button", "button", "button" }));
}

// A family that writes a key outside its group fails its build.
TEST_F(DeferredFluentThemeStateTest, AFamilyWritingAnUndeclaredKeyFails)
{
    Declare(DeferredFluentTestButtons, { ResourceKey<>::ForType(typeid(Button)) }, { "Button" });
    package.Publish();
    // "Stray" is not the declared type key and does not begin with "Button", so the group has no
    // claim to it.
    DeferredFluentTestHook() = [](const FluentThemeBuildContext& context) {
        ThemeResourceWriter(context).Add<double>("Stray", 1);
    };
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { ThemeOf(typeid(Button)); }),
        "A deferred theme group produced an undeclared resource key: Stray");
}

// The shared state lives as long as the last group that has not been built.
TEST_F(DeferredFluentThemeStateTest, GroupsReleaseTheSharedStateOnceBuilt)
{
    // Neither group is declared with a dependency flag, so each lookup below builds one family and
    // leaves the other pending.
    Declare(DeferredFluentTestButtons, { ResourceKey<>::ForType(typeid(Button)) }, { "Button" });
    Declare(DeferredFluentTestScrollBars, { ResourceKey<>::ForType(typeid(ScrollBar)) }, { "ScrollBar" });
    package.Publish();
    // Watches the state without owning it. The fixture's own pointer is dropped next, as it would
    // otherwise keep the state alive whatever the groups do.
    const std::weak_ptr<const DeferredFluentThemeState> watched = state;
    state.reset();

    ThemeOf(typeid(Button));
    // The scroll bar group is still pending and holds the state.
    EXPECT_FALSE(watched.expired());
    ThemeOf(typeid(ScrollBar));
    EXPECT_TRUE(watched.expired());
}

// The package's own checks answer a bad declaration made through the registry.
TEST_F(DeferredFluentThemeStateTest, ThePackageRefusesBadDeclarations)
{
    // Gives the later rows a group to collide with, by its type key and by its prefix. The package
    // is not yet published, so these rows meet the checks on the declaration itself.
    Declare(DeferredFluentTestButtons, { ResourceKey<>::ForType(typeid(Button)) }, { "Button" });
    package.GetResources().Add(ResourceKey<double>("Present"), 1.0);

    struct Case {
        const char* name;
        std::function<void()> declare;
        // A string and not a plain pointer, since one row's message is put together at run time
        // from the key's own text.
        std::string message;
    };
    const auto nothing = DeferredFluentTestNothing;
    const Case cases[] = {
        { "no trigger", [&] { Declare(nothing, {}, {}); }, "A deferred theme group requires at least one resource trigger." },
        { "invalid key", [&] { Declare(nothing, { ResourceKey<>() }, {}); },
            "A deferred theme group cannot contain an invalid resource key." },
        { "key twice", [&] { Declare(nothing, { ResourceKey<>("Twice"), ResourceKey<>("Twice") }, {}); },
            "A deferred theme group contains a duplicate exact resource key." },
        { "key present", [&] { Declare(nothing, { ResourceKey<>("Present") }, {}); },
            "A deferred theme resource key is already materialized: Present" },
        { "key of another group", [&] { Declare(nothing, { ResourceKey<>::ForType(typeid(Button)) }, {}); },
            "A deferred theme resource key is registered by more than one group: "
                + ResourceKey<>::ForType(typeid(Button)).ToString() },
        { "empty prefix", [&] { Declare(nothing, {}, { "" }); }, "A deferred theme resource prefix cannot be empty." },
        { "prefix twice", [&] { Declare(nothing, {}, { "Twice", "Twice" }); },
            "A deferred theme group contains a duplicate resource prefix." },
        { "prefix of another group", [&] { Declare(nothing, {}, { "Button" }); },
            "A deferred theme resource prefix is registered by more than one group: Button" },
    };
    // The rows share one package, so a refused declaration must not change the answer a later row
    // gets.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(row.declare), row.message);
    }

    package.Publish();
    // The prefix "Late" would be acceptable earlier. The fault is the moment and not the argument,
    // hence a logic_error instead of the invalid_argument above.
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { Declare(DeferredFluentTestNothing, {}, { "Late" }); }),
        "A published ThemePackage cannot add a deferred group.");
}

} // namespace
} // namespace Tovalin
