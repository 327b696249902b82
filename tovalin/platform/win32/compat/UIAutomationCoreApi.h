/*
 * Gives provider code the failure codes, numeric identifiers, enums and functions it needs to talk
 * to UI Automation. Each kind of identifier has its own range: patterns from 10000, events from
 * 20000, properties from 30000, control types from 50000, landmarks and headings from 80000. The
 * event functions answer E_INVALIDARG for a null provider but do not check that an id is one named
 * here. UiaRaiseNotificationEvent is declared only as a pointer type, so callers must look it up
 * at run time and cope with its absence.
 */
#pragma once

// What a server-side UI Automation provider calls in the core: the
// answer to WM_GETOBJECT, the host provider of a window, events, and the
// identifiers of properties, patterns, events and control types.
//
// The core here records instead of serving clients: providers handed out
// through UiaReturnRawElementProvider are kept for the test client that
// sent WM_GETOBJECT, and every raised event is appended to a log tests read
// (UiAutomationTesting.h).

#include "tovalin/platform/win32/compat/OleAuto.h"
#include "tovalin/platform/win32/compat/UIAutomationCore.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

// The object id of WM_GETOBJECT with which UI Automation asks for a window's provider.
inline constexpr LONG UiaRootObjectId = -25;
// The first element of a provider's runtime id: "append to the host's id".
inline constexpr int UiaAppendRuntimeId = 3;

// The values are written unsigned because they do not fit a positive 32-bit HRESULT. The cast
// makes them negative, which is what FAILED tests for: 0x80040200 becomes -2147220992.
inline constexpr HRESULT UIA_E_ELEMENTNOTENABLED = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT UIA_E_ELEMENTNOTAVAILABLE = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT UIA_E_NOCLICKABLEPOINT = static_cast<HRESULT>(0x80040202u);
inline constexpr HRESULT UIA_E_PROXYASSEMBLYNOTLOADED = static_cast<HRESULT>(0x80040203u);
inline constexpr HRESULT UIA_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040204u);
// This code and the next carry facility 0x13, while those above carry facility 4. A test on the
// facility or on the range from 0x80040200 would therefore miss them.
inline constexpr HRESULT UIA_E_INVALIDOPERATION = static_cast<HRESULT>(0x80131509u);
inline constexpr HRESULT UIA_E_TIMEOUT = static_cast<HRESULT>(0x80131505u);

// Pattern ids run without a gap from 10000 to 10020. A provider receives one in GetPatternProvider
// and answers with a null pattern for those it does not implement.
inline constexpr PATTERNID UIA_InvokePatternId = 10000;
inline constexpr PATTERNID UIA_SelectionPatternId = 10001;
inline constexpr PATTERNID UIA_ValuePatternId = 10002;
inline constexpr PATTERNID UIA_RangeValuePatternId = 10003;
inline constexpr PATTERNID UIA_ScrollPatternId = 10004;
inline constexpr PATTERNID UIA_ExpandCollapsePatternId = 10005;
inline constexpr PATTERNID UIA_GridPatternId = 10006;
inline constexpr PATTERNID UIA_GridItemPatternId = 10007;
inline constexpr PATTERNID UIA_MultipleViewPatternId = 10008;
inline constexpr PATTERNID UIA_WindowPatternId = 10009;
inline constexpr PATTERNID UIA_SelectionItemPatternId = 10010;
inline constexpr PATTERNID UIA_DockPatternId = 10011;
inline constexpr PATTERNID UIA_TablePatternId = 10012;
inline constexpr PATTERNID UIA_TableItemPatternId = 10013;
inline constexpr PATTERNID UIA_TextPatternId = 10014;
inline constexpr PATTERNID UIA_TogglePatternId = 10015;
inline constexpr PATTERNID UIA_TransformPatternId = 10016;
inline constexpr PATTERNID UIA_ScrollItemPatternId = 10017;
inline constexpr PATTERNID UIA_LegacyIAccessiblePatternId = 10018;
inline constexpr PATTERNID UIA_ItemContainerPatternId = 10019;
inline constexpr PATTERNID UIA_VirtualizedItemPatternId = 10020;

// The text attribute that says whether a text range may be edited.
inline constexpr TEXTATTRIBUTEID UIA_IsReadOnlyAttributeId = 40015;

