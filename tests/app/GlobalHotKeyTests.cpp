#include "app/HotKeyActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::Key;
using Tovalin::KeyGesture;
using Tovalin::KeyModifierRole;
using Tovalin::PhysicalKey;
namespace Modifier = Tovalin::KeyModifier;

TEST(KeyGesturesConflict, ComparesKeysAndModifiersWithPrimaryCommandReadBothWays)
{
    struct Case {
        const char* what;
        KeyGesture a;
        KeyGesture b;
        bool conflict;
    };
    const KeyGesture primaryZ(Key::Z, KeyModifierRole::PrimaryCommand, 0);
    const Case cases[] = {
        { "same gesture", KeyGesture(Key::D1, Modifier::Alt), KeyGesture(Key::D1, Modifier::Alt), true },
        { "other modifiers", KeyGesture(Key::D1, Modifier::Alt), KeyGesture(Key::D1, Modifier::Control), false },
        { "other key", KeyGesture(Key::D1, Modifier::Alt), KeyGesture(Key::D2, Modifier::Alt), false },
        { "empty against empty", KeyGesture(), KeyGesture(), false },
        { "empty against a key", KeyGesture(), KeyGesture(Key::A, 0), false },
        { "primary as Control", primaryZ, KeyGesture(Key::Z, Modifier::Control), true },
        { "primary as Windows key", primaryZ, KeyGesture(Key::Z, Modifier::Super), true },
        { "primary against Alt", primaryZ, KeyGesture(Key::Z, Modifier::Alt), false },
        { "primary against no modifier", primaryZ, KeyGesture(Key::Z, 0), false },
        { "primary with Shift against Control+Shift", KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Modifier::Shift),
            KeyGesture(Key::Z, Modifier::Control | Modifier::Shift), true },
        { "primary with Shift against Control", KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Modifier::Shift),
            KeyGesture(Key::Z, Modifier::Control), false },
        { "both primary", primaryZ, KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, 0), true },
        { "physical against logical of the same letter", KeyGesture(PhysicalKey::KeyA, 0), KeyGesture(Key::A, 0),
            false },
        { "same physical key", KeyGesture(PhysicalKey::KeyA, Modifier::Alt), KeyGesture(PhysicalKey::KeyA, Modifier::Alt),
            true },
        { "other physical key", KeyGesture(PhysicalKey::KeyA, 0), KeyGesture(PhysicalKey::KeyB, 0), false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(KeyGesturesConflict(row.a, row.b), row.conflict);
        EXPECT_EQ(KeyGesturesConflict(row.b, row.a), row.conflict);
    }
}

TEST(GlobalHotKeyPolicy, EligibleRowsFollowBusyAndActive)
{
    struct Case {
        bool busy;
        bool active;
        std::vector<std::size_t> eligible;
    };
    auto range = [](std::size_t first, std::size_t last, std::vector<std::size_t> more = {}) {
        std::vector<std::size_t> ids;
        for (std::size_t id = first; id <= last; ++id)
            ids.push_back(id);
        ids.insert(ids.end(), more.begin(), more.end());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const Case cases[] = {
        { false, true, range(0, 31) },
        { false, false, range(0, 15, { 18, 19, 20 }) },
        { true, true, range(1, 15, { 19, 20 }) },
        { true, false, range(1, 15, { 19, 20 }) },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::Message() << "busy " << row.busy << " active " << row.active);
        std::vector<std::size_t> eligible;
        for (std::size_t id = 0; id < 40; ++id) {
            if (IsGlobalHotKeyEligible(id, row.busy, row.active))
                eligible.push_back(id);
        }
        EXPECT_EQ(eligible, row.eligible);
    }
}

TEST(GlobalHotKeyPolicy, DefaultsWantOnlyTheFirstFourRows)
{
    for (const bool active : { false, true }) {
        const GlobalHotKeySelection selection = SelectGlobalHotKeys(DefaultGlobalHotKeys(), false, active);
        EXPECT_TRUE(selection.duplicates.empty());
        for (std::size_t id = 0; id < InkCommandCount; ++id)
            EXPECT_EQ(selection.wanted[id].IsEmpty(), id > 3) << id;
        EXPECT_EQ(selection.wanted[0], KeyGesture(Key::D1, Modifier::Alt));
        EXPECT_EQ(selection.wanted[3], KeyGesture(Key::D4, Modifier::Alt));
    }
}

