// The comparison dialog: four criteria written into the settings at every change.
#include "app/comparison_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/filter_rules.h"
#include "platform/prompts.h"

namespace dopplix {

namespace {

QFont WithWeight(QFont font, bool bold) {
    font.setBold(bold);
    return font;
}

}  // namespace

ComparisonDialog::ComparisonDialog(SearchSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      settings_(settings) {
    setWindowTitle(QStringLiteral("Vergleich"));
    setModal(true);

    auto* group = new QGroupBox(QStringLiteral("Vergleich:"), this);
    group->setFont(WithWeight(font(), true));
    nameBox_ = new QCheckBox(QStringLiteral("Dateiname"), group);
    sizeBox_ = new QCheckBox(QStringLiteral("Dateigröße"), group);
    binaryBox_ = new QCheckBox(QStringLiteral("Binär"), group);
    checksumBox_ = new QCheckBox(QStringLiteral("CRC"), group);
    // The group's bold font would pass down to every child; only "CRC" is set in normal weight.
    for (QCheckBox* box : {nameBox_, sizeBox_, binaryBox_}) box->setFont(WithWeight(font(), true));
    checksumBox_->setFont(WithWeight(font(), false));

    auto* groupLayout = new QVBoxLayout(group);
    for (QCheckBox* box : {nameBox_, sizeBox_, binaryBox_, checksumBox_}) groupLayout->addWidget(box);

    // Beside the criteria, not among them: how a content comparison may spare itself reading,
    // and whether the names of one file count once.
    reuseBox_ = new QCheckBox(QStringLiteral("Frühere Vergleiche wiederverwenden"), this);
    reuseBox_->setToolTip(QStringLiteral("Unveränderte Dateien, die schon Byte für Byte verglichen wurden, "
                                        "werden nicht noch einmal gelesen"));
    hardLinksBox_ = new QCheckBox(QStringLiteral("Harte Links als eine Datei behandeln"), this);
    hardLinksBox_->setToolTip(QStringLiteral("Mehrere Namen derselben Datei (harte Links) werden nur einmal "
                                            "gelistet und nicht als Duplikate voneinander gemeldet"));

    okButton_ = new QPushButton(QStringLiteral("Ok"), this);
    defaultsButton_ = new QPushButton(QStringLiteral("Standard"), this);
    okButton_->setDefault(true);
    defaultsButton_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaultsButton_);
    buttons->addStretch(1);
    buttons->addWidget(okButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(reuseBox_);
    layout->addWidget(hardLinksBox_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // fixed single border

    // The boxes start from the criteria; from then on each change writes through.
    syncFromSettings();
    connect(nameBox_, &QCheckBox::toggled, this, [this](bool checked) { settings_.compareName = checked; });
    connect(sizeBox_, &QCheckBox::toggled, this, [this](bool checked) { settings_.compareSize = checked; });
    connect(binaryBox_, &QCheckBox::toggled, this, [this](bool checked) { settings_.compareBinary = checked; });
    connect(checksumBox_, &QCheckBox::toggled, this, [this](bool checked) { settings_.compareChecksum = checked; });
    connect(reuseBox_, &QCheckBox::toggled, this, [this](bool checked) { settings_.reuseComparisons = checked; });
    connect(hardLinksBox_, &QCheckBox::toggled, this, [this](bool checked) { settings_.hardLinksAsOneFile = checked; });
    connect(okButton_, &QPushButton::clicked, this, &ComparisonDialog::onOkClicked);
    connect(defaultsButton_, &QPushButton::clicked, this, &ComparisonDialog::onDefaultsClicked);
}

void ComparisonDialog::syncFromSettings() {
    // Copies first: each setChecked writes its criterion back before the next box is set.
    const SearchSettings s = settings_;
    nameBox_->setChecked(s.compareName);
    sizeBox_->setChecked(s.compareSize);
    binaryBox_->setChecked(s.compareBinary);
    checksumBox_->setChecked(s.compareChecksum);
    reuseBox_->setChecked(s.reuseComparisons);
    hardLinksBox_->setChecked(s.hardLinksAsOneFile);
}

void ComparisonDialog::onOkClicked() {
    if (const auto refusal = CriteriaRefusal(settings_)) {
        CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(*refusal));
        return;
    }
    accept();
}

void ComparisonDialog::onDefaultsClicked() {
    SearchSettings defaults;
    defaults.resetCriteria();
    nameBox_->setChecked(defaults.compareName);
    sizeBox_->setChecked(defaults.compareSize);
    binaryBox_->setChecked(defaults.compareBinary);
    checksumBox_->setChecked(defaults.compareChecksum);
}

void ComparisonDialog::reject() {
    // Every tick applied as it was clicked, so closing is "Ok", with its refusal of bad criteria.
    onOkClicked();
}

void ComparisonDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    okButton_->setFocus(Qt::OtherFocusReason);
}

}  // namespace dopplix
