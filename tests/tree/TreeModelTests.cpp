// Seeded random sequences of tree operations over a small pool of elements,
// with the invariants of the tree checked after every operation. A failing
// sequence is shrunk to a minimal one and printed with its seed; set
// TOVALIN_TREE_MODEL_SEED to replay one seed, TOVALIN_TREE_MODEL_RUNS to try
// more sequences.

#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/Decorator.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/IRoot.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// Registered once, on first use. The property inherits and defaults to 0, so reading it on an
// element without a local value follows the inheritance parents, which is what the cycle checks
// protect.
const StyledProperty<int>& ModelValueProperty()
{
    static const auto& property = *StyledProperty<int>::Register<LogicalObject>(
        "TreeModelValue", StyledPropertyMetadata<int>(0, PropertyFlags { .Inherits = true }));
    return property;
}

enum class Kind : std::uint8_t { Root, Plain, Control, Content, Decorator };

// Index into the pool; the pool's layout is the same for every sequence.
constexpr Kind kPool[] = { Kind::Root, Kind::Plain, Kind::Plain, Kind::Control, Kind::Control, Kind::Content,
    Kind::Content, Kind::Decorator, Kind::Decorator };
constexpr int kPoolSize = static_cast<int>(std::size(kPool));
// kNone stands for a null argument and kData for content that is plain data. Both are negative, so
// Live answers null for them and they never clash with a slot index.
constexpr int kNone = -1;
constexpr int kData = -2;

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Root: return "Root";
    case Kind::Plain: return "Plain";
    case Kind::Control: return "Control";
    case Kind::Content: return "Content";
    case Kind::Decorator: return "Decorator";
    }
    return "?";
}

// What an armed element does, once, in its next attach or detach callback.
enum class HookAction : std::uint8_t { None, DropOwner, DetachSilently, Throw };

// The target is a pool index and matters only to DropOwner. The flag onAttach selects which of the
// two callbacks sets the hook off.
struct Hook {
    HookAction action = HookAction::None;
    int target = kNone;
    bool onAttach = true;
};

struct World;

// A base that is not a template, so World and FireHook can reach the hook of any element without
// knowing its concrete type. The world pointer is filled in by World's constructor.
struct HookHost {
    World* world = nullptr;
    Hook hook;
};

// Declared ahead because the callbacks below need it while World is still incomplete.
void FireHook(HookHost& host, LogicalObject& self, bool attaching);

template <class Base>
class Hooked : public Base, public HookHost {
protected:
    void OnAttachedToLogicalTree(const LogicalTreeAttachmentArgs& args) override
    {
        // The base runs first, so the hook acts on an element whose own attach work is done. An
        // exception from the hook then leaves through this callback into the tree operation that
        // caused it.
        Base::OnAttachedToLogicalTree(args);
        FireHook(*this, *this, true);
    }

    void OnDetachedFromLogicalTree(const LogicalTreeAttachmentArgs& args) override
    {
        Base::OnDetachedFromLogicalTree(args);
        FireHook(*this, *this, false);
    }
};

// A top level: an element that is its own logical root.
class RootElement final : public Hooked<LogicalObject>, public IRoot {
public:
    const DispatcherHandle* GetDispatcher() const override { return nullptr; }
};

// A root that is not an element. World owns two, so an element can be asked to attach to another
// root than the one it has.
class ModelRoot final : public IRoot {
public:
    const DispatcherHandle* GetDispatcher() const override { return nullptr; }
};

// Count must stay last, since Generate draws from 0 to Count - 1. A new operation needs a case in
// Perform and Describe, and one in Generate if the default draw of b does not suit it. Adding or
// moving one also changes the sequence that an existing seed produces.
enum class OpKind : std::uint8_t {
    AddChild, RemoveChild, DetachChild, SetContent, SetDecoratorChild, SetOverride, ClearOverride, AttachRoot,
    DetachRoot, Drop, SetValue, ClearValue, Capture, Arm, Measure, Count
};

// The field a is the slot acted on. The meaning of b depends on the kind: a slot, a root index, a
// value or a HookAction. The field c is the data value for SetContent, and for Arm it packs the
// hook's target and phase.
struct Op {
    OpKind kind;
    int a;
    int b;
    int c;
};

