/*
 * Checks how Expander's IsExpanded value reaches its template parts, pseudo-classes, events and
 * automation peer. Helper functions build lists of parts; most tests apply one with
 * ApplyPartsTemplate, change the state through the property, a header button click or the peer,
 * and compare a snapshot from ViewOf with ExpectedView. ExpanderEventLog takes further snapshots
 * inside the event handlers, which also tests the order of part updates and events. ViewOf
 * dereferences its lookups, so a template with the five parts it reads must be applied first.
 */
#include "tovalin/library/content/Expander.h"

#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/AutomationPattern.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/automation/ExpandAutomationPeer.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/tree/NameScope.h"

#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::CodeTemplatePart;
using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

// Parts a test can read back: the expander's own, else its header button's.
template <class T>
std::shared_ptr<T> ExpanderPart(const Expander& expander, const char* name)
{
    if (const auto scope = expander.GetTemplateNameScope()) {
        // A part of the wrong type fails the cast and counts as not found here, so the search goes
        // on in the header button.
        if (auto part = std::dynamic_pointer_cast<T>(scope->Find(std::string_view(name))))
            return part;
        // In the nested layout the name is known only to the button's own scope, which the
        // expander's scope does not search.
        if (auto button = std::dynamic_pointer_cast<ToggleButton>(scope->Find(std::string_view("PART_HeaderButton")))) {
            if (const auto buttonScope = button->GetTemplateNameScope())
                return std::dynamic_pointer_cast<T>(buttonScope->Find(std::string_view(name)));
        }
    }
    // Reached when the expander has no template scope, or has no header button with a scope of its
    // own. A failed lookup inside the button's scope gives null as well, so callers that
    // dereference the result need a template that holds the part.
    return nullptr;
}

// These three parts are the ones whose absence is reported by name. The list has no header
// presenter, so it cannot be applied on its own. The header button has to stay first, because
// ExpanderNestedParts replaces the factory of the front entry.
std::vector<CodeTemplatePart> ExpanderCoreParts()
{
    return {
        MakeCodeTemplatePart<ToggleButton>("PART_HeaderButton"),
        MakeCodeTemplatePart<Control>("PART_ContentRoot"),
        MakeCodeTemplatePart<ContentPresenter>("PART_ContentPresenter"),
    };
}

// Puts the header presenter and both glyphs beside the core parts, so ExpanderPart finds them in
// the expander's own scope.
std::vector<CodeTemplatePart> ExpanderFlatParts()
{
    std::vector<CodeTemplatePart> parts = ExpanderCoreParts();
    parts.push_back(MakeCodeTemplatePart<ContentPresenter>("PART_HeaderPresenter"));
    parts.push_back(MakeCodeTemplatePart<Control>("PART_CollapsedGlyph"));
    parts.push_back(MakeCodeTemplatePart<Control>("PART_ExpandedGlyph"));
    return parts;
}

// The header presenter and glyphs live in the header button's own template.
std::vector<CodeTemplatePart> ExpanderNestedParts()
{
    std::vector<CodeTemplatePart> parts = ExpanderCoreParts();
    // Only the factory of the front entry changes. Its name stays PART_HeaderButton, so the
    // expander still finds the button under the name it requires.
    parts.front().make = [] {
        auto button = std::make_shared<ToggleButton>();
        button->SetTemplate(Testing::MakePartsTemplate<ToggleButton>({
            MakeCodeTemplatePart<ContentPresenter>("PART_HeaderPresenter"),
            MakeCodeTemplatePart<Control>("PART_CollapsedGlyph"),
            MakeCodeTemplatePart<Control>("PART_ExpandedGlyph"),
        }));
        return std::static_pointer_cast<Visual>(button);
    };
    return parts;
}

// What each part shows; checked after every change.
struct ExpanderView {
    // Optional because a toggle button can be indeterminate. An empty value equals neither true
    // nor false, so such a button never matches an ExpectedView.
    std::optional<bool> headerChecked;
    bool contentRootVisible = false;
    bool contentPresenterVisible = false;
    bool collapsedGlyphVisible = false;
    bool expandedGlyphVisible = false;
    bool expandedClass = false;
    bool collapsedClass = false;

    // Compares all fields, so a new one is included at once. It must also be added, in the same
    // position, to the initialisers in ViewOf and ExpectedView; left out at the end of both, it
    // would be false on each side and test nothing.
    friend bool operator==(const ExpanderView&, const ExpanderView&) = default;
};

