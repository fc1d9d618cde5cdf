// EmptyEntriesWindow: the window around the empty-folder and empty-file searches; the work is in
// tools/empty_entries.cpp.
#include "tools/empty_entries_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/path_rules.h"
#include "platform/file_operations.h"
#include "platform/list_box.h"
#include "platform/prompts.h"
#include "platform/shell_open.h"
#include "platform/work_thread.h"

namespace dopplix {

namespace {

// Runs a modal window that searches one folder for empty folders or empty files, lists the hits
// unchecked and deletes the ones the user checks. The search works on its own thread and sends its
// status texts back through a small host, while the window's thread sorts the result and fills the
// list. Each list item carries its byte path and the ids the search saw, and a deletion rebuilds
// the entry from these, not from the text shown. busy_ keeps a search and a deletion from
// overlapping, and the atomic cancelRequested_ carries a cancel from the window to the search.
constexpr int kPathRole = Qt::UserRole;
// What the search saw at the entry: device and inode of the entry and of a file's folder.
constexpr int kDeviceRole = Qt::UserRole + 1;
constexpr int kInodeRole = Qt::UserRole + 2;
// Both folder roles hold 0 for a folder entry, since the search sets `folder` for files only.
constexpr int kFolderDeviceRole = Qt::UserRole + 3;
constexpr int kFolderInodeRole = Qt::UserRole + 4;

// `parent` owns the button. The hint is read as UTF-8 because the German texts hold umlauts; the
// object name is read as Latin-1, so it has to stay ASCII.
QToolButton* GlyphButton(QWidget* parent, QStyle::StandardPixmap icon, const char* hint, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(QString::fromUtf8(hint));
    button->setAutoRaise(false);
    button->setMinimumSize(34, 30);
    return button;
}

}  // namespace

// Builds the rows from top to bottom and connects the signals last, when every control exists.
// Widgets get a parent here or through their layout, so none is deleted by hand.
EmptyEntriesWindow::EmptyEntriesWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Leere Verzeichnisse oder Dateien finden..."));
    setModal(true);
    setMinimumSize(429, 372);
    resize(520, 420);
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(QStringLiteral("Leere Verzeichnisse/Dateien:"), this);
    group->setObjectName(QStringLiteral("entryGroup"));
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);
    auto* groupLayout = new QVBoxLayout(group);
    entryList_ = new QListWidget(group);
    entryList_->setObjectName(QStringLiteral("entryList"));
    // A group box passes its bold font on to its children, so the list is given a plain one of its
    // own. updateScrollWidth measures with this font.
    QFont plain = entryList_->font();
    plain.setBold(false);
    entryList_->setFont(plain);
    entryList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    groupLayout->addWidget(entryList_);
    // The only row with a stretch factor: the list takes the extra height when the window grows.
    layout->addWidget(group, 1);

    auto* folderRow = new QHBoxLayout;
    folderEdit_ = new QLineEdit(this);
    folderEdit_->setObjectName(QStringLiteral("folderEdit"));
    // Read only, so directory_ changes only in onBrowseClicked and cannot drift from what is
    // shown.
    folderEdit_->setReadOnly(true);
    browseButton_ = GlyphButton(this, QStyle::SP_DirOpenIcon, "Durchsuchen", "browseButton");
    folderRow->addWidget(folderEdit_, 1);
    folderRow->addWidget(browseButton_);
    layout->addLayout(folderRow);

    auto* middleRow = new QHBoxLayout;
    kindGroup_ = new QGroupBox(this);
    kindGroup_->setObjectName(QStringLiteral("kindGroup"));
    auto* radioLayout = new QHBoxLayout(kindGroup_);
    foldersChoice_ = new QRadioButton(QStringLiteral("Verzeichnisse"), kindGroup_);
    foldersChoice_->setObjectName(QStringLiteral("foldersChoice"));
    filesChoice_ = new QRadioButton(QStringLiteral("Dateien"), kindGroup_);
    filesChoice_->setObjectName(QStringLiteral("filesChoice"));
    // Radio buttons with the same parent exclude each other. With one checked from the start,
    // filesChoice_ alone tells the mode.
    foldersChoice_->setChecked(true);
    radioLayout->addWidget(foldersChoice_);
    radioLayout->addWidget(filesChoice_);
    middleRow->addWidget(kindGroup_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLabel"));
    status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_->setMinimumHeight(26);
    middleRow->addWidget(status_, 1);
    layout->addLayout(middleRow);

    auto* buttonRow = new QHBoxLayout;
    searchButton_ = GlyphButton(this, QStyle::SP_FileDialogContentsView, "Leere Ordner suchen", "searchButton");
    cancelButton_ = GlyphButton(this, QStyle::SP_BrowserStop, "Abbrechen", "cancelButton");
    deleteButton_ = GlyphButton(this, QStyle::SP_TrashIcon, "Markierte Ordner löschen", "deleteButton");
    checkAllButton_ = GlyphButton(this, QStyle::SP_DialogApplyButton, "Alle Einträge markieren", "checkAllButton");
    uncheckAllButton_ =
        GlyphButton(this, QStyle::SP_DialogCancelButton, "Alle Einträge demarkieren", "uncheckAllButton");
    invertButton_ = new QPushButton(QStringLiteral("<>"), this);
    invertButton_->setObjectName(QStringLiteral("invertButton"));
    invertButton_->setFont(bold);
    invertButton_->setToolTip(QStringLiteral("Auswahl umkehren"));
    invertButton_->setMinimumSize(34, 30);
    invertButton_->setMaximumWidth(40);
    // A push button in a dialog is auto-default, so Enter could invert the marks; the tool buttons
    // have no such role.
    invertButton_->setAutoDefault(false);
    for (QWidget* w : std::initializer_list<QWidget*>{searchButton_, cancelButton_, deleteButton_, checkAllButton_,
                                                      uncheckAllButton_, invertButton_})
        buttonRow->addWidget(w);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    connectControls();
}

