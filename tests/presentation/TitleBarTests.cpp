/*
 * Exercises the title bar through a template whose parts the tests keep, so that presses and
 * clicks can be raised on a chosen part. A fixture puts the templated bar into a window with a
 * fake backend, and the backend's call log shows which platform request a press led to. Window
 * state and activation are fed in through the window's OnPlatform methods, and the bar's
 * pseudo-classes and part visibility are read back. Setup order matters: the template is applied
 * before layout, and the log is cleared last so that it holds what the test itself caused.
 */
#include "tovalin/automation/RoleAutomationPeer.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/presentation/WindowLifecycleCoordinator.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/TemplateBuildContext.h"

#include "tests/support/FakeWindowBackend.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakeWindowBackend;

// The parts of the full title bar template, kept for the test to press on.
struct TitleBarParts {
    // These pointers stay null until the template's build callback runs, so a test may read them
    // only after ApplyTemplate.
    std::shared_ptr<Grid> root;
    std::shared_ptr<ContentPresenter> icon;
    std::shared_ptr<TextBlock> title;
    std::shared_ptr<ContentPresenter> content;
    std::shared_ptr<ButtonBase> minimize;
    std::shared_ptr<ButtonBase> maximize;
    // The two glyphs are plain controls that swap visibility: the tests expect this one while the
    // window is not maximized and restoreGlyph while it is.
    std::shared_ptr<Control> maximizeGlyph;
    std::shared_ptr<Control> restoreGlyph;
    std::shared_ptr<ButtonBase> close;
};

// Returns a template that writes the parts it builds into `parts`. The callback captures `parts`
// by reference, so that object must outlive any build, and a second build would replace the
// pointers a test already read.
std::shared_ptr<IControlTemplate> FullTitleBarTemplate(TitleBarParts& parts)
{
    return ControlTemplate<TitleBar>::Create([&parts](TitleBar&, TemplateBuildContext& context) {
        parts.root = std::make_shared<Grid>();
        parts.icon = std::make_shared<ContentPresenter>();
        parts.title = std::make_shared<TextBlock>();
        parts.content = std::make_shared<ContentPresenter>();
        parts.minimize = std::make_shared<ButtonBase>();
        parts.maximize = std::make_shared<ButtonBase>();
        parts.maximizeGlyph = std::make_shared<Control>();
        parts.restoreGlyph = std::make_shared<Control>();
        parts.close = std::make_shared<ButtonBase>();
        // The parts are listed as Control pointers so that one loop can handle their different
        // types. The root is left out because it is the parent the others are added to and cannot
        // be its own child.
        const std::vector<std::pair<const char*, std::shared_ptr<Control>>> named {
            { "PART_IconPresenter", parts.icon },
            { "PART_TitleTextBlock", parts.title },
            { "PART_ContentPresenter", parts.content },
            { "PART_MinimizeButton", parts.minimize },
            { "PART_MaximizeButton", parts.maximize },
            { "PART_MaximizeGlyph", parts.maximizeGlyph },
            { "PART_RestoreGlyph", parts.restoreGlyph },
            { "PART_CloseButton", parts.close },
        };
        context.RegisterPart("PART_Root", parts.root);
        // Each part needs both steps: AddChild puts it into the tree that the template returns,
        // and RegisterPart makes it known under the name the title bar asks for.
        for (const auto& [name, part] : named) {
            parts.root->AddChild(part);
            context.RegisterPart(name, part);
        }
        return parts.root;
    });
}

