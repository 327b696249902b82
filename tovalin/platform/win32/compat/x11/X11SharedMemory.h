#pragma once

// Memory shared with the X server (MIT-SHM): an image placed here reaches the
// server, or comes back from it, without passing through the socket.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Win32Compat::Internal {

class X11SharedMemory {
public:
    // Whether this connection can share memory: the server has MIT-SHM and
    // runs on this machine (reached through a local socket). Asks the server.
    static bool Usable(xcb_connection_t* connection);

    // A segment of at least `size` bytes attached to the server; null when
    // the memory cannot be had or the server refuses it. One round trip.
    static std::unique_ptr<X11SharedMemory> Create(xcb_connection_t* connection, std::size_t size, bool serverWrites);
    // Another owner's memory file of `size` bytes, mapped at `data`, attached
    // for the server to write (MIT-SHM 1.2 only); the attachment ends with
    // the object, the memory stays its owner's. Null when the server
    // refuses it. One round trip or two.
    static std::unique_ptr<X11SharedMemory> AttachFile(
        xcb_connection_t* connection, int file, std::uint8_t* data, std::size_t size);

    ~X11SharedMemory();
    X11SharedMemory(const X11SharedMemory&) = delete;
    X11SharedMemory& operator=(const X11SharedMemory&) = delete;

    xcb_shm_seg_t Id() const { return m_id; }
    std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    enum class Memory { SystemV, MappedFile, Borrowed };

    X11SharedMemory(xcb_connection_t* connection, xcb_shm_seg_t id, std::uint8_t* data, std::size_t size, Memory memory);

    xcb_connection_t* m_connection = nullptr;
    xcb_shm_seg_t m_id = 0;
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    Memory m_memory = Memory::SystemV;
};

} // namespace Win32Compat::Internal
