/*
 * Builds BSTR, VARIANT and SAFEARRAY values on malloc and calloc, each string and array carrying
 * hidden data in front of the pointer the caller holds: a byte count for a string, the element
 * type for an array. For that reason strings and arrays must come from the functions here before
 * they are measured, copied or freed here. The kinds call one another: clearing a VARIANT may
 * destroy an array, and destroying an array of VARIANTs clears each element in turn. Copying
 * duplicates strings and arrays and adds a reference to interfaces.
 */
#include "tovalin/platform/win32/compat/OleAuto.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The byte count before a BSTR's text is a 32-bit number.
constexpr UINT LongestBstrLength = (std::numeric_limits<std::uint32_t>::max() - sizeof(std::uint32_t) - sizeof(OLECHAR))
    / sizeof(OLECHAR);

// A vector's element type lives in front of the SAFEARRAY, as on Windows.
struct SafeArrayBlock {
    // SafeArrayBlockOf reaches this field by stepping back from array, which works only for a
    // SAFEARRAY that SafeArrayCreateVector made as part of such a block.
    alignas(std::max_align_t) VARTYPE vt;
    SAFEARRAY array;
};

SafeArrayBlock* SafeArrayBlockOf(SAFEARRAY* array)
{
    return reinterpret_cast<SafeArrayBlock*>(reinterpret_cast<char*>(array) - offsetof(SafeArrayBlock, array));
}

// Zero marks a type that cannot be an element; SafeArrayCreateVector and IsPlainVariantType both
// rely on it. Types with VT_ARRAY or VT_BYREF set end there too.
ULONG SafeArrayElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        return 4;
    case VT_R8:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_UNKNOWN:
        return sizeof(IUnknown*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// True for a value that owns nothing, so it can be copied bit for bit and dropped without a
// release.
bool IsPlainVariantType(VARTYPE vt)
{
    return vt == VT_EMPTY || vt == VT_NULL || (SafeArrayElementSize(vt) != 0 && vt != VT_BSTR && vt != VT_UNKNOWN && vt != VT_VARIANT);
}

// The element's address, or null when the index is outside the vector.
void* SafeArrayElementAt(SAFEARRAY* array, const LONG* indices)
{
    // Worked out in 64 bits, since the difference of two LONGs may not fit in 32. With lower bound
    // 5 and 3 elements, indices 5 to 7 give offsets 0 to 2; index 4 gives -1 and index 8 gives 3,
    // both refused.
    const std::int64_t offset = static_cast<std::int64_t>(indices[0]) - array->rgsabound[0].lLbound;
    if (offset < 0 || offset >= static_cast<std::int64_t>(array->rgsabound[0].cElements))
        return nullptr;
    return static_cast<char*>(array->pvData) + offset * array->cbElements;
}

void FreeSafeArrayElement(VARTYPE vt, void* element)
{
    if (vt == VT_BSTR) {
        SysFreeString(*static_cast<BSTR*>(element));
        *static_cast<BSTR*>(element) = nullptr;
    } else if (vt == VT_UNKNOWN) {
        if (IUnknown* unknown = *static_cast<IUnknown**>(element))
            unknown->Release();
        *static_cast<IUnknown**>(element) = nullptr;
    } else if (vt == VT_VARIANT) {
        VariantClear(static_cast<VARIANT*>(element));
    }
}

// Copies one element's value from source into the empty target slot.
HRESULT CopySafeArrayElement(VARTYPE vt, void* target, const void* source, ULONG size)
{
    // The target is overwritten unread in every branch, so whatever it owned must have been
    // released before.
    if (vt == VT_BSTR) {
        const BSTR text = *static_cast<const BSTR*>(source);
        BSTR copy = nullptr;
        if (text != nullptr && (copy = SysAllocStringLen(text, SysStringLen(text))) == nullptr)
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(target) = copy;
        return S_OK;
    }
    if (vt == VT_UNKNOWN) {
        IUnknown* unknown = *static_cast<IUnknown* const*>(source);
        if (unknown != nullptr)
            unknown->AddRef();
        *static_cast<IUnknown**>(target) = unknown;
        return S_OK;
    }
    if (vt == VT_VARIANT) {
        // The target may be raw bytes, as in SafeArrayPutElement, and VariantCopy clears its
        // destination first; without this it would try to free whatever those bytes seem to hold.
        VariantInit(static_cast<VARIANT*>(target));
        return VariantCopy(static_cast<VARIANT*>(target), static_cast<const VARIANT*>(source));
    }
    std::memcpy(target, source, size);
    return S_OK;
}

HRESULT CopySafeArray(SAFEARRAY* source, SAFEARRAY** copy)
{
    *copy = nullptr;
    VARTYPE vt = VT_EMPTY;
    if (source == nullptr || FAILED(SafeArrayGetVartype(source, &vt)))
        return E_INVALIDARG;
    SAFEARRAY* made = SafeArrayCreateVector(vt, source->rgsabound[0].lLbound, source->rgsabound[0].cElements);
    if (made == nullptr)
        return E_OUTOFMEMORY;
    for (ULONG index = 0; index < source->rgsabound[0].cElements; ++index) {
        const HRESULT copied = CopySafeArrayElement(vt, static_cast<char*>(made->pvData) + index * made->cbElements,
            static_cast<const char*>(source->pvData) + index * source->cbElements, made->cbElements);
        if (FAILED(copied)) {
            // The vector began zeroed, so elements not reached yet hold nothing and only the
            // copies made so far are released.
            SafeArrayDestroy(made);
            return copied;
        }
    }
    *copy = made;
    return S_OK;
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* str, UINT len)
{
    // Keeps prefix, text and terminator within 32 bits: at the limit of 2147483644 characters they
    // take 4 + 4294967288 + 2 = 4294967294 bytes.
    if (len > LongestBstrLength)
        return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(len) * sizeof(OLECHAR);
    auto* block = static_cast<char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    const auto byteCount = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &byteCount, sizeof(byteCount));
    auto* text = reinterpret_cast<OLECHAR*>(block + sizeof(std::uint32_t));
    // Copies by count, so zeros inside the text survive. A null str gives len zero characters.
    if (str != nullptr)
        std::memcpy(text, str, bytes);
    else
        std::memset(text, 0, bytes);
    text[len] = u'\0';
    return text;
}