// Apart from the two markers, the slot must be a valid pool index. Slot 3 reads as "#3:Control".
std::string SlotName(int slot)
{
    if (slot == kNone)
        return "null";
    if (slot == kData)
        return "data";
    return "#" + std::to_string(slot) + ":" + KindName(kPool[slot]);
}

std::string Describe(const Op& op)
{
    const std::string a = SlotName(op.a);
    // Not every b is a slot. SetValue can carry 9, one past the last index, so the range is
    // checked before the pool is read.
    const std::string b = op.b >= kData && op.b < kPoolSize ? SlotName(op.b) : "?";
    switch (op.kind) {
    case OpKind::AddChild: return a + "->AddLogicalChild(" + b + ")";
    case OpKind::RemoveChild: return a + "->RemoveLogicalChild(" + b + ")";
    case OpKind::DetachChild: return a + "->DetachLogicalChild(" + b + ")";
    case OpKind::SetContent: return a + "->SetContent(" + b + ")";
    case OpKind::SetDecoratorChild: return a + "->SetChild(" + b + ")";
    case OpKind::SetOverride: return a + "->SetInheritanceParentOverride(" + b + ")";
    case OpKind::ClearOverride: return a + "->ClearInheritanceParentOverride()";
    // A Root slot attaches to itself and ignores b, as in Perform.
    case OpKind::AttachRoot: return a + "->AttachToLogicalRoot(" + (kPool[op.a] == Kind::Root ? a : "root " + std::to_string(op.b)) + ")";
    case OpKind::DetachRoot: return a + "->DetachFromLogicalRoot(its root)";
    case OpKind::Drop: return "drop the pool's reference to " + a;
    case OpKind::SetValue: return a + "->SetValue(TreeModelValue, " + std::to_string(op.b) + ")";
    case OpKind::ClearValue: return a + "->ClearValue(TreeModelValue)";
    case OpKind::Capture: return "capture an ElementReference to " + a;
    case OpKind::Arm: {
        // Indexed by the HookAction value, so the order has to match that enum. Entry 1 is
        // DropOwner, the only one followed by a target.
        static const char* const actions[] = { "nothing", "drop the pool's reference to " , "detach itself silently", "throw" };
        std::string text = "arm " + a + " to " + actions[op.b] + (op.b == 1 ? SlotName(op.c >> 1) : "");
        return text + ((op.c & 1) != 0 ? " when attached" : " when detached");
    }
    case OpKind::Measure: return a + "->Measure(10x10)";
    case OpKind::Count: break;
    }
    return "?";
}

// A reference's expected answer: known to resolve, known not to, or either
// (after silent changes the model does not follow, which advance generations
// by design).
enum class Expectation : std::uint8_t { Resolves, Fails, Either };

// Keeps the visual parent and root seen at capture time, so that a later move in the visual tree
// can be recognised.
struct CapturedReference {
    ElementReference reference;
    int slot = kNone;
    Expectation expectation = Expectation::Resolves;
    const Visual* visualParent = nullptr;
    const IVisualRoot* visualRoot = nullptr;
};

// The strong pointer is the pool's own share of the element. Dropping it destroys the element only
// if nothing else, such as a logical parent, still holds it. The raw pointer keeps its value after
// death, so it may be used only once the weak pointer has been checked.
struct Slot {
    std::shared_ptr<LogicalObject> strong;
    std::weak_ptr<LogicalObject> weak;
    LogicalObject* raw = nullptr;
    HookHost* host = nullptr;
};

// What a refused call must leave exactly as it was.
struct ElementState {
    bool alive = false;
    const LogicalObject* parent = nullptr;
    std::vector<const LogicalObject*> children;
    const IRoot* root = nullptr;
    LogicalRootState state = LogicalRootState::Detached;
    const StyledObject* inheritanceParent = nullptr;
    bool hasOverride = false;
    const Visual* content = nullptr;
    const Visual* child = nullptr;
    const Visual* visualParent = nullptr;
    bool hasLocalValue = false;
    bool measureValid = false;
    // Part of the comparison, so a refused call must not advance the generation either.
    std::uint32_t generation = 0;

