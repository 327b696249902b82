/*
 * Exercises frames, which are groups of property values that are attached to a node together and
 * later detached, updated or left in place through a handle. Each test builds a frame from
 * declarations, attaches it, and then reads the effective values back from the node, in several
 * cases along with the recorded change notifications. Without a frame, width reads 0 and maximum
 * reads 100, so those two numbers mean that no frame value is in effect. Failing calls are checked
 * both for their message and for leaving the earlier values alone.
 */
#include "tests/properties/EngineTestSupport.h"

#include "tovalin/properties/FrameHandle.h"

#include <gtest/gtest.h>

using namespace EngineTesting;

namespace {

FrameDeclaration DeclareValue(const PropertyBase& property, ValueBox value, ValueSource source = ValueSource::Style,
    std::uint8_t mode = FrameDeclaration::PlainValueMode)
{
    FrameDeclaration declaration;
    // Stores the address of the property and no copy, so the property must outlive the
    // declaration.
    declaration.property = &property;
    declaration.source = source;
    declaration.value = std::move(value);
    declaration.mode = mode;
    return declaration;
}

// Keeps the order of the declarations, which matters because managed updates address an entry by
// its position in the frame.
ValueFrame FrameOf(std::initializer_list<FrameDeclaration> declarations)
{
    ValueFrame frame;
    for (const FrameDeclaration& declaration : declarations)
        frame.push_back(declaration);
    return frame;
}

// Members are destroyed in reverse order, so the subscription goes first, before the changes and
// the node that its callback depends on. The same order ensures that changes exists before the
// callback can be registered.
struct ValueFrameTest : ::testing::Test {
    const StyledProperty<double>& width = *Properties::Width();
    const StyledProperty<int>& maximum = *Properties::Maximum();
    Node node;
    std::vector<Change> changes;
    Subscription subscription = node.SubscribePropertyChanged(
        [this](const PropertyChangedEventArgs& args) { changes.push_back(ChangeOf(args)); });
};

} // namespace

TEST_F(ValueFrameTest, AttachedFrameSuppliesItsValuesInOneCommit)
{
    FrameHandle handle;
    node.AttachEngineFrameByValue(FrameOf({ DeclareValue(width, Box(3.0)), DeclareValue(maximum, Box(9)) }), handle);
    EXPECT_TRUE(handle.IsAttached());
    EXPECT_EQ(node.GetValue(width).source, ValueSource::Style);
    EXPECT_EQ(node.GetValue(width).kind, ValueKind::Style);
    // Changes are expected in declaration order, each with the old default, the new value and the
    // source that supplied it.
    EXPECT_EQ(changes, (std::vector<Change> { { &width, 0, 3, ValueSource::Style }, { &maximum, 100, 9, ValueSource::Style } }));
}

TEST_F(ValueFrameTest, InvalidDeclarationFailsBeforeTheStoreChanges)
{
    struct Case {
        const char* name;
        std::function<ValueFrame()> frame;
        std::string message;
    };
    // In each case the first declaration is valid and the second is at fault. A store that applied
    // entries while still checking them would leave width at 1 instead of 0. The invalid value is
    // a double given to the int property maximum.
    const Case cases[] = {
        { "duplicate", [&] { return FrameOf({ DeclareValue(width, Box(1.0)), DeclareValue(width, Box(2.0)) }); },
            "A value frame cannot declare the same property more than once." },
        { "read-only", [&] { return FrameOf({ DeclareValue(width, Box(1.0)), DeclareValue(*Properties::Count(), Box(1)) }); },
            "Read-only properties cannot be written by a value frame." },
        { "invalid value", [&] { return FrameOf({ DeclareValue(width, Box(1.0)), DeclareValue(maximum, Box(1.0)) }); },
            "Property value failed validation." },
        { "no property", [&] { return FrameOf({ DeclareValue(width, Box(1.0)), FrameDeclaration {} }); },
            "A frame declaration requires a property." },
    };
    for (const Case& c : cases) {
        FrameHandle handle;
        EXPECT_EQ(ExceptionMessageOf([&] { node.AttachEngineFrameByValue(c.frame(), handle); }), c.message) << c.name;
        EXPECT_FALSE(handle.IsAttached()) << c.name;
    }
    EXPECT_EQ(ValueOf(node, width), 0.0);
    EXPECT_TRUE(changes.empty());

    // A handle tracks one frame at a time, so attaching through one already in use is refused
    // rather than replacing its frame.
    FrameHandle attached;
    node.AttachEngineFrameByValue(FrameOf({ DeclareValue(width, Box(1.0)) }), attached);
    EXPECT_EQ(ExceptionMessageOf([&] { node.AttachEngineFrameByValue(FrameOf({ DeclareValue(maximum, Box(1)) }), attached); }),
        "AttachEngineFrame requires an empty output handle.");
}

