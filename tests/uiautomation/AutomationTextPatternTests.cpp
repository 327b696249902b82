/*
 * Checks the UI Automation text pattern of text boxes as a client sees it. The fixture shows two
 * templated boxes in a window, asks the window for its root provider through WM_GETOBJECT and
 * walks down to the text patterns; the tests then take ranges from a pattern and read, compare,
 * move, search and select with them. Expected offsets are start and end pairs in code points,
 * while the boxes' own selection counts UTF-8 bytes. Two settings reach past a single call: the
 * hook on a box's text reads and the timeout override of the automation context, and TearDown
 * clears both. A range has to be taken after the text it is meant for is set, since ranges do not
 * follow edits.
 */
#include "tests/win32/WindowBackendTestSupport.h"
#include "tests/support/UiaTestClient.h"
#include "tests/support/FakeWindowBackend.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/Win32WindowBackend.h"
#include "tovalin/uiautomation/AutomationContext.h"
#include "tovalin/uiautomation/AutomationTextRangeProvider.h"
#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"
#include "tovalin/platform/win32/compat/UiAutomationTesting.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPresenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Tovalin::Testing {
namespace {

using Platform::Win32::AutomationContext;
using Platform::Win32::AutomationNode;

// A text box whose text reads can be held, as a busy UI thread holds a call.
class HoldingTextBox final : public TextBox {
public:
    std::string GetText() const override
    {
        // An empty std::function throws when called, so the hook is tested first and reads pass
        // straight through while no test has set it. It runs before the base class reads, so a
        // held call has not yet produced a result.
        if (whileReading)
            whileReading();
        return TextBox::GetText();
    }

    // Range reads take a part of the text or its length without the whole.
    std::string GetTextInRange(TextRange range) const override
    {
        if (whileReading)
            whileReading();
        return TextBox::GetTextInRange(range);
    }

    std::int32_t GetTextLength(TextOffsetUnit unit) const override
    {
        if (whileReading)
            whileReading();
        return TextBox::GetTextLength(unit);
    }

    // Called on whichever thread reads the text. A hook that captures a test's locals by reference
    // must be set back to null before those locals go out of scope.
    std::function<void()> whileReading;
};

// Builds a box with a template of its own, a border around a text presenter, so the tests depend
// on no theme. The fixture's member initializers call it, which means the box exists and has its
// visual tree before SetUp creates the application and the window.
std::shared_ptr<HoldingTextBox> MakeTextPatternBox()
{
    auto box = std::make_shared<HoldingTextBox>();
    box->SetTemplate(ControlTemplate<TextBox>::Create([](TextBox&, TemplateBuildContext& context) {
        auto root = std::make_shared<Border>();
        context.RegisterPart("PART_Root", root);
        auto presenter = std::make_shared<TextPresenter>();
        root->SetChild(presenter);
        context.RegisterPart("PART_TextPresenter", presenter);
        // The cast gives the lambda the return type std::shared_ptr<Visual> instead of a pointer
        // to the Border.
        return std::static_pointer_cast<Visual>(root);
    }));
    box->ApplyTemplate();
    return box;
}

// Copies by the stored length of the BSTR, so embedded NULs survive. A null BSTR and an empty one
// both give an empty string; a test that must tell them apart has to check the pointer itself. The
// BSTR stays the caller's to free.
std::u16string TextOfBstr(BSTR text)
{
    return text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text));
}

// The offsets a range holds, as the bridge stores them.
std::pair<int, int> OffsetsOf(ITextRangeProvider* range)
{
    // The cast looks behind the COM interface at the bridge's own class. A null range, or one of
    // another class, gives (-1, -1), which no real range can hold, so a missing range shows up as
    // a failed comparison and not as a crash.
    auto* provider = dynamic_cast<AutomationNode::TextRangeProvider*>(range);
    if (provider == nullptr)
        return { -1, -1 };
    const TextRange offsets = provider->GetOffsets();
    return { offsets.start, offsets.end };
}

// The one range a GetSelection or GetVisibleRanges array holds; the array is destroyed.
UiaHeld<ITextRangeProvider> OnlyRangeOf(SAFEARRAY* array)
{
    // The checks here use EXPECT because the ASSERT macros return without a value and so cannot
    // stand in a function that returns one. After a failure the caller gets an empty holder, which
    // OffsetsOf turns into (-1, -1).
    UiaHeld<ITextRangeProvider> range;
    EXPECT_NE(array, nullptr);
    if (array == nullptr)
        return range;
    LONG lower = 0;
    // With these presets a bound that could not be read counts as -1 - 0 + 1 = 0 elements, so the
    // expectation of one element fails.
    LONG upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(upper - lower + 1, 1);
    IUnknown* element = nullptr;
    LONG index = lower;
    // SafeArrayGetElement adds a reference for the caller. QueryInterface then adds one that the
    // holder keeps, the extra one is released, and destroying the array drops the array's own, so
    // the returned range lives on by the holder alone.
    if (SUCCEEDED(SafeArrayGetElement(array, &index, &element)) && element != nullptr) {
        element->QueryInterface(IID_ITextRangeProvider, reinterpret_cast<void**>(range.Out()));
        element->Release();
    }
    SafeArrayDestroy(array);
    return range;
}

// Two text boxes in a window of an application on the Win32 backend: the
// window's bridge serves its tree to a client that asks by WM_GETOBJECT.
class AutomationTextPatternTest : public WindowBackendTest {
protected:
    // The order matters: the base fixture is set up first, the application with its Win32 backend
    // comes next, and the window is created after it. The final LayOut gives the boxes their
    // bounds before a test asks for anything.
    void SetUp() override
    {
        WindowBackendTest::SetUp();
        ApplicationOptions options;
        options.identity = { "com.example.text-pattern", "", "", "" };
        options.platformBackend = std::make_unique<Platform::Win32::Win32PlatformBackend>();
        options.renderDevice = std::make_unique<FakeWindowRenderDevice>();
        options.platformColorsWaitMs = 0;
        application = std::make_unique<ApplicationBase>(std::move(options));

        auto panel = std::make_shared<StackPanel>();
        panel->AddChild(box);
        panel->AddChild(other);
        window = std::make_shared<Window>();
        window->SetContent(ContentValue(std::static_pointer_cast<Visual>(panel)));
        window->SetClientSize(Size { 400, 300 });
        window->SetShowInTaskbar(false);
        window->Show(false);
        LayOut();
    }

    void TearDown() override
    {
        // The override and the hook are cleared before the window closes, so a test that ended
        // early with a short timeout or a holding hook cannot disturb the closing or the tests
        // after it.
        AutomationContext::SetCallTimeoutForTesting(std::nullopt);
        box->whileReading = nullptr;
        // Two of the tests have already closed the window themselves, so this may be its second
        // close. The queue and the messages are drained before the window is released, and the
        // window is released before the application it was made under.
        window->CloseNow(WindowCloseReason::Programmatic);
        application->Dispatcher().ProcessQueue();
        PumpUntilIdle();
        window.reset();
        application.reset();
        Win32Compat::Testing::ResetUiAutomation();
        WindowBackendTest::TearDown();
    }

    // Measures and arranges at the same 400 by 300 that SetUp gives the client area. A test that
    // needs bounds for text it has just set calls this again.
    void LayOut()
    {
        window->Measure(Size { 400, 300 });
        window->Arrange(Rect { 0, 0, 400, 300 });
    }

