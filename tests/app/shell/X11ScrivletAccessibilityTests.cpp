// Scrivlet read by a screen reader on an X desktop: a private X server, a
// private session bus with the desktop's accessibility bus launcher (which
// starts the registry), the real program, and pyatspi, the client library
// screen readers use, reading it from a process of its own.

#include "tests/platform/win32/compat/x11/X11AccessibilityTestSupport.h"
#include "tests/platform/win32/compat/x11/X11StatusNotifierTestSupport.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Tovalin::Testing::ProgramProcess;
using Tovalin::Testing::ProgramUserFolders;
using Tovalin::Testing::TemporaryDirectory;
using Tovalin::Testing::X11TestAccessibilityLauncher;
using Tovalin::Testing::X11TestSessionBus;
using Tovalin::Testing::X11TestTurnAccessibilityOn;
using Tovalin::Testing::XvfbServer;

constexpr char ScrivletAccessibilityPython[] = "/usr/bin/python3";
constexpr auto ScrivletAccessibilityPatience = std::chrono::seconds(30);

// What the scripts below share: finding the program and its nodes, and
// letting the client library hear its signals while waiting.
constexpr char ScrivletReaderCommon[] = R"(
import sys, time, pyatspi
from gi.repository import GLib
def find_app():
    deadline = time.time() + 30
    while time.time() < deadline:
        for candidate in pyatspi.Registry.getDesktop(0):
            if candidate is not None and candidate.name == 'scrivlet':
                return candidate
        time.sleep(0.2)
def find(node, test, depth=0):
    for child in node:
        if child is None:
            continue
        if test(child):
            return child
        if depth < 14:
            got = find(child, test, depth + 1)
            if got is not None:
                return got
# The client library keeps the children it has read and learns of new ones
# (a menu opened after the first look) only from signals its main loop takes.
def wait_find(node, test, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        got = find(node, test)
        if got is not None:
            return got
        until = time.time() + 0.2
        while time.time() < until:
            GLib.MainContext.default().iteration(False)
            time.sleep(0.01)
def wait_until(test, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        GLib.MainContext.default().iteration(False)
        if test():
            return True
        time.sleep(0.02)
    return False
# The tray menu's Settings item.
def tray_item():
    item = wait_find(app, lambda node: node.getRoleName() == 'menu item' and node.name == 'Settings', 30)
    if item is None:
        print('no tray menu')
        sys.exit(3)
    return item
def choose(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    return action.doAction(names.index('select') if 'select' in names else 0)
app = find_app()
)";

// Finds the program among the registry's applications and its toolbar's
// tools, chooses the pen as a user of a screen reader does and hears the
// state change; one line per finding.
constexpr char ScrivletAccessibilityScript[] = R"(
if app is None:
    print('no application')
    sys.exit(1)
print('application', app.getRoleName(), app.get_toolkit_name())
tools = {}
def walk(node, depth):
    for child in node:
        if child is None:
            continue
        if child.getRoleName() in ('radio button', 'toggle button', 'push button'):
            tools[child.name] = child
        if depth < 12:
            walk(child, depth + 1)
deadline = time.time() + 30
while 'Pen' not in tools and time.time() < deadline:
    walk(app, 0)
    if 'Pen' not in tools:
        time.sleep(0.2)
for name in ('Mouse (click through)', 'Pen', 'Highlighter', 'Rectangle', 'Text', 'Undo'):
    if name in tools:
        node = tools[name]
        print('tool', repr(name), node.getRoleName(), node.getState().contains(pyatspi.STATE_CHECKED),
            node.getState().contains(pyatspi.STATE_ENABLED))
heard = []
def hear(event):
    if event.source.name == 'Pen' and event.detail1 == 1:
        heard.append(event.type)
pyatspi.Registry.registerEventListener(hear, 'object:state-changed:checked')
pen = tools['Pen']
action = pen.queryAction()
names = [action.getName(i) for i in range(action.nActions)]
print('pen actions', names)
print('done', action.doAction(names.index('select') if 'select' in names else 0))
wait_until(lambda: heard)
print('heard', heard[:1])
print('pen checked', pen.getState().contains(pyatspi.STATE_CHECKED))
print('mouse checked', tools['Mouse (click through)'].getState().contains(pyatspi.STATE_CHECKED))
)";

// Opens the settings from the tray menu a host showed, presses Tab as a
// screen reader's user does and hears where the focus goes; one line per
// finding.
constexpr char ScrivletSettingsScript[] = R"(
item = tray_item()
print('tray item', item is not None)
heard = []
def hear(event):
    if event.detail1 == 1 and event.source is not None:
        heard.append('%s %s' % (event.source.getRoleName(), event.source.name))
pyatspi.Registry.registerEventListener(hear, 'object:state-changed:focused')
print('opened', item.queryAction().doAction(0))
settings = wait_find(app, lambda node: node.getRoleName() in ('frame', 'dialog') and node.name == 'Scrivlet Settings')
print('settings', settings is not None and settings.getRoleName())
wait_until(lambda: False, 1)
heard.clear()
for press in range(4):
    pyatspi.Registry.generateKeyboardEvent(23, None, pyatspi.KEY_PRESSRELEASE)
    before = len(heard)
    wait_until(lambda: len(heard) > before, 10)
for line in heard:
    print('focus', line)
)";

