/*
 * Declares the COM interfaces, identifiers and flags through which a program picks files and
 * folders. A caller creates a dialog by its CLSID, sets options, file types and a starting folder,
 * calls Show, and on success reads the chosen items from GetResult or GetResults, then asks each
 * for its path with GetDisplayName. The interfaces are purely abstract and reference counted
 * through IUnknown, so every interface pointer handed out is a reference the caller must release.
 */
#pragma once

// The shell's items and its common file dialogs.
//
// On this desktop nothing is shown: a dialog records how it was set up and
// takes the user's answer from Win32Compat::Testing (ShellDialogsTesting.h),
// while Show keeps the calling thread's messages flowing as the real modal
// loop does. Shell items here are file-system paths.

#include "tovalin/platform/win32/compat/Objbase.h"
#include "tovalin/platform/win32/compat/Unknwn.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

// Names only: pointers and references to these types can be passed, but code that looks inside one
// needs its full definition.
struct IBindCtx;
struct IEnumShellItems;
struct IFileDialogEvents;
struct IFileOperationProgressSink;
struct IPropertyDescriptionList;
struct IPropertyStore;
struct IShellItemFilter;
struct PROPERTYKEY;
using REFPROPERTYKEY = const PROPERTYKEY&;

using SFGAOF = ULONG;
using SICHINTF = DWORD;

// The underlying type is int, so values with the top bit set need the cast, without which the
// enumerator would be an ill-formed narrowing: 0x80058000 becomes -2147123200. Compare against the
// names, not against unsigned literals.
enum SIGDN : int {
    SIGDN_NORMALDISPLAY = 0x00000000,
    SIGDN_PARENTRELATIVEPARSING = static_cast<int>(0x80018001u),
    SIGDN_DESKTOPABSOLUTEPARSING = static_cast<int>(0x80028000u),
    SIGDN_PARENTRELATIVEEDITING = static_cast<int>(0x80031001u),
    SIGDN_DESKTOPABSOLUTEEDITING = static_cast<int>(0x8004C000u),
    // The form to ask for when the result goes to file functions; the display forms are for
    // showing to people and need not be usable paths.
    SIGDN_FILESYSPATH = static_cast<int>(0x80058000u),
    SIGDN_URL = static_cast<int>(0x80068000u),
    SIGDN_PARENTRELATIVEFORADDRESSBAR = static_cast<int>(0x8007C001u),
    SIGDN_PARENTRELATIVE = static_cast<int>(0x80080001u),
    SIGDN_PARENTRELATIVEFORUI = static_cast<int>(0x80094001u),
};

// Single bits, combined into the mask given to GetAttributes: a folder on disk has both
// SFGAO_FOLDER and SFGAO_FILESYSTEM, 0x60000000 together.
inline constexpr SFGAOF SFGAO_FOLDER = 0x20000000;
inline constexpr SFGAOF SFGAO_FILESYSTEM = 0x40000000;
inline constexpr SFGAOF SFGAO_STREAM = 0x00400000;

inline constexpr SICHINTF SICHINT_DISPLAY = 0x00000000;
inline constexpr SICHINTF SICHINT_ALLFIELDS = 0x80000000;
inline constexpr SICHINTF SICHINT_CANONICAL = 0x10000000;

// How the attributes of several items become one answer: for a folder and a plain file,
// SFGAO_FOLDER is set under OR but not under AND. APPCOMPAT is a mode of its own although it
// equals AND | OR, so compare the value instead of testing bits.
enum SIATTRIBFLAGS : int {
    SIATTRIBFLAGS_AND = 0x1,
    SIATTRIBFLAGS_OR = 0x2,
    SIATTRIBFLAGS_APPCOMPAT = 0x3,
};

enum GETPROPERTYSTOREFLAGS : int {
    GPS_DEFAULT = 0,
};

// Where AddPlace puts its folder in the dialog's list of places.
enum FDAP : int {
    FDAP_BOTTOM = 0,
    FDAP_TOP = 1,
};