BSTR SysAllocString(const OLECHAR* str)
{
    if (str == nullptr)
        return nullptr;
    std::size_t length = 0;
    while (str[length] != u'\0')
        ++length;
    // Checked before the cast, which could otherwise wrap a huge length into a small one.
    if (length > LongestBstrLength)
        return nullptr;
    return SysAllocStringLen(str, static_cast<UINT>(length));
}

UINT SysStringLen(BSTR str)
{
    if (str == nullptr)
        return 0;
    // The prefix counts bytes: five characters are stored as 10, and 10 / 2 gives 5.
    std::uint32_t byteCount = 0;
    std::memcpy(&byteCount, reinterpret_cast<const char*>(str) - sizeof(byteCount), sizeof(byteCount));
    return byteCount / sizeof(OLECHAR);
}

void SysFreeString(BSTR str)
{
    if (str != nullptr)
        std::free(reinterpret_cast<char*>(str) - sizeof(std::uint32_t));
}

void VariantInit(VARIANTARG* variant)
{
    if (variant == nullptr)
        return;
    variant->vt = VT_EMPTY;
    variant->wReserved1 = variant->wReserved2 = variant->wReserved3 = 0;
    variant->dblVal = 0;
}

// A failure leaves the VARIANT as it was, so one whose array is locked can be cleared again after
// SafeArrayUnaccessData.
HRESULT VariantClear(VARIANTARG* variant)
{
    if (variant == nullptr)
        return E_INVALIDARG;
    const VARTYPE vt = variant->vt;
    // Tested first because VT_BYREF can be combined with VT_ARRAY (0x6000), and an array that is
    // merely pointed to must not be destroyed.
    if ((vt & VT_BYREF) != 0) {
        // A reference owns nothing.
    } else if ((vt & VT_ARRAY) != 0) {
        if (variant->parray != nullptr) {
            const HRESULT destroyed = SafeArrayDestroy(variant->parray);
            if (FAILED(destroyed))
                return destroyed;
        }
    } else if (vt == VT_BSTR) {
        SysFreeString(variant->bstrVal);
    } else if (vt == VT_UNKNOWN) {
        if (variant->punkVal != nullptr)
            variant->punkVal->Release();
    } else if (!IsPlainVariantType(vt)) {
        return DISP_E_BADVARTYPE;
    }
    VariantInit(variant);
    return S_OK;
}