    // Gives null when the window has no backend or one of another kind, since dynamic_cast yields
    // null for both.
    HWND Handle() const
    {
        auto* backend = dynamic_cast<Platform::Win32::Win32WindowBackend*>(window->GetBackend());
        return backend != nullptr ? backend->GetHandle() : nullptr;
    }

    // The text patterns of the window's edit elements, found as a client
    // walks: WM_GETOBJECT for the root, then its descendants depth first.
    std::vector<UiaHeld<::ITextProvider>> TextPatterns()
    {
        // Sent from the thread that owns the window, the message goes straight to the window
        // procedure, so no message loop has to run for the answer.
        const LRESULT answer = SendMessageW(Handle(), WM_GETOBJECT, 0, UiaRootObjectId);
        UiaHeld<IRawElementProviderSimple> root(Win32Compat::Testing::TakeReturnedProvider(answer));
        std::vector<UiaHeld<::ITextProvider>> patterns;
        if (!root)
            return patterns;
        UiaHeld<IRawElementProviderFragment> fragment;
        root->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(fragment.Out()));
        CollectTextPatterns(fragment.Get(), patterns);
        return patterns;
    }

    // Appends the element's own pattern before those of its children, so the patterns come out in
    // tree order and the box added to the panel first is found first.
    static void CollectTextPatterns(IRawElementProviderFragment* element, std::vector<UiaHeld<::ITextProvider>>& found)
    {
        UiaHeld<IRawElementProviderSimple> simple;
        element->QueryInterface(IID_IRawElementProviderSimple, reinterpret_cast<void**>(simple.Out()));
        UiaHeld<IUnknown> pattern;
        // Both conditions are needed: a provider without the pattern may answer S_OK with a null
        // pointer, and that element must be passed over.
        if (SUCCEEDED(simple->GetPatternProvider(UIA_TextPatternId, pattern.Out())) && pattern) {
            UiaHeld<::ITextProvider> text;
            pattern->QueryInterface(IID_ITextProvider, reinterpret_cast<void**>(text.Out()));
            found.push_back(std::move(text));
        }
        UiaHeld<IRawElementProviderFragment> child;
        element->Navigate(NavigateDirection_FirstChild, child.Out());
        while (child) {
            CollectTextPatterns(child.Get(), found);
            // The sibling is fetched into a second holder because the current child is still
            // needed to navigate from. The swap then makes it current and leaves the old child in
            // the inner holder, which releases it at the end of the turn.
            UiaHeld<IRawElementProviderFragment> next;
            child->Navigate(NavigateDirection_NextSibling, next.Out());
            std::swap(child, next);
        }
    }

    // The first box's text pattern.
    UiaHeld<::ITextProvider> Pattern()
    {
        // A window with a wrong number of patterns fails here but still returns something: an
        // empty holder when there are none, the first pattern otherwise.
        std::vector<UiaHeld<::ITextProvider>> patterns = TextPatterns();
        EXPECT_EQ(patterns.size(), 2u);
        return patterns.empty() ? UiaHeld<::ITextProvider>() : std::move(patterns.front());
    }

    // Static and without use of the fixture's members, so the lambdas that run beside the pump can
    // call it too. If the call fails, the expectation is recorded and the holder comes back empty.
    static UiaHeld<ITextRangeProvider> Document(::ITextProvider* pattern)
    {
        UiaHeld<ITextRangeProvider> range;
        EXPECT_EQ(pattern->get_DocumentRange(range.Out()), S_OK);
        return range;
    }

    // The range of the first case-sensitive match of the text in the document.
    static UiaHeld<ITextRangeProvider> Found(::ITextProvider* pattern, const char16_t* text)
    {
        UiaHeld<ITextRangeProvider> document = Document(pattern);
        BSTR needle = SysAllocString(text);
        UiaHeld<ITextRangeProvider> match;
        // A search without a match also answers S_OK and leaves the range null, so the result code
        // alone proves nothing and the match is checked separately below.
        EXPECT_EQ(document->FindText(needle, FALSE, FALSE, match.Out()), S_OK);
        SysFreeString(needle);
        EXPECT_TRUE(match);
        return match;
    }

    // A failed read comes back as an empty string, the same as an empty range. Pass a result
    // pointer where the difference matters. Freeing is unconditional because SysFreeString accepts
    // null.
    static std::u16string TextOf(ITextRangeProvider* range, int maxLength = -1, HRESULT* result = nullptr)
    {
        BSTR text = nullptr;
        const HRESULT answer = range->GetText(maxLength, &text);
        if (result != nullptr)
            *result = answer;
        std::u16string copy = TextOfBstr(text);
        SysFreeString(text);
        return copy;
    }


    std::unique_ptr<ApplicationBase> application;
    // The boxes are made with the fixture and stay alive until it is destroyed, so they outlast
    // the window and the application that TearDown releases, and a test can still read them after
    // closing the window.
    std::shared_ptr<HoldingTextBox> box = MakeTextPatternBox();
    std::shared_ptr<HoldingTextBox> other = MakeTextPatternBox();
    std::shared_ptr<Window> window;
};

TEST_F(AutomationTextPatternTest, AnEmptyBoxGivesDegenerateRangesAndEmptyText)
{
    UiaHeld<::ITextProvider> pattern = Pattern();
    ASSERT_TRUE(pattern);
    UiaHeld<ITextRangeProvider> document = Document(pattern.Get());
    EXPECT_EQ(OffsetsOf(document.Get()), std::make_pair(0, 0));
    BSTR text = nullptr;
    EXPECT_EQ(document->GetText(-1, &text), S_OK);
    EXPECT_NE(text, nullptr) << "an empty BSTR, not a null one";
    // SysStringLen gives 0 for a null BSTR as well, so this says something only together with the
    // check above it.
    EXPECT_EQ(SysStringLen(text), 0u);
    SysFreeString(text);
    SAFEARRAY* selection = nullptr;
    ASSERT_EQ(pattern->GetSelection(&selection), S_OK);
    // With nothing selected there is still one range, degenerate at the caret, and not an empty
    // array. The returned holder is a temporary that lives to the end of this expression, long
    // enough for its offsets to be read.
    EXPECT_EQ(OffsetsOf(OnlyRangeOf(selection).Get()), std::make_pair(0, 0));
    SAFEARRAY* visible = nullptr;
    ASSERT_EQ(pattern->GetVisibleRanges(&visible), S_OK);
    EXPECT_EQ(OffsetsOf(OnlyRangeOf(visible).Get()), std::make_pair(0, 0));
}

