/*
 * Compares the typed access to properties with the general boxed access, which serves as the
 * reference. The read test builds a chain of nodes for each case and expects the same number from
 * both reads. The write test runs each scenario twice on fresh objects, once for each way of
 * writing, and demands identical logs of everything published. The last group checks properties
 * that refer to a named resource, both those that follow later changes and those that do not.
 */
#include "tests/properties/EngineTestSupport.h"
#include "tests/properties/StyledObjectTestSupport.h"

#include "tovalin/properties/ResourceKey.h"
#include "tovalin/styling/ResourceDictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace EngineTesting;

namespace {

// Default 1 and not inherited on plain nodes; default 2 and inherited on
// Special ones.
const StyledProperty<int>& Tint()
{
    // Both registrations happen inside the initialiser, so the property cannot be used before its
    // metadata for Special is in place.
    static const StyledProperty<int>* property = [] {
        const auto* registered = StyledProperty<int>::Register<Node>("AccessorTint", StyledPropertyMetadata<int>(1));
        registered->AddOwner<Special>(StyledPropertyMetadata<int>(2, PropertyFlags { .Inherits = true }));
        return registered;
    }();
    return *property;
}

struct TypedReadTest : ::testing::Test {
    // Nodes from the root down; the last is the one read.
    template <class... Kinds>
    Node& Chain()
    {
        // The fold runs from left to right and hands each node the one before it as parent:
        // Chain<Special, Node, Special>() makes nodes[0] the root and returns nodes[2]. At least
        // one kind is required, or the return would dereference null. Nodes are appended, so the
        // caller clears the vector between chains.
        Node* parent = nullptr;
        ((nodes.push_back(std::make_unique<Kinds>(parent)), parent = nodes.back().get()), ...);
        return *parent;
    }

    Node& At(std::size_t index) { return *nodes[index]; }

    // Held through pointers so that nodes keep their addresses when the vector grows; children and
    // the returned references rely on that.
    std::vector<std::unique_ptr<Node>> nodes;
};

// Derives the value kind from the source, so a test has to name only the source.
void SetAt(Node& node, const PropertyBase& property, ValueBox value, ValueSource source)
{
    node.SetValue(property, std::move(value), source, DefaultValueKind(source), {});
}

} // namespace

// The typed read of the property, as a double for comparison.
double TypedRead(const Node& node, const PropertyBase& property)
{
    // Tint is the only int property among the cases. Any other property passed in must really be a
    // StyledProperty<double>, since the cast below is not checked.
    if (&property == &Tint())
        return node.GetValue<int>(Tint());
    return node.GetValue<double>(static_cast<const StyledProperty<double>&>(property));
}