// The destination must already be a valid VARIANT, as its old value is freed. If the copy fails
// after that, it stays VT_EMPTY.
HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source)
{
    if (destination == nullptr || source == nullptr)
        return E_INVALIDARG;
    // Clearing the destination would free the very value about to be copied.
    if (destination == source)
        return S_OK;
    const HRESULT cleared = VariantClear(destination);
    if (FAILED(cleared))
        return cleared;
    const VARTYPE vt = source->vt;
    if ((vt & VT_ARRAY) != 0 && (vt & VT_BYREF) == 0) {
        SAFEARRAY* copy = nullptr;
        if (source->parray != nullptr) {
            const HRESULT copied = CopySafeArray(source->parray, &copy);
            if (FAILED(copied))
                return copied;
        }
        destination->vt = vt;
        destination->parray = copy;
        return S_OK;
    }
    if (vt == VT_BSTR) {
        BSTR copy = nullptr;
        if (source->bstrVal != nullptr
            && (copy = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal))) == nullptr)
            return E_OUTOFMEMORY;
        destination->vt = VT_BSTR;
        destination->bstrVal = copy;
        return S_OK;
    }
    if (vt != VT_UNKNOWN && !IsPlainVariantType(vt) && (vt & VT_BYREF) == 0)
        return DISP_E_BADVARTYPE;
    *destination = *source;
    // The assignment duplicated the pointer, so the second VARIANT needs its own reference. With
    // VT_BYREF set, vt differs from VT_UNKNOWN and none is taken.
    if (vt == VT_UNKNOWN && destination->punkVal != nullptr)
        destination->punkVal->AddRef();
    return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    const ULONG size = SafeArrayElementSize(vt);
    if (size == 0)
        return nullptr;
    if (elements > std::numeric_limits<std::size_t>::max() / size)
        return nullptr;
    auto* block = static_cast<SafeArrayBlock*>(std::calloc(1, sizeof(SafeArrayBlock)));
    if (block == nullptr)
        return nullptr;
    // Zeroed data: empty strings, null interfaces and VT_EMPTY variants.
    void* data = std::calloc(elements == 0 ? 1 : elements, size);
    // An empty vector asks for one element's bytes, since calloc may answer a zero-size request
    // with null, which would look like lack of memory here.
    if (data == nullptr) {
        std::free(block);
        return nullptr;
    }
    block->vt = vt;
    SAFEARRAY& array = block->array;
    array.cDims = 1;
    array.fFeatures = FADF_HAVEVARTYPE | (vt == VT_BSTR ? FADF_BSTR : 0) | (vt == VT_UNKNOWN ? FADF_UNKNOWN : 0);
    array.cbElements = size;
    array.cLocks = 0;
    array.pvData = data;
    array.rgsabound[0] = {elements, lowerBound};
    return &array;
}

// The lock count is checked before anything is freed, so a refused call changes nothing. Elements
// are released while their data still exists.
HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (array == nullptr)
        return S_OK;
    if (array->cLocks != 0)
        return DISP_E_ARRAYISLOCKED;
    SafeArrayBlock* block = SafeArrayBlockOf(array);
    for (ULONG index = 0; index < array->rgsabound[0].cElements; ++index)
        FreeSafeArrayElement(block->vt, static_cast<char*>(array->pvData) + index * array->cbElements);
    std::free(array->pvData);
    std::free(block);
    return S_OK;
}

// The new value is copied to a local buffer before the old element is freed. A failed copy thus
// leaves the element untouched, and an element's own string can be stored back into it.
HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value)
{
    if (array == nullptr || indices == nullptr)
        return E_INVALIDARG;
    const VARTYPE vt = SafeArrayBlockOf(array)->vt;
    if (value == nullptr && vt != VT_BSTR && vt != VT_UNKNOWN)
        return E_INVALIDARG;
    void* element = SafeArrayElementAt(array, indices);
    if (element == nullptr)
        return DISP_E_BADINDEX;
    // Strings and interfaces are passed as themselves, everything else by address.
    const void* source = vt == VT_BSTR || vt == VT_UNKNOWN ? static_cast<const void*>(&value) : value;
    // VARIANT is the largest size SafeArrayElementSize returns, so the buffer fits every element
    // type.
    alignas(VARIANT) unsigned char copy[sizeof(VARIANT)];
    const HRESULT copied = CopySafeArrayElement(vt, copy, source, array->cbElements);
    if (FAILED(copied))
        return copied;
    FreeSafeArrayElement(vt, element);
    // Ownership moves with the bytes; clearing the buffer afterwards would free what the element
    // now holds.
    std::memcpy(element, copy, array->cbElements);
    return S_OK;
}

// The receiving storage is overwritten without being cleared, so a string or interface already in
// it would be lost.
HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value)
{
    if (array == nullptr || indices == nullptr || value == nullptr)
        return E_INVALIDARG;
    const void* element = SafeArrayElementAt(array, indices);
    if (element == nullptr)
        return DISP_E_BADINDEX;
    return CopySafeArrayElement(SafeArrayBlockOf(array)->vt, value, element, array->cbElements);
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lowerBound)
{
    if (array == nullptr || lowerBound == nullptr)
        return E_INVALIDARG;
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *lowerBound = array->rgsabound[0].lLbound;
    return S_OK;
}

// Three elements from 0 give 2; an empty vector gives one less than its lower bound, so -1 for a
// lower bound of 0.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upperBound)
{
    if (array == nullptr || upperBound == nullptr)
        return E_INVALIDARG;
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *upperBound = static_cast<LONG>(
        static_cast<std::int64_t>(array->rgsabound[0].lLbound) + array->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt)
{
    if (array == nullptr || vt == nullptr)
        return E_INVALIDARG;
    *vt = SafeArrayBlockOf(array)->vt;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array)
{
    return array == nullptr ? 0 : array->cDims;
}

// Accesses nest: SafeArrayDestroy refuses until each has been matched by SafeArrayUnaccessData.
// Putting and getting elements is not blocked.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (array == nullptr || data == nullptr)
        return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    if (array == nullptr)
        return E_INVALIDARG;
    // Without this the unsigned count would wrap to its maximum and SafeArrayDestroy would keep
    // refusing.
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}