TEST_F(AutomationTextPatternTest, SelectionsAndTheDocumentAreInCodePointsWithTheSmallerOffsetFirst)
{
    // "é" is two bytes and one code point, U+1F600 four bytes and one code point.
    box->SetText("\xC3\xA9\xF0\x9F\x98\x80" "abc");
    struct Case {
        const char* name;
        TextBoxSelectionState bytes;
        std::pair<int, int> expected;
    };
    // The text takes bytes 0 to 2 for "é", 2 to 6 for the wide character and 6 to 9 for "abc".
    // Byte 2 is therefore code point 1 and byte 7 is code point 3, so both directions give (1, 3);
    // byte 6 is code point 2.
    const Case cases[] = {
        { "made left to right", { 7, 2, 7 }, { 1, 3 } },
        { "made right to left", { 2, 7, 2 }, { 1, 3 } },
        { "empty", { 6, 6, 6 }, { 2, 2 } },
    };
    UiaHeld<::ITextProvider> pattern = Pattern();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection changes after the pattern was fetched, so the pattern has to read the box
        // anew at each call.
        box->SetCaretAndSelection(c.bytes);
        SAFEARRAY* selection = nullptr;
        ASSERT_EQ(pattern->GetSelection(&selection), S_OK);
        EXPECT_EQ(OffsetsOf(OnlyRangeOf(selection).Get()), c.expected);
    }
    // Nine bytes of text, but five code points.
    EXPECT_EQ(OffsetsOf(Document(pattern.Get()).Get()), std::make_pair(0, 5));
}

TEST_F(AutomationTextPatternTest, GetTextCutsToTheLengthWithoutSplittingASurrogatePair)
{
    box->SetText("a\xF0\x9F\x98\x80");
    UiaHeld<::ITextProvider> pattern = Pattern();
    UiaHeld<ITextRangeProvider> document = Document(pattern.Get());
    EXPECT_EQ(OffsetsOf(document.Get()), std::make_pair(0, 2));
    struct Case {
        int maxLength;
        HRESULT result;
        std::u16string text;
    };
    // The limit counts UTF-16 units while offsets count code points: this text is two code points
    // but three units, "a" and a surrogate pair. A limit of 2 would end between the halves of the
    // pair, so the text stops at "a"; a limit of 3 takes it all. -1 means no limit, and anything
    // lower is refused.
    const Case cases[] = {
        { -1, S_OK, u"a\U0001F600" },
        { 0, S_OK, u"" },
        { 1, S_OK, u"a" },
        { 2, S_OK, u"a" },
        { 3, S_OK, u"a\U0001F600" },
        { 100, S_OK, u"a\U0001F600" },
        { -2, E_INVALIDARG, u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLength);
        // The pointer starts as an invalid address, so a call that left the out parameter
        // unwritten would be noticed on failure and on success alike.
        BSTR text = reinterpret_cast<BSTR>(0x1);
        EXPECT_EQ(document->GetText(c.maxLength, &text), c.result);
        if (FAILED(c.result)) {
            EXPECT_EQ(text, nullptr) << "the preset stays on failure";
        } else {
            EXPECT_NE(text, nullptr);
        }
        EXPECT_EQ(TextOfBstr(text), c.text);
        SysFreeString(text);
    }
}

TEST_F(AutomationTextPatternTest, EndpointsCompareAndMoveOnTheRangesOwnOffsets)
{
    box->SetText("0123456789");
    UiaHeld<::ITextProvider> pattern = Pattern();
    // Each digit stands at the offset it names, so "5678" is (5, 9) and "2" is (2, 3), which makes
    // the expected offsets below easy to follow.
    UiaHeld<ITextRangeProvider> middle = Found(pattern.Get(), u"5678");
    UiaHeld<ITextRangeProvider> two = Found(pattern.Get(), u"2");
    ASSERT_EQ(OffsetsOf(middle.Get()), std::make_pair(5, 9));

    int comparison = 7;
    EXPECT_EQ(middle->CompareEndpoints(TextPatternRangeEndpoint_Start, middle.Get(), TextPatternRangeEndpoint_End,
                  &comparison),
        S_OK);
    // Start 5 against end 9 gives exactly -1 and not the distance between them. The check below
    // compares end 9 with start 2 and expects 1.
    EXPECT_EQ(comparison, -1);
    EXPECT_EQ(middle->CompareEndpoints(TextPatternRangeEndpoint_End, two.Get(), TextPatternRangeEndpoint_Start,
                  &comparison),
        S_OK);
    EXPECT_EQ(comparison, 1);

    UiaHeld<ITextRangeProvider> copy;
    ASSERT_EQ(middle->Clone(copy.Out()), S_OK);
    BOOL same = FALSE;
    // The clone is a different object with the same offsets, so equality here goes by element and
    // offsets and not by identity.
    EXPECT_EQ(middle->Compare(copy.Get(), &same), S_OK);
    EXPECT_TRUE(same);
    EXPECT_EQ(middle->Compare(two.Get(), &same), S_OK);
    EXPECT_FALSE(same);

    // The end of (5, 9) moved to the start of (2, 3): the start follows it.
    EXPECT_EQ(middle->MoveEndpointByRange(TextPatternRangeEndpoint_End, two.Get(), TextPatternRangeEndpoint_Start),
        S_OK);
    EXPECT_EQ(OffsetsOf(middle.Get()), std::make_pair(2, 2));
    // The target may be the range itself. Both of its ends are now 2, so the comparison is 0.
    EXPECT_EQ(middle->CompareEndpoints(TextPatternRangeEndpoint_Start, middle.Get(), TextPatternRangeEndpoint_End,
                  &comparison),
        S_OK);
    EXPECT_EQ(comparison, 0) << "a degenerate range's ends are equal";
    // The start of (2, 2) moved to the end of the clone (9): the end follows it.
    EXPECT_EQ(middle->MoveEndpointByRange(TextPatternRangeEndpoint_Start, copy.Get(), TextPatternRangeEndpoint_End),
        S_OK);
    EXPECT_EQ(OffsetsOf(middle.Get()), std::make_pair(9, 9));
    EXPECT_EQ(OffsetsOf(copy.Get()), std::make_pair(5, 9)) << "a clone is a range of its own";
}

TEST_F(AutomationTextPatternTest, RangesOfAnotherElementOrNoneAreRefused)
{
    box->SetText("same");
    other->SetText("same");
    std::vector<UiaHeld<::ITextProvider>> patterns = TextPatterns();
    ASSERT_EQ(patterns.size(), 2u);
    UiaHeld<ITextRangeProvider> mine = Document(patterns[0].Get());
    UiaHeld<ITextRangeProvider> theirs = Document(patterns[1].Get());
    // Equal text gives both ranges the offsets (0, 4), so the refusals below can come only from
    // the ranges belonging to different elements.
    ASSERT_EQ(OffsetsOf(mine.Get()), OffsetsOf(theirs.Get()));
    BOOL same = TRUE;
    int comparison = 7;
    // The cast gives both entries of the list one type; a bare nullptr would keep the loop from
    // deducing it.
    for (ITextRangeProvider* target : { theirs.Get(), static_cast<ITextRangeProvider*>(nullptr) }) {
        EXPECT_EQ(mine->Compare(target, &same), E_INVALIDARG);
        EXPECT_EQ(mine->CompareEndpoints(TextPatternRangeEndpoint_Start, target, TextPatternRangeEndpoint_Start,
                      &comparison),
            E_INVALIDARG);
        EXPECT_EQ(mine->MoveEndpointByRange(TextPatternRangeEndpoint_End, target, TextPatternRangeEndpoint_Start),
            E_INVALIDARG);
    }
    // Had the last call been carried out, the end would have moved to the other range's start at 0
    // and left (0, 0).
    EXPECT_EQ(OffsetsOf(mine.Get()), std::make_pair(0, 4));
}

