/*
 * Opens regular files through the Win32 call, turns the handle into a C-runtime descriptor and
 * serves it through buffered standard streams. OpenNativeFile reports errors as codes and passes a
 * good descriptor to its caller; the stream built over it closes it in its buffer's destructor.
 * Input refills one fixed buffer and drops it after a seek. Output gathers small writes, and
 * FlushPending empties the buffer before a large write, a seek or the close, so bytes reach the
 * file in the order they were written.
 */
#include "tovalin/services/storage/NativeFileStream.h"

#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/services/storage/StorageFileSystem.h"
#include "tovalin/services/storage/StoragePathHelpers.h"

#include <cstring>
#include <unistd.h>

namespace Tovalin {

namespace Internal {

namespace {

std::streampos SeekDescriptor(int descriptor, std::streamoff offset, std::ios_base::seekdir direction)
{
    const int whence = direction == std::ios_base::beg ? SEEK_SET : direction == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(descriptor, static_cast<off_t>(offset), whence);
    return position < 0 ? std::streampos(std::streamoff(-1)) : std::streampos(static_cast<std::streamoff>(position));
}

} // namespace

NativeInputFileBuffer::~NativeInputFileBuffer()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

NativeInputFileBuffer::int_type NativeInputFileBuffer::underflow()
{
    // A call may come while characters are still unread; reading now would overwrite them.
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    const std::int64_t count = ReadRetrying(m_descriptor, m_buffer.data(), m_buffer.size());
    // End of file and a read error both end as eof. The get area stays empty, so a later call
    // tries the read again.
    if (count <= 0)
        return traits_type::eof();
    setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + count);
    return traits_type::to_int_type(*gptr());
}

// With 16384 bytes buffered and 100 of them taken, tellg asks for 0 from the current place: offset
// becomes -16284 and lseek lands on 100.
NativeInputFileBuffer::pos_type NativeInputFileBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
    std::ios_base::openmode)
{
    // The descriptor stands past the buffered bytes; the reader stands before the unread ones.
    if (direction == std::ios_base::cur)
        offset -= egptr() - gptr();
    const pos_type position = SeekDescriptor(m_descriptor, offset, direction);
    // The buffered bytes belong to the old position, so a successful seek, even a plain tellg,
    // empties the get area. After a failed seek the descriptor has not moved and the buffer still
    // matches it.
    if (position != pos_type(off_type(-1)))
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data());
    return position;
}

NativeInputFileBuffer::pos_type NativeInputFileBuffer::seekpos(pos_type position, std::ios_base::openmode mode)
{
    return seekoff(off_type(position), std::ios_base::beg, mode);
}

NativeOutputFileBuffer::NativeOutputFileBuffer(int descriptor) : m_descriptor(descriptor)
{
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
}