// Ids that go through UiaRaiseAutomationEvent, except for structure changes, property changes and
// notifications, which have functions of their own because they carry more data than an id.
inline constexpr EVENTID UIA_ToolTipOpenedEventId = 20000;
inline constexpr EVENTID UIA_ToolTipClosedEventId = 20001;
// Supplied by UiaRaiseStructureChangedEvent itself. Passed to UiaRaiseAutomationEvent instead, it
// would look the same to the event listener, which gets property 0 and no value in both cases;
// only the record's kind would differ.
inline constexpr EVENTID UIA_StructureChangedEventId = 20002;
inline constexpr EVENTID UIA_MenuOpenedEventId = 20003;
// The listener sees this id for every property change, with the property beside it. The log stores
// the property id in its place, so a changed name is recorded as 30005, not 20004.
inline constexpr EVENTID UIA_AutomationPropertyChangedEventId = 20004;
inline constexpr EVENTID UIA_AutomationFocusChangedEventId = 20005;
inline constexpr EVENTID UIA_AsyncContentLoadedEventId = 20006;
inline constexpr EVENTID UIA_MenuClosedEventId = 20007;
inline constexpr EVENTID UIA_LayoutInvalidatedEventId = 20008;
inline constexpr EVENTID UIA_Invoke_InvokedEventId = 20009;
inline constexpr EVENTID UIA_SelectionItem_ElementAddedToSelectionEventId = 20010;
inline constexpr EVENTID UIA_SelectionItem_ElementRemovedFromSelectionEventId = 20011;
inline constexpr EVENTID UIA_SelectionItem_ElementSelectedEventId = 20012;
inline constexpr EVENTID UIA_Selection_InvalidatedEventId = 20013;
inline constexpr EVENTID UIA_Text_TextSelectionChangedEventId = 20014;
inline constexpr EVENTID UIA_Text_TextChangedEventId = 20015;
inline constexpr EVENTID UIA_Window_WindowOpenedEventId = 20016;
inline constexpr EVENTID UIA_Window_WindowClosedEventId = 20017;
// The ids named here stop being consecutive at this point: 20017 is followed by 20024 and then
// 20035. Take the constant rather than counting on from a neighbour.
inline constexpr EVENTID UIA_LiveRegionChangedEventId = 20024;
// Filled in by the notification function, whose callers pass no event id.
inline constexpr EVENTID UIA_NotificationEventId = 20035;

