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

TForm14::TForm14(NewFilesHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      host_(host) {
    setWindowTitle(QStringLiteral("Neue Dateien überprüfen"));
    setModal(true);
    buildControls();
    resize(540, 260);
    setMinimumSize(500, 202);
}

void TForm14::buildControls() {
    GroupBox1 = new QGroupBox(QStringLiteral("Verzeichnisse der neuen Dateien:"), this);
    GroupBox1->setFont(Bold(GroupBox1->font()));
    CheckListBox1 = new QListWidget(GroupBox1);
    // The title alone is bold; the entries are not.
    QFont plain = font();
    plain.setBold(false);
    CheckListBox1->setFont(plain);
    CheckListBox1->setToolTip(QStringLiteral("Verzeichnisse einlesen"));
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    CheckListBox1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    CheckListBox1->setTextElideMode(Qt::ElideNone);
    CheckListBox1->setUniformItemSizes(true);
    CheckListBox1->installEventFilter(this);

    BitBtn1 = new QToolButton(GroupBox1);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    BitBtn1->setToolTip(QStringLiteral("Durchsuchen"));
    BitBtn2 = new QToolButton(GroupBox1);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    BitBtn2->setToolTip(QStringLiteral("Eintrag entfernen"));
    for (QToolButton* b : {BitBtn1, BitBtn2}) b->setIconSize(QSize(20, 20));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    auto* groupLayout = new QHBoxLayout(GroupBox1);
    groupLayout->addWidget(CheckListBox1, 1);
    groupLayout->addLayout(buttons);

    CheckBox1 = new QCheckBox(QStringLiteral("Neue Dateien vergleichen"), this);
    CheckBox1->setFont(Bold(CheckBox1->font()));
    CheckBox1->setChecked(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1, 1);
    layout->addWidget(CheckBox1);

    connect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2Click(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    // The list's own refreshes block this signal: only the user's toggles arrive.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        CheckListBox1ClickCheck(CheckListBox1->row(item), item->checkState() == Qt::Checked);
    });
}

void TForm14::showList() {
    const QSignalBlocker blocker(CheckListBox1);
    CheckListBox1->clear();
    for (const auto& e : host_.newFilesList().entries()) {
        auto* item = new QListWidgetItem(DisplayPath(e.path), CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
    }
    SetHorizontalExtent(CheckListBox1, scrollWidth_);
}

void TForm14::UpdateScrollWidth() {
    const QFontMetrics metrics(CheckListBox1->font());
    scrollWidth_ = DirListScrollWidth(host_.newFilesList().entries(), [&](const std::string& text) {
        return metrics.horizontalAdvance(DisplayPath(text));
    });
    SetHorizontalExtent(CheckListBox1, scrollWidth_);
}

void TForm14::CheckListBox1ClickCheck(int row, bool checked) {
    NewFilesList& list = host_.newFilesList();
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return;
    list.setChecked(static_cast<std::size_t>(row), checked);
    host_.newFilesChecksChanged();
}

void TForm14::BitBtn1Click() {
    NewFilesList& list = host_.newFilesList();
    const auto chosen = CurrentPrompts().chooseFolder(this, QStringLiteral("Verzeichnis wählen"), list.lastEntry(),
                                                      pos() + QPoint(60, 20));
    if (chosen && HasLineBreak(*chosen)) {
        CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(kLineBreakWarning));
    } else if (chosen && !chosen->empty()) {
        if (list.addChosenDirectory(WithoutTrailingSlash(*chosen)))
            showList();
        else
            CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(kOverlapWarning));
    }
    UpdateScrollWidth();
}

void TForm14::BitBtn2Click() {
    if (const QListWidgetItem* item = HighlightedItem(CheckListBox1)) {
        host_.newFilesList().removeAt(static_cast<std::size_t>(CheckListBox1->row(item)));
        showList();
    }
    UpdateScrollWidth();
}

void TForm14::CheckBox1Click() { host_.setNewFilesMode(CheckBox1->isChecked()); }

void TForm14::FormShow() {
    host_.newFilesList().removeVanished(IsExistingDirectory);
    showList();
    UpdateScrollWidth();
    CheckBox1->setChecked(host_.newFilesMode());
}

void TForm14::FormClose() { host_.newFilesWindowClosed(); }

void TForm14::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TForm14::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TForm14::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    UpdateScrollWidth();
}

bool TForm14::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CheckListBox1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && HighlightedItem(CheckListBox1)) {
        BitBtn2Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace dopplix
