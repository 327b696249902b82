#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/OleTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include "tests/platform/win32/compat/TestWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD OleTestLeftButton = 0x0001;
constexpr DWORD OleTestShift = 0x0004;
constexpr UINT OleTestVkEscape = 0x1B;
constexpr UINT OleTestVkShift = 0x10;
constexpr UINT OleTestPing = WM_USER + 7;

struct TargetCall {
    std::string name;
    POINTL point {};
    DWORD keyState = 0;
    DWORD effectIn = 0;
};

// A drop target that records its calls and accepts a fixed effect.
class RecordingDropTarget final : public IDropTarget {
public:
    explicit RecordingDropTarget(DWORD accepts) : accepts(accepts) { }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override
    {
        lastData = data;
        return Answer("DragEnter", keyState, point, effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override
    {
        return Answer("DragOver", keyState, point, effect);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        calls.push_back(TargetCall { "DragLeave", {}, 0, 0 });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override
    {
        lastData = data;
        return Answer("Drop", keyState, point, effect);
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const TargetCall& call : calls) {
            if (names.empty() || names.back() != call.name || call.name != "DragOver")
                names.push_back(call.name);
        }
        return names;
    }

    DWORD accepts;
    std::atomic<ULONG> references { 0 };
    std::vector<TargetCall> calls;
    IDataObject* lastData = nullptr;

private:
    HRESULT Answer(const char* name, DWORD keyState, POINTL point, DWORD* effect)
    {
        calls.push_back(TargetCall { name, point, keyState, *effect });
        *effect = accepts;
        return S_OK;
    }
};

// Drops when the buttons are up, cancels on Escape; tells the script when
// the drag has started.
class ScriptedDropSource final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keyState) override
    {
        keyStates.push_back(keyState);
        if (!started.exchange(true))
            startedPromise.set_value();
        if (escape)
            return DRAGDROP_S_CANCEL;
        return (keyState & 0x13) != 0 ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override
    {
        feedback.push_back(effect);
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

    std::atomic<bool> started { false };
    std::promise<void> startedPromise;
    std::vector<DWORD> keyStates;
    std::vector<DWORD> feedback;
};

// A data object with nothing to offer; only its identity matters here.
class EmptyDataObject final : public IDataObject {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    std::atomic<ULONG> references { 1 };
};

class OleDragDropTest : public ::testing::Test {
protected:
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override { Win32Compat::Testing::ResetState(); }
};

// Two shown windows side by side: left at x 100..399, right at x 500..799.
struct TwoWindows {
    TestWindows::TestWindowLog leftLog;
    TestWindows::TestWindowLog rightLog;
    TestWindows::ScopedWindow left { TestWindows::CreateLoggingWindow(leftLog, nullptr, u"left",
        WS_OVERLAPPEDWINDOW | WS_VISIBLE) };
    TestWindows::ScopedWindow right { TestWindows::CreateLoggingWindow(rightLog, nullptr, u"right",
        WS_OVERLAPPEDWINDOW | WS_VISIBLE) };

    TwoWindows()
    {
        MoveWindow(left.Get(), 100, 100, 300, 300, FALSE);
        MoveWindow(right.Get(), 500, 100, 300, 300, FALSE);
    }
};

TEST_F(OleDragDropTest, OleInitializeCountsEachSuccessAndRefusesAMultithreadedThread)
{
    TestWindows::OnFreshThread([] {
        EXPECT_EQ(OleInitialize(reinterpret_cast<LPVOID>(1)), E_INVALIDARG);
        EXPECT_EQ(OleInitialize(nullptr), S_OK);
        EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
        OleUninitialize();
        OleUninitialize();
        // Balanced: the next one enters afresh.
        EXPECT_EQ(OleInitialize(nullptr), S_OK);
        OleUninitialize();
    });
    TestWindows::OnFreshThread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(OleInitialize(nullptr), RPC_E_CHANGED_MODE);
        CoUninitialize();
    });
}

TEST_F(OleDragDropTest, RegistrationAnswersAsDocumentedAndHoldsOneReference)
{
    TestWindows::OnFreshThread([] {
        TestWindows::TestWindowLog log;
        TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
        RecordingDropTarget target(DROPEFFECT_COPY);

        // Plain COM is not enough for drag and drop.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_EQ(RegisterDragDrop(window.Get(), &target), E_OUTOFMEMORY);
        CoUninitialize();

        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        struct Case {
            const char* name;
            HWND window;
            IDropTarget* target;
            HRESULT expected;
        };
        const Case cases[] = {
            { "null target", window.Get(), nullptr, E_INVALIDARG },
            { "null window", nullptr, &target, DRAGDROP_E_INVALIDHWND },
            { "stale window", reinterpret_cast<HWND>(0x7FFF0), &target, DRAGDROP_E_INVALIDHWND },
            { "first registration", window.Get(), &target, S_OK },
            { "second registration", window.Get(), &target, DRAGDROP_E_ALREADYREGISTERED },
        };
        for (const Case& c : cases)
            EXPECT_EQ(RegisterDragDrop(c.window, c.target), c.expected) << c.name;
        EXPECT_EQ(target.references.load(), 1u);

        EXPECT_EQ(RevokeDragDrop(window.Get()), S_OK);
        EXPECT_EQ(target.references.load(), 0u);
        EXPECT_EQ(RevokeDragDrop(window.Get()), DRAGDROP_E_NOTREGISTERED);
        EXPECT_EQ(RevokeDragDrop(nullptr), DRAGDROP_E_INVALIDHWND);

        // A window that goes takes its registration with it.
        ASSERT_EQ(RegisterDragDrop(window.Get(), &target), S_OK);
        DestroyWindow(window.Get());
        EXPECT_EQ(target.references.load(), 0u);
        OleUninitialize();
    });
}