    // Compares every field, pointers by address. A new field joins the check by itself, but
    // StateOf has to fill it.
    bool operator==(const ElementState&) const = default;
};

struct World {
    // Roots outlive the elements attached to them.
    ModelRoot roots[2];
    std::vector<Slot> slots;
    std::vector<CapturedReference> references;
    int hooksFired = 0;

    World()
    {
        slots.resize(kPoolSize);
        for (int index = 0; index < kPoolSize; ++index) {
            Slot& slot = slots[index];
            switch (kPool[index]) {
            case Kind::Root: Make<RootElement>(slot); break;
            case Kind::Plain: Make<Hooked<LogicalObject>>(slot); break;
            case Kind::Control: Make<Hooked<Control>>(slot); break;
            case Kind::Content: Make<Hooked<ContentControl>>(slot); break;
            case Kind::Decorator: Make<Hooked<Decorator>>(slot); break;
            }
            // Elements now point back at this object, so a World must not be copied or moved. Run
            // keeps it as a local variable.
            slot.host->world = this;
        }
    }

    ~World()
    {
        // This runs in the destructor body, while slots and roots still exist, so a callback set
        // off by the teardown could still reach them.
        references.clear();
        // Destroyed in reverse order of creation; parents release their children silently.
        for (int index = kPoolSize; index-- > 0;)
            slots[index].strong.reset();
    }

    // Stores the element under both base types while its concrete type is known, so no cast
    // between the bases is needed later.
    template <class T>
    void Make(Slot& slot)
    {
        auto element = std::make_shared<T>();
        slot.host = element.get();
        slot.raw = element.get();
        slot.strong = element;
        slot.weak = element;
    }

    // Answers null for the negative markers, for numbers past the pool and for dead elements, so
    // callers may pass any operand of an operation.
    LogicalObject* Live(int index) const
    {
        if (index < 0 || index >= kPoolSize || slots[index].weak.expired())
            return nullptr;
        return slots[index].raw;
    }

    int IndexOf(const LogicalObject* element) const
    {
        // Dead slots are skipped because a new object could reuse their old address. A null
        // element matches no slot, since every raw pointer is set at construction.
        for (int index = 0; index < kPoolSize; ++index) {
            if (slots[index].raw == element && !slots[index].weak.expired())
                return index;
        }
        return kNone;
    }
};

void FireHook(HookHost& host, LogicalObject& self, bool attaching)
{
    if (host.hook.action == HookAction::None || host.hook.onAttach != attaching)
        return;
    // The hook is copied and cleared before it acts, because the action may cause another callback
    // on the same element. That callback then finds nothing armed, which keeps each hook to a
    // single run.
    const Hook hook = host.hook;
    host.hook = {};
    World& world = *host.world;
    // Counted before the action, so that Execute notices a hook even when it throws.
    ++world.hooksFired;
    switch (hook.action) {
    case HookAction::None: break;
    case HookAction::DropOwner: world.slots[hook.target].strong.reset(); break;
    case HookAction::DetachSilently: {
        LogicalObject* parent = self.GetLogicalParent();
        const int parentIndex = world.IndexOf(parent);
        // Content and decorator children leave through their properties only.
        if (parentIndex == kNone || (kPool[parentIndex] != Kind::Plain && kPool[parentIndex] != Kind::Root))
            break;
        // The tree may refuse a detach in the middle of another change. That is an allowed
        // outcome, so the refusal stops here and does not count as the outer operation's own.
        try {
            parent->DetachLogicalChild(&self);
        } catch (const std::logic_error&) {
        }
        break;
    }
    // Deliberately not a logic_error: Execute takes that type as a refusal by the tree and checks
    // that nothing changed.
    case HookAction::Throw: throw std::runtime_error("hook failed");
    }
}

const Visual* AsVisual(const LogicalObject* element)
{
    return dynamic_cast<const Visual*>(element);
}

