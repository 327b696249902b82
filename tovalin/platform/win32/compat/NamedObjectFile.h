#pragma once

// The state of a named event or mutex, shared by every process of the user
// that opened the name: a small file in the private object folder. Internal
// to the layer.
//
// Each process holding the object keeps a shared lock on the file's presence
// byte; the first to open a name that nobody holds (re)initialises it, so a
// name lives exactly as long as some process has it open, as on Windows.
// Changes go through pwrite, so that inotify tells waiters in any process.

#include "tovalin/platform/win32/compat/PrivateObjectFolder.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Win32Compat::Internal {

enum class NamedObjectKind : std::uint8_t {
    Event = 1,
    Mutex = 2,
};

class NamedObjectFile {
public:
    // Offsets of the state fields.
    static constexpr off_t EventManualReset = 8;
    static constexpr off_t EventSignalled = 9;
    static constexpr off_t MutexOwned = 16;
    static constexpr off_t MutexAbandoned = 17;
    static constexpr off_t MutexOwnerProcess = 20; // u32
    static constexpr off_t MutexOwnerStart = 24;   // u64, the owner's start time

    struct Opened {
        std::unique_ptr<NamedObjectFile> file;
        bool created = false;
    };

    // Opens (or creates, writing `initialState` after the header) the named
    // object. Null with the last error set: ERROR_INVALID_HANDLE when the
    // name belongs to an object of another kind.
    static Opened Open(std::u16string_view name, NamedObjectKind kind, const void* initialState,
        std::size_t initialStateSize);

    ~NamedObjectFile();
    NamedObjectFile(const NamedObjectFile&) = delete;
    NamedObjectFile& operator=(const NamedObjectFile&) = delete;

    int Descriptor() const { return m_file.Get(); }

    // Serialises changes of the state between processes; held only briefly.
    class StateLock {
    public:
        explicit StateLock(const NamedObjectFile& file);
        ~StateLock();
        StateLock(const StateLock&) = delete;
        StateLock& operator=(const StateLock&) = delete;

    private:
        int m_descriptor;
    };

    std::uint8_t ReadByte(off_t offset) const;
    void WriteByte(off_t offset, std::uint8_t value) const;
    bool Read(off_t offset, void* data, std::size_t size) const;
    void Write(off_t offset, const void* data, std::size_t size) const;

private:
    NamedObjectFile(UniqueDescriptor file, std::string fileName) : m_file(std::move(file)), m_fileName(std::move(fileName)) {}

    UniqueDescriptor m_file;
    std::string m_fileName;
};

// What tells a process from a later one with its number: its start time
// (from /proc) plus one, or 0 when the process does not exist or is a
// zombie, a process that ended.
std::uint64_t ProcessStartTime(DWORD processId);

} // namespace Win32Compat::Internal
