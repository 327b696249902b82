#include "tovalin/platform/win32/compat/NamedPipes.h"

#include "tovalin/platform/win32/compat/DirectoryWatch.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/IoCompletionPort.h"
#include "tovalin/platform/win32/compat/KernelObjectTable.h"
#include "tovalin/platform/win32/compat/KernelObjectsTesting.h"
#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/OverlappedStatus.h"
#include "tovalin/platform/win32/compat/PrivateObjectFolder.h"
#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/Synchronization.h"
#include "tovalin/platform/win32/compat/SynchronizationObjects.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Win32Compat::Internal::EventObject;
using Win32Compat::Internal::KernelLock;
using Win32Compat::Internal::LockFileByte;
using Win32Compat::Internal::PendingOperation;
using Win32Compat::Internal::UniqueDescriptor;
using Win32Compat::Internal::WaitDescriptors;

constexpr std::u16string_view PipeNamePrefix = u"\\\\.\\pipe\\";
// Every message carries one byte before its data, so that an empty message
// is never mistaken for the end of the connection.
constexpr unsigned char PipeMessageHeader = 'M';

// The registry file of a pipe name: byte 0 serialises instance creation,
// byte 1 + k is locked by the process holding instance k, and the fields
// below record what the first instance set and which instances listen.
constexpr off_t PipeCreationLock = 0;
constexpr off_t PipeSlotLockBase = 1;
constexpr off_t PipeMaxInstancesField = 512;
constexpr off_t PipeDefaultTimeOutField = 516;
constexpr off_t PipeListeningFlagBase = 768;
// One lock byte per slot orders a server's start of listening against a
// client's connect-and-mark-taken.
constexpr off_t PipeListeningLockBase = 1024;
constexpr DWORD PipeSlotCount = PIPE_UNLIMITED_INSTANCES;
// Windows' wait when a pipe's default time-out is 0.
constexpr DWORD PipeDefaultWaitMs = 50;

std::mutex simulatedPeerUidMutex;
std::optional<std::uint32_t> simulatedPeerUid;