// Reads one element through its public getters. A dead element yields the default state, so one
// that is dead both before and after a step compares equal.
ElementState StateOf(const World& world, int index)
{
    ElementState state;
    LogicalObject* element = world.Live(index);
    if (element == nullptr)
        return state;
    state.alive = true;
    state.parent = element->GetLogicalParent();
    for (const auto& child : element->GetLogicalChildren())
        state.children.push_back(child.get());
    state.root = element->GetLogicalRoot();
    state.state = element->GetLogicalRootState();
    state.inheritanceParent = element->GetInheritanceParent();
    state.hasOverride = element->HasInheritanceParentOverride();
    state.hasLocalValue = element->HasLocalValue(ModelValueProperty());
    state.generation = element->GetRootGeneration();
    if (const auto* content = dynamic_cast<const ContentControl*>(element))
        state.content = content->GetContentElement().get();
    if (const auto* decorator = dynamic_cast<const Decorator*>(element))
        state.child = decorator->GetChild().get();
    if (const Visual* visual = AsVisual(element)) {
        state.visualParent = visual->GetVisualParent();
        state.measureValid = visual->IsMeasureValid();
    }
    return state;
}

std::vector<ElementState> StateOfAll(const World& world)
{
    std::vector<ElementState> states;
    for (int index = 0; index < kPoolSize; ++index)
        states.push_back(StateOf(world, index));
    return states;
}

// Walks at most the pool's size of steps: a longer chain is a cycle.
template <class Next>
bool ChainEnds(const StyledObject* start, Next next)
{
    // With nine elements in the pool the limit is ten objects, and the eleventh is reported as a
    // cycle. The walk therefore ends even on a broken tree.
    int steps = 0;
    for (const StyledObject* object = start; object != nullptr; object = next(object)) {
        if (++steps > kPoolSize + 1)
            return false;
    }
    return true;
}

// Returns the first broken rule as text, or an empty string when the element is dead or
// consistent.
std::string CheckElement(const World& world, int index)
{
    LogicalObject* element = world.Live(index);
    if (element == nullptr)
        return {};
    const std::string name = SlotName(index);
    // States other than these two may exist only while an operation is running, so finding one
    // between steps means that a change was left half done.
    const LogicalRootState state = element->GetLogicalRootState();
    if (state != LogicalRootState::Attached && state != LogicalRootState::Detached)
        return name + " is left in a transitional root state";
    if ((state == LogicalRootState::Attached) != (element->GetLogicalRoot() != nullptr))
        return name + " is Attached without a root, or has a root while Detached";
    // Each chain is followed separately, because an override can make the inheritance parent
    // differ from the logical parent.
    if (!ChainEnds(element, [](const StyledObject* object) { return static_cast<const StyledObject*>(object->GetLogicalParent()); }))
        return name + " is on a logical parent cycle";
    if (!ChainEnds(element, [](const StyledObject* object) { return object->GetInheritanceParent(); }))
        return name + " is on an inheritance cycle";
    if (LogicalObject* parent = element->GetLogicalParent()) {
        const auto& siblings = parent->GetLogicalChildren();
        // The count must be exactly one, so a child listed twice fails just like one that is
        // missing.
        if (std::count_if(siblings.begin(), siblings.end(), [element](const auto& entry) { return entry.get() == element; }) != 1)
            return name + " is not listed once by its logical parent";
        if (parent->GetLogicalRoot() != element->GetLogicalRoot())
            return name + " has another root than its logical parent";
    }
    // The reverse of the check above: together they make the parent pointer and the child list
    // agree in both directions.
    for (const auto& child : element->GetLogicalChildren()) {
        if (child == nullptr || child->GetLogicalParent() != element)
            return name + " lists a child whose parent is another element";
    }
    if (const auto* control = dynamic_cast<const ContentControl*>(element)) {
        const std::shared_ptr<Visual> content = control->GetContentElement();
        // Null content is fine, as the control may be empty or may not name an element for its
        // content.
        if (content != nullptr && content->GetLogicalParent() != element)
            return name + " names content that is not its logical child";
    }
    if (const auto* decorator = dynamic_cast<const Decorator*>(element)) {
        const std::shared_ptr<Visual> child = decorator->GetChild();
        if (child != nullptr && (child->GetLogicalParent() != element || child->GetVisualParent() != decorator))
            return name + " names a child that is not its logical and visual child";
    }
    return {};
}