TEST(GlobalHotKeyPolicy, ADuplicateLosesToAnyEarlierRowEligibleOrNot)
{
    struct Case {
        const char* what;
        InkCommand first;
        KeyGesture firstGesture;
        InkCommand second;
        KeyGesture secondGesture;
        bool busy;
    };
    const KeyGesture altNine(Key::D9, Modifier::Alt);
    const Case cases[] = {
        { "both eligible", InkCommand::Hide, altNine, InkCommand::Mouse, altNine, false },
        // Clear is not wanted while busy, yet its gesture stays taken.
        { "earlier row not eligible", InkCommand::Clear, altNine, InkCommand::PointerHighlight, altNine, true },
        { "primary command against Control", InkCommand::Select, KeyGesture(Key::D9, Modifier::Control),
            InkCommand::Pen, KeyGesture(Key::D9, KeyModifierRole::PrimaryCommand, 0), false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        InkHotKeys gestures {};
        gestures[static_cast<std::size_t>(row.first)] = row.firstGesture;
        gestures[static_cast<std::size_t>(row.second)] = row.secondGesture;
        const GlobalHotKeySelection selection = SelectGlobalHotKeys(gestures, row.busy, true);
        EXPECT_EQ(selection.duplicates, std::vector<InkCommand> { row.second });
        EXPECT_TRUE(selection.wanted[static_cast<std::size_t>(row.second)].IsEmpty());
        EXPECT_EQ(selection.wanted[static_cast<std::size_t>(row.first)].IsEmpty(), row.busy);
    }
}

TEST(HotKeyActions, RegistrationIdsNameTheApplicationAndTheAction)
{
    EXPECT_EQ(HotKeyRegistrationId("toggleDraw"), "com.dovrendal.scrivlet.toggleDraw");
    EXPECT_EQ(HotKeyRegistrationId(""), "com.dovrendal.scrivlet");
    EXPECT_EQ(HotKeyRegistrationId(HotKeyActionFor(InkCommand::PreviousTool).name),
        "com.dovrendal.scrivlet.previousTool");
}

TEST(HotKeyActions, EveryActionHasItsOwnNameAndALabel)
{
    for (std::size_t first = 0; first < HotKeyActions().size(); ++first) {
        const HotKeyAction& action = HotKeyActions()[first];
        EXPECT_EQ(static_cast<std::size_t>(action.command), first);
        EXPECT_FALSE(action.name.empty());
        EXPECT_EQ(action.labelKey.substr(0, 9), "scrivlet.") << action.name;
        for (std::size_t second = first + 1; second < HotKeyActions().size(); ++second)
            EXPECT_NE(action.name, HotKeyActions()[second].name);
    }
}

TEST(GlobalHotKeyRequest, CarriesKeyModifiersIdAndLabelWithoutRepeat)
{
    const Tovalin::GlobalHotKeyRequest request = MakeGlobalHotKeyRequest(
        "com.dovrendal.scrivlet.hide", "Show or hide marks", KeyGesture(Key::D1, Modifier::Alt | Modifier::Shift));
    EXPECT_EQ(request.Key, static_cast<std::uint32_t>(Key::D1));
    EXPECT_EQ(request.Modifiers, Modifier::Alt | Modifier::Shift);
    EXPECT_FALSE(request.AllowRepeat);
    EXPECT_EQ(request.Name, "com.dovrendal.scrivlet.hide");
    EXPECT_EQ(request.Title, "Show or hide marks");
}

TEST(GlobalHotKeyRequest, ResolvesRolesAndLeavesUnpressableGesturesWithoutAKey)
{
    struct Case {
        const char* what;
        KeyGesture gesture;
        std::uint32_t key;
        Tovalin::KeyModifiers modifiers;
    };
    const Case cases[] = {
        // The bare key would otherwise be taken from every program.
        { "primary command", KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Modifier::Shift),
            static_cast<std::uint32_t>(Key::Z), Modifier::Control | Modifier::Shift },
        { "role without a modifier here", KeyGesture(Key::Left, KeyModifierRole::LineNavigation, 0), 0, 0 },
        { "physical key only", KeyGesture(PhysicalKey::KeyQ, Modifier::Alt), 0, Modifier::Alt },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const Tovalin::GlobalHotKeyRequest request = MakeGlobalHotKeyRequest("id", "label", row.gesture);
        EXPECT_EQ(request.Key, row.key);
        EXPECT_EQ(request.Modifiers, row.modifiers);
    }
}

} // namespace
} // namespace Scrivlet