TEST_F(TypedReadTest, ReadsWhatTheGeneralReadAnswers)
{
    const auto& fontSize = *Properties::FontSize();
    const auto& specialSize = *Properties::SpecialSize();
    struct Case {
        const char* name;
        const PropertyBase* property;
        // Builds into the fixture passed to it, so the node it answers outlives the call.
        std::function<Node&(TypedReadTest&)> build; // answers the node that is read
        double expected;
    };
    const Case cases[] = {
        { "own local value", &fontSize,
            [&](TypedReadTest& t) -> Node& {
                Node& leaf = t.Chain<Node>();
                SetLocal(leaf, fontSize, Box(20.0));
                return leaf;
            },
            20.0 },
        { "inherited from the grandparent", &fontSize,
            [&](TypedReadTest& t) -> Node& {
                Node& leaf = t.Chain<Node, Node, Node>();
                SetLocal(t.At(0), fontSize, Box(20.0));
                return leaf;
            },
            20.0 },
        { "a parent's animation alone passes on nothing", &fontSize,
            [&](TypedReadTest& t) -> Node& {
                Node& leaf = t.Chain<Node, Node>();
                // An animated value stays with the parent. The leaf falls back to the default of
                // 12, as though nothing had been set above it.
                SetAt(t.At(0), fontSize, Box(30.0), ValueSource::Animation);
                return leaf;
            },
            12.0 },
        { "the walk passes an animated parent", &fontSize,
            [&](TypedReadTest& t) -> Node& {
                Node& leaf = t.Chain<Node, Node, Node>();
                SetLocal(t.At(0), fontSize, Box(20.0));
                // The middle node has nothing but an animated value, so the search neither takes
                // 30 nor stops there and goes on to the root's 20.
                SetAt(t.At(1), fontSize, Box(30.0), ValueSource::Animation);
                return leaf;
            },
            20.0 },
        { "a parent the property does not apply to is skipped", &specialSize,
            [&](TypedReadTest& t) -> Node& {
                // The property belongs to Special nodes, and the plain one in the middle is
                // stepped over without ending the search.
                Node& leaf = t.Chain<Special, Node, Special>();
                SetLocal(t.At(0), specialSize, Box(5.0));
                return leaf;
            },
            5.0 },
        { "a parent that does not inherit ends the walk", &Tint(),
            [&](TypedReadTest& t) -> Node& {
                // Here the middle node does carry the property, but without inheritance, and that
                // ends the search. The root's 9 is never reached and the leaf answers its own
                // default for Special, 2.
                Node& leaf = t.Chain<Node, Node, Special>();
                SetLocal(t.At(0), Tint(), Box(9));
                return leaf;
            },
            2.0 },
        { "the default of the object's own type", &Tint(),
            [&](TypedReadTest& t) -> Node& { return t.Chain<Node, Special>(); }, 2.0 },
        { "the default of a property that does not inherit", &Tint(),
            [&](TypedReadTest& t) -> Node& { return t.Chain<Node, Node>(); }, 1.0 },
        { "a current value over the default of a property that does not inherit", &Tint(),
            [&](TypedReadTest& t) -> Node& {
                Node& leaf = t.Chain<Node>();
                // Tint does not inherit on a plain node, so the current value has only the default
                // of 1 to cover.
                leaf.SetCurrentValue(Tint(), Box(7));
                return leaf;
            },
            7.0 },
        { "a current value over the own local value", &fontSize,
            [&](TypedReadTest& t) -> Node& {
                Node& leaf = t.Chain<Node>();
                SetLocal(leaf, fontSize, Box(20.0));
                // The local 20 remains set underneath; the current value merely covers it.
                leaf.SetCurrentValue(fontSize, Box(14.0));
                return leaf;
            },
            14.0 },
        { "a parent passes on the current value over its local value", &fontSize,
            [&](TypedReadTest& t) -> Node& {
                Node& leaf = t.Chain<Node, Node>();
                SetLocal(t.At(0), fontSize, Box(20.0));
                // The child inherits what the parent shows now, 18, and not the local 20 beneath
                // it.
                t.At(0).SetCurrentValue(fontSize, Box(18.0));
                return leaf;
            },
            18.0 },
        { "a current value over the default", &fontSize,
            [&](TypedReadTest& t) -> Node& {
                Node& leaf = t.Chain<Node>();
                leaf.SetCurrentValue(fontSize, Box(15.0));
                return leaf;
            },
            15.0 },
        { "a current value over the inherited value", &fontSize,
            [&](TypedReadTest& t) -> Node& {
                Node& leaf = t.Chain<Node, Node>();
                SetLocal(t.At(0), fontSize, Box(20.0));
                // The inherited 20 is already there when the current value is set, and the current
                // value wins. The next case has the opposite order and the opposite outcome.
                leaf.SetCurrentValue(fontSize, Box(16.0));
                return leaf;
            },
            16.0 },
        { "a current value over the default yields to an inherited value", &fontSize,
            [&](TypedReadTest& t) -> Node& {
                Node& root = t.Chain<Node>();
                auto leaf = std::make_unique<Node>();
                // Set while the leaf has no parent, so it covers the default only. Moving the leaf
                // under a root with 20 brings in an inherited value afterwards, and that one
                // replaces the 15.
                leaf->SetCurrentValue(fontSize, Box(15.0));
                SetLocal(root, fontSize, Box(20.0));
                leaf->MoveTo(&root);
                t.nodes.push_back(std::move(leaf));
                return *t.nodes.back();
            },
            20.0 },
    };
    for (const Case& c : cases) {
        // Drops the previous chain, so that At(0) is again the root of the chain being built.
        nodes.clear();
        const Node& node = c.build(*this);
        EXPECT_EQ(TypedRead(node, *c.property), c.expected) << c.name;
        // The reference read. AsDouble lets the int property share one expected value type with
        // the others.
        EXPECT_EQ(AsDouble(node.GetValue(*c.property).value), c.expected) << c.name << " (general read)";
    }
}

