// The "Dateinamen-Filter" dialog: a sizeable window with the file name list.
#include "results/name_filter_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace dopplix {

QLayout* FilterButtonRow(QWidget* markAll, QWidget* unmarkAll, QWidget* invert, QWidget* apply) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Each small button stands 40 pixels from its neighbour's left edge.
    row->setSpacing(40 - markAll->width());
    row->addWidget(markAll);
    row->addWidget(unmarkAll);
    row->addWidget(invert);
    row->addStretch();
    row->addWidget(apply);
    return row;
}

TForm15::TForm15(ListFilterHost& host, QWidget* parent) : ListFilterDialog(host, FilterKind::FileName, parent, true) {
    setWindowTitle(QStringLiteral("Dateinamen-Filter"));
    BitBtn2 = markAllButton_;
    BitBtn3 = unmarkAllButton_;
    BitBtn4 = invertButton_;
    BitBtn1 = applyButton_;
    BitBtn2->setToolTip(QStringLiteral("Alle Dateien markieren"));
    BitBtn3->setToolTip(QStringLiteral("Alle Dateien demarkieren"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckListBox1, 1);
    layout->addLayout(FilterButtonRow(BitBtn2, BitBtn3, BitBtn4, BitBtn1));
    setMinimumSize(kFilterDialogMinWidth, kFilterDialogMinHeight);
    resize(320, 360);
    BitBtn1->setFocus();
}

void TForm15::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    fillValueList();
    updateScrollWidth();
}

void TForm15::afterApply() { updateScrollWidth(); }

}  // namespace dopplix