// Reads the parts afresh on each call. The values are listed in the field order of ExpanderView,
// and neighbouring bools would swap without a compile error.
ExpanderView ViewOf(const Expander& expander)
{
    return ExpanderView {
        ExpanderPart<ToggleButton>(expander, "PART_HeaderButton")->GetIsCheckedValue(),
        ExpanderPart<Control>(expander, "PART_ContentRoot")->GetIsVisible(),
        ExpanderPart<ContentPresenter>(expander, "PART_ContentPresenter")->GetIsVisible(),
        ExpanderPart<Control>(expander, "PART_CollapsedGlyph")->GetIsVisible(),
        ExpanderPart<Control>(expander, "PART_ExpandedGlyph")->GetIsVisible(),
        expander.HasPseudoClass("expanded"),
        expander.HasPseudoClass("collapsed"),
    };
}

// Only the collapsed glyph and the collapsed class run against the flag. For false the result is
// unchecked, both content parts hidden, collapsed glyph shown, expanded glyph hidden, expanded
// class off and collapsed class on.
ExpanderView ExpectedView(bool expanded)
{
    return ExpanderView { expanded, expanded, expanded, !expanded, expanded, expanded, !expanded };
}

// The events in order, each with the view at the time it was raised once a
// template is applied.
struct ExpanderEventLog {
    // The handlers keep this log's address and the expander's, and nothing here removes them. The
    // log must therefore stay in place for as long as the expander can raise events.
    explicit ExpanderEventLog(Expander& expander)
    {
        expander.AddHandler(Expander::ExpandingEvent(), [this, &expander](LogicalObject&, RoutedEventArgs&) {
            Record("Expanding", expander);
        });
        expander.AddHandler(Expander::CollapsedEvent(), [this, &expander](LogicalObject&, RoutedEventArgs&) {
            Record("Collapsed", expander);
        });
    }

    void Record(const char* event, const Expander& expander)
    {
        // The name is stored even without a template, while the view needs one. That makes views
        // shorter than events when a change comes before the template, so the two can be matched
        // by index only if the template was applied first.
        events.push_back(event);
        if (expander.GetTemplateNameScope() != nullptr)
            views.push_back(ViewOf(expander));
    }

    std::vector<std::string> events;
    std::vector<ExpanderView> views;
};

TEST(Expander, StartsCollapsedWithoutAnEvent)
{
    auto expander = std::make_shared<Expander>();
    EXPECT_FALSE(expander->GetIsExpanded());
    EXPECT_TRUE(expander->HasPseudoClass("collapsed"));
    EXPECT_FALSE(expander->HasPseudoClass("expanded"));
    // Attached before the template, so an event raised while the parts are first brought in line
    // would be caught.
    ExpanderEventLog log(*expander);
    Testing::ApplyPartsTemplate(*expander, ExpanderFlatParts());
    EXPECT_EQ(ViewOf(*expander), ExpectedView(false));
    EXPECT_TRUE(log.events.empty());
}

// Both layouts behave alike: the events come after the parts are in line.
TEST(Expander, IsExpandedDrivesThePartsAndRaisesOneEventPerChange)
{
    struct Case {
        const char* name;
        std::vector<CodeTemplatePart> (*parts)();
    };
    const Case cases[] = {
        { "parts in the expander's template", &ExpanderFlatParts },
        { "parts in the header button's template", &ExpanderNestedParts },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto expander = std::make_shared<Expander>();
        Testing::ApplyPartsTemplate(*expander, c.parts());
        // Attached after the template, so each recorded event also has a view.
        ExpanderEventLog log(*expander);

        expander->SetIsExpanded(true);
        EXPECT_EQ(ViewOf(*expander), ExpectedView(true));
        // Writing the value it already has must raise nothing: the three writes true, true, false
        // give two events.
        expander->SetIsExpanded(true);
        expander->SetIsExpanded(false);
        EXPECT_EQ(ViewOf(*expander), ExpectedView(false));

        EXPECT_EQ(log.events, (std::vector<std::string> { "Expanding", "Collapsed" }));
        ASSERT_EQ(log.views.size(), 2u);
        // These views were taken inside the handlers. An expander that raised the event first and
        // updated its parts afterwards would pass the checks above but fail here.
        EXPECT_EQ(log.views[0], ExpectedView(true));
        EXPECT_EQ(log.views[1], ExpectedView(false));
    }
}