// Chooses the text tool, clicks on the screen and types into the note that
// opens there, as a user does; the reader reads the note back. Keys and the
// click go through the client library, which sends them by XTEST.
constexpr char ScrivletNoteScript[] = R"(
tool = wait_find(app, lambda node: node.getRoleName() == 'radio button' and node.name == 'Text')
print('text tool', choose(tool), wait_until(lambda: tool.getState().contains(pyatspi.STATE_CHECKED)))
heard = []
def hear(event):
    if event.source is not None and event.source.getRoleName() == 'entry':
        heard.append('%s %d' % (event.type, event.detail1))
for kind in ('object:text-changed:insert', 'object:text-caret-moved'):
    pyatspi.Registry.registerEventListener(hear, kind)
note = None
for attempt in range(3):
    pyatspi.Registry.generateMouseEvent(900, 600, pyatspi.MOUSE_B1C)
    note = wait_find(app, lambda node: node.getRoleName() == 'entry' and node.getState().contains(pyatspi.STATE_FOCUSED))
    if note is not None:
        break
print('note', note is not None and note.getState().contains(pyatspi.STATE_EDITABLE))
text = note.queryText()
pyatspi.Registry.generateKeyboardEvent(0, 'scrivlet', pyatspi.KEY_STRING)
print('typed', wait_until(lambda: text.getText(0, -1) == 'scrivlet'), repr(text.getText(0, -1)), text.caretOffset)
# Two presses of Left move the caret back two characters.
for press in range(2):
    pyatspi.Registry.generateKeyboardEvent(113, None, pyatspi.KEY_PRESSRELEASE)
print('left', wait_until(lambda: text.caretOffset == 6), text.caretOffset)
print('word', text.getTextAtOffset(3, pyatspi.TEXT_BOUNDARY_WORD_START))
wait_until(lambda: 'object:text-caret-moved 6' in heard, 10)
print('heard insert', any(line.startswith('object:text-changed:insert') for line in heard))
print('heard caret', 'object:text-caret-moved 6' in heard)
)";

// Opens a note as a user does, with the text tool and a click; what the
// scripts after it share.
constexpr char ScrivletOpenNote[] = R"(
tool = wait_find(app, lambda node: node.getRoleName() == 'radio button' and node.name == 'Text')
print('text tool', choose(tool), wait_until(lambda: tool.getState().contains(pyatspi.STATE_CHECKED)))
note = None
for attempt in range(3):
    pyatspi.Registry.generateMouseEvent(900, 600, pyatspi.MOUSE_B1C)
    note = wait_find(app, lambda node: node.getRoleName() == 'entry' and node.getState().contains(pyatspi.STATE_FOCUSED))
    if note is not None:
        break