struct DragScriptCase {
    const char* name;
    DWORD rightAccepts;
    // The script after moving over the right window.
    bool pressEscape;
    bool releaseOverNothing;
    HRESULT expectedResult;
    DWORD expectedEffect;
    std::vector<std::string> expectedRightCalls;
};

TEST_F(OleDragDropTest, DoDragDropFollowsInjectedInputBetweenWindowsWhilePumpingMessages)
{
    const DragScriptCase cases[] = {
        { "drop on a target that copies", DROPEFFECT_COPY, false, false, DRAGDROP_S_DROP, DROPEFFECT_COPY,
            { "DragEnter", "DragOver", "Drop" } },
        { "release over a target that refuses", DROPEFFECT_NONE, false, false, DRAGDROP_S_DROP, DROPEFFECT_NONE,
            { "DragEnter", "DragOver", "DragLeave" } },
        { "escape over a target", DROPEFFECT_COPY, true, false, DRAGDROP_S_CANCEL, 0xABCD,
            { "DragEnter", "DragOver", "DragLeave" } },
        { "release over no window", DROPEFFECT_COPY, false, true, DRAGDROP_S_DROP, DROPEFFECT_NONE,
            { "DragEnter", "DragOver", "DragLeave" } },
    };
    for (const DragScriptCase& c : cases) {
        Win32Compat::Testing::ResetState();
        TestWindows::OnFreshThread([&] {
            ASSERT_EQ(OleInitialize(nullptr), S_OK);
            TwoWindows windows;
            RecordingDropTarget leftTarget(DROPEFFECT_MOVE);
            RecordingDropTarget rightTarget(c.rightAccepts);
            ASSERT_EQ(RegisterDragDrop(windows.left.Get(), &leftTarget), S_OK);
            ASSERT_EQ(RegisterDragDrop(windows.right.Get(), &rightTarget), S_OK);
            std::atomic<int> pings { 0 };
            windows.leftLog.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (message == OleTestPing)
                    ++pings;
                return std::nullopt;
            };

            Win32Compat::Testing::InjectMouseMove(150, 150);
            Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
            ScriptedDropSource source;
            EmptyDataObject data;
            std::future<void> started = source.startedPromise.get_future();
            const HWND left = windows.left.Get();
            std::thread script([&] {
                started.wait();
                Win32Compat::Testing::InjectMouseMove(600, 150);
                Win32Compat::Testing::InjectMouseMove(610, 160);
                // Posted messages run while the drag does.
                PostMessageW(left, OleTestPing, 0, 0);
                while (pings.load() == 0)
                    std::this_thread::yield();
                if (c.pressEscape) {
                    Win32Compat::Testing::InjectKey(OleTestVkEscape, true);
                    Win32Compat::Testing::InjectKey(OleTestVkEscape, false);
                    Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
                    return;
                }
                if (c.releaseOverNothing)
                    Win32Compat::Testing::InjectMouseMove(1500, 900);
                Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
            });
            DWORD effect = 0xABCD;
            const HRESULT result = DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
            script.join();

            EXPECT_EQ(result, c.expectedResult) << c.name;
            EXPECT_EQ(effect, c.expectedEffect) << c.name;
            EXPECT_EQ(rightTarget.Names(), c.expectedRightCalls) << c.name;
            EXPECT_EQ(leftTarget.Names(), (std::vector<std::string> { "DragEnter", "DragOver", "DragLeave" }))
                << c.name;
            ASSERT_FALSE(rightTarget.calls.empty());
            EXPECT_EQ(rightTarget.calls.front().point.x, 600) << c.name;
            EXPECT_EQ(rightTarget.calls.front().keyState & OleTestLeftButton, OleTestLeftButton) << c.name;
            EXPECT_EQ(rightTarget.calls.front().effectIn, DROPEFFECT_COPY | DROPEFFECT_MOVE) << c.name;
            EXPECT_EQ(rightTarget.lastData, &data) << c.name;
            EXPECT_EQ(pings.load(), 1) << c.name;
            // Every target reference taken during the drag was given back.
            EXPECT_EQ(rightTarget.references.load(), 1u) << c.name;
            EXPECT_EQ(leftTarget.references.load(), 1u) << c.name;
            RevokeDragDrop(windows.left.Get());
            RevokeDragDrop(windows.right.Get());
            OleUninitialize();
        });
    }
}

