// Trash, permanent removal and moves on byte paths, with German confirmation, progress, replace
// question and error box in place of the shell's own.
#include "platform/file_operations.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include "engine/file_writing.h"
#include "platform/prompts.h"
#include "platform/work_thread.h"

namespace dopplix {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string ErrnoReason(int error) {
    switch (error) {
        case ENOENT: return "Datei nicht gefunden";
        case EACCES:
        case EPERM: return "Zugriff verweigert";
        case ENOSPC:
        case EDQUOT: return "Nicht genug Speicherplatz";
        case EROFS: return "Schreibgeschütztes Dateisystem";
        case EISDIR: return "Ist ein Ordner";
        case EBUSY:
        case ETXTBSY: return "Datei wird verwendet";
        case ENAMETOOLONG: return "Name zu lang";
        case EIO: return "Ein-/Ausgabefehler";
        default: return "Systemfehler " + std::to_string(error);
    }
}

std::string TrashReason(const GError* error) {
    if (error && error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_NOT_FOUND: return "Datei nicht gefunden";
            case G_IO_ERROR_PERMISSION_DENIED: return "Zugriff verweigert";
            case G_IO_ERROR_NOT_SUPPORTED: return "Für diesen Speicherort gibt es keinen Papierkorb";
            case G_IO_ERROR_NO_SPACE: return "Nicht genug Speicherplatz";
            default: break;
        }
    }
    return "Der Papierkorb ist nicht erreichbar";
}

}  // namespace

std::string TrashFile(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    std::string reason;
    if (!g_file_trash(file, nullptr, &error)) reason = TrashReason(error);
    g_clear_error(&error);
    g_object_unref(file);
    return reason;
}