TEST_F(AutomationTextPatternTest, ArgumentsAreCheckedAndOutsPresetBeforeAnythingRuns)
{
    box->SetText("text");
    UiaHeld<::ITextProvider> pattern = Pattern();
    UiaHeld<ITextRangeProvider> range = Document(pattern.Get());
    EXPECT_EQ(pattern->GetSelection(nullptr), E_POINTER);
    EXPECT_EQ(pattern->get_DocumentRange(nullptr), E_POINTER);
    EXPECT_EQ(pattern->get_SupportedTextSelection(nullptr), E_POINTER);
    EXPECT_EQ(range->GetText(-1, nullptr), E_POINTER);
    EXPECT_EQ(range->Clone(nullptr), E_POINTER);
    EXPECT_EQ(range->Compare(range.Get(), nullptr), E_POINTER);
    EXPECT_EQ(range->GetBoundingRectangles(nullptr), E_POINTER);
    EXPECT_EQ(range->GetAttributeValue(UIA_IsReadOnlyAttributeId, nullptr), E_POINTER);
    EXPECT_EQ(range->Move(TextUnit_Character, 1, nullptr), E_POINTER);
    // Needle and out pointer are both null here, and E_POINTER shows that the out pointer is
    // checked first. With a valid out pointer the same null needle is E_INVALIDARG, as tested
    // further down.
    EXPECT_EQ(range->FindText(nullptr, FALSE, FALSE, nullptr), E_POINTER);

    // The valid units run from TextUnit_Character, 0, to TextUnit_Document, 6, so these lie just
    // below, just above and far above the range.
    for (const int unit : { -1, 7, 1000 }) {
        SCOPED_TRACE(unit);
        int moved = 5;
        EXPECT_EQ(range->Move(static_cast<TextUnit>(unit), 1, &moved), E_INVALIDARG);
        // The count starts at 5, so 0 proves that the call wrote it although it refused the unit.
        EXPECT_EQ(moved, 0);
        moved = 5;
        EXPECT_EQ(range->MoveEndpointByUnit(TextPatternRangeEndpoint_End, static_cast<TextUnit>(unit), 1, &moved),
            E_INVALIDARG);
        EXPECT_EQ(moved, 0);
        EXPECT_EQ(range->ExpandToEnclosingUnit(static_cast<TextUnit>(unit)), E_INVALIDARG);
    }
    UiaHeld<ITextRangeProvider> found;
    EXPECT_EQ(range->FindText(nullptr, FALSE, FALSE, found.Out()), E_INVALIDARG);
    BSTR empty = SysAllocString(u"");
    EXPECT_EQ(range->FindText(empty, FALSE, TRUE, found.Out()), E_INVALIDARG);
    SysFreeString(empty);
    EXPECT_FALSE(found);
    // A lone surrogate is no text to search for.
    const char16_t lone[] = { 0xD800, u'x' };
    // The length is passed because the array has no terminating NUL.
    BSTR broken = SysAllocStringLen(lone, 2);
    EXPECT_EQ(range->FindText(broken, FALSE, FALSE, found.Out()), E_INVALIDARG);
    SysFreeString(broken);
    // None of the refused calls above has moved the range.
    EXPECT_EQ(OffsetsOf(range.Get()), std::make_pair(0, 4));
}

TEST_F(AutomationTextPatternTest, FindTextMatchesCaseSensitivelyAndLeavesTheSearchedRange)
{
    box->SetText("\xF0\x9F\x98\x80" "abcabc");
    UiaHeld<::ITextProvider> pattern = Pattern();
    UiaHeld<ITextRangeProvider> document = Document(pattern.Get());
    struct Case {
        std::u16string_view needle;
        BOOL backward;
        bool found;
        std::pair<int, int> match;
    };
    // The needle is its whole BSTR: an embedded NUL or a line feed is part of
    // it, never where it stops, whichever way the case is compared.
    const Case cases[] = {
        { u"bc", FALSE, true, { 2, 4 } },
        { u"bc", TRUE, true, { 5, 7 } },
        { u"\U0001F600a", FALSE, true, { 0, 2 } },
        { u"BC", FALSE, false, {} },
        { u"x", FALSE, false, {} },
        { std::u16string_view(u"a\0", 2), FALSE, false, {} },
        { u"c\n", FALSE, false, {} },
    };
    for (const Case& c : cases) {
        // Each UTF-16 unit is cut down to a char, which is good enough for a label in a failure
        // message but not for comparing text.
        SCOPED_TRACE(std::string(c.needle.begin(), c.needle.end()));
        BSTR needle = SysAllocStringLen(c.needle.data(), static_cast<UINT>(c.needle.size()));
        UiaHeld<ITextRangeProvider> match;
        EXPECT_EQ(document->FindText(needle, c.backward, FALSE, match.Out()), S_OK);
        // A needle that matched nothing is tried again ignoring case, and then only "BC" may
        // match. The text does contain "a" and "c", so "a" with a NUL after it and "c" with a line
        // feed would match if the search stopped at those characters.
        if (!c.found) {
            UiaHeld<ITextRangeProvider> ignoringCase;
            EXPECT_EQ(document->FindText(needle, c.backward, TRUE, ignoringCase.Out()), S_OK);
            EXPECT_EQ(static_cast<bool>(ignoringCase), c.needle == u"BC");
        }
        SysFreeString(needle);
        EXPECT_EQ(static_cast<bool>(match), c.found);
        if (match) {
            EXPECT_EQ(OffsetsOf(match.Get()), c.match);
        }
    }
    // The wide character counts as one, so the document is seven code points, and no search has
    // narrowed it.
    EXPECT_EQ(OffsetsOf(document.Get()), std::make_pair(0, 7));

    UiaHeld<ITextRangeProvider> nowhere;
    UiaHeld<ITextRangeProvider> a = Found(pattern.Get(), u"a");
    // Collapses the range from (1, 2) to (1, 1). The "a" still follows that position, so a search
    // that ran on past the range's end would find it.
    ASSERT_EQ(a->MoveEndpointByRange(TextPatternRangeEndpoint_End, a.Get(), TextPatternRangeEndpoint_Start), S_OK);
    BSTR needle = SysAllocString(u"a");
    EXPECT_EQ(a->FindText(needle, FALSE, FALSE, nowhere.Out()), S_OK);
    SysFreeString(needle);
    EXPECT_FALSE(nowhere) << "a degenerate range holds no match";
}