print('note', note is not None)
text = note.queryText()
editable = note.queryEditableText()
# A call's answer, or its error's words, with the seconds it took.
def timed(call):
    start = time.time()
    try:
        answer = call()
    except Exception as error:
        answer = 'error: ' + str(error)
    return answer, time.time() - start
)";

// Edits a note through EditableText with texts too large for an edit, as a
// hostile client might; each is refused at once, the note keeps its text,
// its interfaces and the toolbar's still answer, and Alt+4 still hides the
// toolbar; one line per finding.
constexpr char ScrivletHugeEditScript[] = R"(
print('typed', editable.insertText(0, 'note', 4), wait_until(lambda: text.getText(0, -1) == 'note'))
huge = 'x' * (4 << 20)
for name, call in (('insert', lambda: editable.insertText(2, huge, len(huge))),
        ('set', lambda: editable.setTextContents(huge))):
    answer, took = timed(call)
    print(name, 'refused' if 'longer than an edit' in str(answer) else answer, took < 2)
answer, took = timed(lambda: text.getText(0, 8))
print('kept', repr(answer), took < 2)
pen = wait_find(app, lambda node: node.getRoleName() == 'radio button' and node.name == 'Pen')
print('interfaces', 'Text' in note.get_interfaces(), 'EditableText' in note.get_interfaces(),
    'Action' in pen.get_interfaces())
def showing():
    pen.clear_cache()
    return pen.getState().contains(pyatspi.STATE_SHOWING)
print('toolbar', showing())
pyatspi.Registry.generateKeyboardEvent(64, None, pyatspi.KEY_PRESS)
pyatspi.Registry.generateKeyboardEvent(13, None, pyatspi.KEY_PRESSRELEASE)
pyatspi.Registry.generateKeyboardEvent(64, None, pyatspi.KEY_RELEASE)
pressed = time.time()
hidden = wait_until(lambda: not showing(), 10)
print('alt+4 hid it', hidden, time.time() - pressed < 2)
)";

// Fills a note with as much text as an edit may make; an edit that would
// grow it further is refused. Then a client sends a huge insert and leaves
// without waiting for the answer, as the program is asked to end.
constexpr char ScrivletLargeNoteScript[] = R"(
import os, threading
large = 'word ' * 12000
answer, took = timed(lambda: editable.setTextContents(large))
print('filled', answer, wait_until(lambda: text.characterCount == len(large)))
answer, took = timed(lambda: editable.insertText(0, 'more ' * 2000, 10000))
print('grow', 'refused' if 'longer than an edit' in str(answer) else answer, text.characterCount == len(large))
huge = 'x' * (16 << 20)
threading.Thread(target=lambda: timed(lambda: editable.insertText(0, huge, len(huge))), daemon=True).start()
# Time for the request to reach the program and its work to begin.
time.sleep(3)
print('sent', flush=True)
os._exit(0)
)";