TEST_F(TypedReadTest, CoercedPropertyIsAlwaysReadThroughTheEngine)
{
    Node& node = Chain<Node>();
    // 500 is above the limit, so the typed read must give the coerced 100 and not the number that
    // was written.
    SetLocal(node, *Properties::Clamped(), Box(500));
    EXPECT_EQ(node.GetValue<int>(*Properties::Clamped()), 100);
}

TEST_F(TypedReadTest, TypedReadChecksThePropertyFirst)
{
    // Width does not apply to this type. The typed read must find that out and throw, not answer a
    // default.
    Foreign foreign;
    EXPECT_THROW(foreign.GetValue<double>(*Properties::Width()), std::invalid_argument);
}

TEST(TypedWrite, WritesALocalConstant)
{
    Node node;
    node.SetValue(*Properties::Label(), std::string("caption"));
    EXPECT_EQ(node.GetValue<std::string>(*Properties::Label()), "caption");
    EXPECT_EQ(node.GetValue(*Properties::Label()).source, ValueSource::Local);
    EXPECT_EQ(node.GetValue(*Properties::Label()).kind, ValueKind::Constant);
    // The typed write still validates: a width of -1 is refused.
    EXPECT_THROW(node.SetValue(*Properties::Width(), -1.0), std::invalid_argument);
}

// ---- Typed writes against the general write ----

namespace {

// Writes a Local constant either through SetValue<T> or through the general
// SetValue, so that one scenario can be run both ways.
struct Writer {
    bool typed;

    template <class T>
    void operator()(PropertyObject& object, const StyledProperty<T>& property, T value) const
    {
        if (typed)
            object.SetValue<T>(property, std::move(value));
        else
            SetLocal(object, property, ValueBox::Box(std::move(value)));
    }
};

// Strings are put in quotes and all else goes through AsDouble, so the box must hold text or a
// number. The result has six decimals; 24 becomes 24.000000.
std::string Describe(const ValueBox& value)
{
    if (const std::string* text = value.TryUnbox<std::string>())
        return '"' + *text + '"';
    return std::to_string(AsDouble(value));
}

// Everything a write publishes, in order, as text.
struct WriteScenario {
    // Shared so that a handler can release the last owner during a write. It is declared before
    // the child, whose initialiser takes its address.
    std::shared_ptr<SharedNode> parent = std::make_shared<SharedNode>();
    Node child { parent.get() };
    std::vector<std::string> log;
    // Declared last and so destroyed first: the handlers are disconnected before the log and the
    // child they refer to go away.
    std::vector<Subscription> subscriptions;

    // The child is watched too, because a write of an inherited property on the parent must also
    // be published there.
    WriteScenario()
    {
        Watch(*parent, "parent");
        Watch(child, "child");
    }

    // The handlers capture this, so a scenario must stay where it was constructed and cannot be
    // copied or moved once they are connected. All three channels write to the one log, which is
    // how their relative order becomes part of the comparison.
    void Watch(Node& node, const std::string& name)
    {
        node.onChanged = [this, name](const PropertyChangedEventArgs& args) {
            log.push_back(name + " OnPropertyChanged " + Text(args));
        };
        subscriptions.push_back(node.SubscribePropertyChanged(
            [this, name](const PropertyChangedEventArgs& args) { log.push_back(name + " changed " + Text(args)); }));
        subscriptions.push_back(node.SubscribeBaseValueChanged([this, name](const Internal::BaseValueChangedEventArgs& args) {
            log.push_back(name + " base " + args.property->SimpleName() + " " + Text(args.before) + " -> " + Text(args.after));
        }));
    }

    static std::string Text(const PropertyChangedEventArgs& args)
    {
        return std::string(args.property->SimpleName()) + " " + ValueSourceName(args.source) + " "
            + Describe(args.oldValue) + " (" + ValueKindName(args.oldKind) + ") -> " + Describe(args.newValue) + " ("
            + ValueKindName(args.newKind) + ")";
    }

