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

// The list and the buttons already exist when this body starts; it gives them their texts and
// places and adds the option box. The list is filled only at the end, when all controls are there.
SuffixFilterDialog::SuffixFilterDialog(ListFilterHost& host, QWidget* parent)
    : ListFilterDialog(host, FilterKind::Suffix, parent, false) {
    setWindowTitle(QStringLiteral("Suffix-Filter"));
    markAllButton_->setToolTip(QStringLiteral("Alle Suffixe markieren"));
    unmarkAllButton_->setToolTip(QStringLiteral("Alle Suffixe demarkieren"));

    auto* suffixGroup = new QGroupBox(QStringLiteral("Dateiendungen:"), this);
    suffixGroup->setObjectName(QStringLiteral("suffixGroup"));
    QFont bold = suffixGroup->font();
    bold.setBold(true);
    suffixGroup->setFont(bold);
    // Only the frame's title is bold; its contents keep the dialog's font.
    valueList_->setFont(font());
    auto* listLayout = new QVBoxLayout(suffixGroup);
    // Adding the list to the group's layout also makes it a child of the group, from which it
    // would inherit the bold font had it none of its own.
    listLayout->addWidget(valueList_);
    valueList_->setFixedSize(200, 200);

    auto* optionGroup = new QGroupBox(this);
    removeAbnormalBox_ = new QCheckBox(QStringLiteral("Entferne Dateien mit"), optionGroup);
    removeAbnormalBox_->setObjectName(QStringLiteral("removeAbnormalBox"));
    removeAbnormalBox_->setChecked(true);
    // A check box text does not wrap, hence the separate label. Its left margin is the box's width
    // hint less the width of its text: 160 and 140 pixels would give 20.
    auto* secondLine = new QLabel(QStringLiteral("abnormer Suffix-Länge"), optionGroup);
    secondLine->setObjectName(QStringLiteral("abnormalLengthLabel"));
    secondLine->setFrameShape(QFrame::NoFrame);
    // The label is the check box text's second line: indented past the box itself.
    secondLine->setContentsMargins(removeAbnormalBox_->sizeHint().width() -
                                       removeAbnormalBox_->fontMetrics().horizontalAdvance(removeAbnormalBox_->text()),
                                   0, 0, 0);
    auto* optionLayout = new QVBoxLayout(optionGroup);
    // Without a gap the two widgets read as one text.
    optionLayout->setSpacing(0);
    optionLayout->addWidget(removeAbnormalBox_);
    optionLayout->addWidget(secondLine);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(markAllButton_);
    buttons->addWidget(unmarkAllButton_);
    buttons->addWidget(invertButton_);
    // The stretch takes the spare width and pushes the apply button to the right edge.
    buttons->addStretch();
    buttons->addWidget(applyButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(suffixGroup);
    layout->addWidget(optionGroup);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    fillValueList();
    applyButton_->setFocus();
}

bool SuffixFilterDialog::removeAbnormalSuffixes() const { return removeAbnormalBox_->isChecked(); }

// Only the box is greyed out; its check state stays, so removeAbnormalSuffixes gives the same
// answer while it is disabled.
void SuffixFilterDialog::setExtraControlsEnabled(bool enabled) { removeAbnormalBox_->setEnabled(enabled); }

}  // namespace dopplix
