// The new-files window: adding and removing new-files directories, their check marks, the mode
// box, and the closing rule that keeps the searched collection clear of the new files.
#include "tools/new_files_window.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/directory_list.h"
#include "app/run_messages.h"
#include "engine/path_rules.h"
#include "platform/list_box.h"
#include "platform/prompts.h"

namespace dopplix {

namespace {

const char* const kOverlapWarning = "Verzeichnis kann nicht hinzugefügt werden\nEs ist schon in der Liste enthalten.";

QFont Bold(QFont font) {
    font.setBold(true);
    return font;
}

}  // namespace

// The host is kept by reference and must outlive the window. The controls are built before the
// first resize, because resizeEvent measures the folder list.
NewFilesWindow::NewFilesWindow(NewFilesHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      host_(host) {
    setWindowTitle(QStringLiteral("Neue Dateien überprüfen"));
    setModal(true);
    buildControls();
    resize(540, 260);
    setMinimumSize(500, 202);
}

void NewFilesWindow::buildControls() {
    auto* group = new QGroupBox(QStringLiteral("Verzeichnisse der neuen Dateien:"), this);
    group->setObjectName(QStringLiteral("folderGroup"));
    group->setFont(Bold(group->font()));
    folderList_ = new QListWidget(group);
    folderList_->setObjectName(QStringLiteral("folderList"));
    // The title alone is bold; the entries are not.
    QFont plain = font();
    plain.setBold(false);
    folderList_->setFont(plain);
    folderList_->setToolTip(QStringLiteral("Verzeichnisse einlesen"));
    folderList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The horizontal extent is counted in pixels, so scrolling goes by pixels as well. With
    // eliding off, a long path is reached by scrolling instead of being cut with dots.
    folderList_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    folderList_->setTextElideMode(Qt::ElideNone);
    folderList_->setUniformItemSizes(true);
    // Lets eventFilter see the Delete key before the list handles it.
    folderList_->installEventFilter(this);

    auto* browse = new QToolButton(group);
    browse->setObjectName(QStringLiteral("browseButton"));
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browse->setToolTip(QStringLiteral("Durchsuchen"));
    auto* remove = new QToolButton(group);
    remove->setObjectName(QStringLiteral("removeButton"));
    remove->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    remove->setToolTip(QStringLiteral("Eintrag entfernen"));
    for (QToolButton* b : {browse, remove}) b->setIconSize(QSize(20, 20));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(browse);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(folderList_, 1);
    groupLayout->addLayout(buttons);

    compareNewFilesBox_ = new QCheckBox(QStringLiteral("Neue Dateien vergleichen"), this);
    compareNewFilesBox_->setObjectName(QStringLiteral("compareNewFilesBox"));
    compareNewFilesBox_->setFont(Bold(compareNewFilesBox_->font()));
    // Set before the signal is connected, so building the window does not switch the host's mode.
    compareNewFilesBox_->setChecked(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addWidget(compareNewFilesBox_);

    connect(browse, &QToolButton::clicked, this, &NewFilesWindow::onBrowseClicked);
    connect(remove, &QToolButton::clicked, this, &NewFilesWindow::onRemoveClicked);
    connect(compareNewFilesBox_, &QCheckBox::toggled, this, &NewFilesWindow::onCompareNewFilesToggled);
    // The list's own refreshes block this signal: only the user's toggles arrive.
    connect(folderList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        onFolderCheckToggled(folderList_->row(item), item->checkState() == Qt::Checked);
    });
}

// Rebuilds every row from the host's list in the same order, so a row number is also the index of
// its entry; toggling and removing rely on that. The blocker is needed because setting a check
// state emits itemChanged, which would write each state back to the host as if the user had
// clicked. Clearing deletes the old items, so no item pointer may be used after this call.
void NewFilesWindow::showList() {
    const QSignalBlocker blocker(folderList_);
    folderList_->clear();
    for (const auto& e : host_.newFilesList().entries()) {
        auto* item = new QListWidgetItem(DisplayPath(e.path), folderList_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
    }
    // Applies the width computed last; the callers follow with updateScrollWidth, which measures
    // the new entries.
    SetHorizontalExtent(folderList_, scrollWidth_);
}

// Measures each path as it is displayed and in the list's own font, since the stored path or the
// window's font could give another width.
void NewFilesWindow::updateScrollWidth() {
    const QFontMetrics metrics(folderList_->font());
    scrollWidth_ = DirListScrollWidth(host_.newFilesList().entries(), [&](const std::string& text) {
        return metrics.horizontalAdvance(DisplayPath(text));
    });
    SetHorizontalExtent(folderList_, scrollWidth_);
}

// The negative check comes before the cast, which would turn -1 into a huge index. The host is
// told only after the list holds the new state.
void NewFilesWindow::onFolderCheckToggled(int row, bool checked) {
    NewFilesList& list = host_.newFilesList();
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return;
    list.setChecked(static_cast<std::size_t>(row), checked);
    host_.newFilesChecksChanged();
}

// A cancelled picker gives no value and changes nothing, and an empty path is ignored. A path with
// a line break is refused with its own warning before the list sees it. The picker is given the
// list's last entry and a position 60 pixels right of and 20 below the window.
void NewFilesWindow::onBrowseClicked() {
    NewFilesList& list = host_.newFilesList();
    const auto chosen = CurrentPrompts().chooseFolder(this, QStringLiteral("Verzeichnis wählen"), list.lastEntry(),
                                                      pos() + QPoint(60, 20));
    if (chosen && HasLineBreak(*chosen)) {
        CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(kLineBreakWarning));
    } else if (chosen && !chosen->empty()) {
        // The trailing slash is dropped before the list compares the folder with its entries. When
        // the list refuses it, the rows are still right and only the warning appears.
        if (list.addChosenDirectory(WithoutTrailingSlash(*chosen)))
            showList();
        else
            CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(kOverlapWarning));
    }
    updateScrollWidth();
}

// Also called for the Delete key. The row is read while the item still exists, and showList then
// deletes it; with nothing highlighted the list stays as it is.
void NewFilesWindow::onRemoveClicked() {
    if (const QListWidgetItem* item = HighlightedItem(folderList_)) {
        host_.newFilesList().removeAt(static_cast<std::size_t>(folderList_->row(item)));
        showList();
    }
    updateScrollWidth();
}

void NewFilesWindow::onCompareNewFilesToggled() { host_.setNewFilesMode(compareNewFilesBox_->isChecked()); }

// Vanished folders go first, so that the rows and the width are built from what remains. Setting
// the box emits toggled if its state changes, which merely hands the host the mode it just
// reported.
void NewFilesWindow::reloadFromHost() {
    host_.newFilesList().removeVanished(IsExistingDirectory);
    showList();
    updateScrollWidth();
    compareNewFilesBox_->setChecked(host_.newFilesMode());
}

// The host hears of the closing before the dialog is hidden and its finished signal goes out.
void NewFilesWindow::done(int result) {
    host_.newFilesWindowClosed();
    QDialog::done(result);
}

void NewFilesWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Only a show made by the program reloads the list.
    if (!event->spontaneous()) reloadFromHost();
}

void NewFilesWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    updateScrollWidth();
}

// Delete is consumed only when there is a highlighted entry to remove; otherwise the key goes on
// to the list as usual. The event type is tested first, which makes the cast to QKeyEvent valid.
bool NewFilesWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == folderList_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && HighlightedItem(folderList_)) {
        onRemoveClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace dopplix