NativeOutputFileBuffer::~NativeOutputFileBuffer()
{
    FlushPending();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool NativeOutputFileBuffer::FlushPending()
{
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    const std::size_t written = pending == 0 ? 0 : WriteFully(m_descriptor, pbase(), pending);
    const std::size_t remaining = pending - written;
    // The ranges can overlap, hence memmove. With 100 bytes pending and 30 written, the last 70
    // move to the front; when nothing was written they are already there.
    if (remaining != 0 && written != 0)
        std::memmove(m_buffer.data(), m_buffer.data() + written, remaining);
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    // setp put the write position back at the start; this moves it behind the kept tail, so the
    // next flush sends those bytes first.
    pbump(static_cast<int>(remaining));
    return remaining == 0;
}

NativeOutputFileBuffer::int_type NativeOutputFileBuffer::overflow(int_type character)
{
    // After a partial flush the character is not taken, although there may be room by now. Past
    // this check the buffer is empty, so the store below cannot overrun it.
    if (!FlushPending())
        return traits_type::eof();
    // An eof argument asks for a flush alone; not_eof turns it into a value that does not read as
    // failure.
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    *pptr() = traits_type::to_char_type(character);
    pbump(1);
    return character;
}

std::streamsize NativeOutputFileBuffer::xsputn(const char_type* data, std::streamsize count)
{
    if (count <= 0)
        return 0;
    if (epptr() - pptr() >= count) {
        std::memcpy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    // Older bytes must reach the file before these. Returning 0 tells the caller that none of the
    // new data was taken.
    if (!FlushPending())
        return 0;
    // A block of 16384 bytes or more skips the buffer and may return a short count; one of 16383
    // bytes is copied and waits for the next flush.
    if (static_cast<std::size_t>(count) >= m_buffer.size())
        return static_cast<std::streamsize>(WriteFully(m_descriptor, data, static_cast<std::size_t>(count)));
    std::memcpy(pptr(), data, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
}

NativeOutputFileBuffer::pos_type NativeOutputFileBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
    std::ios_base::openmode)
{
    // Pending bytes belong at the old position, so they are written before the descriptor moves;
    // if that fails, the seek is not tried.
    if (!FlushPending())
        return pos_type(off_type(-1));
    return SeekDescriptor(m_descriptor, offset, direction);
}

NativeOutputFileBuffer::pos_type NativeOutputFileBuffer::seekpos(pos_type position, std::ios_base::openmode mode)
{
    return seekoff(off_type(position), std::ios_base::beg, mode);
}

int NativeOutputFileBuffer::sync()
{
    return FlushPending() ? 0 : -1;
}

} // namespace Internal

NativeInputFileStream::NativeInputFileStream(int descriptor) : std::istream(nullptr), m_buffer(descriptor)
{
    // The base is built before m_buffer exists, so it starts with a null buffer, which sets
    // badbit. Setting the real buffer here also clears that state.
    rdbuf(&m_buffer);
}

NativeOutputFileStream::NativeOutputFileStream(int descriptor) : std::ostream(nullptr), m_buffer(descriptor)
{
    rdbuf(&m_buffer);
}

namespace Internal {

namespace {

NativeFileOpening OpeningError(std::error_code error)
{
    return {-1, error};
}

} // namespace

// The handle is closed directly on failures up to the conversion; from then on the descriptor owns
// it, and closing the descriptor closes both.
NativeFileOpening OpenNativeFile(const std::string& path, bool forWriting, StorageWriteMode mode)
{
    std::u16string systemPath;
    if (std::error_code error = ToSystemPath(path, systemPath))
        return OpeningError(error);
    const bool appends = forWriting && mode == StorageWriteMode::Append;
    DWORD access = GENERIC_READ | FILE_READ_ATTRIBUTES;
    if (forWriting)
        access = appends ? (FILE_READ_ATTRIBUTES | FILE_APPEND_DATA) : (GENERIC_WRITE | FILE_READ_ATTRIBUTES);
    // A missing file is created only for writing, and an existing one keeps its content at this
    // point. The reparse flag opens a link itself, so the attribute check below can see and refuse
    // it.
    HANDLE handle = CreateFileW(systemPath.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, forWriting ? OPEN_ALWAYS : OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return OpeningError(LastSystemError());

    FILE_ATTRIBUTE_TAG_INFO info {};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof(info))) {
        // The error is read before CloseHandle, which may replace the last error.
        const std::error_code error = LastSystemError();
        CloseHandle(handle);
        return OpeningError(error);
    }
    if ((info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(handle);
        return OpeningError(std::make_error_code(std::errc::operation_not_supported));
    }

    int flags = _O_BINARY | (forWriting ? _O_WRONLY : _O_RDONLY);
    if (appends)
        flags |= _O_APPEND;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (descriptor < 0) {
        const std::error_code error = ErrnoError(errno);
        CloseHandle(handle);
        return OpeningError(error);
    }
    // Truncation waits until the object is known to be a regular file, so a refused one is not
    // altered.
    if (forWriting && mode == StorageWriteMode::Truncate && ::ftruncate(descriptor, 0) != 0) {
        const std::error_code error = ErrnoError(errno);
        ::close(descriptor);
        return OpeningError(error);
    }
    return {descriptor, {}};
}

} // namespace Internal

} // namespace Tovalin