// Whether another open of the registry holds instance locks in [start, start + length).
bool IsSlotRangeHeld(int registry, off_t start, off_t length)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(registry, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool IsSlotLive(int registry, DWORD slot)
{
    return IsSlotRangeHeld(registry, PipeSlotLockBase + static_cast<off_t>(slot), 1);
}

bool AnySlotLive(int registry)
{
    return IsSlotRangeHeld(registry, PipeSlotLockBase, PipeSlotCount);
}

std::uint32_t ReadRegistryField(int registry, off_t offset)
{
    std::uint32_t value = 0;
    if (::pread(registry, &value, sizeof(value), offset) != static_cast<ssize_t>(sizeof(value)))
        return 0;
    return value;
}

void WriteRegistry(int registry, off_t offset, const void* data, std::size_t size)
{
    [[maybe_unused]] const ssize_t written = ::pwrite(registry, data, size, offset);
}

void SetListeningFlag(int registry, DWORD slot, bool listening)
{
    const unsigned char value = listening ? 1 : 0;
    WriteRegistry(registry, PipeListeningFlagBase + static_cast<off_t>(slot), &value, 1);
}

// Holds a slot's listening lock for its lifetime (an open-file-description
// lock, so threads of one process exclude each other too).
class PipeListeningLock {
public:
    PipeListeningLock(int registry, DWORD slot)
        : m_registry(registry)
        , m_offset(PipeListeningLockBase + static_cast<off_t>(slot))
    {
        LockFileByte(m_registry, m_offset, F_WRLCK, true);
    }
    ~PipeListeningLock() { LockFileByte(m_registry, m_offset, F_UNLCK, false); }

    PipeListeningLock(const PipeListeningLock&) = delete;
    PipeListeningLock& operator=(const PipeListeningLock&) = delete;

private:
    int m_registry;
    off_t m_offset;
};

bool IsListeningFlagSet(int registry, DWORD slot)
{
    unsigned char value = 0;
    return ::pread(registry, &value, 1, PipeListeningFlagBase + static_cast<off_t>(slot)) == 1 && value != 0;
}

// The part of a pipe name after "\\.\pipe\", case-folded as Windows
// compares pipe names; none when the name is not a pipe name.
std::optional<std::u16string> PipeObjectName(LPCWSTR name)
{
    if (!Win32Compat::Internal::IsPipeName(name))
        return std::nullopt;
    std::u16string rest(std::u16string_view(name).substr(PipeNamePrefix.size()));
    if (rest.empty())
        return std::nullopt;
    for (char16_t& unit : rest) {
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    return rest;
}

std::string PipeBaseName(const std::u16string& objectName)
{
    return Win32Compat::Internal::ObjectFileName("p-", objectName);
}

std::string PipeSocketName(const std::string& baseName, DWORD slot)
{
    return baseName + "." + std::to_string(slot);
}

bool IsOwnRegularFile(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

std::optional<sockaddr_un> SocketAddress(int folder, const std::string& socketName)
{
    const std::string path = Win32Compat::Internal::PathInFolder(folder, socketName);
    sockaddr_un address {};
    if (path.size() >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

struct PeerIdentity {
    bool valid = false;
    DWORD processId = 0;
    std::uint32_t uid = 0;
};

PeerIdentity PeerOf(int socket)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return {};
    PeerIdentity peer {true, static_cast<DWORD>(credentials.pid), static_cast<std::uint32_t>(credentials.uid)};
    std::lock_guard lock(simulatedPeerUidMutex);
    if (simulatedPeerUid)
        peer.uid = *simulatedPeerUid;
    return peer;
}

bool IsSameUser(const PeerIdentity& peer)
{
    return peer.valid && peer.uid == static_cast<std::uint32_t>(::geteuid());
}

DWORD SessionOf(DWORD processId)
{
    DWORD session = 0;
    if (!ProcessIdToSessionId(processId, &session))
        return 1;
    return session;
}

struct IoResult {
    bool done = false;
    DWORD error = ERROR_SUCCESS;
    DWORD bytes = 0;
};

IoResult IoDone(DWORD error, DWORD bytes = 0)
{
    return {true, error, bytes};
}

class PipeEnd;

class PipeOperation final : public PendingOperation, public std::enable_shared_from_this<PipeOperation> {
public:
    enum class Kind { Connect, Read, Write };

    PipeOperation(Kind kind, std::weak_ptr<PipeEnd> pipe, OVERLAPPED* overlapped, std::shared_ptr<EventObject> event)
        : kind(kind), pipe(std::move(pipe)), overlapped(overlapped), event(std::move(event))
    {
    }

    void Progress() override;
    void AddWaitDescriptors(WaitDescriptors& descriptors) const override;

    const Kind kind;
    const std::weak_ptr<PipeEnd> pipe;
    OVERLAPPED* const overlapped;
    const std::shared_ptr<EventObject> event;
    void* readBuffer = nullptr;
    DWORD readSize = 0;
    std::vector<unsigned char> writeData;
};

// Either end of a pipe instance; every member expects the kernel lock.
class PipeEnd : public Win32Compat::Internal::KernelObject, public std::enable_shared_from_this<PipeEnd> {
public:
    PipeEnd(bool overlappedHandle, bool canRead, bool canWrite)
        : overlappedHandle(overlappedHandle), canRead(canRead), canWrite(canWrite)
    {
    }

    virtual bool IsServer() const = 0;
    virtual IoResult TryConnect() { return IoDone(ERROR_INVALID_FUNCTION); }
    // Why I/O cannot run while there is no connection.
    virtual DWORD UnconnectedError() const { return ERROR_BROKEN_PIPE; }
    virtual int ConnectDescriptor() const { return -1; }

    IoResult TryRead(void* buffer, DWORD size);
    IoResult TryReadBytes(unsigned char* buffer, DWORD size);
    // Takes the next message whole into `rest`.
    enum class Receive { Message, WouldBlock, Broken };
    Receive ReceiveMessage();
    IoResult TryWrite(const unsigned char* data, DWORD size);
    IoResult Try(PipeOperation& operation);

    // Starts an overlapped operation; completes it at once when it can.
    BOOL Start(const std::shared_ptr<PipeOperation>& operation, LPDWORD transferred);
    void Complete(PipeOperation& operation, IoResult result);
    std::shared_ptr<PipeOperation> Find(const OVERLAPPED* overlapped) const;
    // Ends every pending operation of `overlapped` (all when null) with
    // `error`; false when there was none.
    bool CancelOperations(const OVERLAPPED* overlapped, DWORD error);

    const bool overlappedHandle;
    const bool canRead;
    const bool canWrite;
    // In byte-read mode a read takes whatever bytes there are, across
    // message ends, and never reports ERROR_MORE_DATA.
    bool messageReadMode = false;
    // Whether `rest` holds (part of) a message; it may be empty.
    bool haveMessage = false;
    UniqueDescriptor connection;
    bool broken = false;
    // The unread rest of a message longer than the last read's buffer.
    std::vector<unsigned char> rest;
    DWORD peerProcess = 0;
    DWORD peerSession = 0;
    std::vector<std::shared_ptr<PipeOperation>> operations;
};

class PipeServer final : public PipeEnd {
public:
    enum class State { Listening, Connected, Disconnected };

    PipeServer(bool overlappedHandle, bool canRead, bool canWrite, UniqueDescriptor folder, UniqueDescriptor registry,
        DWORD slot, std::string socketName)
        : PipeEnd(overlappedHandle, canRead, canWrite), m_folder(std::move(folder)), m_registry(std::move(registry)),
          m_slot(slot), m_socketName(std::move(socketName))
    {
    }

    ~PipeServer() override { Shut(); }

    BOOL HandleClosed() override
    {
        std::lock_guard lock(KernelLock());
        CancelOperations(nullptr, ERROR_OPERATION_ABORTED);
        Shut();
        return TRUE;
    }

    bool IsServer() const override { return true; }

    DWORD UnconnectedError() const override
    {
        return state == State::Listening ? ERROR_PIPE_LISTENING : ERROR_PIPE_NOT_CONNECTED;
    }

    int ConnectDescriptor() const override { return m_listener.Get(); }

    // Opens the instance's socket to clients; errno on failure.
    bool StartListening()
    {
        // A client that connected to the previous listener marks the slot
        // taken under this lock; without it that mark could land after this
        // one and hide a listening instance from WaitNamedPipeW for good.
        const PipeListeningLock listening(m_registry.Get(), m_slot);
        ::unlinkat(m_folder.Get(), m_socketName.c_str(), 0);
        const std::optional<sockaddr_un> address = SocketAddress(m_folder.Get(), m_socketName);
        if (!address) {
            errno = ENAMETOOLONG;
            return false;
        }
        UniqueDescriptor listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!listener.Valid())
            return false;
        // A backlog of 0 lets exactly one client wait for the server: the
        // next one finds the instance busy, as on Windows.
        if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0
            || ::listen(listener.Get(), 0) != 0)
            return false;
        m_listener = std::move(listener);
        state = State::Listening;
        SetListeningFlag(m_registry.Get(), m_slot, true);
        return true;
    }

    IoResult TryConnect() override
    {
        if (state == State::Connected)
            return IoDone(ERROR_SUCCESS);
        if (!m_listener.Valid())
            return IoDone(ERROR_PIPE_NOT_CONNECTED);
        for (;;) {
            // Clients connect under this lock: none can slip into the
            // listener's queue between this accept and the listener's close,
            // where it would find itself connected and then cut off.
            std::optional<PipeListeningLock> listening(std::in_place, m_registry.Get(), m_slot);
            UniqueDescriptor client(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!client.Valid()) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return {};
            }
            const PeerIdentity peer = PeerOf(client.Get());
            // Another user's process never gets through, however it found the
            // socket; the instance goes on listening.
            if (!IsSameUser(peer)) {
                SetListeningFlag(m_registry.Get(), m_slot, true);
                continue;
            }
            StopListening();
            listening.reset();
            connection = std::move(client);
            peerProcess = peer.processId;
            peerSession = SessionOf(peer.processId);
            broken = false;
            rest.clear();
            haveMessage = false;
            state = State::Connected;
            return IoDone(ERROR_SUCCESS);
        }
    }

    void Disconnect()
    {
        CancelOperations(nullptr, ERROR_PIPE_NOT_CONNECTED);
        connection.Reset();
        rest.clear();
        haveMessage = false;
        broken = false;
        peerProcess = 0;
        peerSession = 0;
        StopListening();
        state = State::Disconnected;
    }

    State state = State::Listening;

private:
    void StopListening()
    {
        if (!m_listener.Valid())
            return;
        m_listener.Reset();
        SetListeningFlag(m_registry.Get(), m_slot, false);
    }

    void Shut()
    {
        connection.Reset();
        if (!m_registry.Valid())
            return;
        StopListening();
        ::unlinkat(m_folder.Get(), m_socketName.c_str(), 0);
        // The slot is released before the registry changes once more, so
        // that a WaitNamedPipeW woken by the change sees the instance gone.
        LockFileByte(m_registry.Get(), PipeSlotLockBase + static_cast<off_t>(m_slot), F_UNLCK, false);
        SetListeningFlag(m_registry.Get(), m_slot, false);
        m_registry.Reset();
    }

    UniqueDescriptor m_folder;
    UniqueDescriptor m_registry;
    const DWORD m_slot;
    const std::string m_socketName;
    UniqueDescriptor m_listener;
};

class PipeClient final : public PipeEnd {
public:
    PipeClient(bool overlappedHandle, bool canRead, bool canWrite, UniqueDescriptor socket, const PeerIdentity& server)
        : PipeEnd(overlappedHandle, canRead, canWrite)
    {
        connection = std::move(socket);
        peerProcess = server.processId;
        peerSession = SessionOf(server.processId);
    }

    BOOL HandleClosed() override
    {
        std::lock_guard lock(KernelLock());
        CancelOperations(nullptr, ERROR_OPERATION_ABORTED);
        connection.Reset();
        return TRUE;
    }

    bool IsServer() const override { return false; }
};

void PipeOperation::Progress()
{
    const std::shared_ptr<PipeEnd> owner = pipe.lock();
    if (!owner)
        return;
    const IoResult result = owner->Try(*this);
    if (result.done)
        owner->Complete(*this, result);
}

void PipeOperation::AddWaitDescriptors(WaitDescriptors& descriptors) const
{
    const std::shared_ptr<PipeEnd> owner = pipe.lock();
    if (!owner)
        return;
    if (kind == Kind::Connect) {
        if (owner->ConnectDescriptor() >= 0)
            descriptors.polls.push_back(pollfd {owner->ConnectDescriptor(), POLLIN, 0});
        return;
    }
    if (owner->connection.Valid())
        descriptors.polls.push_back(
            pollfd {owner->connection.Get(), static_cast<short>(kind == Kind::Read ? POLLIN : POLLOUT), 0});
}

PipeEnd::Receive PipeEnd::ReceiveMessage()
{
    const ssize_t length = ::recv(connection.Get(), nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0 && (errno == EAGAIN || errno == EINTR))
        return Receive::WouldBlock;
    std::vector<unsigned char> packet(length > 0 ? static_cast<std::size_t>(length) : 0);
    const ssize_t received = length <= 0 ? length : ::recv(connection.Get(), packet.data(), packet.size(), MSG_DONTWAIT);
    if (received < 0 && (errno == EAGAIN || errno == EINTR))
        return Receive::WouldBlock;
    if (received <= 0) {
        // The peer is gone (or sent nothing a pipe message could be).
        broken = true;
        return Receive::Broken;
    }
    // The header byte is the peer's and carries nothing: whatever it holds,
    // the rest is the message.
    rest.assign(packet.begin() + 1, packet.begin() + received);
    haveMessage = true;
    return Receive::Message;
}

IoResult PipeEnd::TryRead(void* buffer, DWORD size)
{
    auto* target = static_cast<unsigned char*>(buffer);
    if (!haveMessage) {
        if (!connection.Valid())
            return IoDone(UnconnectedError());
        if (broken)
            return IoDone(ERROR_BROKEN_PIPE);
        if (!messageReadMode)
            return TryReadBytes(target, size);
        const Receive received = ReceiveMessage();
        if (received == Receive::WouldBlock)
            return {};
        if (received == Receive::Broken)
            return IoDone(ERROR_BROKEN_PIPE);
    } else if (!messageReadMode) {
        return TryReadBytes(target, size);
    }
    const DWORD copied = static_cast<DWORD>(std::min<std::size_t>(rest.size(), size));
    std::copy_n(rest.begin(), copied, target);
    rest.erase(rest.begin(), rest.begin() + copied);
    haveMessage = !rest.empty();
    return IoDone(haveMessage ? ERROR_MORE_DATA : ERROR_SUCCESS, copied);
}

IoResult PipeEnd::TryReadBytes(unsigned char* buffer, DWORD size)
{
    DWORD copied = 0;
    while (copied < size) {
        if (!haveMessage) {
            if (!connection.Valid() || broken)
                break;
            const Receive received = ReceiveMessage();
            if (received == Receive::WouldBlock && copied == 0)
                return {};
            if (received != Receive::Message)
                break;
        }
        const DWORD taken = static_cast<DWORD>(std::min<std::size_t>(rest.size(), size - copied));
        std::copy_n(rest.begin(), taken, buffer + copied);
        rest.erase(rest.begin(), rest.begin() + taken);
        copied += taken;
        haveMessage = !rest.empty();
    }
    if (copied == 0 && size > 0)
        return IoDone(connection.Valid() ? ERROR_BROKEN_PIPE : UnconnectedError());
    return IoDone(ERROR_SUCCESS, copied);
}

IoResult PipeEnd::TryWrite(const unsigned char* data, DWORD size)
{
    if (!connection.Valid())
        return IoDone(UnconnectedError());
    if (broken)
        return IoDone(ERROR_BROKEN_PIPE);
    unsigned char header = PipeMessageHeader;
    iovec parts[2] = {{&header, 1}, {const_cast<unsigned char*>(data), size}};
    msghdr message {};
    message.msg_iov = parts;
    message.msg_iovlen = size == 0 ? 1 : 2;
    const ssize_t sent = ::sendmsg(connection.Get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0)
        return IoDone(ERROR_SUCCESS, size);
    if (errno == EAGAIN || errno == EINTR)
        return {};
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) {
        broken = true;
        return IoDone(ERROR_BROKEN_PIPE);
    }
    return IoDone(Win32Compat::ErrorFromErrno(errno));
}