    // The entry number and the overridden mark are part of the text, so both ways of writing must
    // agree on these details as well as on the value.
    static std::string Text(const Internal::BaseValueChangedEventArgs::Part& part)
    {
        return Describe(part.value) + " " + ValueSourceName(part.source) + " " + ValueKindName(part.kind) + " entry "
            + std::to_string(part.entry) + (part.overridden ? " overridden" : "");
    }

    // Runs a write and logs what it threw.
    void Attempt(const std::function<void()>& write) { log.push_back("write: " + ExceptionMessageOf(write)); }
};

} // namespace

TEST(TypedWrite, ReplacingAPlainLocalValuePublishesWhatTheGeneralWriteDoes)
{
    const auto& fontSize = *Properties::FontSize(); // inherited
    const auto& maximum = *Properties::Maximum(); // Clamped is coerced against it
    const auto& label = *Properties::Label(); // boxed on the heap
    struct Case {
        const char* name;
        std::function<void(WriteScenario&, const Writer&)> run;
    };
    const Case cases[] = {
        { "a new value replaces the old one and reaches the child",
            [&](WriteScenario& s, const Writer& write) {
                write(*s.parent, fontSize, 20.0);
                // The first write creates the local value; this one replaces it, which is the
                // situation the test is about.
                write(*s.parent, fontSize, 24.0);
            } },
        { "an equal value publishes nothing",
            [&](WriteScenario& s, const Writer& write) {
                write(*s.parent, fontSize, 20.0);
                write(*s.parent, fontSize, 20.0);
            } },
        { "a heap-boxed value",
            [&](WriteScenario& s, const Writer& write) {
                write(*s.parent, label, std::string("first"));
                write(*s.parent, label, std::string("second"));
                // Equality must be judged by the text and not by the box, since each write brings
                // a new box on the heap.
                write(*s.parent, label, std::string("second"));
            } },
        { "a property with coercion dependents",
            [&](WriteScenario& s, const Writer& write) {
                // Gives the dependent property a value that a maximum of 80 allows and one of 30
                // does not, so the last write must also publish a change of that other property.
                SetLocal(*s.parent, *Properties::Clamped(), Box(50));
                write(*s.parent, maximum, 80);
                write(*s.parent, maximum, 30);
            } },
        { "a handler's writes join the change and follow it",
            [&](WriteScenario& s, const Writer& write) {
                write(*s.parent, fontSize, 20.0);
                s.subscriptions.push_back(s.parent->SubscribePropertyChanged(fontSize, [&](const PropertyChangedEventArgs& args) {
                    // The handler's own write of 26 calls it again. Without this guard it would
                    // keep writing from inside itself.
                    if (AsDouble(args.newValue) != 24.0)
                        return;
                    write(*s.parent, maximum, 7);
                    write(*s.parent, fontSize, 26.0);
                }));
                write(*s.parent, fontSize, 24.0);
            } },
        { "a throwing handler fails the write after every handler ran",
            [&](WriteScenario& s, const Writer& write) {
                write(*s.parent, fontSize, 20.0);
                // Takes the place of the logging hook. The subscriptions still log, which shows
                // that the remaining handlers ran in spite of the exception.
                s.parent->onChanged = [&](const PropertyChangedEventArgs&) { throw std::runtime_error("handler failed"); };
                s.Attempt([&] { write(*s.parent, fontSize, 24.0); });
                // Records which value is left after the failed write, so that this has to match
                // too.
                s.log.push_back("value " + std::to_string(s.parent->GetValue<double>(fontSize)));
            } },
        { "a write from the wrong thread or onto a foreign object throws before anything changes",
            [&](WriteScenario& s, const Writer& write) {
                write(*s.parent, fontSize, 20.0);
                std::thread other([&] { s.Attempt([&] { write(*s.parent, fontSize, 24.0); }); });
                // Joined at once, so the two threads never use the log at the same time.
                other.join();
                Foreign foreign;
                // Two mismatches: a property that does not apply to the object, then an object the
                // property does not belong to. Attempt logs the messages, so both ways of writing
                // must fail with the same words.
                s.Attempt([&] { write(foreign, fontSize, 24.0); });
                s.Attempt([&] { write(*s.parent, *Properties::ForeignOnly(), 1); });
                s.log.push_back("value " + std::to_string(s.parent->GetValue<double>(fontSize)));
            } },
        { "the last owner released by a handler",
            [&](WriteScenario& s, const Writer& write) {
                write(*s.parent, fontSize, 20.0);
                s.parent->onChanged = [&](const PropertyChangedEventArgs&) { s.parent.reset(); };
                // Taken beforehand because the handler empties s.parent during the write. After
                // the write the reference may dangle and must not be used.
                SharedNode& parent = *s.parent;
                write(parent, fontSize, 24.0);
                s.log.push_back(s.parent ? "parent alive" : "parent released");
                // The child's reading is logged as well, to compare what remains once its parent
                // has been released.
                s.log.push_back("child reads " + std::to_string(s.child.GetValue<double>(fontSize)));
            } },
    };
    for (const Case& c : cases) {
        // Each way of writing gets its own scenario, so neither starts from values or handlers
        // left by the other.
        WriteScenario general;
        c.run(general, Writer { false });
        WriteScenario typed;
        c.run(typed, Writer { true });
        // Two empty logs would be equal and prove nothing.
        EXPECT_FALSE(general.log.empty()) << c.name;
        EXPECT_EQ(typed.log, general.log) << c.name;
    }
}