// A window with a fake backend whose content is a templated title bar laid
// out over the top 400 x 32 of the window.
struct TitleBarWindowFixture {
    // Builds the bar in the order it needs: backend into the window, template onto the bar, bar
    // into the window, then template and layout by hand, since no frame runs here.
    TitleBarWindowFixture()
    {
        auto fake = std::make_unique<FakeWindowBackend>();
        // The raw pointer and the shared log are taken now because the move into SetBackend leaves
        // `fake` empty.
        backend = fake.get();
        calls = fake->calls;
        window->SetBackend(std::move(fake));
        titleBar->SetTemplate(FullTitleBarTemplate(parts));
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(titleBar)));
        titleBar->ApplyTemplate();
        // The 400 x 32 layout gives the bar its bounds, which the press test's edge cases at x = 0
        // and x = 400 are measured against.
        titleBar->Measure(Size { 400, 32 });
        titleBar->Arrange(Rect { 0, 0, 400, 32 });
        // Drops whatever the setup wrote into the log, so a test can compare the whole log with
        // the calls it expects.
        calls->clear();
    }
    // A destructor body runs before the members are destroyed, so the window, the bar and the
    // parts still exist while the native resources are released.
    ~TitleBarWindowFixture() { window->GetLifecycleCoordinator().DisposeNativeResourcesNow(); }

    // Presses at the point from the source and answers whether the press was handled.
    bool Press(Visual& source, PointerButton button, std::int32_t clickCount, Point point = { 10, 10 })
    {
        // The point goes into the event as given and does not depend on the source, so a case can
        // press the title part at a position outside the bar.
        PointerEventArgs args(point, button, KeyModifier::None, clickCount);
        source.RaiseEvent(Visual::PointerPressedEvent(), args);
        // The handled flag lives in `args`, so it is read after RaiseEvent has returned.
        return args.IsHandled();
    }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<TitleBar> titleBar = std::make_shared<TitleBar>();
    // The template made in the constructor refers to this member, so a fixture must not be copied
    // or moved once it is built.
    TitleBarParts parts;
    // Does not own the backend, which was handed to the window.
    FakeWindowBackend* backend = nullptr;
    // Shared with the fake backend, so the log stays readable whatever happens to the backend
    // itself.
    std::shared_ptr<std::vector<std::string>> calls;
};

// No template is applied here: the names come from the title bar type, in the order in which a
// visitor is given them.
TEST(TitleBar, ReportsItsNinePartsInOrderAndIsNeverFocusable)
{
    std::vector<std::string> names;
    // Part names are stored interned, so each key is turned back into text. Appending in visiting
    // order lets a single vector comparison catch a missing, extra, repeated or misplaced name.
    auto collect = [&names](const TemplatePartKey& key) { names.emplace_back(StringInterner::GetString(key.name)); };
    TitleBar titleBar;
    titleBar.VisitTemplatePartNames(TemplatePartVisitor::For(collect));

    EXPECT_EQ(names,
        (std::vector<std::string> { "PART_Root", "PART_IconPresenter", "PART_TitleTextBlock", "PART_ContentPresenter",
            "PART_MinimizeButton", "PART_MaximizeButton", "PART_MaximizeGlyph", "PART_RestoreGlyph",
            "PART_CloseButton" }));
    EXPECT_FALSE(titleBar.GetIsFocusable());
}