TEST(Expander, ChangeBeforeTheTemplateReachesThePartsWhenItIsApplied)
{
    auto expander = std::make_shared<Expander>();
    ExpanderEventLog log(*expander);
    expander->SetIsExpanded(true);
    // The event and the pseudo-classes do not wait for a template; only the parts have to catch up
    // later.
    EXPECT_EQ(log.events, (std::vector<std::string> { "Expanding" }));
    EXPECT_TRUE(expander->HasPseudoClass("expanded"));
    EXPECT_FALSE(expander->HasPseudoClass("collapsed"));

    Testing::ApplyPartsTemplate(*expander, ExpanderFlatParts());
    EXPECT_EQ(ViewOf(*expander), ExpectedView(true));
    // With two states a click moves between checked and unchecked. A third state would add an
    // indeterminate step, which the expander reads as collapsed.
    EXPECT_FALSE(ExpanderPart<ToggleButton>(*expander, "PART_HeaderButton")->GetValue<bool>(ToggleButton::IsThreeStateProperty()));
    // Bringing new parts in line with the existing value is not a change, so the count stays at
    // one.
    EXPECT_EQ(log.events.size(), 1u);
}

// The header button's click sets IsExpanded as a current value, so a style
// that supplies it stays its source and its next value wins.
TEST(Expander, HeaderButtonTogglesBothWaysAndKeepsTheValueSource)
{
    auto expander = std::make_shared<Expander>();
    // Gives the value a style source while leaving the expander collapsed, so the test can later
    // see whether the clicks replaced that source.
    expander->SetValue(Expander::IsExpandedProperty(), ValueBox::Box(false), ValueSource::Style, ValueKind::Default, {});
    Testing::ApplyPartsTemplate(*expander, ExpanderFlatParts());
    ExpanderEventLog log(*expander);
    auto button = ExpanderPart<ToggleButton>(*expander, "PART_HeaderButton");

    button->PerformClick();
    EXPECT_TRUE(expander->GetIsExpanded());
    EXPECT_EQ(ViewOf(*expander), ExpectedView(true));
    button->PerformClick();
    EXPECT_FALSE(expander->GetIsExpanded());
    EXPECT_EQ(ViewOf(*expander), ExpectedView(false));
    EXPECT_EQ(log.events, (std::vector<std::string> { "Expanding", "Collapsed" }));

    // Leaves the expander open while the style's last value is still false.
    button->PerformClick();
    ASSERT_TRUE(expander->GetIsExpanded());
    // The style goes to true first, so that the false after it differs from the style's previous
    // value. Had the click stored a local value, that would outrank the style and the expander
    // would stay open.
    expander->SetValue(Expander::IsExpandedProperty(), ValueBox::Box(true), ValueSource::Style, ValueKind::Default, {});
    expander->SetValue(Expander::IsExpandedProperty(), ValueBox::Box(false), ValueSource::Style, ValueKind::Default, {});
    EXPECT_FALSE(expander->GetIsExpanded());
    EXPECT_EQ(ViewOf(*expander), ExpectedView(false));
}

TEST(Expander, IndeterminateHeaderButtonCountsAsCollapsed)
{
    auto expander = std::make_shared<Expander>();
    Testing::ApplyPartsTemplate(*expander, ExpanderFlatParts());
    expander->SetIsExpanded(true);
    auto button = ExpanderPart<ToggleButton>(*expander, "PART_HeaderButton");
    // The empty optional is the indeterminate state. The view expected below has headerChecked
    // false, not empty, so the expander must also write its collapsed state back to the button.
    button->SetCurrentValue(ToggleButton::IsCheckedProperty(), ValueBox::Box(std::optional<bool>()));
    EXPECT_FALSE(expander->GetIsExpanded());
    EXPECT_EQ(ViewOf(*expander), ExpectedView(false));
}

// A handler that sets IsExpanded back starts a new change of its own.
TEST(Expander, HandlerThatUndoesTheChangeRaisesTheOppositeEvent)
{
    auto expander = std::make_shared<Expander>();
    Testing::ApplyPartsTemplate(*expander, ExpanderFlatParts());
    ExpanderEventLog log(*expander);
    // Added after the log's own handler, so "Expanding" is recorded before this one starts the
    // nested change. When the click returns, the outer change must not put the parts back to
    // expanded.
    expander->AddHandler(Expander::ExpandingEvent(),
        [&](LogicalObject&, RoutedEventArgs&) { expander->SetIsExpanded(false); });

    ExpanderPart<ToggleButton>(*expander, "PART_HeaderButton")->PerformClick();
    EXPECT_FALSE(expander->GetIsExpanded());
    EXPECT_EQ(ViewOf(*expander), ExpectedView(false));
    EXPECT_EQ(log.events, (std::vector<std::string> { "Expanding", "Collapsed" }));
}

