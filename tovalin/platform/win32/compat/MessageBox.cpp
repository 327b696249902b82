#include "tovalin/platform/win32/compat/MessageBox.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

std::mutex messageBoxMutex;
std::vector<Win32Compat::Testing::MessageBoxRecord> shownMessageBoxes;
int messageBoxResult = IDOK;

std::u16string TextOrEmpty(LPCWSTR text)
{
    return text == nullptr ? std::u16string() : std::u16string(text);
}

void WriteToStandardError(const std::u16string& caption, const std::u16string& text)
{
    const std::string utf8Caption = Win32Compat::Detail::Utf16ToUtf8Lossy(caption);
    const std::string utf8Text = Win32Compat::Detail::Utf16ToUtf8Lossy(text);
    std::fprintf(stderr, "[MessageBox] %s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
    std::fflush(stderr);
}

} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    // Windows titles a box without a caption "Error".
    Win32Compat::Testing::MessageBoxRecord record {owner, TextOrEmpty(text),
        caption == nullptr ? std::u16string(u"Error") : std::u16string(caption), type};
    WriteToStandardError(record.caption, record.text);
    std::lock_guard lock(messageBoxMutex);
    shownMessageBoxes.push_back(std::move(record));
    if (messageBoxResult == 0)
        SetLastError(ERROR_INVALID_PARAMETER);
    return messageBoxResult;
}

namespace Win32Compat::Testing {

std::vector<MessageBoxRecord> TakeMessageBoxes()
{
    std::lock_guard lock(messageBoxMutex);
    return std::exchange(shownMessageBoxes, {});
}

void SetMessageBoxResult(int result)
{
    std::lock_guard lock(messageBoxMutex);
    messageBoxResult = result;
}

} // namespace Win32Compat::Testing