// Checks the roles that the parts have once the template is applied, then that later property
// changes reach the parts.
TEST(TitleBar, GivesItsPartsChromeRolesAndBindsThemToItsProperties)
{
    TitleBarWindowFixture fixture;
    const TitleBarParts& parts = fixture.parts;
    TitleBar& titleBar = *fixture.titleBar;

    struct Case {
        const char* name;
        const Visual* part;
        WindowChromeRole role;
    };
    // The last two rows expect no role. The title bar has none itself, yet a press on its own
    // background still drags, as the caption press test shows.
    const Case cases[] = {
        { "root", parts.root.get(), WindowChromeRole::Caption },
        { "icon", parts.icon.get(), WindowChromeRole::SystemMenu },
        { "title", parts.title.get(), WindowChromeRole::Caption },
        { "content", parts.content.get(), WindowChromeRole::Caption },
        { "minimize", parts.minimize.get(), WindowChromeRole::MinimizeButton },
        { "maximize", parts.maximize.get(), WindowChromeRole::MaximizeButton },
        { "close", parts.close.get(), WindowChromeRole::CloseButton },
        { "maximize glyph", parts.maximizeGlyph.get(), WindowChromeRole::None },
        { "the title bar itself", &titleBar, WindowChromeRole::None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowChrome::GetRole(*c.part), c.role) << c.name;

    titleBar.SetTitle("Settings");
    // The icon and the content get two different controls, so a binding that mixed them up would
    // fail the comparisons below.
    auto iconElement = std::make_shared<Control>();
    titleBar.SetIcon(ContentValue(std::static_pointer_cast<Visual>(iconElement)));
    auto extra = std::make_shared<Control>();
    titleBar.SetContent(ContentValue(std::static_pointer_cast<Visual>(extra)));
    // The properties were set after the template was applied, so these checks need a live link and
    // would fail if values were copied once at apply time.
    EXPECT_EQ(parts.title->GetText(), "Settings");
    EXPECT_EQ(parts.icon->GetContent().GetElement(), iconElement);
    EXPECT_EQ(parts.content->GetContent().GetElement(), extra);
}

TEST(TitleBar, ShowsEachButtonTitleAndIconOnlyWhileItsPropertySaysSo)
{
    TitleBarWindowFixture fixture;
    const TitleBarParts& parts = fixture.parts;
    TitleBar& titleBar = *fixture.titleBar;
    EXPECT_TRUE(parts.minimize->GetIsVisible());
    EXPECT_TRUE(parts.maximize->GetIsVisible());
    EXPECT_TRUE(parts.close->GetIsVisible());
    EXPECT_TRUE(parts.title->GetIsVisible());
    EXPECT_FALSE(parts.icon->GetIsVisible()) << "no icon yet";

    titleBar.SetIsMinimizeButtonVisible(false);
    titleBar.SetIsMaximizeButtonVisible(false);
    // These two go through the properties themselves, while the two above use setters, so both
    // ways of changing a value are covered.
    titleBar.SetValue(TitleBar::IsCloseButtonVisibleProperty(), false);
    titleBar.SetValue(TitleBar::IsTitleVisibleProperty(), false);
    // The icon is plain data here rather than an element: its presenter shows because there is
    // content, whatever its kind.
    titleBar.SetIcon(ContentValue::FromData(std::string("icon")));
    EXPECT_FALSE(parts.minimize->GetIsVisible());
    EXPECT_FALSE(parts.maximize->GetIsVisible());
    EXPECT_FALSE(parts.close->GetIsVisible());
    EXPECT_FALSE(parts.title->GetIsVisible());
    EXPECT_TRUE(parts.icon->GetIsVisible());

    // An empty ContentValue counts as no icon, so the presenter hides again.
    titleBar.SetIcon(ContentValue {});
    EXPECT_FALSE(parts.icon->GetIsVisible());
}

// A click changes the requested state, while the pseudo-class and the glyphs follow the state that
// the platform reports. The test therefore plays the platform's part between clicks.
TEST(TitleBar, ButtonsMinimizeMaximizeRestoreAndCloseTheirWindow)
{
    TitleBarWindowFixture fixture;
    const TitleBarParts& parts = fixture.parts;
    Window& window = *fixture.window;

    parts.minimize->PerformClick();
    EXPECT_EQ(window.GetRequestedWindowState(), WindowState::Minimized);
    // The minimized state was requested but never reported by the platform, so this click still
    // asks for Maximized.
    parts.maximize->PerformClick();
    EXPECT_EQ(window.GetRequestedWindowState(), WindowState::Maximized);

    // Once the platform reports Maximized, the same button asks for Normal on its next click.
    window.OnPlatformWindowStateChanged(WindowState::Maximized);
    EXPECT_TRUE(fixture.titleBar->HasPseudoClass("maximized"));
    EXPECT_FALSE(parts.maximizeGlyph->GetIsVisible());
    EXPECT_TRUE(parts.restoreGlyph->GetIsVisible());
    parts.maximize->PerformClick();
    EXPECT_EQ(window.GetRequestedWindowState(), WindowState::Normal);

    window.OnPlatformWindowStateChanged(WindowState::Normal);
    EXPECT_FALSE(fixture.titleBar->HasPseudoClass("maximized"));
    EXPECT_TRUE(parts.maximizeGlyph->GetIsVisible());
    EXPECT_FALSE(parts.restoreGlyph->GetIsVisible());

    // The requested state is Normal at this point, so a click that ignored the setting would show
    // up as Maximized.
    window.SetCanMaximize(false);
    parts.maximize->PerformClick();
    EXPECT_EQ(window.GetRequestedWindowState(), WindowState::Normal) << "a window that may not maximize stays";

    std::vector<WindowCloseReason> closeRequests;
    Subscription closing = window.SubscribeClosing([&](Window&, WindowClosingEventArgs& args) {
        closeRequests.push_back(args.Reason);
        // Refusing the close keeps the window open, which lets the test tell a request to close
        // from a close that cannot be stopped.
        args.Cancel = true;
    });
    parts.close->PerformClick();
    EXPECT_EQ(closeRequests, (std::vector<WindowCloseReason> { WindowCloseReason::Programmatic }))
        << "the close button asks, so a Closing handler may refuse";
    EXPECT_FALSE(window.IsClosed());
}

// Raises one press per case and compares both the backend calls and the handled flag. The two are
// independent: a double click on a window that may not maximize calls nothing but is still
// handled.
TEST(TitleBar, CaptionPressesDragMaximizeOrOpenTheSystemMenu)
{
    // The enumerators index the `sources` array below, so both must keep the same order; Icon, for
    // example, is 1 and picks the second entry.
    enum class Source { Title, Icon, Root, TitleBar, MaximizeButton, ClientContent };
    struct Case {
        const char* name;
        Source source;
        PointerButton button;
        std::int32_t clickCount;
        bool canMaximize;
        Point point;
        std::vector<std::string> expectedCalls;
        bool expectedHandled;
    };
    const Point inside { 10, 10 };
    // The last two rows pin the bar's horizontal range as half open: x = 0 drags, while x = 400,
    // equal to the width, is outside and neither drags nor is handled.
    const Case cases[] = {
        { "left press on the title drags", Source::Title, PointerButton::Left, 1, true, inside, { "BeginMoveDrag" },
            true },
        { "left press on the bar's own background drags", Source::TitleBar, PointerButton::Left, 1, true, inside,
            { "BeginMoveDrag" }, true },
        { "double click on the caption maximizes", Source::Root, PointerButton::Left, 2, true, inside,
            { "SetWindowState" }, true },
        { "double click where maximizing is not allowed", Source::Title, PointerButton::Left, 2, false, inside, {},
            true },
        { "right press on the icon opens the system menu", Source::Icon, PointerButton::Right, 1, true, inside,
            { "ShowSystemMenu" }, true },
        { "left press on the maximize button is the button's", Source::MaximizeButton, PointerButton::Left, 1, true,
            inside, {}, true },
        { "right press on the maximize button ends at its role", Source::MaximizeButton, PointerButton::Right, 1, true,
            inside, {}, false },
        { "press on client content inside the caption", Source::ClientContent, PointerButton::Left, 1, true, inside,
            {}, false },
        { "middle press is ignored", Source::Title, PointerButton::Middle, 1, true, inside, {}, false },
        { "right edge is outside", Source::Title, PointerButton::Left, 1, true, { 400, 10 }, {}, false },
        { "left edge is inside", Source::Title, PointerButton::Left, 1, true, { 0, 0 }, { "BeginMoveDrag" }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window, so a state request or a drag from one case cannot affect
        // the next.
        TitleBarWindowFixture fixture;
        fixture.window->SetCanMaximize(c.canMaximize);
        auto client = std::make_shared<Control>();
        // The Client role marks content that sits inside the caption area but keeps its presses
        // for itself; without it this row would not differ from a press on the caption.
        WindowChrome::SetRole(*client, WindowChromeRole::Client);
        fixture.parts.root->AddChild(client);
        // Cleared again because the window and its tree were changed after the fixture's own
        // clear.
        fixture.calls->clear();
        // Listed in the order of the Source enumerators.
        Visual* sources[] = { fixture.parts.title.get(), fixture.parts.icon.get(), fixture.parts.root.get(),
            fixture.titleBar.get(), fixture.parts.maximize.get(), client.get() };

        const bool handled = fixture.Press(*sources[static_cast<int>(c.source)], c.button, c.clickCount, c.point);

        EXPECT_EQ(*fixture.calls, c.expectedCalls);
        EXPECT_EQ(handled, c.expectedHandled);
    }
}

TEST(TitleBar, APressAlreadyHandledIsLeftAlone)
{
    TitleBarWindowFixture fixture;
    // The title part marks the press handled before the title bar acts on it. The same press
    // without this handler gives BeginMoveDrag in the test above.
    Subscription handler = fixture.parts.title->SubscribeHandler(
        Visual::PointerPressedEvent(), [](LogicalObject&, RoutedEventArgs& args) { args.SetHandled(); }, nullptr,
        RoutingStrategies::Bubble, false);

    // The result is not checked, since the handler itself makes it true; the empty log is the
    // evidence.
    fixture.Press(*fixture.parts.title, PointerButton::Left, 1);

    EXPECT_EQ(*fixture.calls, std::vector<std::string> {});
}

TEST(TitleBar, InactiveFollowsTheWindowsActivationWhileAttached)
{
    TitleBarWindowFixture fixture;
    TitleBar& titleBar = *fixture.titleBar;
    // A new window has not been told that it has the focus, so the bar starts out inactive.
    EXPECT_TRUE(titleBar.HasPseudoClass("inactive"));

    fixture.window->OnPlatformInputStateChanged(WindowInputState { 1, WindowInputState::FocusInWindow });
    EXPECT_FALSE(titleBar.HasPseudoClass("inactive"));
    fixture.window->OnPlatformInputStateChanged(WindowInputState { 0, WindowInputState::FocusElsewhere });
    EXPECT_TRUE(titleBar.HasPseudoClass("inactive"));

    // The content is removed while the bar is inactive. If it were still listening, the activation
    // that follows would clear the pseudo-class and fail the last check.
    fixture.window->ClearContent();
    fixture.window->OnPlatformInputStateChanged(WindowInputState { 1, WindowInputState::FocusInWindow });
    EXPECT_TRUE(titleBar.HasPseudoClass("inactive")) << "a detached title bar no longer listens";
}

// A visual root that is not a window.
class TitleBarTestRoot final : public Grid, public Testing::InertVisualRoot {
public:
    // Attaching takes a pointer to the root itself, so it happens here, after construction.
    // Instances made without Create are not attached.
    static std::shared_ptr<TitleBarTestRoot> Create()
    {
        auto root = std::make_shared<TitleBarTestRoot>();
        root->AttachToVisualRoot(root.get());
        root->AttachToLogicalRoot(root.get());
        return root;
    }
    ~TitleBarTestRoot() override
    {
        // Detaching needs the whole object as the root, so it is done here and not left to the
        // base classes. The two attachments are tested apart because either may be absent.
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
        if (IsAttachedToLogicalRoot())
            DetachFromLogicalRoot(this);
    }
};

TEST(TitleBar, OutsideAWindowItIsInactiveAndItsButtonsOnlyTakeTheClick)
{
    TitleBarParts parts;
    auto titleBar = std::make_shared<TitleBar>();
    titleBar->SetTemplate(FullTitleBarTemplate(parts));
    // The template is applied before the bar joins a tree, so the parts already exist when the bar
    // is attached to a root that is not a window.
    titleBar->ApplyTemplate();
    // Declared after the bar and the parts, the host is released first and can detach while they
    // still exist.
    auto host = TitleBarTestRoot::Create();
    host->AddChild(titleBar);
    titleBar->Measure(Size { 400, 32 });
    titleBar->Arrange(Rect { 0, 0, 400, 32 });

    EXPECT_TRUE(titleBar->HasPseudoClass("inactive"));
    EXPECT_FALSE(titleBar->HasPseudoClass("maximized"));
    for (ButtonBase* button : { parts.minimize.get(), parts.maximize.get(), parts.close.get() }) {
        // New arguments for each button, since a handled flag left by one click would make the
        // next check meaningless.
        RoutedEventArgs args;
        button->RaiseEvent(ButtonBase::ClickEvent(), args);
        EXPECT_TRUE(args.IsHandled());
    }
    // Unlike a button click, a caption press is left unhandled when there is no window to drag.
    PointerEventArgs press(Point { 1, 1 }, PointerButton::Left, KeyModifier::None, 1);
    parts.title->RaiseEvent(Visual::PointerPressedEvent(), press);
    EXPECT_FALSE(press.IsHandled());
}

TEST(TitleBar, AppliesATemplateWithoutButtonsAndReportsItselfToAutomation)
{
    std::shared_ptr<Control> root;
    // Supplies just a root and a close part of the wrong type, so the other seven parts are
    // absent.
    auto bare = ControlTemplate<TitleBar>::Create([&root](TitleBar&, TemplateBuildContext& context) {
        root = std::make_shared<Control>();
        context.RegisterPart("PART_Root", root);
        context.RegisterPart("PART_CloseButton", std::make_shared<Control>()); // not a button: absent
        return root;
    });
    auto titleBar = std::make_shared<TitleBar>();
    titleBar->SetTemplate(bare);
    // Set before the template is applied, so ApplyTemplate has a visibility value to bring to a
    // maximize button that is not there, and must not throw over it.
    titleBar->SetIsMaximizeButtonVisible(false);

    EXPECT_NO_THROW(titleBar->ApplyTemplate());
    EXPECT_EQ(WindowChrome::GetRole(*root), WindowChromeRole::Caption);
    // The cast gives null for another kind of peer; the ASSERT then ends the test before the
    // pointer is used.
    auto peer = std::dynamic_pointer_cast<RoleAutomationPeer>(titleBar->GetAutomationPeer());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Custom);
    EXPECT_EQ(peer->GetClassName(), "TitleBar");
}

} // namespace
} // namespace Tovalin
