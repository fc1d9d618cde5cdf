// The "Suffix-Filter" dialog: a fixed window with the suffix list and the abnormal-length option.
#include "results/suffix_filter_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace dopplix {

TForm11::TForm11(ListFilterHost& host, QWidget* parent) : ListFilterDialog(host, FilterKind::Suffix, parent, false) {
    setWindowTitle(QStringLiteral("Suffix-Filter"));
    BitBtn3 = markAllButton_;
    BitBtn4 = unmarkAllButton_;
    BitBtn5 = invertButton_;
    BitBtn2 = applyButton_;
    BitBtn3->setToolTip(QStringLiteral("Alle Suffixe markieren"));
    BitBtn4->setToolTip(QStringLiteral("Alle Suffixe demarkieren"));

    GroupBox1 = new QGroupBox(QStringLiteral("Dateiendungen:"), this);
    QFont bold = GroupBox1->font();
    bold.setBold(true);
    GroupBox1->setFont(bold);
    // Only the frame's title is bold; its contents keep the dialog's font.
    CheckListBox1->setFont(font());
    auto* listLayout = new QVBoxLayout(GroupBox1);
    listLayout->addWidget(CheckListBox1);
    CheckListBox1->setFixedSize(200, 200);

    GroupBox2 = new QGroupBox(this);
    CheckBox1 = new QCheckBox(QStringLiteral("Entferne Dateien mit"), GroupBox2);
    CheckBox1->setChecked(true);
    Panel1 = new QLabel(QStringLiteral("abnormer Suffix-Länge"), GroupBox2);
    Panel1->setFrameShape(QFrame::NoFrame);
    // The panel is the check box text's second line: indented past the box itself.
    Panel1->setContentsMargins(CheckBox1->sizeHint().width() - CheckBox1->fontMetrics().horizontalAdvance(CheckBox1->text()), 0, 0, 0);
    auto* optionLayout = new QVBoxLayout(GroupBox2);
    optionLayout->setSpacing(0);
    optionLayout->addWidget(CheckBox1);
    optionLayout->addWidget(Panel1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn5);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    fillValueList();
    BitBtn2->setFocus();
}

bool TForm11::removeAbnormalSuffixes() const { return CheckBox1->isChecked(); }

void TForm11::setExtraControlsEnabled(bool enabled) { CheckBox1->setEnabled(enabled); }

}  // namespace dopplix
