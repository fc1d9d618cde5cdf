// The "Verzeichnis-Filter" dialog: a sizeable window with the folder list, the selected folder
// and its parent, and marking of one folder tree.
#include "results/folder_filter_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/list_box.h"
#include "platform/path_shortening.h"
#include "platform/prompts.h"
#include "platform/shell_open.h"
#include "results/name_filter_dialog.h"

#include <sys/stat.h>

namespace dopplix {

namespace {

// stat() follows symbolic links, so a link that leads to a directory counts as one. A path that is
// gone or can't be examined gives false, which keeps onFolderDoubleClicked() from opening it.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The base constructor has already created the value list and the four buttons and connected them;
// what is left here is to place them, add the folder row and set the two tooltips that name
// directories.
FolderFilterDialog::FolderFilterDialog(ListFilterHost& host, QWidget* parent)
    : ListFilterDialog(host, FilterKind::Folder, parent, true) {
    setWindowTitle(QStringLiteral("Verzeichnis-Filter"));
    markAllButton_->setToolTip(QStringLiteral("Alle Verzeichnisse markieren"));
    unmarkAllButton_->setToolTip(QStringLiteral("Alle Verzeichnisse demarkieren"));

    selectedFolderLabel_ = new QLabel(this);
    selectedFolderLabel_->setObjectName(QStringLiteral("selectedFolderLabel"));
    selectedFolderLabel_->setAutoFillBackground(true);
    QPalette white = selectedFolderLabel_->palette();
    white.setColor(QPalette::Window, Qt::white);
    selectedFolderLabel_->setPalette(white);
    selectedFolderLabel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A long folder is shortened to the label, never the other way round.
    selectedFolderLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* parentButton = new QToolButton(this);
    parentButton->setObjectName(QStringLiteral("parentFolderButton"));
    parentButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    parentButton->setToolTip(QStringLiteral("Übergeordnetes Verzeichnis"));
    parentButton->setFixedSize(25, 25);
    onlyThisFolderBox_ = new QCheckBox(this);
    onlyThisFolderBox_->setObjectName(QStringLiteral("onlyThisFolderBox"));
    onlyThisFolderBox_->setToolTip(QStringLiteral("Nur dieses Verzeichnis markieren/demarkieren"));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(selectedFolderLabel_, 1);
    folderRow->addWidget(parentButton);
    folderRow->addWidget(onlyThisFolderBox_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(valueList_, 1);
    layout->addLayout(FilterButtonRow(markAllButton_, unmarkAllButton_, invertButton_, applyButton_));
    setMinimumSize(kFilterDialogMinWidth, kFilterDialogMinHeight);
    resize(360, 380);

    // Both signals are needed. After the parent button has moved selectedFolder_ up, the row stays
    // highlighted, so clicking it again changes no selection and only itemClicked brings its
    // folder back. Where one click raises both signals, the second call merely sets the same
    // folder again.
    connect(valueList_, &QListWidget::itemClicked, this, &FolderFilterDialog::onFolderClicked);
    // Moving through the list by keyboard counts as a click, as in a list box: it selects.
    connect(valueList_, &QListWidget::itemSelectionChanged, this, &FolderFilterDialog::onFolderClicked);
    connect(valueList_, &QListWidget::itemDoubleClicked, this, &FolderFilterDialog::onFolderDoubleClicked);
    connect(parentButton, &QToolButton::clicked, this, &FolderFilterDialog::onParentFolderClicked);
    applyButton_->setFocus();
}

void FolderFilterDialog::onFolderClicked() {
    const QListWidgetItem* item = HighlightedItem(valueList_);
    if (!item) return;
    // The folder comes from the raw bytes kept with the row, not from its text, which is decoded
    // for display.
    selectedFolder_ = item->data(kFilterKeyRole).toByteArray().toStdString();
    showSelectedFolder();
}

void FolderFilterDialog::onFolderDoubleClicked() {
    const QListWidgetItem* item = HighlightedItem(valueList_);
    if (!item) return;
    const std::string folder = item->data(kFilterKeyRole).toByteArray().toStdString();
    if (IsDirectory(folder)) CurrentShellOpen().open(folder);
}

// Works from selectedFolder_ and not from the highlighted row, so repeated presses climb one level
// at a time, also to folders that have no row of their own.
void FolderFilterDialog::onParentFolderClicked() {
    selectedFolder_ = ParentFolder(selectedFolder_);
    showSelectedFolder();
}

// Shortens from the full selectedFolder_ each time, never from the label's present text, so a
// wider window can show more of the path again.
void FolderFilterDialog::showSelectedFolder() {
    selectedFolderLabel_->setText(ShortenPath(DisplayPath(selectedFolder_), selectedFolderLabel_->fontMetrics(),
                                              selectedFolderLabel_->contentsRect().width()));
}

void FolderFilterDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Refilling then would check every row again and lose the user's choices.
    if (event->spontaneous()) return;
    fillValueList();
    updateScrollWidth();
}

void FolderFilterDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    showSelectedFolder();
}

// ChecksByPrefix() is given values() in row order and setChecks() assigns its result by row index,
// so the list must not change between the two.
void FolderFilterDialog::markAll() {
    if (onlyThisFolderBox_->isChecked())
        setChecks(ChecksByPrefix(values(), selectedFolder_, true));
    else
        ListFilterDialog::markAll();
}

void FolderFilterDialog::unmarkAll() {
    if (onlyThisFolderBox_->isChecked())
        setChecks(ChecksByPrefix(values(), selectedFolder_, false));
    else
        ListFilterDialog::unmarkAll();
}

// applyFilter() calls this once the result list has been thinned, so the rows are built from what
// is left, all checked, and the scroll width is measured on the new rows.
void FolderFilterDialog::afterApply() {
    fillValueList();
    updateScrollWidth();
}

}  // namespace dopplix
