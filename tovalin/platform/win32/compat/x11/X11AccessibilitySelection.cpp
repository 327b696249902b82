/*
 * Answers the bus's selection calls by turning each one into calls on UI Automation selection
 * patterns. A handler finds the node by the message's path, asks the container through SelectedOf
 * or SelectsMany, and picks a child by index from ChildrenOf or from the selected list. Changes go
 * through the picked child's own selection-item pattern, not through the container. Both container
 * helpers return no value when the pattern cannot be had, and the handlers then look at the node's
 * gone flag to choose between two errors. Pattern references are released in the function that
 * obtained them.
 */
#include "tovalin/platform/win32/compat/x11/X11Accessibility.h"

#include "tovalin/platform/win32/compat/OleAuto.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"

// The Selection interface, from a container's selection pattern and its
// children's selection-item patterns. Indexes name children, or selected
// children, in the order navigation and the pattern give them.

namespace Win32Compat::Internal {

namespace {

constexpr char AtspiSelectionUnknownObject[] = "org.freedesktop.DBus.Error.UnknownObject";
constexpr char AtspiSelectionNullPath[] = "/org/a11y/atspi/null";

// Select replaces whatever is selected, Add keeps it and Remove takes one item out; OnSelectChild
// picks one from the member name and from whether the container allows several.
enum class AtspiSelectionChange { Select, Add, Remove };

int AtspiSelectionGone(sd_bus_error* error)
{
    return sd_bus_error_set(error, AtspiSelectionUnknownObject, "The object is gone or selects nothing.");
}

} // namespace

// No value means the container could not be asked; an empty vector means it answered and nothing
// is selected. Callers must keep the two apart, since the first becomes an error and the second a
// count of 0.
std::optional<std::vector<X11Accessibility::Node*>> X11Accessibility::SelectedOf(Node& node)
{
    auto* selection = Pattern<ISelectionProvider>(node, UIA_SelectionPatternId, IID_ISelectionProvider);
    if (selection == nullptr)
        return std::nullopt;
    SAFEARRAY* items = nullptr;
    const HRESULT read = selection->GetSelection(&items);
    selection->Release();
    // This comes before the failure return because callers read node.gone right after an empty
    // result to decide which error to send.
    NoteGone(node, read);
    if (FAILED(read))
        return std::nullopt;
    std::vector<Node*> selected;
    LONG lower = 0;
    // With lower at 0 and upper at -1 the loop runs zero times if either bound cannot be read.
    LONG upper = -1;
    if (items != nullptr && SUCCEEDED(SafeArrayGetLBound(items, 1, &lower))
        && SUCCEEDED(SafeArrayGetUBound(items, 1, &upper))) {
        for (LONG index = lower; index <= upper; ++index) {
            IUnknown* item = nullptr;
            // An element that cannot be fetched or adopted is left out, so the indexes handed to
            // clients count only the nodes that made it into the vector.
            if (FAILED(SafeArrayGetElement(items, &index, &item)) || item == nullptr)
                continue;
            IRawElementProviderFragment* fragment = nullptr;
            if (SUCCEEDED(item->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(&fragment))))
                if (Node* adopted = Adopt(fragment, node.window, false))
                    selected.push_back(adopted);
            // SafeArrayGetElement adds a reference to the interface it copies out, so it is given
            // back here, apart from the one the array holds until it is destroyed.
            item->Release();
        }
    }
    if (items != nullptr)
        SafeArrayDestroy(items);
    return selected;
}

int X11Accessibility::OnSelectionProperty(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
    void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    Node* node = bridge.NodeOf(path);
    const auto selected = node == nullptr ? std::nullopt : bridge.SelectedOf(*node);
    // The node is tested for null before its gone flag is read. A node that is still there but has
    // no readable selection gets the milder error.
    if (!selected)
        return node == nullptr || node->gone ? ObjectGone(error, path) : AtspiSelectionGone(error);
    return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(selected->size()));
}