// Another program (xclip) copies 64 MiB of text; Ctrl+V in a note holding
// "hello" brings only what a note holds. The program's peak memory is read
// from /proc while Alt+4 is pressed during the paste; one line per finding.
constexpr char ScrivletHugePasteScript[] = R"(
import os, subprocess
print('typed', editable.insertText(0, 'hello', 5), wait_until(lambda: text.getText(0, -1) == 'hello'))
text.setCaretOffset(5)
folder = os.path.dirname(os.path.abspath(__file__))
copied = os.path.join(folder, 'copied.txt')
line = 'Sixty-four megabytes, \u00e9t\u00e9 \u20ac, line after line.\n'
with open(copied, 'w', encoding='utf-8') as file:
    file.write(line * ((64 << 20) // len(line.encode()) + 1))
copier = subprocess.Popen(['xclip', '-quiet', '-selection', 'clipboard', '-t', 'UTF8_STRING', '-i', copied],
    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def offered():
    try:
        return b'UTF8_STRING' in subprocess.run(['xclip', '-o', '-selection', 'clipboard', '-t', 'TARGETS'],
            capture_output=True, timeout=5).stdout
    except Exception:
        return False
print('offered', wait_until(offered, 30))
pid = app.get_process_id()
def peak():
    with open('/proc/%d/status' % pid) as status:
        for entry in status:
            if entry.startswith('VmHWM:'):
                return int(entry.split()[1])
with open('/proc/%d/clear_refs' % pid, 'w') as file:
    file.write('5')
before = peak()
pen = wait_find(app, lambda node: node.getRoleName() == 'radio button' and node.name == 'Pen')
def showing():
    pen.clear_cache()
    return pen.getState().contains(pyatspi.STATE_SHOWING)
print('toolbar', showing())
pyatspi.Registry.generateKeyboardEvent(37, None, pyatspi.KEY_PRESS)
pyatspi.Registry.generateKeyboardEvent(55, None, pyatspi.KEY_PRESSRELEASE)
pyatspi.Registry.generateKeyboardEvent(37, None, pyatspi.KEY_RELEASE)
pasted = time.time()
time.sleep(0.5)
pyatspi.Registry.generateKeyboardEvent(64, None, pyatspi.KEY_PRESS)
pyatspi.Registry.generateKeyboardEvent(13, None, pyatspi.KEY_PRESSRELEASE)
pyatspi.Registry.generateKeyboardEvent(64, None, pyatspi.KEY_RELEASE)
pressed = time.time()
print('alt+4 hid it', wait_until(lambda: not showing(), 20))
answered = time.time() - pressed
def count():
    try:
        return text.characterCount
    except Exception:
        return -1
print('note holds', wait_until(lambda: count() == 1048576, 60), count())
print('kept', repr(text.getText(0, 12)))
shown = time.time() - pasted
growth = peak() - before
print('memory within 600 MB', growth < 600 * 1024)
print('figures: alt+4 answered in %.0f ms, the note full %.1f s after Ctrl+V, peak memory %d KiB higher'
    % (answered * 1000, shown, growth))
copier.kill()
)";

// Opens the settings from the tray menu, goes to the shortcuts page by its
// name and moves its scroll bar, the range control nearest a slider the
// program has, through Value and by keys; one line per finding.
constexpr char ScrivletRangeScript[] = R"(
item = tray_item()
print('opened', item.queryAction().doAction(0))
settings = wait_find(app, lambda node: node.getRoleName() in ('frame', 'dialog') and node.name == 'Scrivlet Settings')
page = wait_find(settings, lambda node: node.getRoleName() == 'page tab' and node.name == 'Shortcuts')
print('page', choose(page), wait_until(lambda: page.getState().contains(pyatspi.STATE_SELECTED)))
def scrolls(node):
    if node.getRoleName() != 'scroll bar' or not node.getState().contains(pyatspi.STATE_SHOWING):
        return False
    return node.queryValue().maximumValue > 0
bar = wait_find(settings, scrolls)
value = bar.queryValue()
top, bottom = value.minimumValue, value.maximumValue
print('range', top, value.currentValue, bottom > 100)
heard = []
pyatspi.Registry.registerEventListener(lambda event: heard.append(event.source.getRoleName()),
    'object:property-change:accessible-value')
value.currentValue = bottom / 2
print('set half', wait_until(lambda: abs(value.currentValue - bottom / 2) < 1), value.currentValue == bottom / 2)
print('heard', wait_until(lambda: 'scroll bar' in heard, 10))
value.currentValue = bottom
print('set end', wait_until(lambda: value.currentValue == bottom))
value.currentValue = bottom * 10
print('beyond', value.currentValue == bottom)
# Tab takes the focus down the window; once it reaches the page's first
# control the page scrolls back up to show it.
moved = False
for press in range(16):
    pyatspi.Registry.generateKeyboardEvent(23, None, pyatspi.KEY_PRESSRELEASE)
    if wait_until(lambda: value.currentValue < bottom, 2):
        moved = True
        break
print('keys moved it', moved, value.currentValue < bottom)
)";

class X11ScrivletProgramAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(X11TestAccessibilityLauncher, X_OK) != 0)
            GTEST_SKIP() << "at-spi-bus-launcher (Debian package at-spi2-core) is not installed";
        if (std::system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0)
            GTEST_SKIP() << "pyatspi (Debian package python3-pyatspi) is not installed";
        m_bus = std::make_unique<X11TestSessionBus>();
        // A tray host's watcher, so the program's tray icon is one a host can show the menu of.
        m_watcher = std::make_unique<Tovalin::Testing::X11TestStatusNotifierWatcher>(*m_bus);
        m_launcher = std::make_unique<ProgramProcess>(X11TestAccessibilityLauncher,
            std::vector<std::string> { "--launch-immediately", "--a11y=1" }, DesktopEnvironment());
        // Accessibility turned on as the desktop's settings turn it on.
        sd_bus* bus = m_bus->Connect();
        const bool enabled = X11TestTurnAccessibilityOn(bus, ScrivletAccessibilityPatience);
        sd_bus_flush_close_unref(bus);
        ASSERT_TRUE(enabled) << "the accessibility bus launcher did not start";
        std::vector<std::pair<std::string, std::string>> environment = ProgramUserFolders(m_folder.Path());
        for (auto& variable : DesktopEnvironment())
            environment.push_back(std::move(variable));
        environment.push_back({ "TOVALIN_COMPAT_DESKTOP", "" });
        m_program = std::make_unique<ProgramProcess>(SCRIVLET_PROGRAM_PATH, std::vector<std::string> {}, environment);
    }

    void TearDown() override
    {
        m_program.reset();
        m_host.reset();
        // Asked to end, so that it ends the accessibility bus it started.
        if (m_launcher) {
            m_launcher->Signal(SIGTERM);
            m_launcher->Wait(std::chrono::seconds(10));
        }
        m_launcher.reset();
        m_watcher.reset();
        m_bus.reset();
    }

    std::vector<std::pair<std::string, std::string>> DesktopEnvironment() const
    {
        return { { "DISPLAY", m_server.Display() }, { "DBUS_SESSION_BUS_ADDRESS", m_bus->Address() },
            { "GSETTINGS_BACKEND", "memory" } };
    }

    // The tray host shows the icon's menu, as a panel does on a click.
    void ShowTrayMenu()
    {
        std::vector<std::pair<std::string, std::string>> registered;
        const auto deadline = std::chrono::steady_clock::now() + ScrivletAccessibilityPatience;
        while ((registered = m_watcher->Registered()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_FALSE(registered.empty()) << "the program registered no tray icon";
        const auto& [sender, service] = registered.front();
        const bool path = !service.empty() && service.front() == '/';
        m_host.reset();
        m_host = std::make_unique<Tovalin::Testing::X11TestStatusNotifierHost>(
            *m_bus, path ? sender : service, path ? service : std::string("/StatusNotifierItem"));
        ASSERT_TRUE(m_host->Call("ContextMenu", 1800, 20));
    }

    // Shows the tray menu and runs a reader that starts from its Settings item.
    std::string ReadFromTrayMenu(const char* script)
    {
        ShowTrayMenu();
        if (::testing::Test::HasFatalFailure())
            return {};
        return Read((std::string(ScrivletReaderCommon) + script).c_str());
    }

    // Every line the reader must have said, each with its whole output.
    static void ExpectSaid(const std::string& output, std::span<const std::string> lines)
    {
        for (const std::string& line : lines)
            EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }

    // The reader's output, run on the program's desktop.
    std::string Read(const char* script) const
    {
        const std::filesystem::path file = m_folder.Path() / "reader.py";
        std::ofstream(file) << script;
        std::string command = "env";
        for (const auto& [name, value] : DesktopEnvironment())
            command += " " + name + "='" + value + "'";
        command += std::string(" ") + ScrivletAccessibilityPython + " " + file.string() + " 2>&1";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
                output += buffer;
            pclose(pipe);
        }
        return output;
    }

    XvfbServer m_server { 1920, 1080 };
    TemporaryDirectory m_folder;
    std::unique_ptr<X11TestSessionBus> m_bus;
    std::unique_ptr<Tovalin::Testing::X11TestStatusNotifierWatcher> m_watcher;
    std::unique_ptr<ProgramProcess> m_launcher;
    std::unique_ptr<ProgramProcess> m_program;
    std::unique_ptr<Tovalin::Testing::X11TestStatusNotifierHost> m_host;
};

