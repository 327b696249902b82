#pragma once

// Test hooks of the shell's file dialogs and known folders. Not part of Win32.

#include "tovalin/platform/win32/compat/ShObjIdl.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Win32Compat::Testing {

// One item the user picks. An item outside the file system (a library, a
// phone) has no file-system path: GetDisplayName(SIGDN_FILESYSPATH) fails.
struct FileDialogItem {
    std::u16string path;
    bool fileSystem = true;
};

enum class FileDialogAnswerKind {
    Accept, // the user picks `items` and confirms
    Cancel, // the user dismisses the dialog
    Fail, // the dialog cannot be shown: Show returns `failure`
    StayOpen, // the dialog stays open until Close or AnswerOpenFileDialog
};

// What the user does with the next dialog shown. `whileOpen` runs once on
// the dialog's thread inside its modal loop, after the messages already
// queued have been handled and before the answer takes effect.
struct FileDialogAnswer {
    FileDialogAnswerKind kind = FileDialogAnswerKind::Accept;
    std::vector<FileDialogItem> items;
    HRESULT failure = E_FAIL;
    std::function<void()> whileOpen;
};

// How a dialog was set up when Show was called.
struct FileDialogRecord {
    bool save = false;
    HWND owner = nullptr;
    FILEOPENDIALOGOPTIONS options = 0;
    std::vector<std::u16string> fileTypeNames;
    std::vector<std::u16string> fileTypePatterns;
    UINT fileTypeIndex = 0;
    std::u16string title;
    std::u16string fileName;
    std::u16string defaultExtension;
    std::optional<std::u16string> folder;
    std::optional<std::u16string> defaultFolder;
};

// Answers are taken in order, one per Show; a Show without a queued answer
// behaves as if the user dismissed the dialog.
void QueueFileDialogAnswer(FileDialogAnswer answer);

// Dialogs shown so far, oldest first; taking them empties the record.
std::vector<FileDialogRecord> TakeFileDialogRecords();

// Answers the dialog that stays open (any thread); false when none is open.
// An answer of kind StayOpen is refused.
bool AnswerOpenFileDialog(FileDialogAnswer answer);

// Whether a dialog is being shown now.
bool IsFileDialogOpen();

// Makes CoCreateInstance of the file dialogs fail with `failure` while set.
void SetFileDialogCreationFailure(std::optional<HRESULT> failure);

// Known folders resolve as if the user's configuration folder were this one
// (user-dirs.dirs is read from it) and the home folder were `home`; none
// restores the environment's.
void SetKnownFolderRoots(std::optional<std::u16string> home, std::optional<std::u16string> configFolder);

// Clears the queued answers, records, failures and roots above.
void ResetShellDialogs();

} // namespace Win32Compat::Testing
