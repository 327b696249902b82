#include "tovalin/platform/win32/compat/x11/X11SharedMemory.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace Win32Compat::Internal {

namespace {

struct X11ShmVersion {
    bool present = false;
    // MIT-SHM 1.2 takes a file descriptor instead of a System V id.
    bool takesFiles = false;
};

X11ShmVersion X11ShmQueryVersion(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0)
        return {};
    xcb_shm_query_version_reply_t* reply
        = xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
    if (reply == nullptr)
        return {};
    X11ShmVersion version { true,
        reply->major_version > 1 || (reply->major_version == 1 && reply->minor_version >= 2) };
    std::free(reply);
    return version;
}

bool X11ShmLocalConnection(xcb_connection_t* connection)
{
    // A server elsewhere would attach a segment of its own machine that
    // happens to have the same id: only a local socket shares memory.
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    const int socket = xcb_get_file_descriptor(connection);
    return socket >= 0 && getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0
        && address.ss_family == AF_UNIX;
}

std::size_t X11ShmRoundToPages(std::size_t size)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

} // namespace

bool X11SharedMemory::Usable(xcb_connection_t* connection)
{
    return X11ShmLocalConnection(connection) && X11ShmQueryVersion(connection).present;
}

std::unique_ptr<X11SharedMemory> X11SharedMemory::Create(
    xcb_connection_t* connection, std::size_t size, bool serverWrites)
{
    if (size == 0)
        return nullptr;
    size = X11ShmRoundToPages(size);
    const X11ShmVersion version = X11ShmQueryVersion(connection);
    if (!version.present)
        return nullptr;
    const xcb_shm_seg_t id = xcb_generate_id(connection);
    const std::uint8_t readOnly = serverWrites ? 0 : 1;
    if (version.takesFiles) {
        const int file = memfd_create("tovalin-x11-pixels", MFD_CLOEXEC);
        if (file < 0)
            return nullptr;
        void* data = MAP_FAILED;
        if (ftruncate(file, static_cast<off_t>(size)) == 0)
            data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        if (data == MAP_FAILED) {
            close(file);
            return nullptr;
        }
        // xcb closes the descriptor once it is sent; the mapping stays.
        xcb_generic_error_t* error
            = xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, id, file, readOnly));
        if (error == nullptr)
            return std::unique_ptr<X11SharedMemory>(
                new X11SharedMemory(connection, id, static_cast<std::uint8_t*>(data), size, Memory::MappedFile));
        std::free(error);
        munmap(data, size);
        return nullptr;
    }
    const int segment = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (segment < 0)
        return nullptr;
    void* data = shmat(segment, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(segment, IPC_RMID, nullptr);
        return nullptr;
    }
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_shm_attach_checked(connection, id, static_cast<std::uint32_t>(segment), readOnly));
    // Attached (or refused): the segment goes when both sides detach.
    shmctl(segment, IPC_RMID, nullptr);
    if (error == nullptr)
        return std::unique_ptr<X11SharedMemory>(
            new X11SharedMemory(connection, id, static_cast<std::uint8_t*>(data), size, Memory::SystemV));
    std::free(error);
    shmdt(data);
    return nullptr;
}

std::unique_ptr<X11SharedMemory> X11SharedMemory::AttachFile(
    xcb_connection_t* connection, int file, std::uint8_t* data, std::size_t size)
{
    if (file < 0 || data == nullptr || size == 0 || !X11ShmQueryVersion(connection).takesFiles)
        return nullptr;
    // xcb closes the descriptor it sends: the owner keeps its own.
    const int sent = fcntl(file, F_DUPFD_CLOEXEC, 0);
    if (sent < 0)
        return nullptr;
    const xcb_shm_seg_t id = xcb_generate_id(connection);
    xcb_generic_error_t* error = xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, id, sent, 0));
    if (error != nullptr) {
        std::free(error);
        return nullptr;
    }
    return std::unique_ptr<X11SharedMemory>(new X11SharedMemory(connection, id, data, size, Memory::Borrowed));
}

X11SharedMemory::X11SharedMemory(
    xcb_connection_t* connection, xcb_shm_seg_t id, std::uint8_t* data, std::size_t size, Memory memory)
    : m_connection(connection)
    , m_id(id)
    , m_data(data)
    , m_size(size)
    , m_memory(memory)
{
}

X11SharedMemory::~X11SharedMemory()
{
    // The server drops the segment once it has processed the requests sent
    // before; the memory may go at once, as nothing reads it afterwards.
    xcb_shm_detach(m_connection, m_id);
    xcb_flush(m_connection);
    if (m_memory == Memory::MappedFile)
        munmap(m_data, m_size);
    else if (m_memory == Memory::SystemV)
        shmdt(m_data);
}

} // namespace Win32Compat::Internal