TEST(Expander, BindsHeaderAndContentToTheirPresenters)
{
    auto expander = std::make_shared<Expander>();
    Testing::ApplyPartsTemplate(*expander, ExpanderNestedParts());
    // Header and content are set after the template is applied, so the bindings have to follow
    // later changes. In this layout the header also has to reach a presenter inside the button's
    // template.
    expander->SetHeader(ContentValue::FromData(std::string("Details")));
    expander->SetContent(ContentValue::FromData(std::string("Body")));
    EXPECT_EQ(ExpanderPart<ContentPresenter>(*expander, "PART_HeaderPresenter")->GetContent(), expander->GetHeader());
    EXPECT_EQ(ExpanderPart<ContentPresenter>(*expander, "PART_ContentPresenter")->GetContent(), expander->GetContent());
}

TEST(Expander, TemplateWithoutARequiredPartOrAHeaderPresenterFails)
{
    struct Case {
        const char* name;
        std::vector<CodeTemplatePart> parts;
        std::string message;
    };
    // Starts from the complete flat list and drops one name, so each case fails for a single
    // reason.
    auto without = [](const char* name) {
        std::vector<CodeTemplatePart> parts = ExpanderFlatParts();
        std::erase_if(parts, [name](const CodeTemplatePart& part) { return part.name == name; });
        return parts;
    };
    // Keeps the name but builds a Panel, which is neither a ToggleButton nor a ContentPresenter.
    // The part is then found by name but not by type.
    auto retyped = [](const char* name) {
        std::vector<CodeTemplatePart> parts = ExpanderFlatParts();
        for (CodeTemplatePart& part : parts) {
            if (part.name == name)
                part.make = [] { return std::static_pointer_cast<Visual>(std::make_shared<Panel>()); };
        }
        return parts;
    };
    const std::string required = "Required template part is missing or has a different type: ";
    // Missing and wrongly typed parts give the same message. With the empty list three required
    // parts are absent and PART_HeaderButton is the one named, so it is checked first. A header
    // presenter is not checked by name: its absence shows up when its binding gets a null target.
    const Case cases[] = {
        { "no header button", without("PART_HeaderButton"), required + "PART_HeaderButton" },
        { "header button of another type", retyped("PART_HeaderButton"), required + "PART_HeaderButton" },
        { "no content root", without("PART_ContentRoot"), required + "PART_ContentRoot" },
        { "no content presenter", without("PART_ContentPresenter"), required + "PART_ContentPresenter" },
        { "content presenter of another type", retyped("PART_ContentPresenter"), required + "PART_ContentPresenter" },
        { "the first missing part is named", {}, required + "PART_HeaderButton" },
        { "no header presenter anywhere", ExpanderCoreParts(), "Template binding target cannot be null." },
        { "header presenter of another type", retyped("PART_HeaderPresenter"), "Template binding target cannot be null." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto expander = std::make_shared<Expander>();
        EXPECT_EQ(ExceptionMessageOf([&] { Testing::ApplyPartsTemplate(*expander, c.parts); }), c.message);
    }
}

TEST(Expander, OptionalGlyphsMayBeMissingOrOfAnotherType)
{
    std::vector<CodeTemplatePart> parts = ExpanderCoreParts();
    parts.push_back(MakeCodeTemplatePart<ContentPresenter>("PART_HeaderPresenter"));
    // A plain Visual is not a Control, and the collapsed glyph is left out altogether. Neither may
    // stop the template or the change of state. ViewOf cannot be used here, since it dereferences
    // both glyphs as Control.
    parts.push_back(MakeCodeTemplatePart<Visual>("PART_ExpandedGlyph"));
    auto expander = std::make_shared<Expander>();
    Testing::ApplyPartsTemplate(*expander, parts);
    expander->SetIsExpanded(true);
    EXPECT_TRUE(ExpanderPart<Control>(*expander, "PART_ContentRoot")->GetIsVisible());
    EXPECT_TRUE(ExpanderPart<Visual>(*expander, "PART_ExpandedGlyph")->GetIsVisible());
}

// Gives null when the expander's peer is of another type, so the tests assert the result before
// using it.
std::shared_ptr<ExpandAutomationPeer> ExpanderPeerOf(Expander& expander)
{
    return std::dynamic_pointer_cast<ExpandAutomationPeer>(expander.GetAutomationPeer());
}

TEST(ExpandAutomationPeer, ExpandsCollapsesAndReportsEachChange)
{
    auto expander = std::make_shared<Expander>();
    Testing::ApplyPartsTemplate(*expander, ExpanderFlatParts());
    const std::shared_ptr<ExpandAutomationPeer> peer = ExpanderPeerOf(*expander);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Expander);
    EXPECT_EQ(peer->GetClassName(), "Expander");
    // The peer itself is the provider. The cast selects its interface subobject, whose address can
    // differ from that of the peer object.
    EXPECT_EQ(peer->GetPattern(AutomationPattern::ExpandCollapse), static_cast<IExpandCollapseProvider*>(peer.get()));
    std::vector<AutomationPropertyChangedEventArgs> changes;
    // The callback writes to changes by reference. Declared after that vector, the subscription is
    // destroyed before it.
    Subscription subscription
        = peer->SubscribePropertyChanged([&](const AutomationPropertyChangedEventArgs& args) { changes.push_back(args); });
    ExpanderEventLog log(*expander);

    EXPECT_EQ(peer->GetExpandCollapseState(), ExpandCollapseState::Collapsed);
    peer->Expand();
    EXPECT_EQ(peer->GetExpandCollapseState(), ExpandCollapseState::Expanded);
    EXPECT_EQ(ViewOf(*expander), ExpectedView(true));
    // Expanding an open expander neither throws nor reports anything, so only the Collapse after
    // it adds a change.
    peer->Expand();
    peer->Collapse();
    EXPECT_EQ(peer->GetExpandCollapseState(), ExpandCollapseState::Collapsed);
    // A change that did not come through the peer must be reported too.
    ExpanderPart<ToggleButton>(*expander, "PART_HeaderButton")->PerformClick();

    const auto state = [](ExpandCollapseState value) {
        return AutomationValue::FromExpandCollapseState(static_cast<std::int32_t>(value));
    };
    // Expand, Collapse and the click make three changes. The assertion also keeps the loop below
    // within the three rows of expected.
    ASSERT_EQ(changes.size(), 3u);
    const ExpandCollapseState expected[][2] = {
        { ExpandCollapseState::Collapsed, ExpandCollapseState::Expanded },
        { ExpandCollapseState::Expanded, ExpandCollapseState::Collapsed },
        { ExpandCollapseState::Collapsed, ExpandCollapseState::Expanded },
    };
    for (std::size_t index = 0; index < changes.size(); ++index) {
        EXPECT_EQ(changes[index].property, AutomationPropertyId::ExpandCollapseState) << index;
        EXPECT_EQ(changes[index].oldValue, state(expected[index][0])) << index;
        EXPECT_EQ(changes[index].newValue, state(expected[index][1])) << index;
    }
    EXPECT_EQ(log.events, (std::vector<std::string> { "Expanding", "Collapsed", "Expanding" }));
}

