// TForm8: two choices and "OK"; the marking itself runs through the main window's callback.
#include "results/mark_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace dopplix {

TForm8::TForm8(std::function<void(DuplicateMarking)> mark, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      mark_(std::move(mark)) {
    setWindowTitle(QStringLiteral("Liste"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    Label2 = new QLabel(QStringLiteral("Dateien in der Liste markieren:"), this);
    QFont bold = Label2->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    Label2->setFont(bold);
    layout->addWidget(Label2);

    auto* Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* panelLayout = new QVBoxLayout(Panel1);
    RadioButton2 = new QRadioButton(QStringLiteral("Die letzten Duplikate markieren"), Panel1);
    RadioButton1 = new QRadioButton(QStringLiteral("Die ersten Duplikate markieren"), Panel1);
    RadioButton2->setChecked(true);
    panelLayout->addWidget(RadioButton2);
    panelLayout->addWidget(RadioButton1);
    layout->addWidget(Panel1);

    Button3 = new QPushButton(QStringLiteral("OK"), this);
    Button3->setDefault(true);
    layout->addWidget(Button3, 0, Qt::AlignRight);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm8::Button3Click() {
    // Controls stay off while marking: pending events run in between, and "OK" must not run twice.
    setControlsEnabled(false);
    marking_ = true;
    mark_(RadioButton2->isChecked() ? DuplicateMarking::Last : DuplicateMarking::First);
    marking_ = false;
    setControlsEnabled(true);
    accept();
}

void TForm8::setControlsEnabled(bool enabled) {
    Button3->setEnabled(enabled);
    RadioButton1->setEnabled(enabled);
    RadioButton2->setEnabled(enabled);
}

void TForm8::closeEvent(QCloseEvent* event) {
    if (marking_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm8::reject() {
    if (!marking_) QDialog::reject();
}

}  // namespace dopplix
