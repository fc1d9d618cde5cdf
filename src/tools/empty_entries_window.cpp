// TForm9: the window around the empty-folder and empty-file searches; the work is in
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

namespace dopplix {

namespace {

constexpr int kPathRole = Qt::UserRole;
// What the search saw at the entry: device and inode of the entry and of a file's folder.
constexpr int kDeviceRole = Qt::UserRole + 1;
constexpr int kInodeRole = Qt::UserRole + 2;
constexpr int kFolderDeviceRole = Qt::UserRole + 3;
constexpr int kFolderInodeRole = Qt::UserRole + 4;

QToolButton* GlyphButton(QWidget* parent, QStyle::StandardPixmap icon, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(QString::fromUtf8(hint));
    button->setAutoRaise(false);
    button->setMinimumSize(34, 30);
    return button;
}

}  // namespace

TForm9::TForm9(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Leere Verzeichnisse oder Dateien finden..."));
    setModal(true);
    setMinimumSize(429, 372);
    resize(520, 420);
    auto* layout = new QVBoxLayout(this);

    GroupBox1 = new QGroupBox(QStringLiteral("Leere Verzeichnisse/Dateien:"), this);
    QFont bold = GroupBox1->font();
    bold.setBold(true);
    GroupBox1->setFont(bold);
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    CheckListBox1 = new QListWidget(GroupBox1);
    QFont plain = CheckListBox1->font();
    plain.setBold(false);
    CheckListBox1->setFont(plain);
    CheckListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    groupLayout->addWidget(CheckListBox1);
    layout->addWidget(GroupBox1, 1);

    auto* folderRow = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setReadOnly(true);
    BitBtn1 = GlyphButton(this, QStyle::SP_DirOpenIcon, "Durchsuchen");
    folderRow->addWidget(Edit1, 1);
    folderRow->addWidget(BitBtn1);
    layout->addLayout(folderRow);

    auto* middleRow = new QHBoxLayout;
    RadioGroup1 = new QGroupBox(this);
    auto* radioLayout = new QHBoxLayout(RadioGroup1);
    RadioFolders = new QRadioButton(QStringLiteral("Verzeichnisse"), RadioGroup1);
    RadioFiles = new QRadioButton(QStringLiteral("Dateien"), RadioGroup1);
    RadioFolders->setChecked(true);
    radioLayout->addWidget(RadioFolders);
    radioLayout->addWidget(RadioFiles);
    middleRow->addWidget(RadioGroup1);
    Panel1 = new QLabel(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setMinimumHeight(26);
    middleRow->addWidget(Panel1, 1);
    layout->addLayout(middleRow);

    auto* buttonRow = new QHBoxLayout;
    BitBtn2 = GlyphButton(this, QStyle::SP_FileDialogContentsView, "Leere Ordner suchen");
    BitBtn7 = GlyphButton(this, QStyle::SP_BrowserStop, "Abbrechen");
    BitBtn3 = GlyphButton(this, QStyle::SP_TrashIcon, "Markierte Ordner löschen");
    BitBtn5 = GlyphButton(this, QStyle::SP_DialogApplyButton, "Alle Einträge markieren");
    BitBtn4 = GlyphButton(this, QStyle::SP_DialogCancelButton, "Alle Einträge demarkieren");
    BitBtn6 = new QPushButton(QStringLiteral("<>"), this);
    BitBtn6->setFont(bold);
    BitBtn6->setToolTip(QStringLiteral("Auswahl umkehren"));
    BitBtn6->setMinimumSize(34, 30);
    BitBtn6->setMaximumWidth(40);
    BitBtn6->setAutoDefault(false);
    for (QWidget* w : std::initializer_list<QWidget*>{BitBtn2, BitBtn7, BitBtn3, BitBtn5, BitBtn4, BitBtn6})
        buttonRow->addWidget(w);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);

    connect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn7, &QToolButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn3, &QToolButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn5, &QToolButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn4, &QToolButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(CheckListBox1, &QListWidget::itemDoubleClicked, this, [this] { CheckListBox1DblClick(); });
}

void TForm9::BitBtn1Click() {
    if (busy_) return;
    const auto chosen = CurrentPrompts().chooseFolder(this, QStringLiteral("Verzeichnis wählen"), directory_,
                                                      pos() + QPoint(60, 20));
    if (!chosen) return;
    directory_ = *chosen;
    Edit1->setText(DisplayPath(directory_));
}

void TForm9::BitBtn2Click() {
    if (busy_) return;
    if (!IsExistingDirectory(directory_)) {
        CurrentPrompts().inform(this, BoxKind::Plain, QString::fromUtf8(kDirectoryNotFoundText));
        return;
    }
    cancelRequested_ = false;
    setBusy(true, true);
    setStatus(kStatusWait);
    throttle_.processNow();
    const bool files = RadioFiles->isChecked();
    std::vector<EmptyEntry> found;
    try {
        found = files ? FindEmptyFiles(*this, directory_) : FindEmptyFolders(*this, directory_);
    } catch (const std::exception& e) {
        // Out of memory on a huge tree, say: the window must come back usable.
        setStatus("");
        setBusy(false, false);
        CurrentPrompts().inform(this, BoxKind::Error, QString::fromUtf8(e.what()));
        return;
    }
    setStatus("");
    throttle_.processNow();
    if (!cancelRequested_) {
        SortForDisplay(found);
        showEntries(std::move(found), files);
        CurrentPrompts().inform(this, BoxKind::Plain, QStringLiteral("Fertig"));
    }
    setBusy(false, false);
}

void TForm9::BitBtn7Click() {
    // Only a running search has anything to cancel; a deletion finishes.
    if (!searching_) return;
    if (CurrentPrompts().askYes(this, BoxKind::Confirmation, QStringLiteral("Suche abbrechen?"))) cancelRequested_ = true;
    throttle_.processNow();
}

void TForm9::BitBtn3Click() {
    if (busy_ || CheckListBox1->count() == 0) return;
    // Enter keeps the entries.
    const QString question = listedFiles_
                                 ? QStringLiteral("Sollen die gewählten Dateien wirklich\ngelöscht werden?")
                                 : QStringLiteral("Sollen die gewählten Verzeichnisse wirklich\ngelöscht werden?");
    if (CurrentPrompts().messageWithDefault(this, BoxKind::Confirmation, question, PromptButtons::YesNo,
                                            PromptAnswer::No) != PromptAnswer::Yes)
        return;
    setBusy(true, false);
    std::vector<std::string> files;
    std::vector<EmptyEntry> fileEntries;
    std::vector<QListWidgetItem*> fileItems;
    for (int row = CheckListBox1->count(); row-- > 0;) {
        QListWidgetItem* item = CheckListBox1->item(row);
        if (item->checkState() != Qt::Checked) continue;
        const EmptyEntry entry = EntryOf(item);
        if (IsExistingFile(entry.path)) {
            // A file that is no longer empty, or is not the one the search found, was not what
            // the user checked.
            if (IsStillEmptyFile(entry)) {
                files.push_back(entry.path);
                fileEntries.push_back(entry);
                fileItems.push_back(item);
            }
            continue;
        }
        if (const auto failed = RemoveFolderBranch(*this, entry.path, entry.id)) {
            CurrentPrompts().inform(this, BoxKind::Information,
                                    QStringLiteral("Folgendes Verzeichnis kann nicht gelöscht werden:\n") +
                                        DisplayPath(*failed));
            continue;
        }
        delete item;
    }
    if (!files.empty()) {
        // Shift is read as the operation starts, as the desktop reads it. Each file is looked at
        // again just before it goes: the operation's own question may have stood open meanwhile.
        CurrentFileOperations().remove(this, files, ShiftKeyHeld(),
                                       [&](std::size_t i) { return IsStillEmptyFile(fileEntries[i]); });
        // Only entries whose files are really gone leave the list.
        for (QListWidgetItem* item : fileItems) {
            if (!IsExistingFile(PathOf(item))) delete item;
        }
    }
    UpdateScrollWidth();
    setBusy(false, false);
}

void TForm9::BitBtn5Click() {
    for (int row = 0; row < CheckListBox1->count(); ++row) CheckListBox1->item(row)->setCheckState(Qt::Checked);
}

void TForm9::BitBtn4Click() {
    for (int row = 0; row < CheckListBox1->count(); ++row) CheckListBox1->item(row)->setCheckState(Qt::Unchecked);
}

void TForm9::BitBtn6Click() {
    for (int row = 0; row < CheckListBox1->count(); ++row) {
        QListWidgetItem* item = CheckListBox1->item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void TForm9::CheckListBox1DblClick() {
    const QListWidgetItem* item = HighlightedItem(CheckListBox1);
    if (!item) return;
    const std::string path = PathOf(item);
    if (IsExistingDirectory(path)) {
        CurrentShellOpen().open(path);
    } else if (IsExistingFile(path)) {
        const auto slash = path.rfind('/');
        if (slash != std::string::npos) CurrentShellOpen().open(slash == 0 ? std::string("/") : path.substr(0, slash));
    }
}

std::vector<std::string> TForm9::entries() const {
    std::vector<std::string> out;
    for (int row = 0; row < CheckListBox1->count(); ++row) out.push_back(PathOf(CheckListBox1->item(row)));
    return out;
}

std::vector<bool> TForm9::checks() const {
    std::vector<bool> out;
    for (int row = 0; row < CheckListBox1->count(); ++row)
        out.push_back(CheckListBox1->item(row)->checkState() == Qt::Checked);
    return out;
}

void TForm9::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm9::reject() {
    if (!busy_) QDialog::reject();
}

void TForm9::setStatus(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    Panel1->setText(shown);
    emit statusChanged(shown);
}

void TForm9::processEvents() { throttle_.maybeProcess(); }

void TForm9::setBusy(bool busy, bool searching) {
    busy_ = busy;
    searching_ = searching;
    for (QWidget* w : std::initializer_list<QWidget*>{RadioGroup1, BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn6})
        w->setEnabled(!busy);
    // The cancel button stays usable during a search; during a deletion it has nothing to stop.
    BitBtn7->setEnabled(!busy || searching);
}

void TForm9::showEntries(std::vector<EmptyEntry> entries, bool files) {
    listedFiles_ = files;
    CheckListBox1->setUpdatesEnabled(false);
    CheckListBox1->clear();
    for (const auto& entry : entries) {
        const std::string& path = entry.path;
        auto* item = new QListWidgetItem(DisplayPath(path));
        item->setData(kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
        item->setData(kDeviceRole, QVariant::fromValue<qulonglong>(entry.id.device));
        item->setData(kInodeRole, QVariant::fromValue<qulonglong>(entry.id.inode));
        item->setData(kFolderDeviceRole, QVariant::fromValue<qulonglong>(entry.folder.device));
        item->setData(kFolderInodeRole, QVariant::fromValue<qulonglong>(entry.folder.inode));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        CheckListBox1->addItem(item);
    }
    CheckListBox1->setUpdatesEnabled(true);
    UpdateScrollWidth();
}

void TForm9::UpdateScrollWidth() {
    const QFontMetrics metrics(CheckListBox1->font());
    int widest = 0;
    for (int row = 0; row < CheckListBox1->count(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(CheckListBox1->item(row)->text() + QStringLiteral("xyyyy")));
    scrollWidth_ = widest;
    SetHorizontalExtent(CheckListBox1, widest);
}

std::string TForm9::PathOf(const QListWidgetItem* item) {
    const QByteArray bytes = item->data(kPathRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

EmptyEntry TForm9::EntryOf(const QListWidgetItem* item) {
    auto number = [item](int role) { return static_cast<std::uint64_t>(item->data(role).toULongLong()); };
    return {PathOf(item),
            {number(kDeviceRole), number(kInodeRole)},
            {number(kFolderDeviceRole), number(kFolderInodeRole)}};
}

}  // namespace dopplix