// These ids serve two directions: a client asks for one through GetPropertyValue, and a provider
// names one when it raises a property change.
inline constexpr PROPERTYID UIA_RuntimeIdPropertyId = 30000;
inline constexpr PROPERTYID UIA_BoundingRectanglePropertyId = 30001;
inline constexpr PROPERTYID UIA_ProcessIdPropertyId = 30002;
inline constexpr PROPERTYID UIA_ControlTypePropertyId = 30003;
inline constexpr PROPERTYID UIA_LocalizedControlTypePropertyId = 30004;
inline constexpr PROPERTYID UIA_NamePropertyId = 30005;
inline constexpr PROPERTYID UIA_AcceleratorKeyPropertyId = 30006;
inline constexpr PROPERTYID UIA_AccessKeyPropertyId = 30007;
inline constexpr PROPERTYID UIA_HasKeyboardFocusPropertyId = 30008;
inline constexpr PROPERTYID UIA_IsKeyboardFocusablePropertyId = 30009;
inline constexpr PROPERTYID UIA_IsEnabledPropertyId = 30010;
inline constexpr PROPERTYID UIA_AutomationIdPropertyId = 30011;
inline constexpr PROPERTYID UIA_ClassNamePropertyId = 30012;
inline constexpr PROPERTYID UIA_HelpTextPropertyId = 30013;
inline constexpr PROPERTYID UIA_ClickablePointPropertyId = 30014;
inline constexpr PROPERTYID UIA_CulturePropertyId = 30015;
inline constexpr PROPERTYID UIA_IsControlElementPropertyId = 30016;
inline constexpr PROPERTYID UIA_IsContentElementPropertyId = 30017;
inline constexpr PROPERTYID UIA_LabeledByPropertyId = 30018;
inline constexpr PROPERTYID UIA_IsPasswordPropertyId = 30019;
// The one property that the host provider from UiaHostProviderFromHwnd answers with a value.
inline constexpr PROPERTYID UIA_NativeWindowHandlePropertyId = 30020;
inline constexpr PROPERTYID UIA_ItemTypePropertyId = 30021;
inline constexpr PROPERTYID UIA_IsOffscreenPropertyId = 30022;
inline constexpr PROPERTYID UIA_OrientationPropertyId = 30023;
inline constexpr PROPERTYID UIA_FrameworkIdPropertyId = 30024;
inline constexpr PROPERTYID UIA_IsRequiredForFormPropertyId = 30025;
inline constexpr PROPERTYID UIA_ItemStatusPropertyId = 30026;
// The availability flags from here to 30044 follow a different order from the pattern ids, so one
// cannot be computed from the other. Invoke is pattern 10000 but flag 30031, while Dock is pattern
// 10011 and flag 30027.
inline constexpr PROPERTYID UIA_IsDockPatternAvailablePropertyId = 30027;
inline constexpr PROPERTYID UIA_IsExpandCollapsePatternAvailablePropertyId = 30028;
inline constexpr PROPERTYID UIA_IsGridItemPatternAvailablePropertyId = 30029;
inline constexpr PROPERTYID UIA_IsGridPatternAvailablePropertyId = 30030;
inline constexpr PROPERTYID UIA_IsInvokePatternAvailablePropertyId = 30031;
inline constexpr PROPERTYID UIA_IsMultipleViewPatternAvailablePropertyId = 30032;
inline constexpr PROPERTYID UIA_IsRangeValuePatternAvailablePropertyId = 30033;
inline constexpr PROPERTYID UIA_IsScrollPatternAvailablePropertyId = 30034;
inline constexpr PROPERTYID UIA_IsScrollItemPatternAvailablePropertyId = 30035;
inline constexpr PROPERTYID UIA_IsSelectionItemPatternAvailablePropertyId = 30036;
inline constexpr PROPERTYID UIA_IsSelectionPatternAvailablePropertyId = 30037;
inline constexpr PROPERTYID UIA_IsTablePatternAvailablePropertyId = 30038;
inline constexpr PROPERTYID UIA_IsTableItemPatternAvailablePropertyId = 30039;
inline constexpr PROPERTYID UIA_IsTextPatternAvailablePropertyId = 30040;
inline constexpr PROPERTYID UIA_IsTogglePatternAvailablePropertyId = 30041;
inline constexpr PROPERTYID UIA_IsTransformPatternAvailablePropertyId = 30042;
inline constexpr PROPERTYID UIA_IsValuePatternAvailablePropertyId = 30043;
inline constexpr PROPERTYID UIA_IsWindowPatternAvailablePropertyId = 30044;
// From here on the ids describe the state of a single pattern, with the pattern's name as the
// first part of the constant: ValueValue is the value of the Value pattern, RangeValueValue that
// of RangeValue.
inline constexpr PROPERTYID UIA_ValueValuePropertyId = 30045;
inline constexpr PROPERTYID UIA_ValueIsReadOnlyPropertyId = 30046;
inline constexpr PROPERTYID UIA_RangeValueValuePropertyId = 30047;
inline constexpr PROPERTYID UIA_RangeValueIsReadOnlyPropertyId = 30048;
inline constexpr PROPERTYID UIA_RangeValueMinimumPropertyId = 30049;
inline constexpr PROPERTYID UIA_RangeValueMaximumPropertyId = 30050;
inline constexpr PROPERTYID UIA_RangeValueLargeChangePropertyId = 30051;
inline constexpr PROPERTYID UIA_RangeValueSmallChangePropertyId = 30052;
inline constexpr PROPERTYID UIA_ScrollHorizontalScrollPercentPropertyId = 30053;
inline constexpr PROPERTYID UIA_ScrollHorizontalViewSizePropertyId = 30054;
inline constexpr PROPERTYID UIA_ScrollVerticalScrollPercentPropertyId = 30055;
inline constexpr PROPERTYID UIA_ScrollVerticalViewSizePropertyId = 30056;
inline constexpr PROPERTYID UIA_ScrollHorizontallyScrollablePropertyId = 30057;
inline constexpr PROPERTYID UIA_ScrollVerticallyScrollablePropertyId = 30058;
// The numbering has gaps from here on: 30059 is not named, and after 30061 the next id is 30070.
inline constexpr PROPERTYID UIA_SelectionCanSelectMultiplePropertyId = 30060;
inline constexpr PROPERTYID UIA_SelectionIsSelectionRequiredPropertyId = 30061;
inline constexpr PROPERTYID UIA_ExpandCollapseExpandCollapseStatePropertyId = 30070;
inline constexpr PROPERTYID UIA_SelectionItemIsSelectedPropertyId = 30079;
inline constexpr PROPERTYID UIA_ToggleToggleStatePropertyId = 30086;
// Stands apart from the other availability flags, so a range test from 30027 to 30044 does not
// cover it.
inline constexpr PROPERTYID UIA_IsVirtualizedItemPatternAvailablePropertyId = 30109;
inline constexpr PROPERTYID UIA_LiveSettingPropertyId = 30135;
inline constexpr PROPERTYID UIA_LandmarkTypePropertyId = 30157;
inline constexpr PROPERTYID UIA_LocalizedLandmarkTypePropertyId = 30158;
inline constexpr PROPERTYID UIA_HeadingLevelPropertyId = 30173;