TEST_F(ValueFrameTest, DetachedFrameStaysVisibleUntilTheNextCommitThatTouchesItsProperties)
{
    FrameHandle handle;
    node.AttachEngineFrameByValue(FrameOf({ DeclareValue(width, Box(3.0)), DeclareValue(maximum, Box(9)) }), handle);
    // Detach empties the handle at once but leaves the frame's values readable for now.
    handle.Detach();
    EXPECT_FALSE(handle.IsAttached());
    EXPECT_EQ(ValueOf(node, width), 3.0);

    // A write to one property removes the whole released frame.
    changes.clear();
    // Label is not declared by the frame, so this commit does not remove it and width still reads
    // 3.
    SetLocal(node, *Properties::Label(), ValueBox::Box(std::string("unrelated")));
    EXPECT_EQ(ValueOf(node, width), 3.0);
    // The trigger value equals the frame's own 3.0 and is cleared right after. Width then falls to
    // 0 and not back to 3, which shows that the write took the released frame out. Maximum returns
    // to 100 as well, though it was never written.
    node.SetValue(width, Box(3.0), ValueSource::Trigger, ValueKind::Default, {});
    node.ClearValue(width, ValueSource::Trigger);
    EXPECT_EQ(ValueOf(node, width), 0.0);
    EXPECT_EQ(ValueOf(node, maximum), 100);
}

TEST_F(ValueFrameTest, DroppedHandleLeavesTheFrameInTheStore)
{
    {
        FrameHandle handle;
        node.AttachEngineFrameByValue(FrameOf({ DeclareValue(width, Box(3.0)) }), handle);
    }
    // The local value covers the frame for a moment. Once it is cleared the frame's 3 reappears,
    // so touching the property did not remove a frame whose handle was merely destroyed, unlike
    // one that was detached.
    SetLocal(node, width, Box(1.0));
    node.ClearValue(width, ValueSource::Local);
    EXPECT_EQ(ValueOf(node, width), 3.0);
}

