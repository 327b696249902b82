/*
 * Looks up the English text of a system error in a constant table and hands it out through
 * FormatMessageW, in the caller's buffer or in a block from LocalAlloc. The local heap is the C
 * heap: LocalAlloc uses malloc or calloc and LocalFree uses free, so an allocated message goes
 * back through LocalFree. FormatMessageW checks the flags, the language and the message id in that
 * order, and the first check that fails sets the last error and returns 0.
 */
#include "tovalin/platform/win32/compat/FormatMessage.h"

#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// One row of the table. The text carries no line ending, since FormatMessageW appends the one the
// width asks for.
struct SystemMessage {
    DWORD id;
    std::u16string_view text;
};

// The English texts Windows gives for the errors this layer reports.
constexpr SystemMessage SystemMessages[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command."},
    {ERROR_NOT_SAME_DEVICE, u"The system cannot move the file to a different disk drive."},
    {ERROR_WRITE_PROTECT, u"The media is write protected."},
    {ERROR_BAD_LENGTH, u"The program issued a command but the command length is incorrect."},
    {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended."},
    {ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {ERROR_SEM_TIMEOUT, u"The semaphore timeout period has expired."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, u"The directory is not empty."},
    {ERROR_BUSY, u"The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long."},
    {ERROR_PIPE_BUSY, u"All pipe instances are busy."},
    {ERROR_NO_DATA, u"The pipe is being closed."},
    {ERROR_PIPE_NOT_CONNECTED, u"No process is on the other end of the pipe."},
    {ERROR_MORE_DATA, u"More data is available."},
    {WAIT_TIMEOUT, u"The wait operation timed out."},
    {ERROR_DIRECTORY, u"The directory name is invalid."},
    {ERROR_NOT_OWNER, u"Attempt to release mutex not owned by caller."},
    {ERROR_OPERATION_ABORTED,
        u"The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_INCOMPLETE, u"Overlapped I/O event is not in a signaled state."},
    {ERROR_IO_PENDING, u"Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, u"Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, u"Invalid flags."},
    {ERROR_NOTIFY_ENUM_DIR,
        u"A notify change request is being completed and the information is not being returned in the caller's "
        u"buffer. The caller now needs to enumerate the files to find the changes."},
    {ERROR_NO_UNICODE_TRANSLATION, u"No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_IO_DEVICE, u"The request could not be performed because of an I/O device error."},
    {ERROR_NOT_FOUND, u"Element not found."},
    {ERROR_PRIVILEGE_NOT_HELD, u"A required privilege is not held by the client."},
};

// The low 10 bits of a language id are the primary language and the sublanguage lies above them
// (see MAKELANGID), so any kind of English passes: 0x409 & 0x3FF is 9, LANG_ENGLISH, while 0x407
// gives 7 and is refused.
bool IsAvailableLanguage(DWORD languageId)
{
    const DWORD primary = languageId & 0x3FF;
    return languageId == 0 || primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

} // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    // LMEM_FIXED is 0 and needs no test; any bit left besides LMEM_ZEROINIT asks for a kind of
    // block not offered here.
    if ((flags & ~LMEM_ZEROINIT) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A request for 0 bytes takes 1, because malloc(0) may return null, which would read as a
    // failure.
    void* block = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(std::max<SIZE_T>(bytes, 1), 1)
                                               : std::malloc(std::max<SIZE_T>(bytes, 1));
    if (block == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HLOCAL LocalFree(HLOCAL memory)
{
    // free ignores null, so freeing a null handle does nothing.
    std::free(memory);
    return nullptr;
}

// Builds the whole text, ending included, before it writes anything, so both ways of output know
// the exact length. The source and the arguments are never read, as the table's texts hold no
// inserts.
DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
    va_list*)
{
    // The low byte of the flags is a number, not a set of bits: 0 keeps the line break, 0xFF turns
    // it into a space, and the values between are refused below.
    const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    // The buffer may not be null in either mode: with FORMAT_MESSAGE_ALLOCATE_BUFFER it is where
    // the block's address is written.
    if ((flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) != 0
        || (flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK)
        || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!IsAvailableLanguage(languageId)) {
        SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
        return 0;
    }
    // The search relies on no order, so a new row may go anywhere; of two rows with one id the
    // first wins.
    const auto found = std::find_if(std::begin(SystemMessages), std::end(SystemMessages),
        [messageId](const SystemMessage& message) { return message.id == messageId; });
    if (found == std::end(SystemMessages)) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    std::u16string text(found->text);
    // "Access is denied." has 17 characters, so it becomes 19 with the line break and 18 with the
    // space.
    text += width == FORMAT_MESSAGE_MAX_WIDTH_MASK ? u" " : u"\r\n";

    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        // Here size is a minimum: for 19 characters a size of 0 gives a block of 20 and a size of
        // 64 a block of 64.
        const std::size_t characters = std::max<std::size_t>(text.size() + 1, size);
        // On failure LocalAlloc has already set the last error, and the caller's pointer stays as
        // it was.
        auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, characters * sizeof(WCHAR)));
        if (block == nullptr)
            return 0;
        std::memcpy(block, text.data(), text.size() * sizeof(WCHAR));
        block[text.size()] = u'\0';
        *reinterpret_cast<LPWSTR*>(buffer) = block;
    } else {
        // The terminator needs room too: 19 characters fit a size of 20 but not 19. Nothing is
        // written when the text does not fit.
        if (text.size() + 1 > size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
        buffer[text.size()] = u'\0';
    }
    // Success overwrites the last error, so a caller must fetch the error it asks about before
    // this call.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}
