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

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TForm16::TForm16(ListFilterHost& host, QWidget* parent) : ListFilterDialog(host, FilterKind::Folder, parent, true) {
    setWindowTitle(QStringLiteral("Verzeichnis-Filter"));
    BitBtn1 = markAllButton_;
    BitBtn2 = unmarkAllButton_;
    BitBtn3 = invertButton_;
    Button1 = applyButton_;
    BitBtn1->setToolTip(QStringLiteral("Alle Verzeichnisse markieren"));
    BitBtn2->setToolTip(QStringLiteral("Alle Verzeichnisse demarkieren"));

    Panel1 = new QLabel(this);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A long folder is shortened to the panel, never the other way round.
    Panel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    BitBtn4 = new QToolButton(this);
    BitBtn4->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    BitBtn4->setToolTip(QStringLiteral("Übergeordnetes Verzeichnis"));
    BitBtn4->setFixedSize(25, 25);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setToolTip(QStringLiteral("Nur dieses Verzeichnis markieren/demarkieren"));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(Panel1, 1);
    folderRow->addWidget(BitBtn4);
    folderRow->addWidget(CheckBox1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(CheckListBox1, 1);
    layout->addLayout(FilterButtonRow(BitBtn1, BitBtn2, BitBtn3, Button1));
    setMinimumSize(kFilterDialogMinWidth, kFilterDialogMinHeight);
    resize(360, 380);

    connect(CheckListBox1, &QListWidget::itemClicked, this, [this] { CheckListBox1Click(); });
    // Moving through the list by keyboard counts as a click, as in a list box: it selects.
    connect(CheckListBox1, &QListWidget::itemSelectionChanged, this, [this] { CheckListBox1Click(); });
    connect(CheckListBox1, &QListWidget::itemDoubleClicked, this, [this] { CheckListBox1DblClick(); });
    connect(BitBtn4, &QToolButton::clicked, this, [this] { BitBtn4Click(); });
    Button1->setFocus();
}

void TForm16::CheckListBox1Click() {
    const QListWidgetItem* item = HighlightedItem(CheckListBox1);
    if (!item) return;
    selectedFolder_ = item->data(kFilterKeyRole).toByteArray().toStdString();
    showSelectedFolder();
}

void TForm16::CheckListBox1DblClick() {
    const QListWidgetItem* item = HighlightedItem(CheckListBox1);
    if (!item) return;
    const std::string folder = item->data(kFilterKeyRole).toByteArray().toStdString();
    if (IsDirectory(folder)) CurrentShellOpen().open(folder);
}

void TForm16::BitBtn4Click() {
    selectedFolder_ = ParentFolder(selectedFolder_);
    showSelectedFolder();
}

void TForm16::showSelectedFolder() {
    Panel1->setText(ShortenPath(DisplayPath(selectedFolder_), Panel1->fontMetrics(), Panel1->contentsRect().width()));
}

void TForm16::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    fillValueList();
    updateScrollWidth();
}

void TForm16::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    showSelectedFolder();
}

void TForm16::markAll() {
    if (CheckBox1->isChecked())
        setChecks(ChecksByPrefix(values(), selectedFolder_, true));
    else
        ListFilterDialog::markAll();
}

void TForm16::unmarkAll() {
    if (CheckBox1->isChecked())
        setChecks(ChecksByPrefix(values(), selectedFolder_, false));
    else
        ListFilterDialog::unmarkAll();
}

void TForm16::afterApply() {
    fillValueList();
    updateScrollWidth();
}

}  // namespace dopplix