TEST_F(X11ScrivletProgramAccessibilityTest, AScreenReaderFindsTheToolsByNameAndChoosesOne)
{
    const std::string output = Read((std::string(ScrivletReaderCommon) + ScrivletAccessibilityScript).c_str());
    const std::string expected[] = {
        "application application Tovalin\n",
        // The toolbar's tools by their captions and roles; the mouse is the
        // tool at start.
        "tool 'Mouse (click through)' radio button True True\n",
        "tool 'Pen' radio button False True\n",
        "tool 'Highlighter' radio button False True\n",
        "tool 'Rectangle' radio button False True\n",
        "tool 'Text' radio button False True\n",
        // Nothing to undo yet.
        "tool 'Undo' push button False False\n",
        // Choosing the pen checks it, tells so, and unchecks the mouse.
        "done True\n",
        "heard ['object:state-changed:checked']\n",
        "pen checked True\n",
        "mouse checked False\n",
    };
    ExpectSaid(output, expected);
    EXPECT_FALSE(m_program->HasEnded());
}

TEST_F(X11ScrivletProgramAccessibilityTest, TabInTheSettingsOpenedFromTheTrayMenuIsHeardWithTheFocusedControlsName)
{
    const std::string output = ReadFromTrayMenu(ScrivletSettingsScript);
    const std::string expected[] = {
        // The tray menu's item, chosen through its action, opens the settings.
        "tray item True\n",
        "opened True\n",
        "settings frame\n",
        // Each Tab is heard as the focus reaching a control, by its name,
        // though the reader never walked to it.
        "focus page tab General\nfocus page tab Appearance\n",
    };
    ExpectSaid(output, expected);
}