TEST_F(ValueFrameTest, BatchDetachRemovesFramesAtOnceAndRefusesForeignHandles)
{
    FrameHandle first;
    FrameHandle second;
    node.AttachEngineFrameByValue(FrameOf({ DeclareValue(width, Box(3.0)) }), first);
    node.AttachEngineFrameByValue(FrameOf({ DeclareValue(maximum, Box(7), ValueSource::Template) }), second);
    Node other;
    FrameHandle foreign;
    other.AttachEngineFrameByValue(FrameOf({ DeclareValue(width, Box(5.0)) }), foreign);

    // The valid handle comes first, so a batch that detached while checking would already have
    // dropped width from 3 to 0 before failing on the foreign one.
    FrameHandle* withForeign[] = { &first, &foreign };
    EXPECT_EQ(ExceptionMessageOf([&] { node.DetachFrameBatch(withForeign); }),
        "A frame batch can contain handles from only its target PropertyObject.");
    FrameHandle* repeated[] = { &first, &first };
    EXPECT_EQ(ExceptionMessageOf([&] { node.DetachFrameBatch(repeated); }),
        "A frame batch cannot contain the same handle more than once.");
    EXPECT_EQ(ValueOf(node, width), 3.0);

    changes.clear();
    // Null entries are skipped and do not fail the batch.
    FrameHandle* batch[] = { &first, nullptr, &second };
    node.DetachFrameBatch(batch);
    // No further commit is needed here, in contrast to a detach through the handle itself.
    EXPECT_EQ(ValueOf(node, width), 0.0);
    EXPECT_EQ(ValueOf(node, maximum), 100);
    EXPECT_FALSE(first.IsAttached());
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(ValueFrameTest, BatchDetachFromAHandlerJoinsTheOpenTransaction)
{
    FrameHandle handle;
    node.AttachEngineFrameByValue(FrameOf({ DeclareValue(maximum, Box(7)) }), handle);
    // The condition also stops recursion: the detach changes maximum, and that notification must
    // not start another detach.
    node.onChanged = [&](const PropertyChangedEventArgs& args) {
        if (args.property == &width) {
            FrameHandle* batch[] = { &handle };
            node.DetachFrameBatch(batch);
        }
    };
    changes.clear();
    SetLocal(node, width, Box(1.0));
    EXPECT_EQ(ValueOf(node, maximum), 100);
    EXPECT_FALSE(handle.IsAttached());
    // The width change that set off the handler comes first, followed by the maximum falling from
    // 7 to 100, reported with the source of the frame that was removed.
    EXPECT_EQ(changes, (std::vector<Change> { { &width, 0, 1, ValueSource::Local }, { &maximum, 7, 100, ValueSource::Style } }));
}

TEST_F(ValueFrameTest, ManagedUpdatesReplaceSlotValuesInPlace)
{
    FrameHandle handle;
    node.AttachEngineFrameByValue(
        FrameOf({ DeclareValue(width, Box(2.0), ValueSource::Style, FrameDeclaration::ManagedSlotMode),
            DeclareValue(maximum, ValueBox(), ValueSource::Style, FrameDeclaration::ManagedSlotMode) }),
        handle);
    // An entry with an empty box supplies no value, so maximum keeps its default while its slot
    // waits for a later update.
    EXPECT_EQ(ValueOf(node, maximum), 100);
    // The store grows and reshapes the slots after the attach; the frame's
    // entries are still found by id.
    node.SetValue(width, Box(1.0), ValueSource::ControlTheme, ValueKind::Default, {});
    SetLocal(node, *Properties::Label(), ValueBox::Box(std::string("grow")));
    SetLocal(node, *Properties::Clamped(), Box(1));

    // The second field is the entry's position in the frame: 0 is width and 1 is maximum, in the
    // order declared above.
    const ManagedFrameUpdate updates[] = { { &handle, 0, Box(6.0) }, { &handle, 1, Box(12) } };
    node.UpdateManagedFrames(updates);
    // The update also wins over the ControlTheme value of 1 set in between, as the frame's entry
    // has the Style source.
    EXPECT_EQ(ValueOf(node, width), 6.0);
    EXPECT_EQ(ValueOf(node, maximum), 12);

    struct Case {
        const char* name;
        std::vector<ManagedFrameUpdate> updates;
        std::string message;
    };
    // The frame has entries 0 and 1, so index 2 is the first one out of range. The repeated entry
    // would set width to 1 and then 2 if updates were applied as they were read.
    const Case cases[] = {
        { "no handle", { { nullptr, 0, Box(1.0) } }, "A managed frame update requires a frame handle." },
        { "index", { { &handle, 2, Box(1.0) } }, "A managed frame update entry index is out of range." },
        { "twice", { { &handle, 0, Box(1.0) }, { &handle, 0, Box(2.0) } },
            "A managed frame batch cannot update the same entry twice." },
        { "invalid", { { &handle, 0, Box(-1.0) } }, "Property value failed validation." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionMessageOf([&] { node.UpdateManagedFrames(c.updates); }), c.message) << c.name;
    // Still the 6 from the successful batch, so none of the refused batches wrote anything.
    EXPECT_EQ(ValueOf(node, width), 6.0);

    // A released frame is passed over without error.
    handle.Detach();
    // Moving the detached handle must keep it usable as an argument. A null handle pointer is an
    // error, but a handle without an attached frame is not.
    FrameHandle released = std::move(handle);
    EXPECT_NO_THROW(node.UpdateManagedFrames(std::vector<ManagedFrameUpdate> { { &released, 0, Box(1.0) } }));
}

TEST_F(ValueFrameTest, HandleOutlivingItsOwnerDetachesNothing)
{
    FrameHandle handle;
    {
        Node owner;
        owner.AttachEngineFrameByValue(FrameOf({ DeclareValue(width, Box(3.0)) }), handle);
    }
    // The node is already destroyed here, so the handle must notice that its owner is gone instead
    // of reaching into it.
    EXPECT_NO_THROW(handle.Detach());
    EXPECT_FALSE(handle.IsAttached());
}