TEST_F(AutomationTextPatternTest, RangesMoveExpandAndSearchByUnits)
{
    // Names the range method a case exercises; the switch in the loop below maps each value to its
    // call.
    enum class Call { Expand, Move, MoveStart, MoveEnd, Find, FindIgnoringCase };
    struct Case {
        const char* name;
        std::string text;
        std::pair<int, int> range;
        Call call;
        // Kept as int so that the table can hold values outside TextUnit, such as -1, 7 and 99.
        int unit;
        int count;
        std::u16string needle;
        BOOL backward;
        HRESULT result;
        // The number of units the method reports, signed by direction. It is 0 for expanding and
        // searching, which report no count.
        int moved;
        // The range afterwards; for a search the match, (-1, -1) for none.
        std::pair<int, int> expected;
    };
    const std::string grin = "\xF0\x9F\x98\x80";
    // The match starts at 65534 and ends at 65539, so it lies across offset 65536, and the rest is
    // filled up to 70000 characters. The mixed case in the text makes a match possible only when
    // case is ignored.
    std::string longText = std::string(65534, 'x') + "HeLLo";
    longText += std::string(70000 - longText.size(), 'y');
    // The same pair OffsetsOf gives for a missing range.
    const std::pair<int, int> none { -1, -1 };
    // In "ab\ncd" the line feed is offset 2 and belongs to the first line, so the lines are (0, 3)
    // and (3, 5). Paragraphs behave as lines, and format behaves as the whole document. Moves stop
    // at the ends of the text and report what they managed: five lines forward from 0 step to 3
    // and then to 5, so the count is 2.
    const Case cases[] = {
        { "line around the first line", "ab\ncd", { 1, 1 }, Call::Expand, TextUnit_Line, 0, u"", FALSE, S_OK, 0, { 0, 3 } },
        { "line around the last line", "ab\ncd", { 4, 4 }, Call::Expand, TextUnit_Line, 0, u"", FALSE, S_OK, 0, { 3, 5 } },
        { "paragraph as line", "ab\ncd", { 1, 2 }, Call::Expand, TextUnit_Paragraph, 0, u"", FALSE, S_OK, 0, { 0, 3 } },
        { "last character", "abc", { 3, 3 }, Call::Expand, TextUnit_Character, 0, u"", FALSE, S_OK, 0, { 2, 3 } },
        { "character of nothing", "", { 0, 0 }, Call::Expand, TextUnit_Character, 0, u"", FALSE, S_OK, 0, { 0, 0 } },
        { "last word", "hello world", { 11, 11 }, Call::Expand, TextUnit_Word, 0, u"", FALSE, S_OK, 0, { 6, 11 } },
        { "only the start counts", "hello world", { 1, 8 }, Call::Expand, TextUnit_Word, 0, u"", FALSE, S_OK, 0, { 0, 5 } },
        { "format as document", "ab\ncd", { 2, 2 }, Call::Expand, TextUnit_Format, 0, u"", FALSE, S_OK, 0, { 0, 5 } },
        { "over the line feed", "ab\ncd", { 2, 2 }, Call::Move, TextUnit_Character, 1, u"", FALSE, S_OK, 1, { 3, 3 } },
        { "to the previous line", "ab\ncd", { 4, 4 }, Call::Move, TextUnit_Line, -1, u"", FALSE, S_OK, -1, { 0, 0 } },
        { "paragraph back", "ab\ncd", { 4, 4 }, Call::Move, TextUnit_Paragraph, -1, u"", FALSE, S_OK, -1, { 0, 0 } },
        { "lines past the end", "ab\ncd", { 0, 0 }, Call::Move, TextUnit_Line, 5, u"", FALSE, S_OK, 2, { 5, 5 } },
        { "a wide range moves by whole units", "ab\ncd", { 0, 2 }, Call::Move, TextUnit_Line, 1, u"", FALSE, S_OK, 1, { 3, 5 } },
        { "count 0 leaves it", "ab\ncd", { 1, 2 }, Call::Move, TextUnit_Line, 0, u"", FALSE, S_OK, 0, { 1, 2 } },
        { "no progress leaves it unexpanded", "ab\ncd", { 1, 2 }, Call::Move, TextUnit_Document, -1, u"", FALSE, S_OK, 0, { 1, 2 } },
        { "before the start", "ab\ncd", { 0, 0 }, Call::Move, TextUnit_Character, -3, u"", FALSE, S_OK, 0, { 0, 0 } },
        { "to the end of the document", "ab\ncd", { 0, 0 }, Call::Move, TextUnit_Document, 1, u"", FALSE, S_OK, 1, { 5, 5 } },
        { "nowhere past the document", "ab\ncd", { 5, 5 }, Call::Move, TextUnit_Document, 1, u"", FALSE, S_OK, 0, { 5, 5 } },
        { "format moves as document", "ab\ncd", { 0, 0 }, Call::Move, TextUnit_Format, 1, u"", FALSE, S_OK, 1, { 5, 5 } },
        { "a wide character is one", "a" + grin + "b", { 1, 1 }, Call::Move, TextUnit_Character, 1, u"", FALSE, S_OK, 1, { 2, 2 } },
        { "the start follows the end", "abcdefgh", { 3, 6 }, Call::MoveEnd, TextUnit_Character, -5, u"", FALSE, S_OK, -5, { 1, 1 } },
        { "the end follows the start", "abcdefgh", { 0, 1 }, Call::MoveStart, TextUnit_Character, 2, u"", FALSE, S_OK, 2, { 2, 2 } },
        { "an end by lines", "ab\ncd", { 0, 1 }, Call::MoveEnd, TextUnit_Line, 1, u"", FALSE, S_OK, 1, { 0, 3 } },
        { "an end that cannot move", "ab\ncd", { 1, 5 }, Call::MoveEnd, TextUnit_Word, 3, u"", FALSE, S_OK, 0, { 1, 5 } },
        { "unit below 0", "ab", { 1, 1 }, Call::Move, -1, 1, u"", FALSE, E_INVALIDARG, 0, { 1, 1 } },
        { "unit above 6", "ab", { 1, 1 }, Call::Expand, 7, 0, u"", FALSE, E_INVALIDARG, 0, { 1, 1 } },
        { "unit of an endpoint", "ab", { 1, 1 }, Call::MoveStart, 99, 1, u"", FALSE, E_INVALIDARG, 0, { 1, 1 } },
        { "capital B ignoring case", "abc", { 0, 3 }, Call::FindIgnoringCase, 0, 0, u"B", FALSE, S_OK, 0, { 1, 2 } },
        { "capital B matching case", "abc", { 0, 3 }, Call::Find, 0, 0, u"B", FALSE, S_OK, 0, none },
        { "last match ignoring case", "bab", { 0, 3 }, Call::FindIgnoringCase, 0, 0, u"B", TRUE, S_OK, 0, { 2, 3 } },
        { "after a wide character", "a" + grin + "Bb", { 0, 4 }, Call::FindIgnoringCase, 0, 0, u"b", FALSE, S_OK, 0, { 2, 3 } },
        { "a wide needle", "a" + grin + "Bb", { 0, 4 }, Call::FindIgnoringCase, 0, 0, u"\U0001F600b", TRUE, S_OK, 0, { 1, 3 } },
        { "a degenerate range", "abc", { 1, 1 }, Call::FindIgnoringCase, 0, 0, u"b", FALSE, S_OK, 0, none },
        { "inside the range only", "bab", { 1, 2 }, Call::FindIgnoringCase, 0, 0, u"b", FALSE, S_OK, 0, none },
        { "an empty needle", "abc", { 0, 3 }, Call::FindIgnoringCase, 0, 0, u"", FALSE, E_INVALIDARG, 0, none },
        { "an unpaired surrogate", "abc", { 0, 3 }, Call::FindIgnoringCase, 0, 0, u"\xD800", FALSE, E_INVALIDARG, 0, none },
        { "across the first window", longText, { 0, 70000 }, Call::FindIgnoringCase, 0, 0, u"hello", FALSE, S_OK, 0, { 65534, 65539 } },
        { "across the first window backward", longText, { 0, 70000 }, Call::FindIgnoringCase, 0, 0, u"hello", TRUE, S_OK, 0, { 65534, 65539 } },
    };

    UiaHeld<::ITextProvider> pattern = Pattern();
    ASSERT_TRUE(pattern);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pattern stays the same for all cases, but the range is taken anew once the text is
        // set, because a range from the previous case would keep that text's offsets.
        box->SetText(c.text);
        // The range is shaped as a client would: collapsed at 0, then each end moved.
        UiaHeld<ITextRangeProvider> range = Document(pattern.Get());
        int ignored = 0;
        ASSERT_EQ(range->MoveEndpointByUnit(TextPatternRangeEndpoint_End, TextUnit_Document, -1, &ignored), S_OK);
        // The end has to go out first. For (1, 8), moving the start first would drag the collapsed
        // end along to (1, 1), and eight more characters would then put the end at 9.
        ASSERT_EQ(range->MoveEndpointByUnit(TextPatternRangeEndpoint_End, TextUnit_Character, c.range.second, &ignored),
            S_OK);
        ASSERT_EQ(range->MoveEndpointByUnit(TextPatternRangeEndpoint_Start, TextUnit_Character, c.range.first, &ignored),
            S_OK);
        // Stops the test if the starting range is not the one the case describes, so that a fault
        // in the setup is not taken for one in the call under test.
        ASSERT_EQ(OffsetsOf(range.Get()), c.range);

        const auto unit = static_cast<TextUnit>(c.unit);
        // An unlikely value, so a call that leaves its count unwritten fails the check below even
        // where 0 is expected.
        int moved = 12345;
        HRESULT result = S_OK;
        std::pair<int, int> after;
        switch (c.call) {
        case Call::Expand:
            // Expanding goes by the start alone: (1, 8) in "hello world" becomes the first word,
            // (0, 5). A start at the very end of the text belongs to the last unit, so (3, 3) in
            // "abc" becomes (2, 3).
            result = range->ExpandToEnclosingUnit(unit);
            moved = 0;
            break;
        case Call::Move:
            // A degenerate range stays degenerate as it moves, while a wide one takes in the whole
            // unit where it lands: (0, 2) moved by one line becomes (3, 5). With a count of 0, or
            // when no step is possible, the range is left as it was and is not expanded.
            result = range->Move(unit, c.count, &moved);
            break;
        case Call::MoveStart:
            result = range->MoveEndpointByUnit(TextPatternRangeEndpoint_Start, unit, c.count, &moved);
            break;
        case Call::MoveEnd:
            // An end that passes the start takes it along: (3, 6) with its end moved back by 5
            // becomes (1, 1). An end already at the end of the text reports 0 and changes nothing.
            result = range->MoveEndpointByUnit(TextPatternRangeEndpoint_End, unit, c.count, &moved);
            break;
        case Call::Find:
        case Call::FindIgnoringCase: {
            BSTR needle = SysAllocStringLen(c.needle.data(), static_cast<UINT>(c.needle.size()));
            UiaHeld<ITextRangeProvider> match;
            // Matches must lie wholly inside the range and are given in document offsets.
            // Searching "bab" within (1, 2) for "b" finds nothing, although there is one on either
            // side.
            result = range->FindText(needle, c.backward, c.call == Call::FindIgnoringCase ? TRUE : FALSE, match.Out());
            SysFreeString(needle);
            moved = 0;
            EXPECT_EQ(OffsetsOf(range.Get()), c.range) << "the searched range is left alone";
            after = match ? OffsetsOf(match.Get()) : none;
            break;
        }
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(moved, c.moved);
        // A search has already stored its match in this variable; the other calls are judged by
        // what became of the range itself.
        if (c.call != Call::Find && c.call != Call::FindIgnoringCase)
            after = OffsetsOf(range.Get());
        EXPECT_EQ(after, c.expected);
    }
}