namespace {

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Whether two paths name one directory entry: the same name in the same folder, the folder
// taken by device and inode, so that a symlinked or bind-mounted folder is no other folder.
// Differing texts alone never make two files.
bool SameEntry(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (BaseName(a) != BaseName(b)) return false;
    struct stat x, y;
    return ::stat(DirName(a).c_str(), &x) == 0 && ::stat(DirName(b).c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

bool SameInode(const struct stat& x, const struct stat& y) { return x.st_dev == y.st_dev && x.st_ino == y.st_ino; }

bool SameState(const struct stat& x, const struct stat& y) {
    return SameInode(x, y) && x.st_size == y.st_size && x.st_mtim.tv_sec == y.st_mtim.tv_sec &&
           x.st_mtim.tv_nsec == y.st_mtim.tv_nsec && x.st_ctim.tv_sec == y.st_ctim.tv_sec &&
           x.st_ctim.tv_nsec == y.st_ctim.tv_nsec;
}

// "Abbrechen" of the progress dialog, or the test's hook. The dialog appears once the work has
// gone on for `delay`, and only here, between two files or two chunks of a copy: Qt's own show
// timer would put it up while a question is open, over the question's buttons and with the focus.
// The bar counts bytes and files together, each file one unit beside its bytes, so that one large
// file moves it as steadily as many small ones.
class Progress {
public:
    Progress(QWidget* owner, const QString& label, std::size_t files, std::uint64_t bytes,
             const std::function<bool(std::size_t, std::size_t)>& hook, std::chrono::milliseconds delay)
        : owner_(owner), label_(label), files_(files), units_(bytes + files), hook_(hook),
          due_(std::chrono::steady_clock::now() + delay) {}

    // After `done` files and `bytes` bytes, and again after every question: true when the user
    // wants to stop.
    bool cancelled(std::size_t done, std::uint64_t bytes) {
        if (hook_) return hook_(done, files_);
        return cancelledAt(bytes + done);
    }
    // During the copy of the file after `done` files: `bytes` bytes moved in all so far.
    bool cancelledWhileCopying(std::size_t done, std::uint64_t bytes) {
        if (hook_) return false;  // the hook answers between files
        return cancelledAt(bytes + done);
    }
    // While a question is open the dialog keeps out of its way; the next check shows it again.
    // "Abbrechen" pressed meanwhile still counts.
    void suspend() {
        if (dialog_) dialog_->hide();
    }
    // Shown: the user's clicks may reach it (and, through its modality, nothing else).
    bool visible() const { return dialog_ && dialog_->isVisible(); }
    // Before the error box: the work is over.
    void finish() { dialog_.reset(); }

private:
    static constexpr int kSteps = 10000;

    bool cancelledAt(std::uint64_t unitsDone) {
        if (!dialog_ && std::chrono::steady_clock::now() >= due_) create();
        if (!dialog_) return false;
        if (dialog_->wasCanceled()) return true;
        if (dialog_->isHidden()) dialog_->show();
        const double share = units_ == 0 ? 0.0 : static_cast<double>(std::min(unitsDone, units_)) / static_cast<double>(units_);
        // The window's thread serves its events while the work goes on (RunOnWorkThread): the
        // dialog paints and takes the click on "Abbrechen" there.
        dialog_->setValue(static_cast<int>(share * kSteps));
        return dialog_->wasCanceled();
    }

    void create() {
        dialog_ = std::make_unique<QProgressDialog>(label_, QStringLiteral("Abbrechen"), 0, kSteps, owner_);
        dialog_->setWindowTitle(QStringLiteral("Dopplix"));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        // Showing is decided above: no minimum duration that ever runs out, and reset() stops the
        // timer the constructor started.
        dialog_->setMinimumDuration(std::numeric_limits<int>::max());
        dialog_->reset();
    }

    QWidget* owner_;
    QString label_;
    std::size_t files_;
    std::uint64_t units_;
    const std::function<bool(std::size_t, std::size_t)>& hook_;
    std::chrono::steady_clock::time_point due_;
    std::unique_ptr<QProgressDialog> dialog_;
};

void ReportFailures(QWidget* owner, const QString& heading, const std::vector<FileOperationFailure>& failures) {
    if (failures.empty()) return;
    constexpr std::size_t kShown = 25;
    QString text = heading;
    for (std::size_t i = 0; i < failures.size() && i < kShown; ++i)
        text += QStringLiteral("\n") + DisplayPath(failures[i].path) + QStringLiteral(" – ") + Q(failures[i].reason);
    if (failures.size() > kShown)
        text += QStringLiteral("\n… und %1 weitere").arg(static_cast<qulonglong>(failures.size() - kShown));
    CurrentPrompts().message(owner, BoxKind::Error, text, PromptButtons::Ok);
}

QString DeleteQuestion(std::size_t count, bool permanent) {
    if (count == 1)
        return permanent ? QStringLiteral("Möchten Sie diese Datei wirklich endgültig löschen?")
                         : QStringLiteral("Möchten Sie diese Datei wirklich in den Papierkorb verschieben?");
    const QString n = QString::number(static_cast<qulonglong>(count));
    return permanent ? QStringLiteral("Möchten Sie diese %1 Dateien wirklich endgültig löschen?").arg(n)
                     : QStringLiteral("Möchten Sie diese %1 Dateien wirklich in den Papierkorb verschieben?").arg(n);
}

// The guard's look at path `index` just before the act; one it refuses with a reason is a failure.
bool Wanted(ActGuard* guard, std::size_t index, const std::string& path, FileOperationOutcome& outcome) {
    if (!guard) return true;
    ActGuard::Verdict verdict = guard->beforeActing(index);
    if (!verdict.act && !verdict.reason.empty()) outcome.failures.push_back({path, std::move(verdict.reason)});
    return verdict.act;
}

// Runs `call` on the window's thread, from the work thread, and hands back its answer.
template <typename Call>
auto OnWindow(Call call) {
    decltype(call()) answer{};
    CallOnWindowThread(*QCoreApplication::instance(), [&] { answer = call(); });
    return answer;
}

FileOperations* installed = nullptr;
std::optional<bool> shiftForTesting;

}  // namespace

std::string CopyThenRemove(const std::string& source, const std::string& target, const CopyProgress& progress) {
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) return ErrnoReason(errno);
    // Already there (a bind mount makes rename report EXDEV): copying would put the file over
    // itself and then remove it.
    if (SameEntry(source, target)) return {};
    if (!S_ISREG(st.st_mode)) return "Nur gewöhnliche Dateien lassen sich auf ein anderes Dateisystem verschieben";
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return ErrnoReason(errno);
    // The file that is copied is the one that may be removed afterwards, and only unchanged.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return "Nur gewöhnliche Dateien lassen sich auf ein anderes Dateisystem verschieben";
    }

    TemporaryFile out(DirName(target), ".dopplix-move-");
    if (!out.valid()) {
        const int e = out.error();
        ::close(in);
        return ErrnoReason(e);
    }