TEST_F(X11ScrivletProgramAccessibilityTest, TextTypedIntoANoteIsReadBackWithItsCaret)
{
    const std::string output = Read((std::string(ScrivletReaderCommon) + ScrivletNoteScript).c_str());
    const std::string expected[] = {
        "text tool True True\n",
        // The note opened by the click is the focused, editable entry.
        "note True\n",
        "typed True 'scrivlet' 8\n",
        "left True 6\n",
        "word ('scrivlet', 0, 8)\n",
        "heard insert True\n",
        "heard caret True\n",
    };
    ExpectSaid(output, expected);
    EXPECT_FALSE(m_program->HasEnded());
}

TEST_F(X11ScrivletProgramAccessibilityTest, EditsTooLargeForANoteAreRefusedAtOnceAndHotKeysStillAnswer)
{
    const std::string output
        = Read((std::string(ScrivletReaderCommon) + ScrivletOpenNote + ScrivletHugeEditScript).c_str());
    const std::string expected[] = {
        "note True\n",
        "typed True True\n",
        // Refused with an error before the note or the program's thread did
        // any work.
        "insert refused True\n",
        "set refused True\n",
        "kept 'note' True\n",
        "interfaces True True True\n",
        "toolbar True\n",
        "alt+4 hid it True True\n",
    };
    ExpectSaid(output, expected);
    EXPECT_FALSE(m_program->HasEnded());
}