TEST_F(AutomationTextPatternTest, SelectSetsTheSelectionAndRefusesARangeThatOutlivedItsText)
{
    box->SetText("\xC3\xA9" "bcdef");
    UiaHeld<::ITextProvider> pattern = Pattern();
    UiaHeld<ITextRangeProvider> cd = Found(pattern.Get(), u"cd");
    ASSERT_EQ(cd->Select(), S_OK);
    // The range "cd" is (2, 4) in code points, but "é" takes two bytes, so the box's selection
    // runs from byte 3 to byte 5.
    EXPECT_EQ(box->SelectionStart(), 3);
    EXPECT_EQ(box->SelectionEnd(), 5);

    UiaHeld<ITextRangeProvider> document = Document(pattern.Get());
    // The document range was taken over six code points and keeps (0, 6) while the text shrinks to
    // three. Reading is lenient and cuts to the text that remains; selecting is strict and refuses
    // offsets beyond it.
    box->SetText("abc");
    EXPECT_EQ(TextOf(document.Get()), u"abc") << "the part that still exists";
    EXPECT_EQ(document->Select(), E_INVALIDARG);
    EXPECT_EQ(OffsetsOf(document.Get()), std::make_pair(0, 6)) << "ranges do not follow edits";
    // The new text left nothing selected, and the refused Select did not select a part of the
    // range instead.
    EXPECT_EQ(box->SelectionStart(), box->SelectionEnd());
}

TEST_F(AutomationTextPatternTest, RectanglesAndPointsAreInScreenPixels)
{
    box->SetText("ab\ncd");
    // Laid out again, because the bounds compared below must belong to the text just set.
    LayOut();
    UiaHeld<::ITextProvider> pattern = Pattern();
    UiaHeld<ITextRangeProvider> document = Document(pattern.Get());
    // Where the client area's corner lies on the screen. The expected values are the box's own
    // bounds shifted by this point, with no scaling.
    POINT origin {};
    ASSERT_TRUE(ClientToScreen(Handle(), &origin));

    const std::vector<Rect> expected = box->GetRangeBounds(TextRange { 0, 5, TextOffsetUnit::CodePoints });
    ASSERT_EQ(expected.size(), 2u) << "one rectangle per line";
    SAFEARRAY* rectangles = nullptr;
    ASSERT_EQ(document->GetBoundingRectangles(&rectangles), S_OK);
    LONG upper = -1;
    SafeArrayGetUBound(rectangles, 1, &upper);
    // UI Automation passes rectangles as one flat array of doubles, four to a rectangle, so two
    // lines give eight.
    ASSERT_EQ(upper + 1, 8);
    for (LONG index = 0; index < 8; ++index) {
        double number = 0;
        SafeArrayGetElement(rectangles, &index, &number);
        // The index divided by 4 picks the line and the remainder picks the field: index 5 is the
        // top of the second line's rectangle. The screen origin is added to the position and not
        // to the size.
        const Rect& piece = expected[static_cast<std::size_t>(index / 4)];
        const double values[] = { piece.x + origin.x, piece.y + origin.y, piece.width, piece.height };
        EXPECT_DOUBLE_EQ(number, values[index % 4]) << index;
    }
    SafeArrayDestroy(rectangles);

    // The caret position nearest the middle of the "d".
    const Rect d = box->GetCharacterBounds(TextOffset { 4, TextOffsetUnit::CodePoints });
    // A quarter of the way across the "d" is closer to its left edge, so the nearest caret
    // position is 4, before the letter, and not 5.
    const Point inside { d.x + d.width * 0.25, d.y + d.height / 2 };
    const std::int32_t caret
        = box->ConvertOffset(box->GetOffsetFromPoint(inside), TextOffsetUnit::CodePoints).value;
    UiaHeld<ITextRangeProvider> atPoint;
    ASSERT_EQ(pattern->RangeFromPoint(UiaPoint { inside.x + origin.x, inside.y + origin.y }, atPoint.Out()), S_OK);
    EXPECT_EQ(OffsetsOf(atPoint.Get()), std::make_pair(caret, caret));
    // The comparison above only shows that the bridge and the box agree; this pins the offset they
    // agree on.
    EXPECT_EQ(caret, 4);
}