// Values for UIA_ControlTypePropertyId, not property ids themselves. The list has gaps, such as
// 50001 and 50005, so it cannot be walked by counting.
inline constexpr CONTROLTYPEID UIA_ButtonControlTypeId = 50000;
inline constexpr CONTROLTYPEID UIA_CheckBoxControlTypeId = 50002;
inline constexpr CONTROLTYPEID UIA_ComboBoxControlTypeId = 50003;
inline constexpr CONTROLTYPEID UIA_EditControlTypeId = 50004;
inline constexpr CONTROLTYPEID UIA_ImageControlTypeId = 50006;
inline constexpr CONTROLTYPEID UIA_ListItemControlTypeId = 50007;
inline constexpr CONTROLTYPEID UIA_ListControlTypeId = 50008;
inline constexpr CONTROLTYPEID UIA_MenuControlTypeId = 50009;
inline constexpr CONTROLTYPEID UIA_MenuBarControlTypeId = 50010;
inline constexpr CONTROLTYPEID UIA_MenuItemControlTypeId = 50011;
inline constexpr CONTROLTYPEID UIA_ProgressBarControlTypeId = 50012;
inline constexpr CONTROLTYPEID UIA_RadioButtonControlTypeId = 50013;
inline constexpr CONTROLTYPEID UIA_ScrollBarControlTypeId = 50014;
inline constexpr CONTROLTYPEID UIA_SliderControlTypeId = 50015;
inline constexpr CONTROLTYPEID UIA_StatusBarControlTypeId = 50017;
inline constexpr CONTROLTYPEID UIA_TabControlTypeId = 50018;
inline constexpr CONTROLTYPEID UIA_TabItemControlTypeId = 50019;
inline constexpr CONTROLTYPEID UIA_TextControlTypeId = 50020;
inline constexpr CONTROLTYPEID UIA_ToolBarControlTypeId = 50021;
inline constexpr CONTROLTYPEID UIA_TreeControlTypeId = 50023;
inline constexpr CONTROLTYPEID UIA_TreeItemControlTypeId = 50024;
inline constexpr CONTROLTYPEID UIA_CustomControlTypeId = 50025;
inline constexpr CONTROLTYPEID UIA_GroupControlTypeId = 50026;
inline constexpr CONTROLTYPEID UIA_DataGridControlTypeId = 50028;
inline constexpr CONTROLTYPEID UIA_DataItemControlTypeId = 50029;
inline constexpr CONTROLTYPEID UIA_WindowControlTypeId = 50032;
inline constexpr CONTROLTYPEID UIA_PaneControlTypeId = 50033;
inline constexpr CONTROLTYPEID UIA_HeaderControlTypeId = 50034;
inline constexpr CONTROLTYPEID UIA_HeaderItemControlTypeId = 50035;
inline constexpr CONTROLTYPEID UIA_SeparatorControlTypeId = 50038;