std::string CheckReferences(const World& world)
{
    for (const CapturedReference& captured : world.references) {
        LogicalObject* resolved = captured.reference.Resolve();
        LogicalObject* element = world.Live(captured.slot);
        const std::string name = "a reference to " + SlotName(captured.slot);
        // A null answer passes this test. Any other answer must be the living element in the
        // captured slot; for a dead one, element is null and every resolved pointer fails.
        if (resolved != nullptr && resolved != element)
            return name + " resolves to another or a dead element";
        if (captured.expectation == Expectation::Resolves && resolved == nullptr)
            return name + " stopped resolving while the element stayed in place";
        if (captured.expectation == Expectation::Fails && resolved != nullptr)
            return name + " still resolves after the element left its root";
    }
    return {};
}

// Expectations only become weaker or turn to Fails, never back to Resolves. Fails is final, so an
// element that leaves its root and returns to it must not revive an old reference.
void UpdateReferenceExpectations(World& world, const std::vector<ElementState>& before, bool silentChanges)
{
    for (CapturedReference& captured : world.references) {
        if (captured.expectation == Expectation::Fails)
            continue;
        LogicalObject* element = world.Live(captured.slot);
        const ElementState& was = before[captured.slot];
        // Only losing or changing an existing root counts here. An element that had no root before
        // the step may gain one without failing this test.
        if (element == nullptr || (was.root != nullptr && element->GetLogicalRoot() != was.root)) {
            captured.expectation = Expectation::Fails;
            continue;
        }
        if (const Visual* visual = AsVisual(element)) {
            if (visual->GetVisualParent() != captured.visualParent || visual->GetVisualRoot() != captured.visualRoot) {
                captured.expectation = Expectation::Fails;
                continue;
            }
        }
        // Reached only when the element kept its place. After silent changes the model cannot tell
        // whether its generation moved, so both answers are accepted from then on.
        if (silentChanges)
            captured.expectation = Expectation::Either;
    }
}

struct Failure {
    std::size_t step = 0;
    std::string message;
};

// Holds no state. Each run builds a new World, so the outcome depends on the operations alone,
// which is what lets Shrink compare one candidate with another.
class Runner {
public:
    std::optional<Failure> Run(const std::vector<Op>& ops)
    {
        World world;
        for (std::size_t step = 0; step < ops.size(); ++step) {
            // The result of the step is judged first. The general rules are checked only if that
            // found nothing, and the first message ends the run.
            std::string message = Execute(world, ops[step]);
            if (message.empty())
                message = CheckAll(world);
            if (!message.empty())
                return Failure { step, message };
        }
        return std::nullopt;
    }

private:
    // The order matters: every element's chains are checked before any value is read, because an
    // inherited read on a cycle might not end.
    static std::string CheckAll(World& world)
    {
        for (int index = 0; index < kPoolSize; ++index) {
            if (std::string message = CheckElement(world, index); !message.empty())
                return message;
        }
        if (std::string message = CheckReferences(world); !message.empty())
            return message;
        // Inherited reads must end (the chains were checked above).
        for (int index = 0; index < kPoolSize; ++index) {
            // The value itself is ignored; what matters is that the read returns.
            if (LogicalObject* element = world.Live(index))
                (void)element->GetValue<int>(ModelValueProperty());
        }
        return {};
    }