    int error = 0;
    bool stopped = false;
    std::uint64_t copied = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        if ((error = WriteAll(out.fd(), buffer.data(), static_cast<std::size_t>(n))) != 0) break;
        copied += static_cast<std::uint64_t>(n);
        if (progress && !progress(copied)) {
            stopped = true;
            break;
        }
    }
    if (stopped) {
        ::close(in);
        return "Abgebrochen";
    }
    if (!error) {
        // Owner first: changing it may clear set-id bits that the mode then restores.
        [[maybe_unused]] int ignored = ::fchown(out.fd(), st.st_uid, st.st_gid);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::fchmod(out.fd(), st.st_mode & 07777) != 0 || ::futimens(out.fd(), times) != 0) error = errno;
        if (!error) error = out.sync();
    }
    if (const int closeError = out.close(); closeError != 0 && !error) error = closeError;
    // Written to while it was copied: the copy would miss the new content, so nothing moves.
    struct stat after;
    const bool changed = !error && (::fstat(in, &after) != 0 || !SameState(st, after));
    ::close(in);
    if (!error && !changed) error = out.replace(BaseName(target));
    if (error || changed) return changed ? "Die Datei wurde während des Verschiebens geändert" : ErrnoReason(error);
    SyncFolder(out.folder());
    // Only now, with the copy complete and in place, may the original go, and only if its name
    // still holds the file that was copied.
    struct stat now;
    if (::lstat(source.c_str(), &now) != 0) return errno == ENOENT ? std::string() : ErrnoReason(errno);
    if (!SameState(st, now)) return "Kopiert; das Original wurde inzwischen verändert und bleibt erhalten";
    if (::unlink(source.c_str()) != 0) return "Kopiert, aber das Original ließ sich nicht entfernen: " + ErrnoReason(errno);
    return {};
}

std::string MoveOneFile(const std::string& source, const std::string& target, const CopyProgress& progress) {
    // Looked at again right here, because the caller's look may be a question's answer old.
    struct stat from, to;
    if (::lstat(source.c_str(), &from) != 0) return ErrnoReason(errno);
    if (SameEntry(source, target)) return {};  // already there
    struct stat shown;  // what a symbolic link in the source's place leads to
    if (::lstat(target.c_str(), &to) == 0 &&
        (SameInode(from, to) || (S_ISLNK(from.st_mode) && ::stat(source.c_str(), &shown) == 0 && SameInode(shown, to)))) {
        // Two names of one file, or a link to the target: rename would keep both names, or put
        // the link in place of the file it leads to. So the source name goes, while the target
        // name, just looked at, holds the content.
        if (::unlink(source.c_str()) != 0) return ErrnoReason(errno);
        return {};
    }
    const int error = RenameReplacing(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str());
    if (error == 0) return {};
    if (error == EXDEV) return CopyThenRemove(source, target, progress);
    return ErrnoReason(error);
}

namespace {

// The moves themselves, on the work thread: every look at the progress, the caller's guard and the
// user goes to the window's thread, one at a time.
void MoveFiles(QWidget* owner, const std::vector<std::string>& paths, const std::string& folder, ActGuard* guard,
               const std::vector<std::uint64_t>& sizes, Progress& progress, FileOperationOutcome& outcome) {
    bool replaceAll = false;
    std::uint64_t bytesDone = 0;
    for (std::size_t i = 0; i < paths.size(); bytesDone += sizes[i], ++i) {
        if (OnWindow([&] { return progress.cancelled(i, bytesDone); })) {
            outcome.completed = false;
            break;
        }
        const std::string& source = paths[i];
        const std::string target = Join(folder, BaseName(source));
        struct stat from, to;
        if (::lstat(source.c_str(), &from) != 0) {
            outcome.failures.push_back({source, ErrnoReason(errno)});
            continue;
        }
        // Already in the folder, perhaps reached by another path: nothing to move, nothing to ask.
        if (SameEntry(source, target)) continue;
        if (!OnWindow([&] { return Wanted(guard, i, source, outcome); })) continue;
        if (::lstat(target.c_str(), &to) == 0) {
            if (S_ISDIR(to.st_mode)) {
                outcome.failures.push_back({source, "Im Zielordner gibt es einen Ordner gleichen Namens"});
                continue;
            }
            if (!replaceAll) {
                const QString question =
                    QStringLiteral("Der Zielordner enthält bereits eine Datei namens „%1“.\n"
                                   "Soll sie durch die Datei aus „%2“ ersetzt werden?")
                        .arg(DisplayPath(BaseName(source)), DisplayPath(DirName(source)));
                const ReplaceAnswer answer = OnWindow([&] {
                    progress.suspend();
                    const ReplaceAnswer given = CurrentPrompts().askReplace(owner, question);
                    // "Abbrechen" of the progress dialog meanwhile stops before this file as well.
                    return progress.cancelled(i, bytesDone) ? ReplaceAnswer::Cancel : given;
                });
                if (answer == ReplaceAnswer::Cancel) {
                    outcome.completed = false;
                    break;
                }
                if (answer == ReplaceAnswer::No) {
                    // A declined replacement counts as an abort, as the shell reports it.
                    outcome.completed = false;
                    continue;
                }
                if (answer == ReplaceAnswer::YesToAll) replaceAll = true;
                // The answer may have been a while coming.
                if (!OnWindow([&] { return Wanted(guard, i, source, outcome); })) continue;
            }
        }
        // A copy to another file system can take minutes: the bar follows it, and "Abbrechen"
        // stops it with the source in place.
        bool stopped = false;
        const std::string reason = MoveOneFile(source, target, [&](std::uint64_t copied) {
            stopped = OnWindow([&] { return progress.cancelledWhileCopying(i, bytesDone + std::min(copied, sizes[i])); });
            return !stopped;
        });
        if (stopped) {
            outcome.completed = false;
            break;
        }
        if (!reason.empty()) outcome.failures.push_back({source, reason});
        else if (guard) OnWindow([&] { guard->acted(i); return true; });
    }
}

}  // namespace

