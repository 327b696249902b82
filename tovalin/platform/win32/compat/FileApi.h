#pragma once

// Files and directories over POSIX. Handles are entries of the layer's own
// table; errors are Windows error numbers in GetLastError. Share modes are
// enforced among this process's own handles to regular files (a conflicting
// CreateFileW, or DeleteFileW / MoveFileExW of a file open without
// FILE_SHARE_DELETE, fails with ERROR_SHARING_VIOLATION); other processes are
// not bound by them, as Linux has no mandatory file locking. A handle handed
// to _open_osfhandle no longer counts.

#include "tovalin/platform/win32/compat/IoApi.h"
#include "tovalin/platform/win32/compat/KernelObjects.h"
#include "tovalin/platform/win32/compat/ProfileApi.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr DWORD DELETE = 0x00010000;
inline constexpr DWORD FILE_READ_DATA = 0x00000001;
inline constexpr DWORD FILE_WRITE_DATA = 0x00000002;
inline constexpr DWORD FILE_APPEND_DATA = 0x00000004;
inline constexpr DWORD FILE_READ_ATTRIBUTES = 0x00000080;
inline constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x00000100;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_READ = 0x80000000;

inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
inline constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
inline constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x00000004;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

inline constexpr DWORD FILE_RENAME_FLAG_REPLACE_IF_EXISTS = 0x00000001;
inline constexpr DWORD FILE_RENAME_FLAG_POSIX_SEMANTICS = 0x00000002;

enum FILE_INFO_BY_HANDLE_CLASS {
    FileBasicInfo,
    FileStandardInfo,
    FileNameInfo,
    FileRenameInfo,
    FileDispositionInfo,
    FileAllocationInfo,
    FileEndOfFileInfo,
    FileStreamInfo,
    FileCompressionInfo,
    FileAttributeTagInfo,
    FileIdBothDirectoryInfo,
    FileIdBothDirectoryRestartInfo,
    FileIoPriorityHintInfo,
    FileRemoteProtocolInfo,
    FileFullDirectoryInfo,
    FileFullDirectoryRestartInfo,
    FileStorageInfo,
    FileAlignmentInfo,
    FileIdInfo,
    FileIdExtdDirectoryInfo,
    FileIdExtdDirectoryRestartInfo,
    FileDispositionInfoEx,
    FileRenameInfoEx,
    FileCaseSensitiveInfo,
    FileNormalizedNameInfo,
    MaximumFileInfoByHandleClass
};

struct FILE_ATTRIBUTE_TAG_INFO {
    DWORD FileAttributes;
    DWORD ReparseTag;
};

struct FILE_STANDARD_INFO {
    LARGE_INTEGER AllocationSize;
    LARGE_INTEGER EndOfFile;
    DWORD NumberOfLinks;
    BOOLEAN DeletePending;
    BOOLEAN Directory;
};

struct FILE_ID_128 {
    BYTE Identifier[16];
};

// The volume and the file's number on it: equal for two handles exactly when
// they reach the same file.
struct FILE_ID_INFO {
    ULONGLONG VolumeSerialNumber;
    FILE_ID_128 FileId;
};

struct FILE_RENAME_INFO {
    union {
        BOOLEAN ReplaceIfExists;
        DWORD Flags;
    };
    HANDLE RootDirectory;
    DWORD FileNameLength; // in bytes
    WCHAR FileName[1];
};

// FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link itself (O_NOFOLLOW);
// a directory opens only with FILE_FLAG_BACKUP_SEMANTICS. A pipe name
// ("\\.\pipe\...") opens the client end of that pipe (see NamedPipes.h).
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES securityAttributes,
    DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// On files: synchronous only (an OVERLAPPED record fails with
// ERROR_INVALID_PARAMETER). On pipes: one message per call, overlapped or not.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD numberOfBytesToRead, LPDWORD numberOfBytesRead,
    LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite, LPDWORD numberOfBytesWritten,
    LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);

// FileAttributeTagInfo, FileStandardInfo and FileIdInfo (the device and
// inode numbers) only.
BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD bufferSize);

// FileRenameInfo and FileRenameInfoEx only; the handle needs DELETE access
// and RootDirectory must be null. A destination without a separator names a
// file in the source's directory. Like a journaled rename on NTFS, a
// completed rename is durable: the destination's folder is synced, and a
// failed sync fails the call (the rename has happened then).
BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD bufferSize);

// MOVEFILE_DELAY_UNTIL_REBOOT is not available; moves between file systems
// fail with ERROR_NOT_SAME_DEVICE.
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);

// A directory is ERROR_ACCESS_DENIED for DeleteFileW; a folder that is not
// empty ERROR_DIR_NOT_EMPTY and a file ERROR_DIRECTORY for RemoveDirectoryW.
BOOL DeleteFileW(LPCWSTR fileName);
BOOL RemoveDirectoryW(LPCWSTR pathName);

// The attributes of the path itself (a final symbolic link is not followed:
// it reports FILE_ATTRIBUTE_REPARSE_POINT, with FILE_ATTRIBUTE_DIRECTORY when
// it points to a folder). A file without any write permission bit is
// read-only. INVALID_FILE_ATTRIBUTES on failure.
DWORD GetFileAttributesW(LPCWSTR fileName);

// Only FILE_ATTRIBUTE_READONLY has an effect, and only on files: setting it
// removes every write permission bit, clearing it gives the owner write
// permission back. Other attributes are accepted and ignored.
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);

// The C runtime's descriptors over handles.
inline constexpr int _O_RDONLY = 0x0000;
inline constexpr int _O_WRONLY = 0x0001;
inline constexpr int _O_APPEND = 0x0008;
inline constexpr int _O_BINARY = 0x8000;

// Hands the file of `handle` over to a C-runtime descriptor, which owns it
// from then on (close it with close(2), never with CloseHandle). _O_APPEND
// makes every write go to the end. -1 with errno EBADF for an unknown handle.
int _open_osfhandle(std::intptr_t osfhandle, int flags);