    // Runs one operation between two snapshots and sorts the outcome. A refusal must leave the
    // snapshots equal, and a normal return without side effects must show the operation's own
    // result. Whenever hooks ran or elements died, only the general rules of CheckAll are left to
    // judge the step.
    static std::string Execute(World& world, const Op& op)
    {
        LogicalObject* a = world.Live(op.a);
        if (a == nullptr)
            return {};
        const std::vector<ElementState> before = StateOfAll(world);
        const int hooksBefore = world.hooksFired;
        std::string refusal;
        bool failed = false;
        bool performed = true;
        try {
            performed = Perform(world, op, *a);
        } catch (const std::logic_error& error) {
            refusal = error.what();
            failed = true;
        } catch (const std::runtime_error&) {
            // This is where an armed throw arrives. It sets no refusal text, so the tree may have
            // changed by then.
            failed = true;
        }
        // Nothing was called in this case, so there is nothing to compare.
        if (!performed)
            return {};
        const std::vector<ElementState> after = StateOfAll(world);
        const bool hooksRan = world.hooksFired != hooksBefore;
        // An element that dies releases its children silently, so a death can move elements the
        // operation never named.
        bool deaths = false;
        for (int index = 0; index < kPoolSize; ++index)
            deaths = deaths || (before[index].alive && !after[index].alive);
        // A hook may change the tree before the refusal arrives, so the comparison is made only
        // when none ran.
        if (!refusal.empty() && !hooksRan && after != before)
            return "the refused call (\"" + refusal + "\") changed the tree";
        // DetachChild is silent by nature and counts as such even when no hook ran and nothing
        // died.
        UpdateReferenceExpectations(world, before, hooksRan || deaths || op.kind == OpKind::DetachChild);
        if (failed || hooksRan || deaths)
            return {};
        return CheckEffect(world, op);
    }

    // Answers false when the operation does not apply to the drawn elements.
    static bool Perform(World& world, const Op& op, LogicalObject& a)
    {
        // Every return of false below must come before any change to the tree, because Execute
        // then skips the comparison.
        const Kind kind = kPool[op.a];
        LogicalObject* b = world.Live(op.b);
        switch (op.kind) {
        case OpKind::AddChild:
            if (b == nullptr)
                return false;
            // Locking the weak pointer still gives an owner when the pool has dropped its share
            // and only a parent keeps the element alive.
            a.AddLogicalChild(world.slots[op.b].weak.lock());
            return true;
        case OpKind::RemoveChild:
            // Content and decorator children leave through their properties only.
            if (b == nullptr || (b->GetLogicalParent() == &a && (kind == Kind::Content || kind == Kind::Decorator)))
                return false;
            a.RemoveLogicalChild(b);
            return true;
        case OpKind::DetachChild:
            // Limited to Plain and Root parents, like the silent detach in FireHook.
            if (b == nullptr || (kind != Kind::Plain && kind != Kind::Root))
                return false;
            a.DetachLogicalChild(b);
            return true;
        case OpKind::SetContent: {
            auto* control = dynamic_cast<ContentControl*>(&a);
            if (control == nullptr)
                return false;
            if (op.b == kData) {
                control->SetContent(ContentValue::FromData(op.c));
                return true;
            }
            // A negative b reads slot 0 only to keep the index in range; null is passed for it
            // whatever that slot holds. For other values the cast gives null if the element is
            // dead or not a Visual, as with the Root and Plain slots, and the operation is
            // skipped.
            const std::shared_ptr<Visual> element = std::dynamic_pointer_cast<Visual>(world.slots[op.b >= 0 ? op.b : 0].weak.lock());
            if (op.b != kNone && element == nullptr)
                return false;
            control->SetContent(ContentValue(op.b == kNone ? nullptr : element));
            return true;
        }
        case OpKind::SetDecoratorChild: {
            auto* decorator = dynamic_cast<Decorator*>(&a);
            if (decorator == nullptr)
                return false;
            const std::shared_ptr<Visual> element = std::dynamic_pointer_cast<Visual>(world.slots[op.b >= 0 ? op.b : 0].weak.lock());
            if (op.b != kNone && element == nullptr)
                return false;
            decorator->SetChild(op.b == kNone ? nullptr : element);
            return true;
        }
        case OpKind::SetOverride:
            // A null override is a real case and differs from clearing: CheckEffect expects the
            // element to have no inheritance parent at all afterwards.
            if (op.b != kNone && b == nullptr)
                return false;
            a.SetInheritanceParentOverride(b);
            return true;
        case OpKind::ClearOverride: a.ClearInheritanceParentOverride(); return true;
        case OpKind::AttachRoot:
            // An element with a logical parent takes its root from that parent, so only the top of
            // a tree is attached directly.
            if (a.GetLogicalParent() != nullptr)
                return false;
            // The cast is valid because the pool creates a RootElement in every Root slot.
            if (kind == Kind::Root)
                a.AttachToLogicalRoot(static_cast<RootElement*>(&a));
            else
                a.AttachToLogicalRoot(&world.roots[op.b]);
            return true;
        case OpKind::DetachRoot:
            if (a.GetLogicalParent() != nullptr || a.GetLogicalRoot() == nullptr)
                return false;
            a.DetachFromLogicalRoot(a.GetLogicalRoot());
            return true;
        // The element may live on in the tree. Later operations can still use it through Live
        // until its last owner lets go.
        case OpKind::Drop: world.slots[op.a].strong.reset(); return true;
        case OpKind::SetValue: a.SetValue(ModelValueProperty(), op.b); return true;
        case OpKind::ClearValue: a.ClearValue(ModelValueProperty(), ValueSource::Local); return true;
        case OpKind::Capture: Capture(world, op.a, a); return true;
        case OpKind::Arm:
            // Unpacks c as target * 2 + flag: 7 means slot 3 when attached, 6 means slot 3 when
            // detached. Arming again replaces a hook that has not fired yet.
            world.slots[op.a].host->hook = Hook { static_cast<HookAction>(op.b), op.c >> 1, (op.c & 1) != 0 };
            return true;
        case OpKind::Measure:
            if (auto* visual = dynamic_cast<Visual*>(&a)) {
                visual->Measure(Size { 10, 10 });
                return true;
            }
            return false;
        case OpKind::Count: break;
        }
        return false;
    }

