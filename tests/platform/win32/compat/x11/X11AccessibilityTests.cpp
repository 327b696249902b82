#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11AccessibilityTestSupport.h"
#include "tests/platform/win32/compat/x11/X11StatusNotifierTestSupport.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/IAutomationRootProvider.h"
#include "tovalin/automation/IRangeValueProvider.h"
#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/automation/ISelectionProvider.h"
#include "tovalin/automation/ITextProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/automation/IValueProvider.h"
#include "tovalin/win32/Win32AutomationBridge.h"
#include "tovalin/uiautomation/AutomationContext.h"
#include "tovalin/platform/win32/compat/x11/X11Accessibility.h"
#include "tovalin/text/ITextDocumentView.h"

#include <systemd/sd-bus.h>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

constexpr char AccessibilityPython[] = "/usr/bin/python3";

// A control's peer with fixed answers: what the bridge reads of a window.
class AtspiTestPeer : public AutomationPeer {
public:
    AtspiTestPeer(std::string name, AutomationControlType type, Rect bounds)
        : name(std::move(name))
        , type(type)
        , bounds(bounds)
    {
    }

    void Adopt(const std::shared_ptr<AtspiTestPeer>& child)
    {
        child->parent = self;
        children.push_back(child);
    }

    std::string GetAcceleratorKey() const override { return shortcut; }
    std::string GetAccessKey() const override { return {}; }
    AutomationControlType GetAutomationControlType() const override { return type; }
    std::string GetAutomationId() const override { return {}; }
    Rect GetBoundingRectangle() const override { return bounds; }
    std::vector<std::shared_ptr<AutomationPeer>> GetChildren() const override
    {
        return { children.begin(), children.end() };
    }
    std::string GetClassName() const override { return "AtspiTestPeer"; }
    std::shared_ptr<AutomationPeer> GetLabeledBy() const override { return labeledBy.lock(); }
    std::string GetName() const override { return name; }
    std::string GetHelpText() const override { return helpText; }
    std::string GetItemStatus() const override { return {}; }
    std::string GetItemType() const override { return {}; }
    AutomationLiveSetting GetLiveSetting() const override { return AutomationLiveSetting::Off; }
    std::optional<AutomationLandmarkType> GetLandmarkType() const override { return landmark; }
    int GetHeadingLevel() const override { return headingLevel; }
    std::shared_ptr<AutomationPeer> GetParent() const override { return parent.lock(); }
    bool HasKeyboardFocus() const override { return false; }
    bool IsContentElement() const override { return true; }
    bool IsControlElement() const override { return true; }
    bool IsEnabled() const override { return enabled; }
    bool IsKeyboardFocusable() const override { return true; }
    bool IsOffscreen() const override { return false; }
    bool IsPassword() const override { return false; }
    void SetFocus() override {}
    bool BringIntoView() override { return false; }
    void Disconnect() noexcept override {}

    std::string name;
    std::string helpText;
    std::string shortcut;
    AutomationControlType type;
    Rect bounds;
    bool enabled = true;
    std::weak_ptr<AtspiTestPeer> labeledBy;
    std::optional<AutomationLandmarkType> landmark;
    int headingLevel = 0;
    std::weak_ptr<AtspiTestPeer> parent;
    std::vector<std::shared_ptr<AtspiTestPeer>> children;
    std::weak_ptr<AtspiTestPeer> self;
};

class AtspiTestRoot final : public AtspiTestPeer, public IAutomationRootProvider {
public:
    AtspiTestRoot() : AtspiTestPeer("Accessible Frame", AutomationControlType::Window, Rect { 0, 0, 400, 300 }) {}
    std::shared_ptr<AutomationPeer> GetFocusedPeer() override { return nullptr; }
    std::shared_ptr<AutomationPeer> GetPeerFromPoint(Point) override { return nullptr; }
    Subscription SubscribeFocusChanged(
        std::function<void(std::shared_ptr<AutomationPeer>, std::shared_ptr<AutomationPeer>)> callback) override
    {
        focusChanged = std::move(callback);
        return {};
    }
    // Moves the focus as the window's focus manager tells it; only while the
    // window's automation bridge is attached.
    void Focus(const std::shared_ptr<AutomationPeer>& peer)
    {
        if (focusChanged)
            focusChanged(nullptr, peer);
    }
    std::function<void(std::shared_ptr<AutomationPeer>, std::shared_ptr<AutomationPeer>)> focusChanged;
};

// A tool button that stays checked once chosen, as a drawing tool does.
class AtspiTestTool final : public AtspiTestPeer, public IToggleProvider {
public:
    AtspiTestTool(std::string name, Rect bounds) : AtspiTestPeer(std::move(name), AutomationControlType::Button, bounds)
    {
    }
    ToggleState GetToggleState() const override { return checked ? ToggleState::On : ToggleState::Off; }
    void Toggle() override
    {
        const ToggleState old = GetToggleState();
        checked = !checked;
        RaisePropertyChangedEvent(AutomationPropertyId::ToggleState, ValueBox::Box(old), ValueBox::Box(GetToggleState()));
    }
    std::atomic<bool> checked { false };
};

class AtspiTestSlider final : public AtspiTestPeer, public IRangeValueProvider {
public:
    AtspiTestSlider() : AtspiTestPeer("Thickness", AutomationControlType::Slider, Rect { 10, 60, 200, 20 }) {}
    bool IsReadOnly() const override { return false; }
    double GetMinimum() const override { return 1; }
    double GetMaximum() const override { return 40; }
    double GetValue() const override { return value; }
    double GetSmallChange() const override { return 1; }
    double GetLargeChange() const override { return 5; }
    void SetValue(double wanted) override { value = wanted; }
    std::atomic<double> value { 6 };
};

// A note's text laid out as one row of 10 by 20 pixel cells per line, in the
// client area from the box's corner; offsets as the view's caller asks.
class AtspiTestDocument final : public IEditableTextDocumentView {
public:
    std::uint64_t GetDocumentVersion() const override { return version; }
    TextOffsetUnit GetOffsetUnit() const override { return TextOffsetUnit::CodePoints; }
    std::int32_t GetTextLength(TextOffsetUnit unit) const override
    {
        return ConvertTextOffset(text, { static_cast<std::int32_t>(text.size()), TextOffsetUnit::Utf8Bytes }, unit).value;
    }
    std::string GetTextInRange(TextRange range) const override
    {
        if (failReads)
            throw std::runtime_error("the text cannot be read");
        const TextRange bytes = ConvertTextRange(text, range, TextOffsetUnit::Utf8Bytes);
        const auto low = static_cast<std::size_t>(std::min(bytes.start, bytes.end));
        const auto high = static_cast<std::size_t>(std::max(bytes.start, bytes.end));
        return text.substr(low, high - low);
    }
    std::string GetText() const override { return text; }
    std::int32_t GetLineCount() const override { return static_cast<std::int32_t>(Lines().size()); }
    std::int32_t GetLineIndex(TextOffset offset) const override
    {
        const std::int32_t byte = ConvertTextOffset(text, offset, TextOffsetUnit::Utf8Bytes).value;
        const auto lines = Lines();
        std::int32_t index = 0;
        while (index + 1 < static_cast<std::int32_t>(lines.size()) && lines[static_cast<std::size_t>(index) + 1].first <= byte)
            ++index;
        return index;
    }
    TextRange GetLineRange(std::int32_t line, TextOffsetUnit unit) const override
    {
        const auto lines = Lines();
        const auto [start, end] = lines[static_cast<std::size_t>(std::clamp(line, 0, static_cast<std::int32_t>(lines.size()) - 1))];
        return ConvertTextRange(text, { start, end, TextOffsetUnit::Utf8Bytes }, unit);
    }
    TextFindResult FindText(std::string_view, TextRange, TextFindOptions) const override { return {}; }
    TextRange GetSelection() const override { return selection; }
    TextRange GetVisibleRange() const override { return { 0, GetTextLength(TextOffsetUnit::CodePoints), TextOffsetUnit::CodePoints }; }
    TextOffset ConvertOffset(TextOffset offset, TextOffsetUnit target) const override
    {
        return ConvertTextOffset(text, offset, target);
    }
    TextOffset GetOffsetFromPoint(Point point) const override
    {
        const auto line = GetLineRange(static_cast<std::int32_t>((point.y - corner.y) / 20), TextOffsetUnit::CodePoints);
        const auto column = static_cast<std::int32_t>(std::max(0.0, (point.x - corner.x) / 10));
        return { std::min(line.start + column, line.end), TextOffsetUnit::CodePoints };
    }
    Rect GetCharacterBounds(TextOffset offset) const override
    {
        const std::int32_t at = ConvertTextOffset(text, offset, TextOffsetUnit::CodePoints).value;
        const std::int32_t line = GetLineIndex({ at, TextOffsetUnit::CodePoints });
        const std::int32_t column = at - GetLineRange(line, TextOffsetUnit::CodePoints).start;
        return { corner.x + column * 10.0, corner.y + line * 20.0, 10, 20 };
    }
    std::vector<Rect> GetRangeBounds(TextRange range) const override
    {
        const TextRange points = ConvertTextRange(text, range, TextOffsetUnit::CodePoints);
        std::vector<Rect> pieces;
        for (std::int32_t line = 0; line < GetLineCount(); ++line) {
            const TextRange span = GetLineRange(line, TextOffsetUnit::CodePoints);
            const std::int32_t from = std::max(std::min(points.start, points.end), span.start);
            const std::int32_t to = std::min(std::max(points.start, points.end), span.end);
            if (from < to)
                pieces.push_back({ corner.x + (from - span.start) * 10.0, corner.y + line * 20.0, (to - from) * 10.0, 20 });
        }
        return pieces;
    }
    bool SetSelection(TextRange range) override
    {
        selection = ConvertTextRange(text, range, TextOffsetUnit::CodePoints);
        if (selected)
            selected();
        return true;
    }
    bool ReplaceText(TextRange, std::string_view) override { return false; }