void EmptyEntriesWindow::connectControls() {
    connect(browseButton_, &QToolButton::clicked, this, &EmptyEntriesWindow::onBrowseClicked);
    connect(searchButton_, &QToolButton::clicked, this, &EmptyEntriesWindow::onSearchClicked);
    connect(cancelButton_, &QToolButton::clicked, this, &EmptyEntriesWindow::onCancelClicked);
    connect(deleteButton_, &QToolButton::clicked, this, &EmptyEntriesWindow::onDeleteClicked);
    connect(checkAllButton_, &QToolButton::clicked, this, &EmptyEntriesWindow::onCheckAllClicked);
    connect(uncheckAllButton_, &QToolButton::clicked, this, &EmptyEntriesWindow::onUncheckAllClicked);
    connect(invertButton_, &QPushButton::clicked, this, &EmptyEntriesWindow::onInvertClicked);
    // The signal hands over the item, but the slot takes no argument, so Qt drops it and the
    // handler asks for the highlighted item.
    connect(entryList_, &QListWidget::itemDoubleClicked, this, &EmptyEntriesWindow::onEntryDoubleClicked);
}

void EmptyEntriesWindow::onBrowseClicked() {
    if (busy_) return;
    const auto chosen = CurrentPrompts().chooseFolder(this, QStringLiteral("Verzeichnis wählen"), directory_,
                                                      pos() + QPoint(60, 20));
    // No value leaves the earlier folder chosen. A new folder does not clear the list either; its
    // entries stay until a search completes.
    if (!chosen) return;
    directory_ = *chosen;
    folderEdit_->setText(DisplayPath(directory_));
}