TEST_F(OleDragDropTest, ModifierKeysReachTheTargetsKeyStateDuringTheDrag)
{
    TestWindows::OnFreshThread([] {
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        TwoWindows windows;
        RecordingDropTarget target(DROPEFFECT_MOVE);
        ASSERT_EQ(RegisterDragDrop(windows.right.Get(), &target), S_OK);
        Win32Compat::Testing::InjectMouseMove(600, 150);
        Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
        ScriptedDropSource source;
        EmptyDataObject data;
        std::future<void> started = source.startedPromise.get_future();
        std::thread script([&] {
            started.wait();
            Win32Compat::Testing::InjectKey(OleTestVkShift, true);
            Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
        });
        DWORD effect = 0;
        EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
        script.join();
        Win32Compat::Testing::InjectKey(OleTestVkShift, false);
        EXPECT_EQ(effect, DROPEFFECT_MOVE);
        ASSERT_FALSE(target.calls.empty());
        EXPECT_EQ(target.calls.back().name, "Drop");
        EXPECT_EQ(target.calls.back().keyState, OleTestShift);
        RevokeDragDrop(windows.right.Get());
        OleUninitialize();
    });
}

TEST_F(OleDragDropTest, DoDragDropRefusesBadArgumentsAndThreadsWithoutOle)
{
    TestWindows::OnFreshThread([] {
        ScriptedDropSource source;
        EmptyDataObject data;
        DWORD effect = 0;
        EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect), CO_E_NOTINITIALIZED);
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        EXPECT_EQ(DoDragDrop(nullptr, &source, DROPEFFECT_COPY, &effect), E_INVALIDARG);
        EXPECT_EQ(DoDragDrop(&data, nullptr, DROPEFFECT_COPY, &effect), E_INVALIDARG);
        EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, nullptr), E_INVALIDARG);
        // With no button held the source drops at once, over no target.
        EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
        EXPECT_EQ(effect, DROPEFFECT_NONE);
        OleUninitialize();
    });
}

TEST_F(OleDragDropTest, AForeignDragEntersMovesBetweenAndDropsOnRegisteredWindows)
{
    TestWindows::OnFreshThread([] {
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        TwoWindows windows;
        RecordingDropTarget leftTarget(DROPEFFECT_COPY | DROPEFFECT_LINK);
        RecordingDropTarget rightTarget(DROPEFFECT_MOVE);
        ASSERT_EQ(RegisterDragDrop(windows.left.Get(), &leftTarget), S_OK);
        ASSERT_EQ(RegisterDragDrop(windows.right.Get(), &rightTarget), S_OK);
        EmptyDataObject data;

        Win32Compat::Testing::BeginForeignDrag(&data, DROPEFFECT_COPY | DROPEFFECT_MOVE);
        EXPECT_EQ(data.references.load(), 2u);
        EXPECT_EQ(Win32Compat::Testing::ForeignDragMove(POINT { 20, 20 }, OleTestLeftButton), std::nullopt);
        // The link the left target asks for is not allowed.
        EXPECT_EQ(Win32Compat::Testing::ForeignDragMove(POINT { 150, 150 }, OleTestLeftButton), DROPEFFECT_COPY);
        EXPECT_EQ(Win32Compat::Testing::ForeignDragMove(POINT { 160, 150 }, OleTestLeftButton), DROPEFFECT_COPY);
        EXPECT_EQ(Win32Compat::Testing::ForeignDragDrop(POINT { 600, 150 }, 0), DROPEFFECT_MOVE);

        EXPECT_EQ(leftTarget.Names(), (std::vector<std::string> { "DragEnter", "DragOver", "DragLeave" }));
        EXPECT_EQ(rightTarget.Names(), (std::vector<std::string> { "DragEnter", "Drop" }));
        EXPECT_EQ(data.references.load(), 1u);
        EXPECT_EQ(leftTarget.references.load(), 1u);
        EXPECT_EQ(rightTarget.references.load(), 1u);
        RevokeDragDrop(windows.left.Get());
        RevokeDragDrop(windows.right.Get());
        OleUninitialize();
    });
}

TEST_F(OleDragDropTest, ReleaseStgMediumFreesTheBlockOrReleasesItsOwner)
{
    const HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 16);
    STGMEDIUM medium {};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = freed;
    ReleaseStgMedium(&medium);
    EXPECT_EQ(GlobalSize(freed), 0u);
    EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_NULL));

    const HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 16);
    EmptyDataObject owner;
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = kept;
    medium.pUnkForRelease = &owner;
    ReleaseStgMedium(&medium);
    EXPECT_EQ(owner.references.load(), 0u);
    EXPECT_EQ(GlobalSize(kept), 16u);
    GlobalFree(kept);
    ReleaseStgMedium(nullptr);
}

} // namespace
