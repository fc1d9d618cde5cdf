// Moving and deleting files as the desktop does it: trash or permanent removal, moves with a
// replace question, confirmation, progress and one error box. Tests install their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace dopplix {

struct FileOperationFailure {
    std::string path;
    std::string reason;  // German, for the error box
};

struct FileOperationOutcome {
    // False when the user cancelled or declined anything (confirmation, progress, a replacement),
    // even if some files were already done.
    bool completed = true;
    std::vector<FileOperationFailure> failures;
};

// The caller's look at each path just before it is acted on, since a question may have stood
// open meanwhile; told of every act, since an act on one name of a file changes what its other
// names show.
class ActGuard {
public:
    virtual ~ActGuard() = default;
    struct Verdict {
        bool act = true;
        // Where the path is not acted on: the German reason it is named with in the error box;
        // empty leaves it as no failure (the caller's list still shows it).
        std::string reason;
    };
    virtual Verdict beforeActing(std::size_t index) = 0;
    // Path `index` was deleted or moved just now.
    virtual void acted(std::size_t /*index*/) {}
};

// A guard that only asks whether a path is still wanted; one that is not stays, as no failure.
class StillWantedGuard : public ActGuard {
public:
    explicit StillWantedGuard(std::function<bool(std::size_t index)> stillWanted) : stillWanted_(std::move(stillWanted)) {}
    Verdict beforeActing(std::size_t index) override { return {stillWanted_(index), {}}; }

private:
    std::function<bool(std::size_t index)> stillWanted_;
};

class FileOperations {
public:
    virtual ~FileOperations() = default;
    // Moves every path into `folder` (an existing directory), asking before a file of the same
    // name is replaced.
    virtual FileOperationOutcome move(QWidget* owner, const std::vector<std::string>& paths, const std::string& folder,
                                      ActGuard* guard = nullptr) = 0;
    // Deletes every path: into the trash, or for good when `permanent`.
    virtual FileOperationOutcome remove(QWidget* owner, const std::vector<std::string>& paths, bool permanent,
                                        ActGuard* guard = nullptr) = 0;
};

// The desktop's file operations with our own German dialogs (through CurrentPrompts()).
class DesktopFileOperations : public FileOperations {
public:
    FileOperationOutcome move(QWidget* owner, const std::vector<std::string>& paths, const std::string& folder,
                              ActGuard* guard = nullptr) override;
    FileOperationOutcome remove(QWidget* owner, const std::vector<std::string>& paths, bool permanent,
                                ActGuard* guard = nullptr) override;

    // Asked after every file and after every question; true stops the operation as the progress
    // dialog's "Abbrechen" does. Unset: the progress dialog decides (shown only when the work
    // takes a while, and never while a question is open). Its bar counts the bytes moved as well
    // as the files, and moves during a long copy too, where "Abbrechen" stops the copy in hand.
    std::function<bool(std::size_t done, std::size_t total)> cancelCheck;
    // How long the work goes on before the progress dialog appears.
    std::chrono::milliseconds progressDelay{500};
};

FileOperations& CurrentFileOperations();
void SetFileOperations(FileOperations* fake);  // nullptr restores the desktop's operations

// Whether Shift is held at this moment (deleting for good). Tests set the answer.
bool ShiftKeyHeld();
void SetShiftKeyForTesting(std::optional<bool> held);  // nothing: ask the keyboard again

// Told the bytes copied so far of the file in hand, after every chunk of a copy across file
// systems; false stops the copy: the source stays, the partial copy goes.
using CopyProgress = std::function<bool(std::uint64_t copied)>;

// One file moved into `folder` under its own name, replacing what is there: rename, or across
// file systems a copy (contents, permissions, times) under a temporary name in the folder that
// is synced and renamed into place before the source is removed. A failed copy leaves the
// source untouched and no partial file behind. A target that is the source's own directory
// entry (the same folder by device and inode, under another path) is left alone as already
// there; a target that is another entry of the same file (or the file a symbolic link in the
// source's place leads to) keeps it while the source name goes.
// Empty on success, else the German reason.
std::string MoveOneFile(const std::string& source, const std::string& target, const CopyProgress& progress = {});
// Copies across file systems only (used by MoveOneFile on EXDEV; tests call it directly). The
// source is removed only if it did not change while it was copied and its name still holds it.
std::string CopyThenRemove(const std::string& source, const std::string& target, const CopyProgress& progress = {});

// One file or link into the trash, on its byte path, without any dialog. Empty on success, else
// the German reason; a file that cannot go to the trash stays where it is.
std::string TrashFile(const std::string& path);
// Marks a launcher entry as one the desktop may start without asking (GIO metadata::trusted),
// where the desktop keeps such marks; silently nothing elsewhere.
void MarkTrusted(const std::string& path);

}  // namespace dopplix