FileOperationOutcome DesktopFileOperations::remove(QWidget* owner, const std::vector<std::string>& paths,
                                                   bool permanent, ActGuard* guard) {
    FileOperationOutcome outcome;
    if (paths.empty()) return outcome;
    // Enter keeps the files.
    if (CurrentPrompts().messageWithDefault(owner, BoxKind::Confirmation, DeleteQuestion(paths.size(), permanent),
                                            PromptButtons::YesNo, PromptAnswer::No) != PromptAnswer::Yes) {
        outcome.completed = false;
        return outcome;
    }
    Progress progress(owner,
                      permanent ? QStringLiteral("Dateien werden gelöscht …")
                                : QStringLiteral("Dateien werden in den Papierkorb verschoben …"),
                      paths.size(), 0, cancelCheck, progressDelay);
    // The files go on the work thread; the progress, the caller's look at each file and what it
    // learns of each act stay on the window's, one at a time, in this order.
    RunOnWorkThread(
        [&] {
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if (OnWindow([&] { return progress.cancelled(i, 0); })) {
                    outcome.completed = false;
                    break;
                }
                // The question may have stood open for a while: the caller looks at the file again now.
                if (!OnWindow([&] { return Wanted(guard, i, paths[i], outcome); })) continue;
                std::string reason;
                if (permanent) {
                    if (::unlink(paths[i].c_str()) != 0) reason = ErrnoReason(errno);
                } else {
                    // A file that cannot go to the trash stays where it is: never deleted for good instead.
                    reason = TrashFile(paths[i]);
                }
                if (!reason.empty()) outcome.failures.push_back({paths[i], reason});
                else if (guard) OnWindow([&] { guard->acted(i); return true; });
            }
        },
        [&] { return progress.visible(); });
    progress.finish();
    ReportFailures(owner,
                   permanent ? QStringLiteral("Folgende Dateien konnten nicht gelöscht werden:")
                             : QStringLiteral("Folgende Dateien konnten nicht in den Papierkorb verschoben werden:"),
                   outcome.failures);
    return outcome;
}

FileOperationOutcome DesktopFileOperations::move(QWidget* owner, const std::vector<std::string>& paths,
                                                 const std::string& folder, ActGuard* guard) {
    FileOperationOutcome outcome;
    if (paths.empty()) return outcome;
    std::vector<std::uint64_t> sizes(paths.size(), 0);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        struct stat st;
        if (::lstat(paths[i].c_str(), &st) == 0 && S_ISREG(st.st_mode)) sizes[i] = static_cast<std::uint64_t>(st.st_size);
    }
    std::uint64_t totalBytes = 0;
    for (const std::uint64_t size : sizes) totalBytes += size;
    Progress progress(owner, QStringLiteral("Dateien werden verschoben …"), paths.size(), totalBytes, cancelCheck,
                      progressDelay);
    // The files move on the work thread; the progress, the caller's look at each file, the
    // replace question and what the caller learns of each act stay on the window's.
    RunOnWorkThread([&] { MoveFiles(owner, paths, folder, guard, sizes, progress, outcome); },
                    [&] { return progress.visible(); });
    progress.finish();
    ReportFailures(owner, QStringLiteral("Folgende Dateien konnten nicht verschoben werden:"), outcome.failures);
    return outcome;
}

FileOperations& CurrentFileOperations() {
    static DesktopFileOperations real;
    return installed ? *installed : real;
}

void SetFileOperations(FileOperations* fake) { installed = fake; }

bool ShiftKeyHeld() {
    if (shiftForTesting) return *shiftForTesting;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void SetShiftKeyForTesting(std::optional<bool> held) { shiftForTesting = held; }

void MarkTrusted(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    g_file_set_attribute_string(file, "metadata::trusted", "true", G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr,
                                nullptr);
    g_object_unref(file);
}

}  // namespace dopplix