// ---- Resource references ----

namespace {

using Tovalin::Testing::InheritedProbeProperty;

struct ResourceReferenceTest : ::testing::Test {
    StyledObject object;
    // Refers into the object above, so it must be declared after it.
    ResourceDictionary& resources = object.GetOrCreateResources();

    int Probe() const { return object.GetValue<int>(InheritedProbeProperty()); }
};

} // namespace

TEST_F(ResourceReferenceTest, EmptyNameThrowsBeforeAnythingIsAttached)
{
    EXPECT_EQ(ExceptionMessageOf([&] { object.SetResourceReference(InheritedProbeProperty(), { "", 1 }, ValueSource::Local); }),
        "A named resource key cannot be empty.");
    // The exception must come before the write, leaving no half-made local value behind.
    EXPECT_FALSE(object.HasLocalValue(InheritedProbeProperty()));
}

TEST_F(ResourceReferenceTest, DynamicReferenceFollowsTheResourceAndStaticOneDoesNot)
{
    struct Case {
        std::uint8_t mode;
        int afterReplacement;
    };
    // Mode 1 follows the resource, so replacing 7 with 8 changes the property to 8; mode 0 takes
    // the value once and stays at 7. Each case has its own target, so no reference carries over.
    for (const Case& c : { Case { 1, 8 }, Case { 0, 7 } }) {
        StyledObject target;
        ResourceDictionary& own = target.GetOrCreateResources();
        own.Add(ResourceKey<int>("AccessorTests.Size"), 7);
        target.SetResourceReference(InheritedProbeProperty(), { "AccessorTests.Size", c.mode }, ValueSource::Local);
        EXPECT_EQ(target.GetValue<int>(InheritedProbeProperty()), 7);
        // Either mode reports the value as coming from a resource, even the one that no longer
        // follows it.
        EXPECT_EQ(target.GetValue(InheritedProbeProperty()).kind, ValueKind::Resource);
        own.Add(ResourceKey<int>("AccessorTests.Size"), 8);
        EXPECT_EQ(target.GetValue<int>(InheritedProbeProperty()), c.afterReplacement) << int(c.mode);
    }
}

TEST_F(ResourceReferenceTest, MissingOrMistypedResourceGivesNoValue)
{
    resources.Add(ResourceKey<double>("AccessorTests.Ratio"), 0.5);
    // The name exists but holds a double, which does not suit an int property. It is not
    // converted; the probe reads its default of 0 and nothing is thrown.
    object.SetResourceReference(InheritedProbeProperty(), { "AccessorTests.Ratio", 1 }, ValueSource::Local);
    EXPECT_EQ(Probe(), 0);
    object.SetResourceReference(InheritedProbeProperty(), { "AccessorTests.Missing", 1 }, ValueSource::Local);
    EXPECT_EQ(Probe(), 0);
    resources.Add(ResourceKey<int>("AccessorTests.Missing"), 4); // the dynamic reference picks it up
    EXPECT_EQ(Probe(), 4);
}