    static void Capture(World& world, int index, LogicalObject& element)
    {
        CapturedReference captured;
        captured.reference = ElementReference(&element);
        captured.slot = index;
        if (const Visual* visual = AsVisual(&element)) {
            captured.visualParent = visual->GetVisualParent();
            captured.visualRoot = visual->GetVisualRoot();
        }
        // At most eight references are tracked; the oldest makes room for a ninth.
        if (world.references.size() == 8)
            world.references.erase(world.references.begin());
        world.references.push_back(std::move(captured));
    }

    // What a call that returned normally, with no callback acting, must have done.
    static std::string CheckEffect(World& world, const Op& op)
    {
        LogicalObject* a = world.Live(op.a);
        // For operations that take an element, b cannot be null at this point when its index is
        // valid: Perform required it to be alive, and Execute does not come here after a death.
        LogicalObject* b = world.Live(op.b);
        if (a == nullptr)
            return {};
        switch (op.kind) {
        case OpKind::AddChild:
            return b != nullptr && b->GetLogicalParent() == a ? "" : "AddLogicalChild returned normally without adopting the child";
        case OpKind::RemoveChild:
            return b == nullptr || b->GetLogicalParent() != a ? "" : "RemoveLogicalChild returned normally leaving the child";
        case OpKind::SetContent: {
            const auto* control = dynamic_cast<const ContentControl*>(a);
            // Null and data content leave no adopted child to look for.
            if (op.b < 0 || control == nullptr)
                return {};
            return control->GetContentElement().get() == AsVisual(b) && b->GetLogicalParent() == a
                ? ""
                : "SetContent returned normally without adopting the content";
        }
        case OpKind::SetDecoratorChild: {
            const auto* decorator = dynamic_cast<const Decorator*>(a);
            if (op.b < 0 || decorator == nullptr)
                return {};
            return decorator->GetChild().get() == AsVisual(b) && b->GetLogicalParent() == a
                ? ""
                : "SetChild returned normally without adopting the child";
        }
        case OpKind::SetOverride:
            return a->GetInheritanceParent() == b ? "" : "SetInheritanceParentOverride returned normally without the override";
        case OpKind::DetachRoot:
            return a->GetLogicalRoot() == nullptr ? "" : "DetachFromLogicalRoot returned normally leaving the root";
        default: return {};
        }
    }
};