using FILEOPENDIALOGOPTIONS = DWORD;
// Independent bits, joined with OR: a folder picker limited to the file system is 0x20 | 0x40 =
// 0x60.
inline constexpr FILEOPENDIALOGOPTIONS FOS_OVERWRITEPROMPT = 0x2;
inline constexpr FILEOPENDIALOGOPTIONS FOS_STRICTFILETYPES = 0x4;
inline constexpr FILEOPENDIALOGOPTIONS FOS_NOCHANGEDIR = 0x8;
inline constexpr FILEOPENDIALOGOPTIONS FOS_PICKFOLDERS = 0x20;
// Limits the choice to items that have a file-system path, which callers need if they go on to ask
// for SIGDN_FILESYSPATH.
inline constexpr FILEOPENDIALOGOPTIONS FOS_FORCEFILESYSTEM = 0x40;
inline constexpr FILEOPENDIALOGOPTIONS FOS_ALLNONSTORAGEITEMS = 0x80;
inline constexpr FILEOPENDIALOGOPTIONS FOS_NOVALIDATE = 0x100;
// With this set the answer can be several items, so read it with GetResults rather than GetResult.
inline constexpr FILEOPENDIALOGOPTIONS FOS_ALLOWMULTISELECT = 0x200;
inline constexpr FILEOPENDIALOGOPTIONS FOS_PATHMUSTEXIST = 0x800;
inline constexpr FILEOPENDIALOGOPTIONS FOS_FILEMUSTEXIST = 0x1000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_CREATEPROMPT = 0x2000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_SHAREAWARE = 0x4000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_NOREADONLYRETURN = 0x8000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_NOTESTFILECREATE = 0x10000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_HIDEMRUPLACES = 0x20000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_HIDEPINNEDPLACES = 0x40000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_NODEREFERENCELINKS = 0x100000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_OKBUTTONNEEDSINTERACTION = 0x200000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_DONTADDTORECENT = 0x2000000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_FORCESHOWHIDDEN = 0x10000000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_DEFAULTNOMINIMODE = 0x20000000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_FORCEPREVIEWPANEON = 0x40000000;
inline constexpr FILEOPENDIALOGOPTIONS FOS_SUPPORTSTREAMABLEITEMS = 0x80000000;

// One entry of the file type list: the text shown and its patterns, separated by semicolons, as in
// "*.png;*.jpg".
struct COMDLG_FILTERSPEC {
    LPCWSTR pszName;
    LPCWSTR pszSpec;
};

inline constexpr CLSID CLSID_FileOpenDialog
    = {0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
inline constexpr CLSID CLSID_FileSaveDialog
    = {0xC0B4E2F3, 0xBA21, 0x4773, {0x8D, 0xBA, 0x33, 0x5E, 0xC9, 0x46, 0xEB, 0x8B}};
// Each IID must stay paired with the struct of the same name: results come back through void**, so
// the compiler cannot notice a mismatch.
inline constexpr IID IID_IShellItem = {0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};
inline constexpr IID IID_IShellItemArray
    = {0xB63EA76D, 0x1F85, 0x456F, {0xA1, 0x9C, 0x48, 0x15, 0x9E, 0xFA, 0x85, 0x8B}};
inline constexpr IID IID_IModalWindow = {0xB4DB1657, 0x70D7, 0x485E, {0x8E, 0x3E, 0x6F, 0xCB, 0x5A, 0x5C, 0x18, 0x02}};
inline constexpr IID IID_IFileDialog = {0x42F85136, 0xDB7E, 0x439C, {0x85, 0xF1, 0xE4, 0x07, 0x5D, 0x13, 0x5F, 0xC8}};
inline constexpr IID IID_IFileOpenDialog
    = {0xD57C7288, 0xD4AD, 0x4768, {0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32, 0xD9, 0x60}};
inline constexpr IID IID_IFileSaveDialog
    = {0x84BCCD23, 0x5FDE, 0x4CDB, {0xAE, 0xA4, 0xAF, 0x64, 0xB8, 0x3D, 0x78, 0xAB}};

struct IShellItem : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx* pbc, REFGUID bhid, REFIID riid, void** ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParent(IShellItem** ppsi) = 0;
    // The text is allocated with CoTaskMemAlloc; the caller frees it.
    virtual HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) = 0;
    // Only bits in the mask are asked about. On Windows the call returns S_FALSE when not all of
    // them are set, which SUCCEEDED accepts, so test the returned bits themselves.
    virtual HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) = 0;
    // On Windows *piOrder is 0 for equal items, and the return value is S_FALSE when they differ.
    virtual HRESULT STDMETHODCALLTYPE Compare(IShellItem* psi, SICHINTF hint, int* piOrder) = 0;

protected:
    // Protected and not virtual: deleting through an interface pointer does not compile, which
    // leaves Release as the way to let go of an object.
    ~IShellItem() = default;
};

struct IShellItemArray : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx* pbc, REFGUID bhid, REFIID riid, void** ppvOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyStore(GETPROPERTYSTOREFLAGS flags, REFIID riid, void** ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(REFPROPERTYKEY keyType, REFIID riid, void** ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributes(SIATTRIBFLAGS attribFlags, SFGAOF sfgaoMask,
        SFGAOF* psfgaoAttribs) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* pdwNumItems) = 0;
    // Zero-based, unlike the file type index: valid indexes run from 0 to GetCount's number less
    // one.
    virtual HRESULT STDMETHODCALLTYPE GetItemAt(DWORD dwIndex, IShellItem** ppsi) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumItems(IEnumShellItems** ppenumShellItems) = 0;

protected:
    ~IShellItemArray() = default;
};

