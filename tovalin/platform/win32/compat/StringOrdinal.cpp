#include "tovalin/platform/win32/compat/StringOrdinal.h"

#include "tovalin/platform/win32/compat/WinError.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

std::u16string FoldForOrdinalSearch(std::u16string_view text)
{
    std::u16string folded;
    folded.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        UChar32 codePoint = 0;
        const std::size_t start = index;
        U16_NEXT(text.data(), index, text.size(), codePoint);
        const UChar32 fold = u_foldCase(codePoint, U_FOLD_CASE_DEFAULT);
        // A lone surrogate, or a fold that would shift later positions, stays as it was.
        if (U_IS_SURROGATE(codePoint) || U16_LENGTH(fold) != static_cast<int>(index - start)) {
            folded.append(text.substr(start, index - start));
            continue;
        }
        if (U16_LENGTH(fold) == 1) {
            folded.push_back(static_cast<char16_t>(fold));
        } else {
            folded.push_back(static_cast<char16_t>(U16_LEAD(fold)));
            folded.push_back(static_cast<char16_t>(U16_TRAIL(fold)));
        }
    }
    return folded;
}

std::size_t CountOf(LPCWSTR text, int count)
{
    if (count >= 0)
        return static_cast<std::size_t>(count);
    return std::u16string_view(text).size();
}

} // namespace

int FindStringOrdinal(DWORD findStringOrdinalFlags, LPCWSTR stringSource, int sourceCount, LPCWSTR stringValue,
    int valueCount, BOOL ignoreCase)
{
    const bool oneFlag = findStringOrdinalFlags == FIND_FROMSTART || findStringOrdinalFlags == FIND_FROMEND
        || findStringOrdinalFlags == FIND_STARTSWITH || findStringOrdinalFlags == FIND_ENDSWITH;
    if (!oneFlag || stringSource == nullptr || stringValue == nullptr || sourceCount < -1 || valueCount < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::u16string source(stringSource, CountOf(stringSource, sourceCount));
    std::u16string value(stringValue, CountOf(stringValue, valueCount));
    if (ignoreCase) {
        source = FoldForOrdinalSearch(source);
        value = FoldForOrdinalSearch(value);
    }
    SetLastError(ERROR_SUCCESS);
    if (value.size() > source.size())
        return -1;
    std::size_t found = std::u16string::npos;
    switch (findStringOrdinalFlags) {
    case FIND_FROMSTART:
        found = source.find(value);
        break;
    case FIND_FROMEND:
        found = source.rfind(value);
        break;
    case FIND_STARTSWITH:
        found = source.starts_with(value) ? 0 : std::u16string::npos;
        break;
    case FIND_ENDSWITH:
        found = source.ends_with(value) ? source.size() - value.size() : std::u16string::npos;
        break;
    default:
        break;
    }
    return found == std::u16string::npos ? -1 : static_cast<int>(found);
}