int X11Accessibility::OnGetSelectedChild(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    std::int32_t index = -1;
    const int result = sd_bus_message_read(message, "i", &index);
    if (result < 0)
        return result;
    const char* path = sd_bus_message_get_path(message);
    Node* node = bridge.NodeOf(path);
    const auto selected = node == nullptr ? std::nullopt : bridge.SelectedOf(*node);
    if (!selected)
        return node == nullptr || node->gone ? ObjectGone(error, path) : AtspiSelectionGone(error);
    // An index out of range is not an error: the reply is an object reference with an empty bus
    // name and the null path. With two selected, 0 and 1 name nodes and 2 gets this answer.
    if (index < 0 || static_cast<std::size_t>(index) >= selected->size())
        return sd_bus_reply_method_return(message, "(so)", "", AtspiSelectionNullPath);
    return sd_bus_reply_method_return(
        message, "(so)", bridge.m_uniqueName.c_str(), (*selected)[static_cast<std::size_t>(index)]->path.c_str());
}

// SelectChild, DeselectChild (by child index) and DeselectSelectedChild (by
// index among the selected), each through the item's own pattern.
int X11Accessibility::OnSelectChild(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    std::int32_t index = -1;
    const int result = sd_bus_message_read(message, "i", &index);
    if (result < 0)
        return result;
    const char* path = sd_bus_message_get_path(message);
    Node* node = bridge.NodeOf(path);
    // SelectsMany accepts a null node and returns no value for it, so one test covers both a
    // missing node and a container without the pattern.
    const std::optional<bool> multiple = bridge.SelectsMany(node);
    if (!multiple)
        return node == nullptr || node->gone ? ObjectGone(error, path) : AtspiSelectionGone(error);
    const std::string_view member = sd_bus_message_get_member(message);
    const bool bySelected = member == "DeselectSelectedChild";
    // Where several may be selected, SelectChild adds to the selection; where only one may be, it
    // replaces it. Both deselecting members fall through to Remove.
    const auto change = member == "SelectChild" ? (*multiple ? AtspiSelectionChange::Add : AtspiSelectionChange::Select)
                                                : AtspiSelectionChange::Remove;
    std::vector<Node*> among;
    // The two lists number items differently. With children A, B and C of which B and C are
    // selected, index 0 means B for DeselectSelectedChild but A for DeselectChild.
    if (bySelected)
        among = bridge.SelectedOf(*node).value_or(std::vector<Node*> {});
    else
        among = bridge.ChildrenOf(path);
    if (index < 0 || static_cast<std::size_t>(index) >= among.size())
        return sd_bus_reply_method_return(message, "b", 0);
    Node& child = *among[static_cast<std::size_t>(index)];
    auto* item = bridge.Pattern<ISelectionItemProvider>(child, UIA_SelectionItemPatternId, IID_ISelectionItemProvider);
    // A child without a selection-item pattern cannot be selected, which is answered as false, not
    // as an error.
    if (item == nullptr)
        return sd_bus_reply_method_return(message, "b", 0);
    const HRESULT done = change == AtspiSelectionChange::Select ? item->Select()
        : change == AtspiSelectionChange::Add                   ? item->AddToSelection()
                                                                : item->RemoveFromSelection();
    item->Release();
    return sd_bus_reply_method_return(message, "b", SUCCEEDED(done) ? 1 : 0);
}

int X11Accessibility::OnIsChildSelected(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    std::int32_t index = -1;
    const int result = sd_bus_message_read(message, "i", &index);
    if (result < 0)
        return result;
    const char* path = sd_bus_message_get_path(message);
    if (bridge.NodeOf(path) == nullptr)
        return ObjectGone(error, path);
    const std::vector<Node*> children = bridge.ChildrenOf(path);
    if (index < 0 || static_cast<std::size_t>(index) >= children.size())
        return sd_bus_reply_method_return(message, "b", 0);
    auto* item = bridge.Pattern<ISelectionItemProvider>(
        *children[static_cast<std::size_t>(index)], UIA_SelectionItemPatternId, IID_ISelectionItemProvider);
    BOOL selected = FALSE;
    if (item != nullptr) {
        // A failed read counts as not selected, whatever it may have left in the variable.
        if (FAILED(item->get_IsSelected(&selected)))
            selected = FALSE;
        item->Release();
    }
    return sd_bus_reply_method_return(message, "b", selected ? 1 : 0);
}