// Values for UIA_LandmarkTypePropertyId. They are plain int, so the compiler does not catch one
// passed where a property or control type id belongs.
inline constexpr int UIA_CustomLandmarkTypeId = 80000;
inline constexpr int UIA_FormLandmarkTypeId = 80001;
inline constexpr int UIA_MainLandmarkTypeId = 80002;
inline constexpr int UIA_NavigationLandmarkTypeId = 80003;
inline constexpr int UIA_SearchLandmarkTypeId = 80004;
// Values for UIA_HeadingLevelPropertyId. Text that is not a heading has 80050, not 0.
inline constexpr int HeadingLevel_None = 80050;
// Level n is 80050 + n for n from 1 to 9, so level 3 is 80053. Only the two ends are named, and
// code computing a level must keep n within them.
inline constexpr int HeadingLevel1 = 80051;
inline constexpr int HeadingLevel9 = 80059;

// Kept in the record of a structure change but not passed to the event listener, which learns only
// that the structure changed. With int fixed as the underlying type, a value outside the names can
// be stored too.
enum StructureChangeType : int {
    StructureChangeType_ChildAdded = 0,
    StructureChangeType_ChildRemoved = 1,
    StructureChangeType_ChildrenInvalidated = 2,
    StructureChangeType_ChildrenBulkAdded = 3,
    StructureChangeType_ChildrenBulkRemoved = 4,
    StructureChangeType_ChildrenReordered = 5,
};

// Recorded with a notification but not passed to the event listener. A record of another kind
// keeps NotificationKind_Other, so look at the record's kind before reading this.
enum NotificationKind : int {
    NotificationKind_ItemAdded = 0,
    NotificationKind_ItemRemoved = 1,
    NotificationKind_ActionCompleted = 2,
    NotificationKind_ActionAborted = 3,
    NotificationKind_Other = 4,
};

// Reaches the event listener in its property argument. ImportantAll is 0, the same as the property
// of a plain automation event, so a listener must go by the event id to tell them apart.
enum NotificationProcessing : int {
    NotificationProcessing_ImportantAll = 0,
    NotificationProcessing_ImportantMostRecent = 1,
    NotificationProcessing_All = 2,
    NotificationProcessing_MostRecent = 3,
    NotificationProcessing_CurrentThenMostRecent = 4,
};

// The answer to WM_GETOBJECT: an LRESULT through which the client that
// sent the message reaches the provider. 0 for a null provider.
LRESULT UiaReturnRawElementProvider(HWND window, WPARAM wParam, LPARAM lParam, IRawElementProviderSimple* provider);
// The provider UI Automation itself keeps for a window (its handle, frame
// and position); E_INVALIDARG for a null out pointer or a handle that is
// not a window.
HRESULT UiaHostProviderFromHwnd(HWND window, IRawElementProviderSimple** provider);
// Tells the core that clients holding the provider should let it go.
HRESULT UiaDisconnectProvider(IRawElementProviderSimple* provider);
// The value a provider answers for a property it does not support.
HRESULT UiaGetReservedNotSupportedValue(IUnknown** notSupportedValue);

// For events that are fully described by their id. The call is logged first and then told to the
// listener, both before it returns.
HRESULT UiaRaiseAutomationEvent(IRawElementProviderSimple* provider, EVENTID id);
// The variants arrive by value, but the caller still owns what they point to and must clear them;
// the core keeps copies of its own. A failed copy is returned as the result, and then no event is
// raised.
HRESULT UiaRaiseAutomationPropertyChangedEvent(IRawElementProviderSimple* provider, PROPERTYID id, VARIANT oldValue,
    VARIANT newValue);
// The array is copied before the call returns, so it may live on the caller's stack. A negative
// length, or a null array with a positive length, gives E_INVALIDARG.
HRESULT UiaRaiseStructureChangedEvent(IRawElementProviderSimple* provider, StructureChangeType structureChangeType,
    int* runtimeId, int runtimeIdLength);

// Newer cores only: reached through GetProcAddress on "UIAutomationCore.dll".
using UiaRaiseNotificationEventFunction = HRESULT (*)(IRawElementProviderSimple* provider,
    NotificationKind notificationKind, NotificationProcessing notificationProcessing, BSTR displayString,
    BSTR activityId);