// The same seed gives the same sequence within one build. The engine's output is fixed by the C++
// standard but the distribution's is not, so another standard library may turn a seed into other
// operations.
std::vector<Op> Generate(std::uint32_t seed, std::size_t length)
{
    std::mt19937 random(seed);
    auto draw = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<Op> ops;
    for (std::size_t index = 0; index < length; ++index) {
        // Braced initialisers are evaluated from left to right, so the kind is drawn before the
        // slot. Changing the order or number of draws gives every seed a new meaning.
        Op op { static_cast<OpKind>(draw(0, static_cast<int>(OpKind::Count) - 1)), draw(0, kPoolSize - 1), 0, 0 };
        switch (op.kind) {
        case OpKind::SetContent:
            // The range starts at -2, so kData and kNone are drawn along with the nine slots.
            op.b = draw(-2, kPoolSize - 1);
            op.c = draw(0, 3);
            break;
        case OpKind::SetDecoratorChild:
        case OpKind::SetOverride: op.b = draw(-1, kPoolSize - 1); break;
        case OpKind::AttachRoot: op.b = draw(0, 1); break;
        case OpKind::SetValue: op.b = draw(1, 9); break;
        case OpKind::Arm:
            // Leaves out HookAction::None. The range of c is 0 to 17, which covers each of the
            // nine targets with both phases.
            op.b = draw(1, 3);
            op.c = draw(0, kPoolSize * 2 - 1);
            break;
        default: op.b = draw(0, kPoolSize - 1); break;
        }
        ops.push_back(op);
    }
    return ops;
}

// Removes runs of operations, halving the run length, while the sequence still fails.
std::vector<Op> Shrink(std::vector<Op> ops, Runner& runner)
{
    // Sixty operations are tried in runs of 30, 15, 7, 3 and 1. The lower bound of 1 keeps a
    // single-operation sequence from starting with an empty run, which would never advance.
    for (std::size_t chunk = std::max<std::size_t>(ops.size() / 2, 1);; chunk /= 2) {
        for (std::size_t start = 0; start + chunk <= ops.size();) {
            std::vector<Op> candidate = ops;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(start),
                candidate.begin() + static_cast<std::ptrdiff_t>(start + chunk));
            // Any failure counts, even with another message than the first. After a successful
            // removal start stays put, because the operations that followed have moved into its
            // place.
            if (runner.Run(candidate))
                ops = std::move(candidate);
            else
                start += chunk;
        }
        if (chunk == 1)
            return ops;
    }
}

// An unset or empty variable gives the fallback. Text that does not start with a number reads as
// 0, which for the seed means no replay.
std::uint32_t EnvironmentNumber(const char* name, std::uint32_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

TEST(TreeModel, RandomOperationSequencesKeepTheTreeConsistent)
{
    // Part of what a seed means: a replay has to generate the same number of operations to be sure
    // of reaching the same failure.
    constexpr std::size_t kLength = 60;
    const std::uint32_t replay = EnvironmentNumber("TOVALIN_TREE_MODEL_SEED", 0);
    const std::uint32_t runs = replay != 0 ? 1 : EnvironmentNumber("TOVALIN_TREE_MODEL_RUNS", 300);
    Runner runner;
    for (std::uint32_t run = 0; run < runs; ++run) {
        // Seeds start at 1 because 0 is reserved for no replay.
        const std::uint32_t seed = replay != 0 ? replay : run + 1;
        std::vector<Op> ops = Generate(seed, kLength);
        std::optional<Failure> failure = runner.Run(ops);
        if (!failure)
            continue;
        // Operations after the failing step had no part in it. A failure at step 12, counted from
        // 0, keeps the first 13.
        ops.resize(failure->step + 1);
        ops = Shrink(std::move(ops), runner);
        // Run again because the shorter sequence may fail with another message, and the report has
        // to match the operations it lists.
        failure = runner.Run(ops);
        std::ostringstream report;
        report << "seed " << seed << " (TOVALIN_TREE_MODEL_SEED=" << seed << " replays it): "
               << (failure ? failure->message : std::string("no longer fails after shrinking")) << "\n";
        for (std::size_t step = 0; step < ops.size(); ++step)
            report << "  " << step + 1 << ". " << Describe(ops[step]) << "\n";
        ADD_FAILURE() << report.str();
        // One shrunk sequence is reported and the remaining seeds are not tried.
        return;
    }
}

} // namespace
} // namespace Tovalin