TEST(ExpandAutomationPeer, RefusesADisabledOrDeadOwner)
{
    auto expander = std::make_shared<Expander>();
    const std::shared_ptr<ExpandAutomationPeer> peer = ExpanderPeerOf(*expander);
    ASSERT_NE(peer, nullptr);
    // No template is needed here, because the peer checks its owner and not the parts.
    expander->SetIsEnabled(false);
    EXPECT_EQ(ExceptionMessageOf<AutomationElementNotEnabledException>([&] { peer->Expand(); }),
        "The automation element is not enabled.");
    EXPECT_FALSE(expander->GetIsExpanded());
    expander->SetIsEnabled(true);
    // Opened while enabled, so that Collapse would have real work to do; the refusal must come
    // before the value changes.
    expander->SetIsExpanded(true);
    expander->SetIsEnabled(false);
    EXPECT_EQ(ExceptionMessageOf<AutomationElementNotEnabledException>([&] { peer->Collapse(); }),
        "The automation element is not enabled.");
    EXPECT_TRUE(expander->GetIsExpanded());

    // The peer does not keep its owner alive. Once the last pointer is gone, even reading the
    // state throws.
    expander.reset();
    EXPECT_EQ(ExceptionMessageOf<AutomationElementNotAvailableException>([&] { peer->GetExpandCollapseState(); }),
        "The automation element is no longer available.");
}

} // namespace
} // namespace Tovalin
