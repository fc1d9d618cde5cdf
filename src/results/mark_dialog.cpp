// MarkDialog: two choices and "OK"; the marking itself runs through the main window's callback.
#include "results/mark_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace dopplix {

// Lets the user choose which duplicates to mark and passes the choice to a callback that does the
// work. Pressing "OK" disables the controls, runs the callback to its end, enables them again and
// closes the dialog. While the callback runs, marking_ blocks both ways of dismissing the window,
// so the dialog stays open until marking is done.
MarkDialog::MarkDialog(std::function<void(DuplicateMarking)> mark, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      mark_(std::move(mark)) {
    setWindowTitle(QStringLiteral("Liste"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* heading = new QLabel(QStringLiteral("Dateien in der Liste markieren:"), this);
    heading->setObjectName(QStringLiteral("headingLabel"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* choices = new QFrame(this);
    choices->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* choiceLayout = new QVBoxLayout(choices);
    markLastChoice_ = new QRadioButton(QStringLiteral("Die letzten Duplikate markieren"), choices);
    markLastChoice_->setObjectName(QStringLiteral("markLastChoice"));
    markFirstChoice_ = new QRadioButton(QStringLiteral("Die ersten Duplikate markieren"), choices);
    markFirstChoice_->setObjectName(QStringLiteral("markFirstChoice"));
    // Radio buttons with the same parent exclude each other, so one is always chosen and
    // onMarkClicked need ask only this one.
    markLastChoice_->setChecked(true);
    choiceLayout->addWidget(markLastChoice_);
    choiceLayout->addWidget(markFirstChoice_);
    layout->addWidget(choices);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setDefault(true);
    layout->addWidget(okButton_, 0, Qt::AlignRight);
    connect(okButton_, &QPushButton::clicked, this, &MarkDialog::onMarkClicked);

    // Ties the dialog to the layout's size hint, so it cannot be resized and grows with its texts
    // and font.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void MarkDialog::onMarkClicked() {
    // Controls stay off while marking: pending events run in between, and "OK" must not run twice.
    setControlsEnabled(false);
    marking_ = true;
    mark_(markLastChoice_->isChecked() ? DuplicateMarking::Last : DuplicateMarking::First);
    // Must be cleared before the dialog closes, or closeEvent and reject would go on refusing.
    marking_ = false;
    setControlsEnabled(true);
    accept();
}

void MarkDialog::setControlsEnabled(bool enabled) {
    okButton_->setEnabled(enabled);
    markFirstChoice_->setEnabled(enabled);
    markLastChoice_->setEnabled(enabled);
}

// Handles the window's close button; ignoring the event keeps the dialog open during marking.
void MarkDialog::closeEvent(QCloseEvent* event) {
    if (marking_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here without a close event, so it needs its own check.
void MarkDialog::reject() {
    if (!marking_) QDialog::reject();
}

}  // namespace dopplix