// Control stays in this method until the search is over, yet the window goes on handling events,
// so other slots can run in between. That is why busy_ is tested first and set before any work
// starts.
void EmptyEntriesWindow::onSearchClicked() {
    if (busy_) return;
    if (!IsExistingDirectory(directory_)) {
        CurrentPrompts().inform(this, BoxKind::Plain, QString::fromUtf8(kDirectoryNotFoundText));
        return;
    }
    // A yes in an earlier search leaves the flag true, and the new search would take it as its own
    // cancel.
    cancelRequested_ = false;
    setBusy(true, true);
    setStatus(kStatusWait);
    throttle_.processNow();
    // Read once and given to both the search and showEntries, so the list's kind matches its
    // content.
    const bool files = filesChoice_->isChecked();
    std::vector<EmptyEntry> found;
    try {
        found = searchOnWorkThread(files);
    } catch (const std::exception& e) {
        // Out of memory on a huge tree, say: the window must come back usable.
        setStatus("");
        setBusy(false, false);
        CurrentPrompts().inform(this, BoxKind::Error, QString::fromUtf8(e.what()));
        return;
    }
    setStatus("");
    // Gives a cancel click still waiting in the queue its turn before the flag is tested;
    // searching_ is still true, so onCancelClicked accepts it.
    throttle_.processNow();
    // A cancelled search may have found only a part, so its result is dropped and the list keeps
    // its former entries.
    if (!cancelRequested_) {
        SortForDisplay(found);
        showEntries(std::move(found), files);
        CurrentPrompts().inform(this, BoxKind::Plain, QStringLiteral("Fertig"));
    }
    setBusy(false, false);
}

namespace {

// The search's host on its own thread: each step's status is shown before the search goes on (a
// step is where a test or the user may act), and the cancel flag is read as the window sets it.
class WorkThreadSearchHost : public EmptySearchHost {
public:
    // Holds references only, so the window and the flag must outlive the host. searchOnWorkThread
    // sees to that by keeping the host as a local for the length of the search.
    WorkThreadSearchHost(QObject& window, EmptySearchHost& windowHost, const std::atomic<bool>& cancel)
        : window_(window), windowHost_(windowHost), cancel_(cancel) {}
    void setStatus(const std::string& text) override {
        // Widgets may be touched only on the window's thread. `text` is captured by reference,
        // which relies on the call being finished before the search goes on.
        CallOnWindowThread(window_, [&] { windowHost_.setStatus(text); });
    }
    // Nothing to do: the window's thread handles its events itself while the search runs.
    void checkpoint() override {}
    bool cancelled() override { return cancel_; }

private:
    QObject& window_;
    EmptySearchHost& windowHost_;
    const std::atomic<bool>& cancel_;
};

}  // namespace

// The work thread uses directory_ and `found` without a lock. directory_ cannot change meanwhile,
// as onBrowseClicked returns while busy_ is set, and `found` is read here only after the work is
// done.
std::vector<EmptyEntry> EmptyEntriesWindow::searchOnWorkThread(bool files) {
    // The window is passed twice: as the object whose thread runs the status call and as the host
    // that shows the text. EmptySearchHost is a private base, so the second conversion works only
    // inside the class.
    WorkThreadSearchHost host(*this, *this, cancelRequested_);
    std::vector<EmptyEntry> found;
    RunOnWorkThread([&] { found = files ? FindEmptyFiles(host, directory_) : FindEmptyFolders(host, directory_); });
    return found;
}

void EmptyEntriesWindow::onCancelClicked() {
    // Only a running search has anything to cancel; a deletion finishes.
    if (!searching_) return;
    // Only a yes sets the flag, and the search ends when it next asks cancelled(), not at once.
    if (CurrentPrompts().askYes(this, BoxKind::Confirmation, QStringLiteral("Suche abbrechen?"))) cancelRequested_ = true;
    throttle_.processNow();
}