TEST_F(X11ScrivletProgramAccessibilityTest, AHugeCopyPastedIntoANoteKeepsWhatANoteHoldsAndTellsTheUser)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers, laying out a full note takes over half a minute and their shadow memory passes
    // the bound on its own: the plain build runs it.
    GTEST_SKIP() << "too slow and too large under the sanitizers";
#endif
    const std::string daemonProgram = "/usr/lib/notification-daemon/notification-daemon";
    if (access(daemonProgram.c_str(), X_OK) != 0 || access("/usr/bin/dbus-monitor", X_OK) != 0
        || access("/usr/bin/xclip", X_OK) != 0)
        GTEST_SKIP() << "notification-daemon, dbus-monitor or xclip is not installed";
    ProgramProcess daemon(daemonProgram, {}, DesktopEnvironment());
    // What the program says to the notification server, as a monitor of the bus sees it.
    const std::filesystem::path log = m_folder.Path() / "monitor.log";
    ProgramProcess monitor("/bin/sh",
        { "-c",
            "exec dbus-monitor --address \"$DBUS_SESSION_BUS_ADDRESS\" "
            "\"type='method_call',interface='org.freedesktop.Notifications',member='Notify'\" > '"
                + log.string() + "' 2>&1" },
        DesktopEnvironment());
    const std::string output
        = Read((std::string(ScrivletReaderCommon) + ScrivletOpenNote + ScrivletHugePasteScript).c_str());
    const std::string expected[] = {
        "note True\n",
        "typed True True\n",
        "offered True\n",
        "toolbar True\n",
        // The window's thread answers while the text is on its way.
        "alt+4 hid it True\n",
        // "hello" and the beginning of the copy, up to a note's million characters.
        "note holds True 1048576\n",
        "kept 'helloSixty-f'\n",
        "memory within 600 MB True\n",
    };
    ExpectSaid(output, expected);
    RecordProperty("Figures", output.substr(std::min(output.find("figures:"), output.size())));
    auto said = [&log] {
        std::ifstream file(log);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    const auto deadline = std::chrono::steady_clock::now() + ScrivletAccessibilityPatience;
    while (said().find("The pasted text was too long") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(said().find("The pasted text was too long for a note"), std::string::npos)
        << "the user is told that the paste was cut\n" << said();
    EXPECT_FALSE(m_program->HasEnded());
}

TEST_F(X11ScrivletProgramAccessibilityTest, SigtermEndsTheProgramAtOnceWithALargeNoteAndAHugeEditOnItsWay)
{
    const std::string output
        = Read((std::string(ScrivletReaderCommon) + ScrivletOpenNote + ScrivletLargeNoteScript).c_str());
    const std::string expected[] = {
        "note True\n",
        "filled True True\n",
        "grow refused True\n",
        "sent\n",
    };
    ExpectSaid(output, expected);
    ASSERT_FALSE(m_program->HasEnded());
    const auto asked = std::chrono::steady_clock::now();
    m_program->Signal(SIGTERM);
    EXPECT_EQ(m_program->Wait(ScrivletAccessibilityPatience), 0);
    // Meant to end within a second; the bound leaves room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
}

// The program has no slider: the shortcuts page's scroll bar stands in for
// one.
TEST_F(X11ScrivletProgramAccessibilityTest, TheShortcutsPagesScrollBarIsReadAndMovedThroughValueAndByKeys)
{
    const std::string output = ReadFromTrayMenu(ScrivletRangeScript);
    const std::string expected[] = {
        "opened True\n",
        "page True True\n",
        "range 0.0 0.0 True\n",
        "set half True True\n",
        "heard True\n",
        "set end True\n",
        // A value beyond the range is held at its end.
        "beyond True\n",
        "keys moved it True True\n",
    };
    ExpectSaid(output, expected);
}

} // namespace
