#include "tovalin/platform/win32/compat/ShellDropFiles.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Win32Compat::Internal {
namespace {

// One path of a file list, as offsets into the block's bytes.
struct DropPathSpan {
    std::size_t offset = 0;
    std::size_t units = 0;
};

// Where the walk of one thread's last list left off, so that reading a list
// path by path is linear rather than quadratic in its length.
struct DropWalkResume {
    HGLOBAL memory = nullptr;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    UINT index = 0;
    std::size_t offset = 0;
};

thread_local DropWalkResume dropWalkResume;

// Walks the list of a DROPFILES block, trusting nothing in it: a header or
// list offset outside the block, or a list without its final terminator,
// ends the walk at the block's end. Calls visit(index, span) per path from
// path `from` on until it returns false; returns the number of paths seen.
template <typename Visit>
UINT WalkDropPaths(HGLOBAL memory, const unsigned char* bytes, std::size_t size, bool& wide, UINT from, Visit&& visit)
{
    if (size < sizeof(DROPFILES))
        return 0;
    DROPFILES header;
    std::memcpy(&header, bytes, sizeof header);
    wide = header.fWide != 0;
    const std::size_t unitSize = wide ? 2 : 1;
    std::size_t offset = header.pFiles;
    if (offset < sizeof(DROPFILES) || offset > size)
        return 0;
    UINT index = 0;
    const DropWalkResume& resume = dropWalkResume;
    // A resume point must follow a terminator; anything else is a new list.
    if (from > 0 && resume.memory == memory && resume.bytes == bytes && resume.size == size && resume.index <= from
        && resume.offset >= offset + unitSize && resume.offset <= size && bytes[resume.offset - 1] == 0
        && (unitSize == 1 || bytes[resume.offset - 2] == 0)) {
        index = resume.index;
        offset = resume.offset;
    }
    while (offset + unitSize <= size) {
        std::size_t end = offset;
        bool terminated = false;
        while (end + unitSize <= size) {
            const bool zero = wide ? (bytes[end] == 0 && bytes[end + 1] == 0) : bytes[end] == 0;
            if (zero) {
                terminated = true;
                break;
            }
            end += unitSize;
        }
        const std::size_t units = (end - offset) / unitSize;
        // The empty string after the last path closes the list.
        if (units == 0)
            break;
        if (!visit(index, DropPathSpan { offset, units })) {
            if (terminated)
                dropWalkResume = DropWalkResume { memory, bytes, size, index + 1, end + unitSize };
            return index + 1;
        }
        ++index;
        if (!terminated || index == 0xFFFFFFFFu)
            break;
        offset = end + unitSize;
    }
    return index;
}

std::u16string DropPathText(const unsigned char* bytes, const DropPathSpan& span, bool wide)
{
    std::u16string text(span.units, u'\0');
    for (std::size_t unit = 0; unit < span.units; ++unit) {
        if (wide) {
            char16_t value;
            std::memcpy(&value, bytes + span.offset + unit * 2, 2);
            text[unit] = value;
        } else {
            // Narrow lists are in the ANSI code page; Latin-1 here.
            text[unit] = static_cast<char16_t>(bytes[span.offset + unit]);
        }
    }
    return text;
}

} // namespace
} // namespace Win32Compat::Internal

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size)
{
    namespace Internal = Win32Compat::Internal;
    const HGLOBAL memory = reinterpret_cast<HGLOBAL>(drop);
    const SIZE_T blockSize = GlobalSize(memory);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(memory));
    if (bytes == nullptr)
        return 0;
    bool wide = true;
    UINT result = 0;
    if (index == 0xFFFFFFFFu) {
        result = Internal::WalkDropPaths(memory, bytes, blockSize, wide, 0,
            [](UINT, const Internal::DropPathSpan&) { return true; });
    } else {
        Internal::WalkDropPaths(memory, bytes, blockSize, wide, index, [&](UINT current, const Internal::DropPathSpan& span) {
            if (current != index)
                return true;
            const std::u16string path = Internal::DropPathText(bytes, span, wide);
            if (file == nullptr) {
                result = static_cast<UINT>(std::min<std::size_t>(path.size(), 0xFFFFFFFEu));
            } else if (size > 0) {
                const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
                std::copy_n(path.data(), copied, file);
                file[copied] = u'\0';
                result = static_cast<UINT>(copied);
            }
            return false;
        });
    }
    GlobalUnlock(memory);
    return result;
}

void DragFinish(HDROP drop)
{
    GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}
