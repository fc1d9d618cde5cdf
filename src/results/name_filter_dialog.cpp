// The "Dateinamen-Filter" dialog: a sizeable window with the file name list.
#include "results/name_filter_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace dopplix {

// Builds the file name filter window from the controls inherited from ListFilterDialog. The
// constructor only arranges them; the values are filled in when the dialog is shown, and the
// scroll width is updated after that and after each apply.
QLayout* FilterButtonRow(QWidget* markAll, QWidget* unmarkAll, QWidget* invert, QWidget* apply) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Each small button stands 40 pixels from its neighbour's left edge.
    row->setSpacing(40 - markAll->width());
    row->addWidget(markAll);
    row->addWidget(unmarkAll);
    row->addWidget(invert);
    // This stretch and the one before the small buttons share the spare width, which keeps the
    // apply button at the right edge.
    row->addStretch();
    row->addWidget(apply);
    return row;
}

NameFilterDialog::NameFilterDialog(ListFilterHost& host, QWidget* parent)
    : ListFilterDialog(host, FilterKind::FileName, parent, true) {
    setWindowTitle(QStringLiteral("Dateinamen-Filter"));
    markAllButton_->setToolTip(QStringLiteral("Alle Dateien markieren"));
    unmarkAllButton_->setToolTip(QStringLiteral("Alle Dateien demarkieren"));

    auto* layout = new QVBoxLayout(this);
    // Stretch 1 gives the list all extra height.
    layout->addWidget(valueList_, 1);
    layout->addLayout(FilterButtonRow(markAllButton_, unmarkAllButton_, invertButton_, applyButton_));
    setMinimumSize(kFilterDialogMinWidth, kFilterDialogMinHeight);
    resize(320, 360);
    applyButton_->setFocus();
}

void NameFilterDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as on restoring a minimised
    // window, and must not refill the list.
    if (event->spontaneous()) return;
    fillValueList();
    updateScrollWidth();
}

void NameFilterDialog::afterApply() { updateScrollWidth(); }

}  // namespace dopplix