    std::string text;
    TextRange selection { 0, 0, TextOffsetUnit::CodePoints };
    Point corner;
    std::uint64_t version = 1;
    std::function<void()> selected;
    std::atomic<bool> failReads { false };

private:
    // Each line's bytes, without its line feed.
    std::vector<std::pair<std::int32_t, std::int32_t>> Lines() const
    {
        std::vector<std::pair<std::int32_t, std::int32_t>> lines;
        std::size_t start = 0;
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
            lines.emplace_back(static_cast<std::int32_t>(start), static_cast<std::int32_t>(at));
            start = at + 1;
        }
        lines.emplace_back(static_cast<std::int32_t>(start), static_cast<std::int32_t>(text.size()));
        return lines;
    }
};

// A note a user types into: its text, caret and selection as the text box's
// peer tells them.
class AtspiTestNote final : public AtspiTestPeer, public Tovalin::ITextProvider, public Tovalin::IValueProvider {
public:
    explicit AtspiTestNote(Rect bounds) : AtspiTestPeer("Note", AutomationControlType::Edit, bounds)
    {
        document.corner = { bounds.x, bounds.y };
        document.selected = [this] {
            RaisePropertyChangedEvent(AutomationPropertyId::TextSelection, ValueBox::Box(0), ValueBox::Box(1));
        };
    }
    bool IsReadOnly() const override { return false; }
    // A note being closed has no view of its text any more.
    const ITextDocumentView* GetDocumentView() const override { return viewGone ? nullptr : &document; }
    IEditableTextDocumentView* GetEditableDocumentView() override { return viewGone ? nullptr : &document; }
    std::string GetValue() const override { return document.text; }
    // As typing leaves it: the new text with the caret after it. A text
    // longer than the note takes is refused, as a text box refuses one
    // beyond its MaxLength.
    void SetValue(std::string value) override
    {
        if (maxLength > 0 && value.size() > maxLength)
            throw std::length_error("too long");
        const std::string old = document.text;
        document.text = std::move(value);
        ++document.version;
        RaisePropertyChangedEvent(AutomationPropertyId::ValueValue, ValueBox::Box(old), ValueBox::Box(document.text));
        const std::int32_t end = document.GetTextLength(TextOffsetUnit::CodePoints);
        document.SetSelection({ end, end, TextOffsetUnit::CodePoints });
    }
    AtspiTestDocument document;
    std::size_t maxLength = 0;
    std::atomic<bool> viewGone { false };
};

// A list of pages any number of which may be chosen; it tells when its
// selection changed.
class AtspiTestChoices final : public AtspiTestPeer, public Tovalin::ISelectionProvider {
public:
    AtspiTestChoices() : AtspiTestPeer("Pages", AutomationControlType::List, Rect { 10, 10, 200, 90 }) {}
    bool CanSelectMultiple() const override { return true; }
    bool IsSelectionRequired() const override { return false; }
    std::vector<std::shared_ptr<AutomationPeer>> GetSelection() const override;
    void Changed() { RaisePropertyChangedEvent(AutomationPropertyId::SelectionSelection, ValueBox::Box(0), ValueBox::Box(1)); }
};

class AtspiTestChoice final : public AtspiTestPeer, public Tovalin::ISelectionItemProvider {
public:
    explicit AtspiTestChoice(std::string name) : AtspiTestPeer(std::move(name), AutomationControlType::ListItem, Rect { 10, 10, 200, 30 }) {}
    bool IsSelected() const override { return selected; }
    std::shared_ptr<AutomationPeer> GetSelectionContainer() const override { return parent.lock(); }
    void Select() override
    {
        for (const auto& sibling : parent.lock()->children)
            if (auto* choice = dynamic_cast<AtspiTestChoice*>(sibling.get()); choice != nullptr && choice != this)
                choice->Set(false);
        Set(true);
    }
    void AddToSelection() override { Set(true); }
    void RemoveFromSelection() override { Set(false); }
    void Set(bool wanted)
    {
        if (selected == wanted)
            return;
        selected = wanted;
        RaisePropertyChangedEvent(AutomationPropertyId::SelectionItemIsSelected, ValueBox::Box(!wanted), ValueBox::Box(wanted));
        static_cast<AtspiTestChoices*>(parent.lock().get())->Changed();
    }
    bool selected = false;
};

std::vector<std::shared_ptr<AutomationPeer>> AtspiTestChoices::GetSelection() const
{
    std::vector<std::shared_ptr<AutomationPeer>> chosen;
    for (const auto& child : children)
        if (static_cast<const AtspiTestChoice*>(child.get())->selected)
            chosen.push_back(child);
    return chosen;
}

template <typename Peer, typename... Arguments>
std::shared_ptr<Peer> MakeAtspiPeer(Arguments&&... arguments)
{
    auto peer = std::make_shared<Peer>(std::forward<Arguments>(arguments)...);
    peer->self = peer;
    return peer;
}

// Each served window's automation bridge; only the test's thread, which
// runs the windows, touches it.
std::map<HWND, Platform::Win32::Win32AutomationBridge*> g_atspiWindowBridges;

LRESULT AtspiTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (const auto found = g_atspiWindowBridges.find(window); found != g_atspiWindowBridges.end()) {
        if (message == WM_GETOBJECT)
            return found->second->HandleGetObject(wParam, lParam);
        if (message == Platform::Win32::Win32AutomationBridge::AutomationCallMessage)
            return found->second->ExecutePendingCall(lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// How a screen reader's client library finds this process's application,
// through pyatspi; every script read goes on from it.
constexpr char AtspiFindApplication[] = R"(
import sys, time, pyatspi
from gi.repository import GLib
name = sys.argv[1]
app = None
deadline = time.time() + 30
while app is None and time.time() < deadline:
    for candidate in pyatspi.Registry.getDesktop(0):
        if candidate is not None and candidate.name == name:
            app = candidate
    if app is None:
        time.sleep(0.2)
if app is None:
    print('no application')
    sys.exit(1)
print('application', app.getRoleName(), app.get_toolkit_name())
def wait_for(heard, count):
    deadline = time.time() + 30
    while len(heard) < count and time.time() < deadline:
        GLib.MainContext.default().iteration(False)
        time.sleep(0.01)
)";

// Walks the application and acts on it; one line per finding.
constexpr char AtspiReaderScript[] = R"(
found = {}
def walk(node, depth):
    for child in node:
        found[child.name] = child
        states = child.getState()
        marks = [label for label, state in (('checked', pyatspi.STATE_CHECKED), ('enabled', pyatspi.STATE_ENABLED),
            ('checkable', pyatspi.STATE_CHECKABLE)) if states.contains(state)]
        print('node', depth, child.getRoleName(), repr(child.name), child.getIndexInParent(),
            child.parent.name == node.name, ','.join(marks))
        walk(child, depth + 1)
walk(app, 0)
pen = found['Pen']
heard = []
def hear(event):
    heard.append('%s %s %d' % (event.type, event.source.name, event.detail1))
pyatspi.Registry.registerEventListener(hear, 'object:state-changed:checked')
action = pen.queryAction()
print('actions', [action.getName(i) for i in range(action.nActions)])
print('done', action.doAction(0))
print('pen checked', pen.getState().contains(pyatspi.STATE_CHECKED))
wait_for(heard, 1)
print('heard', heard)
slider = found['Thickness'].queryValue()
print('value', slider.minimumValue, slider.currentValue, slider.maximumValue)
extents = pen.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
print('extents', extents.x, extents.y, extents.width, extents.height)
)";


// Reads a note's text as a screen reader does, by offsets and boundaries,
// edits it and hears what changed; one line per finding.
constexpr char AtspiTextScript[] = R"(
def find(node):
    for child in node:
        if child.name == 'Note':
            return child
        got = find(child)
        if got is not None:
            return got