TEST_F(AutomationTextPatternTest, AttributesAnswerReadOnlyAloneAndNotSupportedEvenOnceTheElementIsGone)
{
    UiaHeld<::ITextProvider> pattern = Pattern();
    UiaHeld<ITextRangeProvider> range = Document(pattern.Get());
    // Asks for the read-only attribute, checks the result code and returns the type and value of
    // the answer. The variant is passed uninitialized, so the call must set its type even on
    // failure, or clearing it would work on garbage.
    const auto readOnly = [&](HRESULT expectedResult) {
        VARIANT value;
        EXPECT_EQ(range->GetAttributeValue(UIA_IsReadOnlyAttributeId, &value), expectedResult);
        // Type and flag are copied out first, because VariantClear resets the variant.
        const VARTYPE type = value.vt;
        const bool flag = type == VT_BOOL && value.boolVal == VARIANT_TRUE;
        VariantClear(&value);
        return std::make_pair(type, flag);
    };
    const auto otherAttribute = [&] {
        IUnknown* notSupported = nullptr;
        UiaGetReservedNotSupportedValue(&notSupported);
        VARIANT value;
        EXPECT_EQ(range->GetAttributeValue(40001, &value), S_OK);
        EXPECT_EQ(value.vt, VT_UNKNOWN);
        // UI Automation marks an unsupported attribute with one reserved object, so comparing the
        // pointers is the right test. It has to come before the variant is cleared.
        EXPECT_EQ(value.punkVal, notSupported);
        VariantClear(&value);
    };
    EXPECT_EQ(readOnly(S_OK), std::make_pair(VARTYPE(VT_BOOL), false));
    box->SetIsReadOnly(true);
    EXPECT_EQ(readOnly(S_OK), std::make_pair(VARTYPE(VT_BOOL), true));
    otherAttribute();

    window->CloseNow(WindowCloseReason::Programmatic);
    application->Dispatcher().ProcessQueue();
    PumpUntilIdle();
    // The read-only state comes from the box, so it fails once the element is gone and leaves the
    // variant empty. The answer for an unsupported attribute needs no element and stays S_OK.
    EXPECT_EQ(readOnly(UIA_E_ELEMENTNOTAVAILABLE), std::make_pair(VARTYPE(VT_EMPTY), false));
    otherAttribute();
}

TEST_F(AutomationTextPatternTest, ARangeOfAGoneElementFailsOnTheUiThreadAndKeepsItsOwnState)
{
    box->SetText("hello");
    UiaHeld<::ITextProvider> pattern = Pattern();
    UiaHeld<ITextRangeProvider> range = Found(pattern.Get(), u"ell");
    // Closing and then draining the queue and the messages makes sure the element is really gone
    // before the calls below, while the pattern and the range are still held as a client would
    // hold them.
    window->CloseNow(WindowCloseReason::Programmatic);
    application->Dispatcher().ProcessQueue();
    PumpUntilIdle();

    HRESULT result = S_OK;
    EXPECT_EQ(TextOf(range.Get(), -1, &result), u"");
    EXPECT_EQ(result, UIA_E_ELEMENTNOTAVAILABLE);
    EXPECT_EQ(range->Select(), UIA_E_ELEMENTNOTAVAILABLE);
    EXPECT_EQ(range->ScrollIntoView(TRUE), UIA_E_ELEMENTNOTAVAILABLE);
    UiaHeld<ITextRangeProvider> none;
    EXPECT_EQ(pattern->get_DocumentRange(none.Out()), UIA_E_ELEMENTNOTAVAILABLE);
    EXPECT_FALSE(none);

    // From here on the calls need nothing from the closed box: the clone copies the offsets (1,
    // 4), the enclosing element is still handed out, and the supported selection is a constant
    // answer.
    UiaHeld<ITextRangeProvider> copy;
    ASSERT_EQ(range->Clone(copy.Out()), S_OK);
    EXPECT_EQ(OffsetsOf(copy.Get()), std::make_pair(1, 4));
    UiaHeld<IRawElementProviderSimple> element;
    EXPECT_EQ(range->GetEnclosingElement(element.Out()), S_OK);
    EXPECT_TRUE(element);
    SupportedTextSelection supported = SupportedTextSelection_None;
    EXPECT_EQ(pattern->get_SupportedTextSelection(&supported), S_OK);
    EXPECT_EQ(supported, SupportedTextSelection_Single);
}

// The caller's-thread methods answer at once: nothing pumps the UI thread's
// messages while the client calls them.
TEST_F(AutomationTextPatternTest, CallerThreadMethodsNeverWaitForTheUiThread)
{
    box->SetText("abcdef");
    UiaHeld<::ITextProvider> pattern = Pattern();
    UiaHeld<ITextRangeProvider> range = Found(pattern.Get(), u"bcd");
    // Declared outside the thread so that it can be used after the join.
    UiaHeld<IRawElementProviderSimple> boxElement;
    // The UI thread is blocked in join below and serves no messages, so a method that needed it
    // would sit out this long wait and then miss its expected result.
    AutomationContext::SetCallTimeoutForTesting(60000);
    std::thread client([&] {
        SupportedTextSelection supported = SupportedTextSelection_None;
        EXPECT_EQ(pattern->get_SupportedTextSelection(&supported), S_OK);
        EXPECT_EQ(supported, SupportedTextSelection_Single);
        UiaHeld<ITextRangeProvider> none;
        EXPECT_EQ(pattern->RangeFromChild(nullptr, none.Out()), E_INVALIDARG);
        EXPECT_FALSE(none);
        UiaHeld<ITextRangeProvider> copy;
        EXPECT_EQ(range->Clone(copy.Out()), S_OK);
        BOOL same = FALSE;
        EXPECT_EQ(range->Compare(copy.Get(), &same), S_OK);
        EXPECT_TRUE(same);
        // Collapses the copy from (1, 4) to (4, 4), so the end of the original and the start of
        // the copy compare as equal below.
        EXPECT_EQ(copy->MoveEndpointByRange(TextPatternRangeEndpoint_Start, copy.Get(), TextPatternRangeEndpoint_End),
            S_OK);
        int comparison = 0;
        EXPECT_EQ(range->CompareEndpoints(TextPatternRangeEndpoint_End, copy.Get(), TextPatternRangeEndpoint_Start,
                      &comparison),
            S_OK);
        EXPECT_EQ(comparison, 0);
        EXPECT_EQ(range->GetEnclosingElement(boxElement.Out()), S_OK);
        SAFEARRAY* children = nullptr;
        EXPECT_EQ(range->GetChildren(&children), S_OK);
        // An empty array has the upper bound -1, so starting from 0 shows that the value was
        // really read from the array.
        LONG upper = 0;
        SafeArrayGetUBound(children, 1, &upper);
        EXPECT_EQ(upper, -1) << "no children";
        SafeArrayDestroy(children);
        UiaHeld<ITextRangeProvider> attribute;
        VARIANT any;
        VariantInit(&any);
        EXPECT_EQ(range->FindAttribute(UIA_IsReadOnlyAttributeId, any, FALSE, attribute.Out()), S_OK);
        EXPECT_FALSE(attribute);
        // The pattern supports a single selection, so ranges can be neither added to it nor taken
        // from it.
        EXPECT_EQ(range->AddToSelection(), UIA_E_INVALIDOPERATION);
        EXPECT_EQ(range->RemoveFromSelection(), UIA_E_INVALIDOPERATION);
    });
    client.join();
    ASSERT_TRUE(boxElement);
    UiaHeld<IUnknown> textPattern;
    EXPECT_EQ(boxElement->GetPatternProvider(UIA_TextPatternId, textPattern.Out()), S_OK);
    // Both sides are compared as IUnknown pointers to the text pattern interface, so equal
    // addresses mean the same object.
    EXPECT_EQ(static_cast<void*>(textPattern.Get()), static_cast<void*>(static_cast<IUnknown*>(pattern.Get())))
        << "the enclosing element is the pattern's own node";
}