// Checked folders are removed one by one inside the loop; checked files are gathered and go to a
// single remove call after it. IsExistingFile decides the way for each path, while listedFiles_
// only picks the wording of the question.
void EmptyEntriesWindow::onDeleteClicked() {
    if (busy_ || entryList_->count() == 0) return;
    // Enter keeps the entries.
    const QString question = listedFiles_
                                 ? QStringLiteral("Sollen die gewählten Dateien wirklich\ngelöscht werden?")
                                 : QStringLiteral("Sollen die gewählten Verzeichnisse wirklich\ngelöscht werden?");
    if (CurrentPrompts().messageWithDefault(this, BoxKind::Confirmation, question, PromptButtons::YesNo,
                                            PromptAnswer::No) != PromptAnswer::Yes)
        return;
    setBusy(true, false);
    // These three run in step: index i is the same file as path, as entry and as list item. The
    // guard below gets such an index, so an element goes into all three or none.
    std::vector<std::string> files;
    std::vector<EmptyEntry> fileEntries;
    std::vector<QListWidgetItem*> fileItems;
    // Goes from the last row up, because deleting an item moves the later rows. With 3 rows, `row`
    // is 2, 1, 0 in the body, and deleting row 1 leaves row 0 in place.
    for (int row = entryList_->count(); row-- > 0;) {
        QListWidgetItem* item = entryList_->item(row);
        if (item->checkState() != Qt::Checked) continue;
        const EmptyEntry entry = entryOf(item);
        if (IsExistingFile(entry.path)) {
            // A file that is no longer empty, or is not the one the search found, was not what
            // the user checked.
            if (IsStillEmptyFile(entry)) {
                files.push_back(entry.path);
                fileEntries.push_back(entry);
                fileItems.push_back(item);
            }
            // Also reached by a file that failed the test above: it stays on disk and in the list,
            // with no message.
            continue;
        }
        // A path that no longer exists comes here too. It is then returned as the folder that
        // failed, so the user is told and the row stays.
        if (const auto failed = RemoveFolderBranch(*this, entry.path, entry.id)) {
            CurrentPrompts().inform(this, BoxKind::Information,
                                    QStringLiteral("Folgendes Verzeichnis kann nicht gelöscht werden:\n") +
                                        DisplayPath(*failed));
            continue;
        }
        // Deleting a QListWidgetItem also takes it out of its list.
        delete item;
    }
    if (!files.empty()) {
        // Shift is read as the operation starts, as the desktop reads it. Each file is looked at
        // again just before it goes: the operation's own question may have stood open meanwhile.
        StillWantedGuard stillEmpty([&](std::size_t i) { return IsStillEmptyFile(fileEntries[i]); });
        CurrentFileOperations().remove(this, files, ShiftKeyHeld(), &stillEmpty);
        // Only entries whose files are really gone leave the list.
        for (QListWidgetItem* item : fileItems) {
            if (!IsExistingFile(pathOf(item))) delete item;
        }
    }
    // The widest entry may be among those gone.
    updateScrollWidth();
    setBusy(false, false);
}

void EmptyEntriesWindow::onCheckAllClicked() {
    for (int row = 0; row < entryList_->count(); ++row) entryList_->item(row)->setCheckState(Qt::Checked);
}

void EmptyEntriesWindow::onUncheckAllClicked() {
    for (int row = 0; row < entryList_->count(); ++row) entryList_->item(row)->setCheckState(Qt::Unchecked);
}