note = find(app)
print('role', note.getRoleName(), note.getState().contains(pyatspi.STATE_EDITABLE))
text = note.queryText()
print('count', text.characterCount, 'caret', text.caretOffset)
print('all', repr(text.getText(0, -1)))
print('clamped', repr(text.getText(-5, 100000)), repr(text.getText(30, 2)))
for label, kind, offset in (('char', pyatspi.TEXT_BOUNDARY_CHAR, 1), ('word', pyatspi.TEXT_BOUNDARY_WORD_START, 7),
        ('sentence', pyatspi.TEXT_BOUNDARY_SENTENCE_START, 15), ('line', pyatspi.TEXT_BOUNDARY_LINE_START, 35)):
    print(label, text.getTextAtOffset(offset, kind), text.getTextBeforeOffset(offset, kind),
        text.getTextAfterOffset(offset, kind))
print('string word', text.getStringAtOffset(8, pyatspi.TEXT_GRANULARITY_WORD))
print('string paragraph', text.getStringAtOffset(31, pyatspi.TEXT_GRANULARITY_PARAGRAPH))
print('character', chr(text.getCharacterAtOffset(30)), text.getCharacterAtOffset(100000), text.getCharacterAtOffset(-1))
for label, call in (('at', lambda: text.getTextAtOffset(100000, pyatspi.TEXT_BOUNDARY_WORD_START)),
        ('before', lambda: text.getTextBeforeOffset(-3, pyatspi.TEXT_BOUNDARY_LINE_START)),
        ('extents', lambda: text.getCharacterExtents(2 ** 31 - 1, pyatspi.DESKTOP_COORDS)),
        ('caret', lambda: text.setCaretOffset(-1))):
    try:
        print('beyond', label, 'answered', call())
    except Exception as error:
        print('beyond', label, 'refused', 'outside the text' in str(error))
extents = text.getCharacterExtents(1, pyatspi.DESKTOP_COORDS)
print('extents', extents[0], extents[1], extents[2], extents[3])
heard = []
def hear(event):
    heard.append('%s %d %d %r' % (event.type, event.detail1, event.detail2, event.any_data))
for kind in ('object:text-changed', 'object:text-caret-moved', 'object:text-selection-changed'):
    pyatspi.Registry.registerEventListener(hear, kind)
print('selected', text.setSelection(0, 0, 5), text.getNSelections(), text.getSelection(0))
wait_for(heard, 1)
print('caret now', text.caretOffset)
editable = note.queryEditableText()
print('inserted', editable.insertText(5, ',', 1), repr(text.getText(0, 13)))
wait_for(heard, 3)
print('deleted', editable.deleteText(5, 6), repr(text.getText(0, 12)))
wait_for(heard, 7)
for line in heard:
    print('heard', line)
)";

// Chooses among a list's items as a screen reader does; one line per finding.
// Reads and edits a note whose text is larger than a client may read or
// edit: what it reads is cut at the bound, and an edit that would hand the
// note a text beyond it is refused, while one that makes it short is not.
constexpr char AtspiHugeTextScript[] = R"(
note = pyatspi.findDescendant(app, lambda node: node.name == 'Note')
text = note.queryText()
editable = note.queryEditableText()
print('count', text.characterCount)
print('read', len(text.getText(0, -1)), len(text.getText(1 << 20, -1)), text.getText(0, 3))
def refused(call):
    try:
        return call()
    except Exception as error:
        return 'refused' if 'longer than an edit' in str(error) else str(error)
print('insert', refused(lambda: editable.insertText(0, 'y', 1)))
print('delete', refused(lambda: editable.deleteText(0, 1)))
print('set', refused(lambda: editable.setTextContents('short')))
)";

constexpr char AtspiSelectionScript[] = R"(
def find(node, wanted):
    for child in node:
        if child.name == wanted:
            return child
        got = find(child, wanted)
        if got is not None:
            return got
pages = find(app, 'Pages')
heard = []
def hear(event):
    heard.append('%s %s' % (event.type, event.source.name))
pyatspi.Registry.registerEventListener(hear, 'object:selection-changed')
selection = pages.querySelection()
def chosen():
    return [selection.getSelectedChild(i).name for i in range(selection.nSelectedChildren)]
print('start', chosen())
print('select', selection.selectChild(2), selection.selectChild(0), chosen(), selection.isChildSelected(2),
    selection.isChildSelected(1))
print('deselect', selection.deselectSelectedChild(1), chosen(), selection.deselectChild(0), chosen())
print('all', selection.selectAll(), chosen())
print('clear', selection.clearSelection(), chosen())
print('beyond', selection.selectChild(99), selection.selectChild(-1), selection.isChildSelected(99),
    selection.deselectSelectedChild(7), selection.getSelectedChild(7))
wait_for(heard, 1)
print('heard', heard[0])
)";

