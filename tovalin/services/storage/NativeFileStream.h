#pragma once

// Buffered standard streams over a C-runtime file descriptor, handed out by
// the storage unit's OpenRead and OpenWrite. Each stream owns its
// descriptor; the last reference closes the file.

#include "tovalin/services/storage/StorageItemProperties.h"

#include <array>
#include <cstddef>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

namespace Tovalin {

namespace Internal {

inline constexpr std::size_t NativeFileBufferSize = 16384;

class NativeInputFileBuffer final : public std::streambuf {
public:
    explicit NativeInputFileBuffer(int descriptor) : m_descriptor(descriptor) {}
    ~NativeInputFileBuffer() override;

    NativeInputFileBuffer(const NativeInputFileBuffer&) = delete;
    NativeInputFileBuffer& operator=(const NativeInputFileBuffer&) = delete;

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

private:
    int m_descriptor = -1;
    std::array<char, NativeFileBufferSize> m_buffer {};
};

class NativeOutputFileBuffer final : public std::streambuf {
public:
    explicit NativeOutputFileBuffer(int descriptor);
    // Flushes what is pending and closes the file. A write error that only
    // this last flush meets is lost: callers that must know flush first.
    ~NativeOutputFileBuffer() override;

    NativeOutputFileBuffer(const NativeOutputFileBuffer&) = delete;
    NativeOutputFileBuffer& operator=(const NativeOutputFileBuffer&) = delete;

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char_type* data, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;
    int sync() override;

private:
    // Writes the put area; an unwritten tail stays pending at the start of
    // the buffer. True only when everything was written.
    bool FlushPending();

    int m_descriptor = -1;
    std::array<char, NativeFileBufferSize> m_buffer {};
};

} // namespace Internal

class NativeInputFileStream final : public std::istream {
public:
    explicit NativeInputFileStream(int descriptor);

private:
    Internal::NativeInputFileBuffer m_buffer;
};

class NativeOutputFileStream final : public std::ostream {
public:
    explicit NativeOutputFileStream(int descriptor);

private:
    Internal::NativeOutputFileBuffer m_buffer;
};

namespace Internal {

struct NativeFileOpening {
    int descriptor = -1;
    std::error_code error;
};

// Opens a regular file as a C-runtime descriptor, sharing it fully with
// others. A directory or a symbolic link is never opened through: both give
// operation not supported.
NativeFileOpening OpenNativeFile(const std::string& path, bool forWriting, StorageWriteMode mode);

} // namespace Internal

} // namespace Tovalin