void EmptyEntriesWindow::onInvertClicked() {
    for (int row = 0; row < entryList_->count(); ++row) {
        QListWidgetItem* item = entryList_->item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void EmptyEntriesWindow::onEntryDoubleClicked() {
    const QListWidgetItem* item = HighlightedItem(entryList_);
    if (!item) return;
    const std::string path = pathOf(item);
    if (IsExistingDirectory(path)) {
        CurrentShellOpen().open(path);
    } else if (IsExistingFile(path)) {
        const auto slash = path.rfind('/');
        // "/a/b.txt" opens "/a". For "/b.txt" the slash is at 0 and the part before it would be
        // empty, so the root is named outright.
        if (slash != std::string::npos) CurrentShellOpen().open(slash == 0 ? std::string("/") : path.substr(0, slash));
    }
}

std::vector<std::string> EmptyEntriesWindow::entries() const {
    std::vector<std::string> out;
    for (int row = 0; row < entryList_->count(); ++row) out.push_back(pathOf(entryList_->item(row)));
    return out;
}

// Index i is the same row as in entries(), provided the list did not change between the two calls.
std::vector<bool> EmptyEntriesWindow::checks() const {
    std::vector<bool> out;
    for (int row = 0; row < entryList_->count(); ++row)
        out.push_back(entryList_->item(row)->checkState() == Qt::Checked);
    return out;
}

// While busy_ is set, a slot of this window is still at work on its members and list items. The
// close is refused, not postponed.
void EmptyEntriesWindow::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a QDialog through reject() and not closeEvent, so busy_ is tested here as well.
void EmptyEntriesWindow::reject() {
    if (!busy_) QDialog::reject();
}

// Has to run on the window's thread; a search gets here through WorkThreadSearchHost. The label is
// set before the signal, so a listener already finds the new text in it.
void EmptyEntriesWindow::setStatus(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    status_->setText(shown);
    emit statusChanged(shown);
}

// Serves work that has the window itself as host, as the deletion does.
void EmptyEntriesWindow::checkpoint() { throttle_.maybeProcess(); }

// Called as (true, true) for a search, (true, false) for a deletion and (false, false) at the end,
// which turns the cancel button on, off and on. A way out that skips the last call would leave a
// window that cannot be closed.
void EmptyEntriesWindow::setBusy(bool busy, bool searching) {
    busy_ = busy;
    searching_ = searching;
    for (QWidget* w : std::initializer_list<QWidget*>{kindGroup_, browseButton_, searchButton_, deleteButton_,
                                                      uncheckAllButton_, checkAllButton_, invertButton_})
        w->setEnabled(!busy);
    // The cancel button stays usable during a search; during a deletion it has nothing to stop.
    cancelButton_->setEnabled(!busy || searching);
}

void EmptyEntriesWindow::showEntries(std::vector<EmptyEntry> entries, bool files) {
    listedFiles_ = files;
    // Holds back repainting while the rows are replaced, and has to be switched on again after the
    // loop.
    entryList_->setUpdatesEnabled(false);
    entryList_->clear();
    for (const auto& entry : entries) {
        const std::string& path = entry.path;
        auto* item = new QListWidgetItem(DisplayPath(path));
        // A file name is a run of bytes and need not be valid UTF-8, so the path could not be won
        // back from the shown text. pathOf reads these bytes.
        item->setData(kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
        item->setData(kDeviceRole, QVariant::fromValue<qulonglong>(entry.id.device));
        item->setData(kInodeRole, QVariant::fromValue<qulonglong>(entry.id.inode));
        item->setData(kFolderDeviceRole, QVariant::fromValue<qulonglong>(entry.folder.device));
        item->setData(kFolderInodeRole, QVariant::fromValue<qulonglong>(entry.folder.inode));
        // The flag lets the user toggle the mark, but the check box appears only once a state is
        // set, which the next call does.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        entryList_->addItem(item);
    }
    entryList_->setUpdatesEnabled(true);
    updateScrollWidth();
}

// Some letters are added to each text when measuring, so the longest path does not end right at
// the edge; an empty list gives 0. Needed after every change of the rows, or the old range stays.
void EmptyEntriesWindow::updateScrollWidth() {
    const QFontMetrics metrics(entryList_->font());
    int widest = 0;
    for (int row = 0; row < entryList_->count(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(entryList_->item(row)->text() + QStringLiteral("xyyyy")));
    scrollWidth_ = widest;
    SetHorizontalExtent(entryList_, widest);
}

std::string EmptyEntriesWindow::pathOf(const QListWidgetItem* item) {
    const QByteArray bytes = item->data(kPathRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Reverses the setData calls of showEntries. The braces follow the fields of EmptyEntry: path, own
// id, folder id, each as device and then inode. Swapped numbers would still compile, but the entry
// would no longer match what is on disk.
EmptyEntry EmptyEntriesWindow::entryOf(const QListWidgetItem* item) {
    auto number = [item](int role) { return static_cast<std::uint64_t>(item->data(role).toULongLong()); };
    return {pathOf(item),
            {number(kDeviceRole), number(kInodeRole)},
            {number(kFolderDeviceRole), number(kFolderInodeRole)}};
}

}  // namespace dopplix