// SelectAll (only where more than one may be selected) and ClearSelection.
int X11Accessibility::OnSelectAll(sd_bus_message* message, void* self, sd_bus_error* error)
{
    auto& bridge = *static_cast<X11Accessibility*>(self);
    const char* path = sd_bus_message_get_path(message);
    Node* node = bridge.NodeOf(path);
    const std::optional<bool> multiple = bridge.SelectsMany(node);
    if (!multiple)
        return node == nullptr || node->gone ? ObjectGone(error, path) : AtspiSelectionGone(error);
    const bool all = std::string_view(sd_bus_message_get_member(message)) == "SelectAll";
    // SelectAll is refused before any child is touched, so a single-selection container keeps the
    // selection it had.
    if (all && !*multiple)
        return sd_bus_reply_method_return(message, "b", 0);
    // The list is taken in full before the first change, so removing items does not disturb the
    // walk. If the selected items cannot be read, the list is empty and the answer is true.
    const std::vector<Node*> among
        = all ? bridge.ChildrenOf(path) : bridge.SelectedOf(*node).value_or(std::vector<Node*> {});
    bool done = true;
    for (Node* child : among) {
        auto* item = bridge.Pattern<ISelectionItemProvider>(*child, UIA_SelectionItemPatternId, IID_ISelectionItemProvider);
        // Children without the pattern, which take no part in selection, are passed over and do
        // not make the answer false.
        if (item == nullptr)
            continue;
        // The call stands to the left of the && so that it runs even after an earlier child
        // failed. Swapped round, the first failure would stop the rest from being changed.
        done = SUCCEEDED(all ? item->AddToSelection() : item->RemoveFromSelection()) && done;
        item->Release();
    }
    return sd_bus_reply_method_return(message, "b", done ? 1 : 0);
}

const sd_bus_vtable* X11Accessibility::SelectionTable()
{
    // The table is static because sd-bus keeps using the array after registration. Two handlers
    // serve several members and tell them apart by name, so a new entry for either needs its name
    // handled there too.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("NSelectedChildren", "i", &OnSelectionProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
        SD_BUS_METHOD("GetSelectedChild", "i", "(so)", &OnGetSelectedChild, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SelectChild", "i", "b", &OnSelectChild, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("DeselectSelectedChild", "i", "b", &OnSelectChild, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("IsChildSelected", "i", "b", &OnIsChildSelected, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SelectAll", "", "b", &OnSelectAll, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("ClearSelection", "", "b", &OnSelectAll, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("DeselectChild", "i", "b", &OnSelectChild, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    return table;
}

// Has three outcomes: no value when the node is null, lacks the pattern or is gone; true when
// several may be selected; false otherwise.
std::optional<bool> X11Accessibility::SelectsMany(Node* node)
{
    auto* selection
        = node == nullptr ? nullptr : Pattern<ISelectionProvider>(*node, UIA_SelectionPatternId, IID_ISelectionProvider);
    if (selection == nullptr)
        return std::nullopt;
    BOOL multiple = FALSE;
    const HRESULT read = selection->get_CanSelectMultiple(&multiple);
    selection->Release();
    NoteGone(*node, read);
    if (node->gone)
        return std::nullopt;
    // A read that failed while the element is still there counts as single selection, the choice
    // under which SelectAll is refused and SelectChild replaces.
    return SUCCEEDED(read) && multiple != FALSE;
}

int X11Accessibility::FindSelection(
    sd_bus*, const char* path, const char*, void* self, void** found, sd_bus_error* error)
{
    // The interface is offered on a path only if its node has the selection pattern at the time of
    // the lookup.
    return FindBy(self, found, error, [path](X11Accessibility& bridge) {
        return bridge.HasPattern<ISelectionProvider>(path, UIA_SelectionPatternId, IID_ISelectionProvider);
    });
}

} // namespace Win32Compat::Internal