IoResult PipeEnd::Try(PipeOperation& operation)
{
    switch (operation.kind) {
    case PipeOperation::Kind::Connect:
        return TryConnect();
    case PipeOperation::Kind::Read:
        return TryRead(operation.readBuffer, operation.readSize);
    case PipeOperation::Kind::Write:
        return TryWrite(operation.writeData.data(), static_cast<DWORD>(operation.writeData.size()));
    }
    return IoDone(ERROR_INVALID_FUNCTION);
}

BOOL PipeEnd::Start(const std::shared_ptr<PipeOperation>& operation, LPDWORD transferred)
{
    if (operation->event)
        operation->event->Reset();
    operation->overlapped->Internal = STATUS_PENDING;
    operation->overlapped->InternalHigh = 0;
    const IoResult result = Try(*operation);
    if (result.done) {
        Complete(*operation, result);
        if (transferred != nullptr)
            *transferred = result.bytes;
        if (result.error != ERROR_SUCCESS)
            return FailWithLastError(result.error);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    operations.push_back(operation);
    if (operation->event)
        operation->event->AttachOperation(operation);
    Win32Compat::Internal::AttachToCompletionPort(*this, operation);
    return FailWithLastError(ERROR_IO_PENDING);
}

void PipeEnd::Complete(PipeOperation& operation, IoResult result)
{
    operation.overlapped->Internal = Win32Compat::Internal::OverlappedStatusFromError(result.error);
    operation.overlapped->InternalHigh = result.bytes;
    std::erase_if(operations, [&operation](const std::shared_ptr<PipeOperation>& pending) {
        return pending.get() == &operation;
    });
    if (operation.event)
        operation.event->Set();
    Win32Compat::Internal::QueueIoCompletion(*this, operation.overlapped, result.error, result.bytes);
}

std::shared_ptr<PipeOperation> PipeEnd::Find(const OVERLAPPED* overlapped) const
{
    for (const std::shared_ptr<PipeOperation>& operation : operations) {
        if (operation->overlapped == overlapped)
            return operation;
    }
    return nullptr;
}

bool PipeEnd::CancelOperations(const OVERLAPPED* overlapped, DWORD error)
{
    std::vector<std::shared_ptr<PipeOperation>> cancelled;
    for (const std::shared_ptr<PipeOperation>& operation : operations) {
        if (overlapped == nullptr || operation->overlapped == overlapped)
            cancelled.push_back(operation);
    }
    for (const std::shared_ptr<PipeOperation>& operation : cancelled)
        Complete(*operation, IoDone(error));
    return !cancelled.empty();
}

std::shared_ptr<PipeEnd> FindPipe(HANDLE handle)
{
    return Win32Compat::Internal::FindKernelObjectOf<PipeEnd>(handle);
}

// The event of an OVERLAPPED record; false when hEvent is set but is not an event.
bool OverlappedEvent(const OVERLAPPED& overlapped, std::shared_ptr<EventObject>& event)
{
    if (overlapped.hEvent == nullptr)
        return true;
    event = Win32Compat::Internal::FindKernelObjectOf<EventObject>(overlapped.hEvent);
    return event != nullptr;
}

// Runs an operation to its end on the calling thread (a handle without
// FILE_FLAG_OVERLAPPED, or no OVERLAPPED record), sleeping in poll while it
// cannot progress.
IoResult RunSynchronously(const std::shared_ptr<PipeEnd>& pipe, PipeOperation& operation)
{
    for (;;) {
        UniqueDescriptor watched;
        short events = POLLIN;
        {
            std::lock_guard lock(KernelLock());
            const IoResult result = pipe->Try(operation);
            if (result.done)
                return result;
            const int descriptor =
                operation.kind == PipeOperation::Kind::Connect ? pipe->ConnectDescriptor() : pipe->connection.Get();
            if (operation.kind == PipeOperation::Kind::Write)
                events = POLLOUT;
            if (descriptor >= 0)
                watched.Reset(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
        }
        if (!watched.Valid())
            return IoDone(ERROR_BROKEN_PIPE);
        pollfd entry {watched.Get(), events, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
    }
}

BOOL RunPipeOperation(const std::shared_ptr<PipeEnd>& pipe, const std::shared_ptr<PipeOperation>& operation,
    LPDWORD transferred)
{
    if (operation->overlapped != nullptr && pipe->overlappedHandle) {
        std::lock_guard lock(KernelLock());
        return pipe->Start(operation, transferred);
    }
    const IoResult result = RunSynchronously(pipe, *operation);
    if (operation->overlapped != nullptr) {
        // A synchronous handle still reports through a record it was given.
        std::lock_guard lock(KernelLock());
        operation->overlapped->Internal = Win32Compat::Internal::OverlappedStatusFromError(result.error);
        operation->overlapped->InternalHigh = result.bytes;
        if (operation->event)
            operation->event->Set();
    }
    if (transferred != nullptr)
        *transferred = result.bytes;
    if (result.error != ERROR_SUCCESS)
        return FailWithLastError(result.error);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

std::shared_ptr<PipeOperation> NewOperation(PipeOperation::Kind kind, const std::shared_ptr<PipeEnd>& pipe,
    LPOVERLAPPED overlapped, bool& validEvent)
{
    std::shared_ptr<EventObject> event;
    validEvent = overlapped == nullptr || OverlappedEvent(*overlapped, event);
    return std::make_shared<PipeOperation>(kind, pipe, overlapped, std::move(event));
}

struct RegistryOpen {
    UniqueDescriptor folder;
    UniqueDescriptor registry;
    std::string baseName;
};

// Opens the folder and the registry of an existing pipe name; the last error
// is set when it fails.
std::optional<RegistryOpen> OpenPipeRegistry(LPCWSTR name)
{
    const std::optional<std::u16string> objectName = PipeObjectName(name);
    if (!objectName) {
        SetLastError(name == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    RegistryOpen opened;
    opened.folder.Reset(Win32Compat::Internal::OpenPrivateObjectFolder());
    if (!opened.folder.Valid())
        return std::nullopt;
    opened.baseName = PipeBaseName(*objectName);
    const std::string registryName = opened.baseName + ".lock";
    opened.registry.Reset(::openat(opened.folder.Get(), registryName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.registry.Valid()) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    if (!IsOwnRegularFile(opened.registry.Get())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    return opened;
}

// Claims an instance slot of the pipe name for a new instance; the last
// error is set when none can be had.
std::optional<DWORD> TakePipeSlot(int registry, DWORD openMode, DWORD maxInstances, DWORD defaultTimeOut)
{
    if (!LockFileByte(registry, PipeCreationLock, F_WRLCK, true)) {
        SetLastError(Win32Compat::ErrorFromErrno(errno));
        return std::nullopt;
    }
    struct CreationUnlock {
        int registry;
        ~CreationUnlock() { LockFileByte(registry, PipeCreationLock, F_UNLCK, false); }
    } creationUnlock {registry};

    DWORD live = 0;
    for (DWORD slot = 0; slot < PipeSlotCount; ++slot)
        live += IsSlotLive(registry, slot) ? 1 : 0;
    // The first instance of a name claims it: a process that asks for the
    // first instance never joins a pipe someone else made.
    if (live > 0 && (openMode & FILE_FLAG_FIRST_PIPE_INSTANCE) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    DWORD limit = maxInstances;
    if (live == 0) {
        const std::uint32_t fields[2] = {maxInstances, defaultTimeOut};
        WriteRegistry(registry, PipeMaxInstancesField, fields, sizeof(fields));
        const std::vector<unsigned char> cleared(PipeSlotCount, 0);
        WriteRegistry(registry, PipeListeningFlagBase, cleared.data(), cleared.size());
    } else {
        limit = std::clamp<DWORD>(ReadRegistryField(registry, PipeMaxInstancesField), 1, PipeSlotCount);
    }
    for (DWORD slot = 0; slot < limit && live < limit; ++slot) {
        if (!IsSlotLive(registry, slot)
            && LockFileByte(registry, PipeSlotLockBase + static_cast<off_t>(slot), F_WRLCK, false))
            return slot;
    }
    SetLastError(ERROR_PIPE_BUSY);
    return std::nullopt;
}

} // namespace

namespace Win32Compat::Internal {

bool IsPipeName(LPCWSTR fileName)
{
    if (fileName == nullptr)
        return false;
    const std::u16string_view name(fileName);
    if (name.size() < PipeNamePrefix.size())
        return false;
    for (std::size_t index = 0; index < PipeNamePrefix.size(); ++index) {
        char16_t unit = name[index];
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
        if (unit != PipeNamePrefix[index])
            return false;
    }
    return true;
}

HANDLE OpenPipeClient(LPCWSTR fileName, DWORD desiredAccess, DWORD flagsAndAttributes)
{
    std::optional<RegistryOpen> opened = OpenPipeRegistry(fileName);
    if (!opened)
        return INVALID_HANDLE_VALUE;
    if (!AnySlotLive(opened->registry.Get())) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    for (DWORD slot = 0; slot < PipeSlotCount; ++slot) {
        if (!IsSlotLive(opened->registry.Get(), slot))
            continue;
        const std::optional<sockaddr_un> address =
            SocketAddress(opened->folder.Get(), PipeSocketName(opened->baseName, slot));
        if (!address)
            continue;
        UniqueDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!socket.Valid()) {
            SetLastError(ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        {
            // Connecting and marking the instance taken are one step for a
            // server that starts listening again meanwhile.
            const PipeListeningLock listening(opened->registry.Get(), slot);
            // A busy instance has no listening socket, or one whose single
            // waiting place is taken (EAGAIN).
            if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
                continue;
            // The instance is taken from now on, accepted or not yet.
            SetListeningFlag(opened->registry.Get(), slot, false);
        }
        const PeerIdentity server = PeerOf(socket.Get());
        if (!IsSameUser(server)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        const bool canRead = (desiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
        const bool canWrite = (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
        auto client = std::make_shared<PipeClient>(
            (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0, canRead, canWrite, std::move(socket), server);
        HANDLE handle = RegisterKernelObject(std::move(client));
        SetLastError(ERROR_SUCCESS);
        return handle;
    }
    SetLastError(ERROR_PIPE_BUSY);
    return INVALID_HANDLE_VALUE;
}

bool IsPipeHandle(HANDLE handle)
{
    return FindPipe(handle) != nullptr;
}

BOOL ReadPipe(HANDLE pipe, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead,
    LPOVERLAPPED overlapped)
{
    if (numberOfBytesRead != nullptr)
        *numberOfBytesRead = 0;
    const std::shared_ptr<PipeEnd> end = FindPipe(pipe);
    if (!end)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (!end->canRead)
        return FailWithLastError(ERROR_ACCESS_DENIED);
    if (buffer == nullptr && numberOfBytesToRead != 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    bool validEvent = true;
    std::shared_ptr<PipeOperation> operation = NewOperation(PipeOperation::Kind::Read, end, overlapped, validEvent);
    if (!validEvent)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    operation->readBuffer = buffer;
    operation->readSize = numberOfBytesToRead;
    return RunPipeOperation(end, operation, numberOfBytesRead);
}

BOOL WritePipe(HANDLE pipe, LPCVOID buffer, DWORD numberOfBytesToWrite, LPDWORD numberOfBytesWritten,
    LPOVERLAPPED overlapped)
{
    if (numberOfBytesWritten != nullptr)
        *numberOfBytesWritten = 0;
    const std::shared_ptr<PipeEnd> end = FindPipe(pipe);
    if (!end)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (!end->canWrite)
        return FailWithLastError(ERROR_ACCESS_DENIED);
    if (buffer == nullptr && numberOfBytesToWrite != 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    bool validEvent = true;
    std::shared_ptr<PipeOperation> operation = NewOperation(PipeOperation::Kind::Write, end, overlapped, validEvent);
    if (!validEvent)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    operation->writeData.assign(bytes, bytes + numberOfBytesToWrite);
    return RunPipeOperation(end, operation, numberOfBytesWritten);
}

} // namespace Win32Compat::Internal

HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD, DWORD,
    DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES)
{
    const std::optional<std::u16string> objectName = PipeObjectName(name);
    if (!objectName) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const DWORD access = openMode & PIPE_ACCESS_DUPLEX;
    if (access == 0 || (pipeMode & PIPE_TYPE_MESSAGE) == 0 || (pipeMode & PIPE_NOWAIT) != 0 || maxInstances == 0
        || maxInstances > PIPE_UNLIMITED_INSTANCES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    UniqueDescriptor folder(Win32Compat::Internal::OpenPrivateObjectFolder());
    if (!folder.Valid())
        return INVALID_HANDLE_VALUE;
    const std::string baseName = PipeBaseName(*objectName);
    const std::string registryName = baseName + ".lock";
    UniqueDescriptor registry(
        ::openat(folder.Get(), registryName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!registry.Valid() || !IsOwnRegularFile(registry.Get())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const std::optional<DWORD> slot = TakePipeSlot(registry.Get(), openMode, maxInstances, defaultTimeOut);
    if (!slot)
        return INVALID_HANDLE_VALUE;
    auto server = std::make_shared<PipeServer>((openMode & FILE_FLAG_OVERLAPPED) != 0,
        (access & PIPE_ACCESS_INBOUND) != 0, (access & PIPE_ACCESS_OUTBOUND) != 0, std::move(folder),
        std::move(registry), *slot, PipeSocketName(baseName, *slot));
    server->messageReadMode = (pipeMode & PIPE_READMODE_MESSAGE) != 0;
    {
        std::lock_guard lock(KernelLock());
        if (!server->StartListening()) {
            SetLastError(Win32Compat::ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
    }
    HANDLE handle = Win32Compat::Internal::RegisterKernelObject(std::move(server));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL ConnectNamedPipe(HANDLE namedPipe, LPOVERLAPPED overlapped)
{
    const auto server = Win32Compat::Internal::FindKernelObjectOf<PipeServer>(namedPipe);
    if (!server)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    bool validEvent = true;
    std::shared_ptr<PipeOperation> operation =
        NewOperation(PipeOperation::Kind::Connect, server, overlapped, validEvent);
    if (!validEvent)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    {
        std::lock_guard lock(KernelLock());
        if (server->state == PipeServer::State::Connected)
            return FailWithLastError(ERROR_PIPE_CONNECTED);
        if (server->state == PipeServer::State::Disconnected && !server->StartListening())
            return FailWithLastError(Win32Compat::ErrorFromErrno(errno));
        // A client already waiting connected before this call.
        if (server->TryConnect().done)
            return FailWithLastError(ERROR_PIPE_CONNECTED);
        if (overlapped != nullptr && server->overlappedHandle)
            return server->Start(operation, nullptr);
    }
    return RunSynchronously(server, *operation).error == ERROR_SUCCESS
        ? TRUE
        : FailWithLastError(ERROR_PIPE_NOT_CONNECTED);
}

BOOL SetNamedPipeHandleState(HANDLE namedPipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout)
{
    const std::shared_ptr<PipeEnd> end = FindPipe(namedPipe);
    if (!end)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    // Collection settings are for pipes to other computers only.
    if (maxCollectionCount != nullptr || collectDataTimeout != nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (mode == nullptr)
        return TRUE;
    if ((*mode & ~(PIPE_READMODE_MESSAGE | PIPE_NOWAIT)) != 0 || (*mode & PIPE_NOWAIT) != 0)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(KernelLock());
    end->messageReadMode = (*mode & PIPE_READMODE_MESSAGE) != 0;
    return TRUE;
}

BOOL DisconnectNamedPipe(HANDLE namedPipe)
{
    const auto server = Win32Compat::Internal::FindKernelObjectOf<PipeServer>(namedPipe);
    if (!server)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    std::lock_guard lock(KernelLock());
    server->Disconnect();
    return TRUE;
}

BOOL WaitNamedPipeW(LPCWSTR namedPipeName, DWORD timeOut)
{
    std::optional<RegistryOpen> opened = OpenPipeRegistry(namedPipeName);
    if (!opened)
        return FALSE;
    const int registry = opened->registry.Get();
    // Instances change the registry when they start or stop listening, and
    // close it when they end: each of these wakes the wait.
    UniqueDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    const std::string watchedPath = "/proc/self/fd/" + std::to_string(registry);
    if (!watch.Valid() || ::inotify_add_watch(watch.Get(), watchedPath.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0)
        return FailWithLastError(Win32Compat::ErrorFromErrno(errno));
    if (timeOut == NMPWAIT_USE_DEFAULT_WAIT) {
        timeOut = ReadRegistryField(registry, PipeDefaultTimeOutField);
        if (timeOut == 0)
            timeOut = PipeDefaultWaitMs;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeOut);
    for (;;) {
        char events[4096];
        while (::read(watch.Get(), events, sizeof(events)) > 0) {
        }
        if (!AnySlotLive(registry))
            return FailWithLastError(ERROR_FILE_NOT_FOUND);
        for (DWORD slot = 0; slot < PipeSlotCount; ++slot) {
            if (IsSlotLive(registry, slot) && IsListeningFlagSet(registry, slot))
                return TRUE;
        }
        int wait = -1;
        if (timeOut != NMPWAIT_WAIT_FOREVER) {
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (remaining <= 0)
                return FailWithLastError(ERROR_SEM_TIMEOUT);
            wait = static_cast<int>(std::min<long long>(remaining, 0x7FFFFFFF));
        }
        pollfd entry {watch.Get(), POLLIN, 0};
        if (::poll(&entry, 1, wait) < 0 && errno != EINTR)
            return FailWithLastError(Win32Compat::ErrorFromErrno(errno));
    }
}

namespace {

enum class PipeSide { Client, Server };

BOOL ReportPipeIdentity(HANDLE pipe, PULONG value, PipeSide side, bool session)
{
    const std::shared_ptr<PipeEnd> end = FindPipe(pipe);
    if (!end)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (value == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const bool ownSide = (side == PipeSide::Server) == end->IsServer();
    std::lock_guard lock(KernelLock());
    if (ownSide) {
        const DWORD self = GetCurrentProcessId();
        DWORD sessionId = 0;
        *value = session ? (ProcessIdToSessionId(self, &sessionId) ? sessionId : 1) : self;
        return TRUE;
    }
    if (end->peerProcess == 0)
        return FailWithLastError(ERROR_PIPE_NOT_CONNECTED);
    *value = session ? end->peerSession : end->peerProcess;
    return TRUE;
}

} // namespace

BOOL GetNamedPipeClientProcessId(HANDLE pipe, PULONG clientProcessId)
{
    return ReportPipeIdentity(pipe, clientProcessId, PipeSide::Client, false);
}

BOOL GetNamedPipeServerProcessId(HANDLE pipe, PULONG serverProcessId)
{
    return ReportPipeIdentity(pipe, serverProcessId, PipeSide::Server, false);
}

BOOL GetNamedPipeClientSessionId(HANDLE pipe, PULONG clientSessionId)
{
    return ReportPipeIdentity(pipe, clientSessionId, PipeSide::Client, true);
}

BOOL GetNamedPipeServerSessionId(HANDLE pipe, PULONG serverSessionId)
{
    return ReportPipeIdentity(pipe, serverSessionId, PipeSide::Server, true);
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD numberOfBytesTransferred, BOOL wait)
{
    if (overlapped == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (const std::optional<BOOL> result =
            Win32Compat::Internal::DirectoryOverlappedResult(file, overlapped, numberOfBytesTransferred, wait))
        return *result;
    const std::shared_ptr<PipeEnd> end = FindPipe(file);
    if (!end)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    for (;;) {
        std::shared_ptr<PipeOperation> pending;
        {
            std::lock_guard lock(KernelLock());
            pending = end->Find(overlapped);
            if (pending) {
                pending->Progress();
                pending = end->Find(overlapped);
            }
            if (!pending) {
                if (numberOfBytesTransferred != nullptr)
                    *numberOfBytesTransferred = static_cast<DWORD>(overlapped->InternalHigh);
                const DWORD error = Win32Compat::Internal::ErrorFromOverlappedStatus(overlapped->Internal);
                if (error != ERROR_SUCCESS)
                    return FailWithLastError(error);
                return TRUE;
            }
        }
        if (wait == FALSE)
            return FailWithLastError(ERROR_IO_INCOMPLETE);
        if (overlapped->hEvent != nullptr) {
            if (WaitForSingleObject(overlapped->hEvent, INFINITE) == WAIT_FAILED)
                return FALSE;
            continue;
        }
        // Without an event, the operation's own descriptor tells when to look again.
        WaitDescriptors descriptors;
        UniqueDescriptor watched;
        {
            std::lock_guard lock(KernelLock());
            pending->AddWaitDescriptors(descriptors);
            if (!descriptors.polls.empty())
                watched.Reset(::fcntl(descriptors.polls.front().fd, F_DUPFD_CLOEXEC, 0));
        }
        if (!watched.Valid())
            continue;
        pollfd entry {watched.Get(), descriptors.polls.front().events, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
    }
}

BOOL CancelIoEx(HANDLE file, LPOVERLAPPED overlapped)
{
    if (const std::optional<BOOL> result = Win32Compat::Internal::CancelDirectoryRead(file, overlapped))
        return *result;
    const std::shared_ptr<PipeEnd> end = FindPipe(file);
    if (!end)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    std::lock_guard lock(KernelLock());
    if (!end->CancelOperations(overlapped, ERROR_OPERATION_ABORTED))
        return FailWithLastError(ERROR_NOT_FOUND);
    return TRUE;
}

namespace Win32Compat::Testing {

void SetSimulatedPeerUid(std::optional<std::uint32_t> uid)
{
    std::lock_guard lock(simulatedPeerUidMutex);
    simulatedPeerUid = uid;
}

} // namespace Win32Compat::Testing