class X11AccessibilityTest : public X11BridgeTest {
protected:
    static void SetUpTestSuite()
    {
        if (access(X11TestAccessibilityLauncher, X_OK) != 0
            || std::system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0)
            return;
        Server();
        // The desktop's accessibility bus, started before the layer meets the
        // desktop, which is when it looks for the bus.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        X11SharedTestSessionBus();
        const pid_t parent = getpid();
        s_launcher = fork();
        if (s_launcher == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            execl(X11TestAccessibilityLauncher, X11TestAccessibilityLauncher, "--launch-immediately", "--a11y=1",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        sd_bus* bus = X11SharedTestSessionBus().Connect();
        const bool enabled = X11TestTurnAccessibilityOn(bus, X11TestPatience);
        sd_bus_flush_close_unref(bus);
        s_ready = enabled && Win32Compat::Internal::DesktopBridge::Connected();
    }

    static void TearDownTestSuite()
    {
        if (s_launcher > 0) {
            kill(s_launcher, SIGTERM);
            waitpid(s_launcher, nullptr, 0);
        }
    }

    void SetUp() override
    {
        if (access(X11TestAccessibilityLauncher, X_OK) != 0)
            GTEST_SKIP() << "at-spi-bus-launcher (at-spi2-core) is not installed";
        if (s_launcher <= 0)
            GTEST_SKIP() << "pyatspi (python3-pyatspi) is not installed";
        ASSERT_TRUE(s_ready) << "the accessibility bus did not start";
    }

    // Runs the reader on the accessibility bus while this thread serves the
    // window; its output.
    std::string Read(const std::string& script, bool findApplication = true)
    {
        const std::string file = std::filesystem::temp_directory_path() / ("tovalin-atspi-" + std::to_string(getpid()) + ".py");
        std::ofstream(file) << (findApplication ? AtspiFindApplication : "") << script;
        std::atomic<bool> finished { false };
        std::string output;
        std::thread reader([&] {
            const std::string command
                = std::string(AccessibilityPython) + " " + file + " " + program_invocation_short_name + " 2>&1";
            if (FILE* pipe = popen(command.c_str(), "r")) {
                char buffer[512];
                while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
                    output += buffer;
                pclose(pipe);
            }
            finished.store(true);
    });
        PumpUntil([&] { return finished.load(); }, std::chrono::seconds(120));
        reader.join();
        std::filesystem::remove(file);
        return output;
    }

    // Runs `work` on another thread, as a client elsewhere would, while this
    // thread serves the window.
    void OffThread(const std::function<void()>& work)
    {
        std::atomic<bool> finished { false };
        std::thread client([&] {
            work();
            finished.store(true);
    });
        PumpUntil([&] { return finished.load(); }, std::chrono::seconds(120));
        client.join();
    }

    // A connection of a client of its own to the accessibility bus.
    static sd_bus* ConnectAccessibilityBus()
    {
        sd_bus* session = X11SharedTestSessionBus().Connect();
        sd_bus_message* reply = nullptr;
        const char* address = nullptr;
        sd_bus* bus = nullptr;
        if (sd_bus_call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, &reply, "")
                >= 0
            && sd_bus_message_read(reply, "s", &address) >= 0 && sd_bus_new(&bus) >= 0) {
            if (sd_bus_set_address(bus, address) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
                bus = sd_bus_unref(bus);
        }
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(session);
        return bus;
    }

    static std::vector<std::pair<std::string, std::string>> Children(sd_bus* bus, const std::string& name,
        const std::string& path)
    {
        std::vector<std::pair<std::string, std::string>> children;
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(bus, name.c_str(), path.c_str(), "org.a11y.atspi.Accessible", "GetChildren", nullptr,
                &reply, "")
                >= 0
            && sd_bus_message_enter_container(reply, 'a', "(so)") >= 0) {
            const char* childName = nullptr;
            const char* childPath = nullptr;
            while (sd_bus_message_read(reply, "(so)", &childName, &childPath) > 0)
                children.emplace_back(childName, childPath);
        }
        sd_bus_message_unref(reply);
        return children;
    }

    // This process's bus name among the registry's applications; empty when
    // it is not listed in time.
    static std::string FindApplication(sd_bus* bus)
    {
        const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& [name, path] : Children(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"))
                if (name != "" && ErrorOfGetRole(bus, name, path).empty()) {
                    char* text = nullptr;
                    const bool ours = sd_bus_get_property_string(bus, name.c_str(), path.c_str(),
                                          "org.a11y.atspi.Accessible", "Name", nullptr, &text)
                            >= 0
                        && std::string(text) == program_invocation_short_name;
                    std::free(text);
                    if (ours)
                        return name;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    // The error name a call on (name, path) answers; empty when it succeeds.
    static std::string ErrorOfGetRole(sd_bus* bus, const std::string& name, const std::string& path)
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int result = sd_bus_call_method(
            bus, name.c_str(), path.c_str(), "org.a11y.atspi.Accessible", "GetRole", &error, &reply, "");
        std::string answer = result >= 0 ? std::string {} : std::string(error.name == nullptr ? "?" : error.name);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return answer;
    }

    static inline pid_t s_launcher = -1;
    static inline bool s_ready = false;
};

HWND CreateAtspiTestWindow()
{
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &AtspiTestWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = u"AtspiTestWindow";
        return RegisterClassExW(&windowClass);
    }();
    if (registered == 0)
        return nullptr;
    return CreateWindowExW(0, u"AtspiTestWindow", u"Accessible Frame", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Serves a test window's peers to readers: the bridge answers the window's
// WM_GETOBJECT until End, which takes it off and closes the window.
class AtspiTestServing {
public:
    AtspiTestServing(HWND window, std::shared_ptr<AutomationPeer> root) : m_window(window), m_bridge(window)
    {
        m_bridge.SetRoot(std::move(root));
        g_atspiWindowBridges[window] = &m_bridge;
        ShowWindow(window, SW_SHOW);
    }
    ~AtspiTestServing() { End(); }
    AtspiTestServing(const AtspiTestServing&) = delete;
    AtspiTestServing& operator=(const AtspiTestServing&) = delete;

    void End()
    {
        if (m_window == nullptr)
            return;
        Detach();
        DestroyWindow(m_window);
        m_window = nullptr;
    }

    // The window stays; the objects of its tree go.
    void Detach()
    {
        g_atspiWindowBridges.erase(m_window);
        m_bridge.Detach();
    }

private:
    HWND m_window;
    Platform::Win32::Win32AutomationBridge m_bridge;
};

// Every line expected stands somewhere in a reader's output.
void ExpectAtspiLines(const std::string& output, std::initializer_list<std::string> expected)
{
    for (const std::string& line : expected)
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

TEST_F(X11AccessibilityTest, AReaderFindsTheApplicationItsToolsAndActsOnThem)
{
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    auto root = MakeAtspiPeer<AtspiTestRoot>();
    auto toolbar = MakeAtspiPeer<AtspiTestPeer>("Tools", AutomationControlType::ToolBar, Rect { 100, 130, 300, 40 });
    auto pen = MakeAtspiPeer<AtspiTestTool>("Pen", Rect { 104, 134, 32, 32 });
    auto marker = MakeAtspiPeer<AtspiTestTool>("Marker", Rect { 140, 134, 32, 32 });
    auto close = MakeAtspiPeer<AtspiTestPeer>("Close", AutomationControlType::Button, Rect { 370, 134, 32, 32 });
    close->enabled = false;
    auto slider = MakeAtspiPeer<AtspiTestSlider>();
    root->Adopt(toolbar);
    toolbar->Adopt(pen);
    toolbar->Adopt(marker);
    toolbar->Adopt(close);
    root->Adopt(slider);
    {
        AtspiTestServing serving(window, root);

        const std::string output = Read(AtspiReaderScript);
        EXPECT_NE(output.find("application application Tovalin"), std::string::npos) << output;
        // The window is a frame with its title, the toolbar's buttons are
        // found by name and role, each knows its parent and place in it.
        EXPECT_NE(output.find("node 0 frame 'Accessible Frame' 0 True enabled"), std::string::npos) << output;
        EXPECT_NE(output.find("node 1 tool bar 'Tools' 0 True enabled"), std::string::npos) << output;
        EXPECT_NE(output.find("node 2 toggle button 'Pen' 0 True enabled,checkable"), std::string::npos) << output;
        EXPECT_NE(output.find("node 2 toggle button 'Marker' 1 True enabled,checkable"), std::string::npos) << output;
        EXPECT_NE(output.find("node 2 push button 'Close' 2 True \n"), std::string::npos) << output;
        EXPECT_NE(output.find("node 1 slider 'Thickness' 1 True enabled"), std::string::npos) << output;
        // Its action works on the UI thread and the state follows.
        EXPECT_NE(output.find("actions ['toggle']"), std::string::npos) << output;
        EXPECT_NE(output.find("done True"), std::string::npos) << output;
        EXPECT_NE(output.find("pen checked True"), std::string::npos) << output;
        EXPECT_NE(output.find("heard ['object:state-changed:checked Pen 1']"), std::string::npos) << output;
        EXPECT_TRUE(pen->checked.load());
        EXPECT_NE(output.find("value 1.0 6.0 40.0"), std::string::npos) << output;
        // The extents are on the screen: the peer's place in the client area, moved by where that is.
        POINT corner { 104, 134 };
        ClientToScreen(window, &corner);
        const std::string extents
            = "extents " + std::to_string(corner.x) + " " + std::to_string(corner.y) + " 32 32\n";
        EXPECT_NE(output.find(extents), std::string::npos) << output;

        serving.End();
    }
}

TEST_F(X11AccessibilityTest, AReaderReadsANotesTextByItsBoundariesEditsItAndHearsTheChanges)
{
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    auto root = MakeAtspiPeer<AtspiTestRoot>();
    auto note = MakeAtspiPeer<AtspiTestNote>(Rect { 10, 100, 400, 40 });
    note->document.text = "Hello world. Second one here.\nNext line";
    note->document.selection = { 4, 4, TextOffsetUnit::CodePoints };
    root->Adopt(note);
    AtspiTestServing serving(window, root);

    const std::string output = Read(AtspiTextScript);
    ExpectAtspiLines(output, {
        "role entry True\n",
        "count 39 caret 4\n",
        "all 'Hello world. Second one here.\\nNext line'\n",
        // Ends beyond the text are clamped to it; a start after the end is empty.
        "clamped 'Hello world. Second one here.\\nNext line' ''\n",
        "char ('e', 1, 2) ('H', 0, 1) ('l', 2, 3)\n",
        // Words as the text pattern's word unit has them: from one start to the next.
        "word ('world', 6, 11) ('Hello ', 0, 6) ('. ', 11, 13)\n",
        "string word ('world', 6, 11)\n",
        "sentence ('Second one here.\\n', 13, 30) ('Hello world. ', 0, 13) ('Next line', 30, 39)\n",
        "line ('Next line', 30, 39) ('Hello world. Second one here.\\n', 0, 30) ('', 39, 39)\n",
        "string paragraph ('Next line', 30, 39)\n",
        "character N 0 0\n",
        // Offsets beyond the text are refused with a clear error, not a crash.
        "beyond at refused True\n",
        "beyond before refused True\n",
        "beyond extents refused True\n",
        "beyond caret refused True\n",
        "selected True 1 (0, 5)\n",
        "caret now 5\n",
        "inserted True 'Hello, world.'\n",
        "deleted True 'Hello world.'\n",
        // The selection set, the caret after it; then each edit as what
        // was inserted or deleted, and where the caret went.
        "heard object:text-caret-moved 5 0 0\n"
        "heard object:text-selection-changed 0 0 0\n"
        "heard object:text-changed:insert 5 1 ','\n"
        "heard object:text-caret-moved 40 0 0\n"
        "heard object:text-selection-changed 0 0 0\n"
        "heard object:text-changed:delete 5 1 ','\n"
        "heard object:text-caret-moved 39 0 0\n",
    });
    // Character boxes are on the screen, where the note's text stands.
    POINT corner { 10 + 10, 100 };
    ClientToScreen(window, &corner);
    const std::string extents = "extents " + std::to_string(corner.x) + " " + std::to_string(corner.y) + " 10 20\n";
    EXPECT_NE(output.find(extents), std::string::npos) << output;
    EXPECT_EQ(note->document.text, "Hello world. Second one here.\nNext line");

    serving.End();
}

TEST_F(X11AccessibilityTest, ANoteLargerThanAClientMayReadIsReadInPartAndEditedOnlyByMakingItShort)
{
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    auto root = MakeAtspiPeer<AtspiTestRoot>();
    auto note = MakeAtspiPeer<AtspiTestNote>(Rect { 10, 100, 400, 40 });
    note->document.text = "abc" + std::string((2u << 20) - 3, 'x');
    root->Adopt(note);
    AtspiTestServing serving(window, root);

    const std::string output = Read(AtspiHugeTextScript);
    ExpectAtspiLines(output, {
        "count 1048576\n",
        "read 1048576 0 abc\n",
        "insert refused\n",
        "delete refused\n",
        "set True\n",
    });
    EXPECT_EQ(note->document.text, "short");

    serving.End();
}

TEST_F(X11AccessibilityTest, ABusyWindowsObjectsAnswerThatItDidNotAnswerNotThatTheyLackAnInterface)
{
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    auto root = MakeAtspiPeer<AtspiTestRoot>();
    auto note = MakeAtspiPeer<AtspiTestNote>(Rect { 10, 100, 400, 40 });
    note->document.text = "Hello";
    root->Adopt(note);
    auto pages = MakeAtspiPeer<AtspiTestChoices>();
    root->Adopt(pages);
    pages->Adopt(MakeAtspiPeer<AtspiTestChoice>("Pen"));
    AtspiTestServing serving(window, root);

    sd_bus* bus = ConnectAccessibilityBus();
    ASSERT_NE(bus, nullptr);
    std::string application;
    std::vector<std::pair<std::string, std::string>> children;
    std::vector<std::pair<std::string, std::string>> choices;
    OffThread([&] {
        application = FindApplication(bus);
        const auto frames = Children(bus, application, "/org/a11y/atspi/accessible/root");
        if (frames.size() == 1)
            children = Children(bus, application, frames[0].second);
        if (children.size() == 2)
            choices = Children(bus, application, children[1].second);
    });
    ASSERT_EQ(children.size(), 2u);
    ASSERT_EQ(choices.size(), 1u);
    const std::string& notePath = children[0].second;
    const std::string& pagesPath = children[1].second;
    const std::string& penPath = choices[0].second;

    struct Case {
        const std::string* path;
        const char* interface;
        const char* member;
        std::function<void(sd_bus_message*)> append;
    };
    const Case cases[] = {
        { &notePath, "org.a11y.atspi.Text", "GetText", [](sd_bus_message* m) { sd_bus_message_append(m, "ii", 0, -1); } },
        { &notePath, "org.a11y.atspi.EditableText", "InsertText",
            [](sd_bus_message* m) { sd_bus_message_append(m, "isi", 0, "x", 1); } },
        { &pagesPath, "org.a11y.atspi.Selection", "ClearSelection", [](sd_bus_message*) {} },
        { &penPath, "org.a11y.atspi.Action", "GetActions", [](sd_bus_message*) {} },
    };
    auto errorOf = [&](const Case& row) {
        sd_bus_message* message = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message_new_method_call(bus, &message, application.c_str(), row.path->c_str(), row.interface, row.member);
        row.append(message);
        const int result = sd_bus_call(bus, message, 0, &error, &reply);
        std::string name = result >= 0 ? std::string {} : std::string(error.name == nullptr ? "?" : error.name);
        sd_bus_message_unref(message);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return name;
    };
    // This thread is the window's, and it serves nothing while it waits for
    // an answer: the bridge's calls to it time out.
    Platform::Win32::AutomationContext::SetCallTimeoutForTesting(200);
    for (const Case& row : cases)
        EXPECT_EQ(errorOf(row), "org.freedesktop.DBus.Error.Timeout") << row.member;
    Platform::Win32::AutomationContext::SetCallTimeoutForTesting(std::nullopt);
    // Served again, they have their interfaces as before.
    OffThread([&] {
        for (const Case& row : cases)
            EXPECT_EQ(errorOf(row), "") << row.member;
    });
    EXPECT_EQ(note->document.text, "xHello");

    sd_bus_flush_close_unref(bus);
    serving.End();
}

// An object whose element went while its window stays is unknown on every
// interface, as other toolkits answer for a path that no longer exists; a
// note that is there but whose text cannot be read still says so.
TEST_F(X11AccessibilityTest, ANotesObjectThatWentIsAnUnknownObjectOnEveryInterface)
{
    constexpr char unknown[] = "org.freedesktop.DBus.Error.UnknownObject";
    struct Case {
        const char* name;
        std::function<void(AtspiTestNote&, AtspiTestServing&)> end;
        const char* textError;
        bool gone;
    };
    const Case cases[] = {
        { "its text view went", [](AtspiTestNote& note, AtspiTestServing&) { note.viewGone = true; }, unknown, true },
        { "its window's tree was let go", [](AtspiTestNote&, AtspiTestServing& serving) { serving.Detach(); }, unknown,
            true },
        { "its text cannot be read", [](AtspiTestNote& note, AtspiTestServing&) { note.document.failReads = true; },
            "org.freedesktop.DBus.Error.Failed", false },
    };
    struct Call {
        const char* interface;
        const char* member;
        std::function<void(sd_bus_message*)> append;
    };
    const Call calls[] = {
        { "org.a11y.atspi.Text", "GetText", [](sd_bus_message* m) { sd_bus_message_append(m, "ii", 0, -1); } },
        { "org.a11y.atspi.Accessible", "GetRole", [](sd_bus_message*) {} },
        { "org.a11y.atspi.Accessible", "GetState", [](sd_bus_message*) {} },
        { "org.a11y.atspi.Component", "GetExtents", [](sd_bus_message* m) { sd_bus_message_append(m, "u", 0u); } },
        { "org.a11y.atspi.Text", "SetCaretOffset", [](sd_bus_message* m) { sd_bus_message_append(m, "i", 1); } },
        { "org.a11y.atspi.EditableText", "SetTextContents", [](sd_bus_message* m) { sd_bus_message_append(m, "s", "x"); } },
        { "org.freedesktop.DBus.Properties", "Get",
            [](sd_bus_message* m) { sd_bus_message_append(m, "ss", "org.a11y.atspi.Accessible", "Name"); } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const HWND window = CreateAtspiTestWindow();
        ASSERT_NE(window, nullptr);
        auto root = MakeAtspiPeer<AtspiTestRoot>();
        auto note = MakeAtspiPeer<AtspiTestNote>(Rect { 10, 100, 400, 40 });
        note->document.text = "Hello";
        root->Adopt(note);
        AtspiTestServing serving(window, root);

        sd_bus* bus = ConnectAccessibilityBus();
        ASSERT_NE(bus, nullptr);
        std::string application;
        std::string notePath;
        OffThread([&] {
            application = FindApplication(bus);
            const auto frames = Children(bus, application, "/org/a11y/atspi/accessible/root");
            const auto children = frames.size() == 1 ? Children(bus, application, frames[0].second)
                                                      : std::vector<std::pair<std::string, std::string>> {};
            if (children.size() == 1)
                notePath = children[0].second;
        });
        ASSERT_FALSE(notePath.empty());
        // The error's name and message; both empty when the call succeeds.
        auto answerOf = [&](const Call& call) {
            sd_bus_message* message = nullptr;
            sd_bus_message* reply = nullptr;
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_message_new_method_call(bus, &message, application.c_str(), notePath.c_str(), call.interface, call.member);
            call.append(message);
            std::pair<std::string, std::string> answer;
            if (sd_bus_call(bus, message, 0, &error, &reply) < 0)
                answer = { error.name == nullptr ? "?" : error.name, error.message == nullptr ? "" : error.message };
            sd_bus_message_unref(message);
            sd_bus_message_unref(reply);
            sd_bus_error_free(&error);
            return answer;
        };
        std::pair<std::string, std::string> before;
        OffThread([&] { before = answerOf(calls[0]); });
        EXPECT_EQ(before.first, "") << before.second;

        row.end(*note, serving);
        std::vector<std::pair<std::string, std::string>> answers;
        OffThread([&] {
            for (const Call& call : calls)
                answers.push_back(answerOf(call));
        });
        ASSERT_EQ(answers.size(), std::size(calls));
        EXPECT_EQ(answers[0].first, row.textError) << answers[0].second;
        for (std::size_t index = 0; index < answers.size(); ++index) {
            SCOPED_TRACE(calls[index].member);
            if (row.gone) {
                EXPECT_EQ(answers[index].first, unknown) << answers[index].second;
                EXPECT_NE(answers[index].second.find(notePath), std::string::npos) << answers[index].second;
            } else if (index == 1) {
                EXPECT_EQ(answers[index].first, "") << "the note is still there: " << answers[index].second;
            }
        }
        sd_bus_flush_close_unref(bus);
        serving.End();
    }
}

TEST_F(X11AccessibilityTest, AReaderChoosesAmongAListsItems)
{
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    auto root = MakeAtspiPeer<AtspiTestRoot>();
    auto pages = MakeAtspiPeer<AtspiTestChoices>();
    root->Adopt(pages);
    for (const char* name : { "Pen", "Shortcuts", "About" })
        pages->Adopt(MakeAtspiPeer<AtspiTestChoice>(name));
    static_cast<AtspiTestChoice*>(pages->children[1].get())->selected = true;
    AtspiTestServing serving(window, root);

    const std::string output = Read(AtspiSelectionScript);
    ExpectAtspiLines(output, {
        "start ['Shortcuts']\n",
        "select True True ['Pen', 'Shortcuts', 'About'] True True\n",
        "deselect True ['Pen', 'About'] True ['About']\n",
        "all True ['Pen', 'Shortcuts', 'About']\n",
        "clear True []\n",
        // Indexes beyond the children are refused, not a crash.
        "beyond False False False False None\n",
        "heard object:selection-changed Pages\n",
    });

    serving.End();
}

TEST_F(X11AccessibilityTest, HostileClientsGetPromptAnswers)
{
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    auto root = MakeAtspiPeer<AtspiTestRoot>();
    auto toolbar = MakeAtspiPeer<AtspiTestPeer>("Tools", AutomationControlType::ToolBar, Rect { 0, 0, 300, 40 });
    root->Adopt(toolbar);
    auto note = MakeAtspiPeer<AtspiTestNote>(Rect { 0, 50, 300, 40 });
    note->document.text = "Hello";
    note->maxLength = 8;
    root->Adopt(note);
    AtspiTestServing serving(window, root);

    sd_bus* bus = ConnectAccessibilityBus();
    ASSERT_NE(bus, nullptr);
    std::string application;
    std::string frame;
    std::string tools;
    std::string noteText;
    OffThread([&] {
        application = FindApplication(bus);
        const auto frames = Children(bus, application, "/org/a11y/atspi/accessible/root");
        if (frames.size() == 1) {
            frame = frames[0].second;
            const auto children = Children(bus, application, frame);
            if (children.size() == 2) {
                tools = children[0].second;
                noteText = children[1].second;
            }
        }
    });
    ASSERT_FALSE(application.empty());
    ASSERT_FALSE(tools.empty());

    struct Case {
        const char* path;
        const char* why;
    };
    const Case unknown[] = {
        { "/org/a11y/atspi/accessible/999999", "a node never handed out" },
        { "/org/a11y/atspi/accessible/12ab", "a path that is no node's" },
        { "/org/a11y/atspi/accessible/99999999999999999999999", "a number beyond any node's" },
    };
    OffThread([&] {
        for (const Case& row : unknown)
            EXPECT_EQ(ErrorOfGetRole(bus, application, row.path), "org.freedesktop.DBus.Error.UnknownObject") << row.why;
        // A child beyond the last is the null reference, not an error.
        sd_bus_message* reply = nullptr;
        const char* name = nullptr;
        const char* path = nullptr;
        ASSERT_GE(sd_bus_call_method(bus, application.c_str(), tools.c_str(), "org.a11y.atspi.Accessible",
                      "GetChildAtIndex", nullptr, &reply, "i", 7),
            0);
        ASSERT_GE(sd_bus_message_read(reply, "(so)", &name, &path), 0);
        EXPECT_STREQ(path, "/org/a11y/atspi/null");
        sd_bus_message_unref(reply);
        // A client that sends and never reads its answers holds nobody up.
        for (int call = 0; call < 500; ++call) {
            sd_bus_message* message = nullptr;
            sd_bus_message_new_method_call(
                bus, &message, application.c_str(), tools.c_str(), "org.a11y.atspi.Accessible", "GetRole");
            sd_bus_send(bus, message, nullptr);
            sd_bus_message_unref(message);
        }
        sd_bus_flush(bus);
    });

    // Offsets and kinds a client should not send: refused or clamped, and
    // the note's text changed only as asked.
    auto call = [&](const char* interface, const char* member, const std::function<void(sd_bus_message*)>& append,
                    const char* answer) {
        sd_bus_message* message = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message_new_method_call(bus, &message, application.c_str(), noteText.c_str(), interface, member);
        append(message);
        std::string result;
        if (sd_bus_call(bus, message, 0, &error, &reply) < 0) {
            result = error.name == nullptr ? "?" : error.name;
        } else if (answer[0] == 's') {
            const char* text = nullptr;
            sd_bus_message_read(reply, "s", &text);
            result = text == nullptr ? "" : text;
        } else if (answer[0] == 'b') {
            int done = 0;
            sd_bus_message_read(reply, "b", &done);
            result = done ? "true" : "false";
        }
        sd_bus_message_unref(message);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return result;
    };
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    constexpr char invalid[] = "org.freedesktop.DBus.Error.InvalidArgs";
    struct TextCase {
        const char* why;
        const char* interface;
        const char* member;
        std::function<void(sd_bus_message*)> append;
        const char* answer;
        std::string expected;
    };
    const TextCase textCases[] = {
        { "a boundary of no known kind", "org.a11y.atspi.Text", "GetTextAtOffset",
            [](sd_bus_message* m) { sd_bus_message_append(m, "iu", 1, 99u); }, "", invalid },
        { "an offset far beyond the text", "org.a11y.atspi.Text", "GetTextAtOffset",
            [&](sd_bus_message* m) { sd_bus_message_append(m, "iu", most, 1u); }, "", invalid },
        { "the least offset", "org.a11y.atspi.Text", "GetStringAtOffset",
            [&](sd_bus_message* m) { sd_bus_message_append(m, "iu", least, 0u); }, "", invalid },
        { "a character's box far before the text", "org.a11y.atspi.Text", "GetCharacterExtents",
            [&](sd_bus_message* m) { sd_bus_message_append(m, "iu", least, 0u); }, "", invalid },
        { "a text from the least to the most offset is all of it", "org.a11y.atspi.Text", "GetText",
            [&](sd_bus_message* m) { sd_bus_message_append(m, "ii", least, most); }, "s", "Hello" },
        { "a selection starting before the text", "org.a11y.atspi.Text", "SetSelection",
            [](sd_bus_message* m) { sd_bus_message_append(m, "iii", 0, -1, 3); }, "", invalid },
        { "an insertion beyond the text", "org.a11y.atspi.EditableText", "InsertText",
            [&](sd_bus_message* m) { sd_bus_message_append(m, "isi", most, "x", 1); }, "", invalid },
        { "a deletion that ends before it starts", "org.a11y.atspi.EditableText", "DeleteText",
            [](sd_bus_message* m) { sd_bus_message_append(m, "ii", 4, 2); }, "b", "false" },
        { "an insertion claiming more bytes than it brings", "org.a11y.atspi.EditableText", "InsertText",
            [](sd_bus_message* m) { sd_bus_message_append(m, "isi", 5, "!", 1'000'000); }, "b", "true" },
        { "an insertion the note refuses as too long", "org.a11y.atspi.EditableText", "InsertText",
            [](sd_bus_message* m) { sd_bus_message_append(m, "isi", 0, "long", 4); }, "b", invalid },
    };
    OffThread([&] {
        for (const TextCase& row : textCases)
            EXPECT_EQ(call(row.interface, row.member, row.append, row.answer), row.expected) << row.why;
    });
    EXPECT_EQ(note->document.text, "Hello!");

    serving.End();
    // The window is gone: its objects answer at once that they are gone,
    // without waiting on any thread, and this thread serves nothing now.
    sd_bus* other = ConnectAccessibilityBus();
    ASSERT_NE(other, nullptr);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOfGetRole(other, application, tools), "org.freedesktop.DBus.Error.UnknownObject");
    EXPECT_EQ(ErrorOfGetRole(other, application, frame), "org.freedesktop.DBus.Error.UnknownObject");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(ErrorOfGetRole(other, application, "/org/a11y/atspi/accessible/root"), "");
    sd_bus_flush_close_unref(other);
    sd_bus_flush_close_unref(bus);
}

// A signal a client heard from the application.
struct AtspiHeardSignal {
    std::string member;
    std::string detail;
    std::int32_t detail1 = 0;
    std::string text;
};

int AtspiHearSignal(sd_bus_message* message, void* list, sd_bus_error*)
{
    AtspiHeardSignal heard;
    heard.member = sd_bus_message_get_member(message);
    const char* detail = nullptr;
    std::int32_t detail2 = 0;
    if (sd_bus_message_read(message, "sii", &detail, &heard.detail1, &detail2) < 0)
        return 0;
    heard.detail = detail;
    const char* type = nullptr;
    if (sd_bus_message_peek_type(message, nullptr, &type) >= 0 && type != nullptr
        && sd_bus_message_enter_container(message, 'v', type) >= 0) {
        const char* text = nullptr;
        const char* path = nullptr;
        if (std::string(type) == "s" && sd_bus_message_read(message, "s", &text) >= 0)
            heard.text = text;
        else if (std::string(type) == "(so)" && sd_bus_message_read(message, "(so)", &text, &path) >= 0)
            heard.text = path;
    }
    static_cast<std::vector<AtspiHeardSignal>*>(list)->push_back(std::move(heard));
    return 0;
}

TEST_F(X11AccessibilityTest, ALayoutChangeUnderAThousandPeersTellsOnlyWhatChangedAndAnnouncementsAreSaid)
{
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    auto root = MakeAtspiPeer<AtspiTestRoot>();
    auto list = MakeAtspiPeer<AtspiTestPeer>("Items", AutomationControlType::List, Rect { 0, 0, 300, 200 });
    root->Adopt(list);
    std::vector<std::shared_ptr<AtspiTestPeer>> items;
    for (int index = 0; index < 1000; ++index) {
        items.push_back(MakeAtspiPeer<AtspiTestPeer>(
            "Item " + std::to_string(index), AutomationControlType::ListItem, Rect { 0, 0, 300, 20 }));
        list->Adopt(items.back());
    }
    AtspiTestServing serving(window, root);

    sd_bus* bus = ConnectAccessibilityBus();
    ASSERT_NE(bus, nullptr);
    std::string application;
    std::string listPath;
    std::size_t listed = 0;
    std::vector<AtspiHeardSignal> heard;
    sd_bus_slot* match = nullptr;
    OffThread([&] {
        application = FindApplication(bus);
        const auto frames = Children(bus, application, "/org/a11y/atspi/accessible/root");
        if (frames.size() != 1)
            return;
        const auto lists = Children(bus, application, frames[0].second);
        if (lists.size() != 1)
            return;
        listPath = lists[0].second;
        listed = Children(bus, application, listPath).size();
        const std::string rule = "type='signal',sender='" + application + "',interface='org.a11y.atspi.Event.Object'";
        sd_bus_add_match(bus, &match, rule.c_str(), &AtspiHearSignal, &heard);
    });
    ASSERT_FALSE(listPath.empty());
    ASSERT_EQ(listed, 1000u);

    // One change of layout: an item more, and every peer under the list
    // tells that its structure changed. Then an announcement, and a name
    // change that marks the end of what the client should hear.
    items.push_back(MakeAtspiPeer<AtspiTestPeer>("Item 1000", AutomationControlType::ListItem, Rect { 0, 0, 300, 20 }));
    list->Adopt(items.back());
    for (const auto& item : items)
        item->RaiseStructureChanged();
    list->RaiseStructureChanged();
    list->RaiseAnnouncement("Saved", 1);
    list->name = "Items changed";
    list->RaisePropertyChangedEvent(AutomationPropertyId::Name, ValueBox::Box(std::string("Items")),
        ValueBox::Box(std::string("Items changed")));
    OffThread([&] {
        const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
        auto ended = [&] {
            return std::any_of(heard.begin(), heard.end(), [](const AtspiHeardSignal& signal) {
                return signal.member == "PropertyChange" && signal.text == "Items changed";
            });
        };
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            if (sd_bus_process(bus, nullptr) == 0)
                sd_bus_wait(bus, 100'000);
        }
    });
    sd_bus_slot_unref(match);

    std::vector<std::string> told;
    for (const AtspiHeardSignal& signal : heard)
        if (signal.member != "PropertyChange")
            told.push_back(signal.member + " " + signal.detail + " " + std::to_string(signal.detail1) + " "
                + (signal.member == "ChildrenChanged" ? std::string(signal.text.empty() ? "" : "child") : signal.text));
    // Only the one item added is told of, once; the announcement is said at
    // once, as the program asked.
    const std::vector<std::string> expected { "ChildrenChanged add 1000 child", "Announcement  2 Saved" };
    EXPECT_EQ(told, expected);

    serving.End();
    sd_bus_flush_close_unref(bus);
}

TEST_F(X11AccessibilityTest, FocusMovingIntoTheActiveWindowTellsOfItsActivationAndTheNodeNoReaderWalkedTo)
{
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    auto root = MakeAtspiPeer<AtspiTestRoot>();
    auto button = MakeAtspiPeer<AtspiTestPeer>("OK", AutomationControlType::Button, Rect { 10, 10, 80, 30 });
    root->Adopt(button);
    AtspiTestServing serving(window, root);
    SetForegroundWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window; }, X11TestPatience));

    sd_bus* bus = ConnectAccessibilityBus();
    ASSERT_NE(bus, nullptr);
    std::vector<AtspiHeardSignal> heard;
    std::vector<sd_bus_slot*> matches;
    std::string application;
    OffThread([&] {
        // The reader knows the application and its window only: the focus
        // is told of from a node it never walked to.
        application = FindApplication(bus);
        if (Children(bus, application, "/org/a11y/atspi/accessible/root").size() != 1)
            application.clear();
        for (const char* kind : { "org.a11y.atspi.Event.Window", "org.a11y.atspi.Event.Focus" }) {
            const std::string rule = "type='signal',sender='" + application + "',interface='" + kind + "'";
            sd_bus_slot* match = nullptr;
            sd_bus_add_match(bus, &match, rule.c_str(), &AtspiHearSignal, &heard);
            matches.push_back(match);
        }
    });
    ASSERT_FALSE(application.empty());

    root->Focus(button);
    OffThread([&] {
        const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
        while (heard.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            if (sd_bus_process(bus, nullptr) == 0)
                sd_bus_wait(bus, 100'000);
        }
    });
    for (sd_bus_slot* match : matches)
        sd_bus_slot_unref(match);
    std::vector<std::string> told;
    for (const AtspiHeardSignal& signal : heard)
        told.push_back(signal.member + " " + signal.text);
    // The window's activation first, with its title, then the focus in it.
    const std::vector<std::string> expected { "Activate Accessible Frame", "Focus " };
    EXPECT_EQ(told, expected);

    serving.End();
    sd_bus_flush_close_unref(bus);
}

TEST_F(X11AccessibilityTest, AWindowShownAndHiddenIsToldAsAChildOfTheApplicationAddedAndRemoved)
{
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    AtspiTestServing serving(window, MakeAtspiPeer<AtspiTestRoot>());

    sd_bus* bus = ConnectAccessibilityBus();
    ASSERT_NE(bus, nullptr);
    const std::string root = "/org/a11y/atspi/accessible/root";
    std::string application;
    std::vector<AtspiHeardSignal> heard;
    sd_bus_slot* match = nullptr;
    OffThread([&] {
        // The reader was given the application's one window.
        application = FindApplication(bus);
        if (Children(bus, application, root).size() != 1)
            application.clear();
        const std::string rule = "type='signal',sender='" + application
            + "',interface='org.a11y.atspi.Event.Object',member='ChildrenChanged',path='" + root + "'";
        sd_bus_add_match(bus, &match, rule.c_str(), &AtspiHearSignal, &heard);
    });
    ASSERT_FALSE(application.empty());
    const auto hear = [&](std::size_t count) {
        OffThread([&] {
            const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
            while (heard.size() < count && std::chrono::steady_clock::now() < deadline)
                if (sd_bus_process(bus, nullptr) == 0)
                    sd_bus_wait(bus, 100'000);
        });
    };

    const HWND second = CreateAtspiTestWindow();
    ASSERT_NE(second, nullptr);
    auto secondRoot = MakeAtspiPeer<AtspiTestRoot>();
    secondRoot->name = "Second Frame";
    auto secondServing = std::make_unique<AtspiTestServing>(second, secondRoot);
    hear(1);
    ASSERT_EQ(heard.size(), 1u);
    // Added at its place among the windows, naming the window a reader finds there.
    std::vector<std::pair<std::string, std::string>> windows;
    std::string name;
    OffThread([&] {
        windows = Children(bus, application, root);
        char* text = nullptr;
        if (sd_bus_get_property_string(bus, application.c_str(), heard[0].text.c_str(), "org.a11y.atspi.Accessible",
                "Name", nullptr, &text)
            >= 0)
            name = text;
        std::free(text);
    });
    EXPECT_EQ(heard[0].detail, "add");
    ASSERT_EQ(windows.size(), 2u);
    ASSERT_GE(heard[0].detail1, 0);
    ASSERT_LT(heard[0].detail1, 2);
    EXPECT_EQ(windows[static_cast<std::size_t>(heard[0].detail1)].second, heard[0].text);
    EXPECT_EQ(name, "Second Frame");

    const std::int32_t place = heard[0].detail1;
    const std::string added = heard[0].text;
    secondServing.reset();
    hear(2);
    ASSERT_EQ(heard.size(), 2u);
    // Removed from where it was, and only it.
    EXPECT_EQ(heard[1].detail, "remove");
    EXPECT_EQ(heard[1].detail1, place);
    EXPECT_EQ(heard[1].text, added);
    OffThread([&] { windows = Children(bus, application, root); });
    EXPECT_EQ(windows.size(), 1u);

    sd_bus_slot_unref(match);
    serving.End();
    sd_bus_flush_close_unref(bus);
}

// Reads who labels whom, and the attributes a reader announces; one line
// per node.
constexpr char AtspiRelationsScript[] = R"(
kinds = {pyatspi.RELATION_LABEL_FOR: 'label-for', pyatspi.RELATION_LABELLED_BY: 'labelled-by'}
def walk(node):
    for child in node:
        relations = sorted('%s:%s' % (kinds.get(relation.getRelationType(), 'other'), ','.join(relation.getTarget(i).name
            for i in range(relation.getNTargets()))) for relation in child.getRelationSet())
        attributes = sorted(attribute for attribute in child.getAttributes() if attribute.split(':')[0] in
            ('level', 'xml-roles'))
        print('node', repr(child.name), relations, attributes)
        walk(child)
walk(app)
)";

TEST_F(X11AccessibilityTest, ARowsLabelIsReadAsItsControlsRelationAndHeadingsAndLandmarksAsAttributes)
{
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    auto root = MakeAtspiPeer<AtspiTestRoot>();
    auto navigation = MakeAtspiPeer<AtspiTestPeer>("Pages", AutomationControlType::Group, Rect { 0, 0, 100, 300 });
    navigation->landmark = AutomationLandmarkType::Navigation;
    auto banner = MakeAtspiPeer<AtspiTestPeer>("Top", AutomationControlType::Group, Rect { 100, 0, 300, 40 });
    banner->landmark = AutomationLandmarkType::Banner;
    auto heading = MakeAtspiPeer<AtspiTestPeer>("General", AutomationControlType::Text, Rect { 100, 40, 300, 30 });
    heading->headingLevel = 2;
    auto row = MakeAtspiPeer<AtspiTestPeer>("", AutomationControlType::Group, Rect { 100, 70, 300, 30 });
    auto label = MakeAtspiPeer<AtspiTestPeer>("Start with the system", AutomationControlType::Text, Rect { 100, 70, 200, 30 });
    auto toggle = MakeAtspiPeer<AtspiTestTool>("Start switch", Rect { 300, 70, 60, 30 });
    toggle->labeledBy = label;
    root->Adopt(navigation);
    root->Adopt(banner);
    root->Adopt(heading);
    root->Adopt(row);
    row->Adopt(label);
    row->Adopt(toggle);
    AtspiTestServing serving(window, root);

    const std::string output = Read(AtspiRelationsScript);
    ExpectAtspiLines(output, {
        "node 'Pages' [] ['xml-roles:navigation']\n",
        "node 'Top' [] ['xml-roles:banner']\n",
        "node 'General' [] ['level:2']\n",
        // The control is labelled by the row's label, and the label names it.
        "node 'Start with the system' ['label-for:Start switch'] []\n",
        "node 'Start switch' ['labelled-by:Start with the system'] []\n",
    });
    serving.End();
}

// Sets one of the desktop's accessibility settings as its settings program
// does, from a process of its own; whether it took.
bool SetAtspiStatus(const char* property, bool on)
{
    const std::string command = std::string("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                                            "--method org.freedesktop.DBus.Properties.Set org.a11y.Status ")
        + property + (on ? " '<true>'" : " '<false>'") + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Whether pyatspi lists this process's application now.
constexpr char AtspiListedScript[] = R"(
import sys, pyatspi
print('listed', any(c is not None and c.name == sys.argv[1] for c in pyatspi.Registry.getDesktop(0)))
)";

TEST_F(X11AccessibilityTest, TheDesktopsSettingIsFollowedWhileRunningLeavingAndJoiningTheBus)
{
    if (std::system("command -v gdbus >/dev/null") != 0)
        GTEST_SKIP() << "gdbus (libglib2.0-bin) is not installed";
    const HWND window = CreateAtspiTestWindow();
    ASSERT_NE(window, nullptr);
    auto root = MakeAtspiPeer<AtspiTestRoot>();
    root->Adopt(MakeAtspiPeer<AtspiTestPeer>("OK", AutomationControlType::Button, Rect { 10, 10, 80, 30 }));
    AtspiTestServing serving(window, root);
    // The other tests want it on, whatever becomes of this one.
    struct TurnedOnAtTheEnd {
        ~TurnedOnAtTheEnd()
        {
            SetAtspiStatus("ScreenReaderEnabled", false);
            SetAtspiStatus("IsEnabled", true);
        }
    } turnedOnAtTheEnd;

    sd_bus* bus = ConnectAccessibilityBus();
    ASSERT_NE(bus, nullptr);
    // Whether the registry lists a bus name, and whether that name is on
    // the bus at all; asked until it is as wanted or the patience runs out.
    const auto awaitListed = [&](const std::string& name, bool wanted) {
        bool listed = !wanted;
        bool connected = !wanted;
        OffThread([&] {
            const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
            do {
                listed = false;
                for (const auto& [child, path] : Children(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"))
                    listed = listed || child == name;
                sd_bus_message* reply = nullptr;
                int owned = 0;
                connected = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s", name.c_str())
                        >= 0
                    && sd_bus_message_read(reply, "b", &owned) >= 0 && owned != 0;
                sd_bus_message_unref(reply);
                if (listed == wanted && connected == wanted)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            } while (std::chrono::steady_clock::now() < deadline);
        });
        return std::make_pair(listed, connected);
    };
    std::string application;
    OffThread([&] { application = FindApplication(bus); });
    ASSERT_FALSE(application.empty());

    // A change told by anyone but the launcher is read again from the
    // launcher, which still says on: the bridge stays.
    ASSERT_EQ(std::system("gdbus emit --session --object-path /org/a11y/bus --signal "
                          "org.freedesktop.DBus.Properties.PropertiesChanged org.a11y.Status "
                          "\"{'IsEnabled': <false>, 'ScreenReaderEnabled': <false>}\" '@as []' >/dev/null 2>&1"),
        0);
    PumpUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(awaitListed(application, true), std::make_pair(true, true));

    struct Case {
        const char* property;
        bool on;
        // Whether the bridge is on the bus after the change.
        bool served;
    };
    // Off and on again through each setting.
    // The launcher turns IsEnabled on with the screen reader, and either
    // keeps the bridge on: the screen reader's going leaves it on the bus.
    const Case cases[] = {
        { "IsEnabled", false, false },
        { "ScreenReaderEnabled", true, true },
        { "ScreenReaderEnabled", false, true },
        { "IsEnabled", false, false },
        { "IsEnabled", true, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.property) + (row.on ? " on" : " off"));
        ASSERT_TRUE(SetAtspiStatus(row.property, row.on));
        if (!row.served) {
            // Left: the registry no longer lists it and its connection is gone.
            EXPECT_EQ(awaitListed(application, false), std::make_pair(false, false));
            const std::string output = Read(AtspiListedScript, false);
            EXPECT_NE(output.find("listed False"), std::string::npos) << output;
            continue;
        }
        // Joined again, with the windows it serves.
        OffThread([&] { application = FindApplication(bus); });
        ASSERT_FALSE(application.empty());
        EXPECT_EQ(awaitListed(application, true), std::make_pair(true, true));
        std::vector<std::pair<std::string, std::string>> windows;
        OffThread([&] { windows = Children(bus, application, "/org/a11y/atspi/accessible/root"); });
        ASSERT_EQ(windows.size(), 1u);
        const std::string output = Read(AtspiFindApplication);
        EXPECT_NE(output.find("application application Tovalin"), std::string::npos) << output;
    }

    serving.End();
    sd_bus_flush_close_unref(bus);
}

TEST(X11AccessibilityOverrideTest, TheEnvironmentTurnsTheBridgeOffOrOnAsTheDesktopsConventionsHaveIt)
{
    using Win32Compat::Internal::X11AccessibilityOverride;
    struct Case {
        const char* noBridge;
        const char* gtk;
        const char* qt;
        X11AccessibilityOverride expected;
    };
    const Case cases[] = {
        { nullptr, nullptr, nullptr, X11AccessibilityOverride::None },
        { "1", nullptr, nullptr, X11AccessibilityOverride::Off },
        { "0", nullptr, nullptr, X11AccessibilityOverride::None },
        { nullptr, "none", nullptr, X11AccessibilityOverride::Off },
        { nullptr, "atspi", nullptr, X11AccessibilityOverride::None },
        { nullptr, nullptr, "1", X11AccessibilityOverride::On },
        { nullptr, nullptr, "0", X11AccessibilityOverride::None },
        // Turned off by the user beats turned on by a toolkit's default.
        { "1", nullptr, "1", X11AccessibilityOverride::Off },
    };
    const char* names[] = { "NO_AT_BRIDGE", "GTK_A11Y", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON" };
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names)
        saved.push_back(std::getenv(name) == nullptr ? std::nullopt : std::optional<std::string>(std::getenv(name)));
    for (const Case& row : cases) {
        const char* values[] = { row.noBridge, row.gtk, row.qt };
        for (std::size_t index = 0; index < std::size(names); ++index) {
            if (values[index] == nullptr)
                unsetenv(names[index]);
            else
                setenv(names[index], values[index], 1);
        }
        EXPECT_EQ(Win32Compat::Internal::X11AccessibilityOverrideFromEnvironment(), row.expected)
            << (row.noBridge ? row.noBridge : "-") << " " << (row.gtk ? row.gtk : "-") << " " << (row.qt ? row.qt : "-");
    }
    for (std::size_t index = 0; index < std::size(names); ++index) {
        if (saved[index])
            setenv(names[index], saved[index]->c_str(), 1);
        else
            unsetenv(names[index]);
    }
}

} // namespace
} // namespace Tovalin::Testing