struct IModalWindow : IUnknown {
    // S_OK when the user accepted, HRESULT_FROM_WIN32(ERROR_CANCELLED) when
    // they dismissed the dialog, the code given to Close when it was closed.
    virtual HRESULT STDMETHODCALLTYPE Show(HWND hwndOwner) = 0;

protected:
    ~IModalWindow() = default;
};

struct IFileDialog : IModalWindow {
    // The array holds cFileTypes entries. Set it before the index, which refers to it, and before
    // Show.
    virtual HRESULT STDMETHODCALLTYPE SetFileTypes(UINT cFileTypes, const COMDLG_FILTERSPEC* rgFilterSpec) = 0;
    // One-based.
    virtual HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT iFileType) = 0;
    // One-based as well: subtract 1 before using it on the array given to SetFileTypes, so 2 means
    // rgFilterSpec[1].
    virtual HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT* piFileType) = 0;
    // Keep the cookie; it is what Unadvise needs to end this subscription.
    virtual HRESULT STDMETHODCALLTYPE Advise(IFileDialogEvents* pfde, DWORD* pdwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
    // Replaces the whole set. To add a flag, read the present ones with GetOptions, OR it in and
    // set the result, or the dialog's defaults are lost.
    virtual HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS fos) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* pfos) = 0;
    // On Windows this is only a fallback for when no recently used folder is known, whereas
    // SetFolder overrides that folder.
    virtual HRESULT STDMETHODCALLTYPE SetDefaultFolder(IShellItem* psi) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* psi) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFolder(IShellItem** ppsi) = 0;
    // For use while the dialog is up, for instance from an event handler; the final choice comes
    // from GetResult.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentSelection(IShellItem** ppsi) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFileName(LPCWSTR pszName) = 0;
    // By COM convention the caller frees this text with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE GetFileName(LPWSTR* pszName) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR pszTitle) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOkButtonLabel(LPCWSTR pszText) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFileNameLabel(LPCWSTR pszLabel) = 0;
    // Meaningful only after Show has succeeded; a dismissed dialog has no result.
    virtual HRESULT STDMETHODCALLTYPE GetResult(IShellItem** ppsi) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddPlace(IShellItem* psi, FDAP fdap) = 0;
    // Given without the dot: "txt", not ".txt".
    virtual HRESULT STDMETHODCALLTYPE SetDefaultExtension(LPCWSTR pszDefaultExtension) = 0;
    // Ends a Show in progress, which then returns `hr`.
    virtual HRESULT STDMETHODCALLTYPE Close(HRESULT hr) = 0;
    // On Windows the GUID selects which remembered state, such as the last folder, the dialog
    // uses, so it is set before the other calls.
    virtual HRESULT STDMETHODCALLTYPE SetClientGuid(REFGUID guid) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearClientData() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFilter(IShellItemFilter* pFilter) = 0;

protected:
    ~IFileDialog() = default;
};

struct IFileOpenDialog : IFileDialog {
    // The final choice after Show, as an array even for a single item; GetSelectedItems is its
    // counterpart while the dialog is still open.
    virtual HRESULT STDMETHODCALLTYPE GetResults(IShellItemArray** ppenum) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelectedItems(IShellItemArray** ppsai) = 0;

protected:
    ~IFileOpenDialog() = default;
};

struct IFileSaveDialog : IFileDialog {
    // For a Save As on an existing file: the item supplies both the starting folder and the
    // proposed name.
    virtual HRESULT STDMETHODCALLTYPE SetSaveAsItem(IShellItem* psi) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProperties(IPropertyStore* pStore) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCollectedProperties(IPropertyDescriptionList* pList, BOOL fAppendDefault) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperties(IPropertyStore** ppStore) = 0;
    virtual HRESULT STDMETHODCALLTYPE ApplyProperties(IShellItem* psi, IPropertyStore* pStore, HWND hwnd,
        IFileOperationProgressSink* pSink) = 0;

protected:
    ~IFileSaveDialog() = default;
};

// An item for an existing absolute path: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
// when nothing is there (or the path is not absolute), E_INVALIDARG for a null
// or empty path, E_POINTER for a null result pointer, E_NOINTERFACE for an
// interface other than IUnknown and IShellItem.
HRESULT SHCreateItemFromParsingName(LPCWSTR pszPath, IBindCtx* pbc, REFIID riid, void** ppv);
