#include "tovalin/platform/win32/compat/OleAuto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

// Counts its references so tests see what arrays and variants hold.
class CountedUnknown final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    std::atomic<ULONG> references{1};
};

std::u16string TextOf(BSTR text)
{
    return std::u16string(text, SysStringLen(text));
}

TEST(OleAutoTest, BstrKeepsItsLengthEmbeddedNulsAndATerminator)
{
    const char16_t text[] = u"a\0b\xD83D\xDE00";
    BSTR copy = SysAllocStringLen(text, 5);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SysStringLen(copy), 5u);
    EXPECT_EQ(TextOf(copy), std::u16string(text, 5));
    EXPECT_EQ(copy[5], u'\0');
    SysFreeString(copy);

    BSTR blank = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(TextOf(blank), std::u16string(3, u'\0'));
    SysFreeString(blank);

    BSTR fromTerminated = SysAllocString(u"abc");
    EXPECT_EQ(SysStringLen(fromTerminated), 3u);
    SysFreeString(fromTerminated);

    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysAllocStringLen(u"", 0x80000000u), nullptr) << "a byte count past 32 bits";
}

TEST(OleAutoTest, VariantClearFreesWhatItHoldsAndEmptiesIt)
{
    CountedUnknown unknown;
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(value.vt, VT_EMPTY);

    value.vt = VT_UNKNOWN;
    value.punkVal = &unknown;
    unknown.AddRef();
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(unknown.references, 1u);
    EXPECT_EQ(value.vt, VT_EMPTY);

    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"text");
    EXPECT_EQ(VariantClear(&value), S_OK) << "the string is freed (a leak shows under the sanitizers)";

    value.vt = 0x7F;
    EXPECT_EQ(VariantClear(&value), DISP_E_BADVARTYPE);
    EXPECT_EQ(value.vt, 0x7F) << "an unknown type is left as it is";
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(OleAutoTest, VariantCopyIsDeep)
{
    CountedUnknown unknown;
    VARIANT source;
    VARIANT copy;
    VariantInit(&source);
    VariantInit(&copy);

    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(u"name");
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(TextOf(copy.bstrVal), u"name");
    VariantClear(&source);

    source.vt = VT_ARRAY | VT_UNKNOWN;
    source.parray = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    LONG index = 0;
    ASSERT_EQ(SafeArrayPutElement(source.parray, &index, &unknown), S_OK);
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK) << "the string copied before is freed first";
    EXPECT_NE(copy.parray, source.parray);
    EXPECT_EQ(unknown.references, 3u);
    VariantClear(&source);
    VariantClear(&copy);
    EXPECT_EQ(unknown.references, 1u);
}

TEST(OleAutoTest, VectorsCopyElementsInAndOut)
{
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_R8, 0, 4);
    ASSERT_NE(numbers, nullptr);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(numbers, &vt), S_OK);
    EXPECT_EQ(vt, VT_R8);
    EXPECT_EQ(SafeArrayGetDim(numbers), 1u);
    for (LONG index = 0; index < 4; ++index) {
        double value = index * 1.5;
        EXPECT_EQ(SafeArrayPutElement(numbers, &index, &value), S_OK);
    }
    LONG lower = -1;
    LONG upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(numbers, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(numbers, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 3);
    EXPECT_EQ(SafeArrayGetUBound(numbers, 2, &upper), DISP_E_BADINDEX);
    LONG outside = 4;
    double value = 0;
    EXPECT_EQ(SafeArrayGetElement(numbers, &outside, &value), DISP_E_BADINDEX);
    outside = -1;
    EXPECT_EQ(SafeArrayPutElement(numbers, &outside, &value), DISP_E_BADINDEX);
    LONG last = 3;
    EXPECT_EQ(SafeArrayGetElement(numbers, &last, &value), S_OK);
    EXPECT_EQ(value, 4.5);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(numbers, &data), S_OK);
    EXPECT_EQ(static_cast<double*>(data)[2], 3.0);
    EXPECT_EQ(SafeArrayDestroy(numbers), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(numbers), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(numbers), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(numbers), S_OK);

    SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
    EXPECT_EQ(upper, -1);
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
    EXPECT_EQ(SafeArrayCreateVector(0x7F, 0, 1), nullptr);
}

TEST(OleAutoTest, StringAndInterfaceVectorsOwnTheirElements)
{
    CountedUnknown unknown;
    SAFEARRAY* items = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(items, &index, &unknown), S_OK);
    ASSERT_EQ(SafeArrayPutElement(items, &index, &unknown), S_OK) << "replacing releases the old element";
    EXPECT_EQ(unknown.references, 2u);
    IUnknown* out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(items, &index, &out), S_OK);
    EXPECT_EQ(out, &unknown);
    EXPECT_EQ(unknown.references, 3u);
    out->Release();
    EXPECT_EQ(SafeArrayDestroy(items), S_OK);
    EXPECT_EQ(unknown.references, 1u);

    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 5, 1);
    BSTR text = SysAllocString(u"kept");
    index = 5;
    ASSERT_EQ(SafeArrayPutElement(texts, &index, text), S_OK);
    SysFreeString(text);
    BSTR copy = nullptr;
    ASSERT_EQ(SafeArrayGetElement(texts, &index, &copy), S_OK);
    EXPECT_EQ(TextOf(copy), u"kept");
    SysFreeString(copy);
    EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
}

} // namespace
