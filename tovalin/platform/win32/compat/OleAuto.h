#pragma once

// OLE automation values as UI Automation providers hand them out: BSTR
// strings, VARIANT values and one-dimensional SAFEARRAYs. Each is freed by
// its own function; VariantClear frees whatever a VARIANT holds.

#include "tovalin/platform/win32/compat/Unknwn.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

using OLECHAR = WCHAR;
// Points at the first character; the length in bytes sits just before it
// and a terminator just after the last character.
using BSTR = OLECHAR*;
using VARTYPE = unsigned short;
using VARIANT_BOOL = short;
using SCODE = LONG;
using DOUBLE = double;
using FLOAT = float;
using INT = int;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);

inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        INT intVal;
        UINT uintVal;
        ULONG ulVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        SAFEARRAY* parray;
    };
};
using VARIANTARG = VARIANT;

// A copy of the text (len characters; uninitialised when str is null) with
// its terminator; null when it cannot be allocated.
BSTR SysAllocStringLen(const OLECHAR* str, UINT len);
BSTR SysAllocString(const OLECHAR* str);
// Characters of the string, not counting the terminator; 0 for null.
UINT SysStringLen(BSTR str);
void SysFreeString(BSTR str);

void VariantInit(VARIANTARG* variant);
// Frees what the VARIANT holds (string, interface reference, array) and
// leaves it VT_EMPTY. DISP_E_BADVARTYPE, touching nothing, for a type
// this layer does not know.
HRESULT VariantClear(VARIANTARG* variant);
// Clears the destination, then copies the source deeply.
HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source);

// Vectors of VT_I4, VT_R8, VT_BSTR, VT_UNKNOWN, VT_BOOL, VT_VARIANT and the
// other fixed-size types above; null for any other type or when memory runs out.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// Frees the array and what its elements hold; DISP_E_ARRAYISLOCKED while
// its data is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// Stores a copy of *value (a BSTR is copied, an interface gains a reference;
// for a VARIANT array, value points at a VARIANT).
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);
// Copies the element out the same way: the caller owns what it receives.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
UINT SafeArrayGetDim(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