TEST_F(AutomationTextPatternTest, AClientOnAnotherThreadReadsSearchesAndSelects)
{
    box->SetText("one two");
    UiaHeld<::ITextProvider> pattern = Pattern();
    std::u16string read;
    std::pair<int, int> match;
    std::pair<int, int> selection;
    // Starts as a failure, so S_OK can only come from the call.
    HRESULT scrolled = E_FAIL;
    // These calls read or change the box and need the UI thread, so the client runs on another
    // thread while this one pumps. Offsets are collected in locals and checked once the client has
    // finished.
    RunBesideThePump([&] {
        UiaHeld<ITextRangeProvider> document = Document(pattern.Get());
        read = TextOf(document.Get());
        UiaHeld<ITextRangeProvider> two = Found(pattern.Get(), u"two");
        match = OffsetsOf(two.Get());
        EXPECT_EQ(two->Select(), S_OK);
        SAFEARRAY* selected = nullptr;
        EXPECT_EQ(pattern->GetSelection(&selected), S_OK);
        selection = OffsetsOf(OnlyRangeOf(selected).Get());
        scrolled = two->ScrollIntoView(FALSE);
    });
    EXPECT_EQ(read, u"one two");
    EXPECT_EQ(match, std::make_pair(4, 7));
    EXPECT_EQ(selection, std::make_pair(4, 7));
    // The text is plain ASCII, so the box's byte offset equals the code point offset.
    EXPECT_EQ(box->SelectionStart(), 4);
    EXPECT_EQ(scrolled, S_OK);
}

TEST_F(AutomationTextPatternTest, ScrollIntoViewTakesEitherFlagForEveryRange)
{
    box->SetText("first\nsecond");
    UiaHeld<::ITextProvider> pattern = Pattern();
    // One range spans both lines and the other only the second line, so each flag is tried on a
    // range at the top of the text and on one below it.
    UiaHeld<ITextRangeProvider> ranges[] = { Document(pattern.Get()), Found(pattern.Get(), u"second") };
    for (UiaHeld<ITextRangeProvider>& range : ranges) {
        for (const BOOL alignToTop : { TRUE, FALSE })
            EXPECT_EQ(range->ScrollIntoView(alignToTop), S_OK);
    }
}

// A range call the UI thread takes, then holds past the caller's wait: the
// caller answers UIA_E_TIMEOUT and reuses its memory, the body's string or
// range is freed with the call, and the range keeps its offsets.
TEST_F(AutomationTextPatternTest, ARangeCallHeldPastItsWaitWritesNothingOfTheCallers)
{
    box->SetText("held text");
    UiaHeld<::ITextProvider> pattern = Pattern();
    UiaHeld<ITextRangeProvider> range = Document(pattern.Get());
    // Shortened only now, after the pattern and the range have been fetched, so the setup itself
    // cannot run into the timeout.
    AutomationContext::SetCallTimeoutForTesting(100);
    struct Case {
        const char* name;
        // Makes the call into caller-owned memory, answers its result.
        std::function<HRESULT(ITextRangeProvider*, ::ITextProvider*, void** out)> call;
    };
    const Case cases[] = {
        { "GetText", [](ITextRangeProvider* r, ::ITextProvider*, void** out) {
             return r->GetText(-1, reinterpret_cast<BSTR*>(out));
         } },
        { "FindText", [](ITextRangeProvider* r, ::ITextProvider*, void** out) {
             BSTR needle = SysAllocString(u"text");
             const HRESULT result = r->FindText(needle, FALSE, FALSE, reinterpret_cast<ITextRangeProvider**>(out));
             // After a timeout this frees the needle while the UI thread still holds the search,
             // so the search has to work from a copy of its own.
             SysFreeString(needle);
             return result;
         } },
        { "get_DocumentRange", [](ITextRangeProvider*, ::ITextProvider* p, void** out) {
             return p->get_DocumentRange(reinterpret_cast<ITextRangeProvider**>(out));
         } },
        // Its count is an int at the start of the caller's memory; a late
        // body would also have moved the range to the second word.
        { "Move", [](ITextRangeProvider* r, ::ITextProvider*, void** out) {
             return r->Move(TextUnit_Word, 1, reinterpret_cast<int*>(out));
         } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> callerGaveUp { false };
        std::atomic<bool> taken { false };
        // Keeps the UI thread inside a text read until the caller has given up. The deadline ends
        // the wait if the caller never does, so a broken timeout fails the test and does not hang
        // it.
        box->whileReading = [&] {
            taken = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!callerGaveUp && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        // On the heap and preset to 1, so the null seen after the call must have been written by
        // it. For Move just the int at the front is written, but the rest of the value is zero
        // already, so the whole pointer still reads as null.
        auto* callerOut = new void*(reinterpret_cast<void*>(0x1));
        HRESULT answer = S_OK;
        RunBesideThePump([&] {
            answer = c.call(range.Get(), pattern.Get(), callerOut);
            EXPECT_EQ(*callerOut, nullptr) << "the preset";
            // The caller reuses its memory at once, as a real client's frame would.
            *callerOut = reinterpret_cast<void*>(0x5EED);
            // Set after the memory has its new value. The held body resumes only then, so a late
            // write would overwrite that value and be caught by the check below.
            callerGaveUp = true;
        });
        // The hook refers to this turn's two flags, so it is removed before they go out of scope
        // and before the next case begins.
        box->whileReading = nullptr;
        EXPECT_TRUE(taken) << "the UI thread took the body before the caller gave up";
        EXPECT_EQ(answer, UIA_E_TIMEOUT);
        EXPECT_EQ(*callerOut, reinterpret_cast<void*>(0x5EED));
        delete callerOut;
        // The same range serves all the cases, so it must come out of each one with its nine code
        // points unchanged.
        EXPECT_EQ(OffsetsOf(range.Get()), std::make_pair(0, 9));
    }
}

} // namespace
} // namespace Tovalin::Testing
