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

TForm2::TForm2(SearchSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      settings_(settings) {
    setWindowTitle(QStringLiteral("Vergleich"));
    setModal(true);

    auto* group = new QGroupBox(QStringLiteral("Vergleich:"), this);
    group->setFont(WithWeight(font(), true));
    CheckBox1 = new QCheckBox(QStringLiteral("Dateiname"), group);
    CheckBox2 = new QCheckBox(QStringLiteral("Dateigröße"), group);
    CheckBox3 = new QCheckBox(QStringLiteral("Binär"), group);
    CheckBox5 = new QCheckBox(QStringLiteral("CRC"), group);
    // The group's bold font would pass down to every child; only "CRC" is set in normal weight.
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3}) box->setFont(WithWeight(font(), true));
    CheckBox5->setFont(WithWeight(font(), false));

    auto* groupLayout = new QVBoxLayout(group);
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3, CheckBox5}) groupLayout->addWidget(box);

    // Beside the criteria, not among them: how a content comparison may spare itself reading,
    // and whether the names of one file count once.
    ReuseBox = new QCheckBox(QStringLiteral("Frühere Vergleiche wiederverwenden"), this);
    ReuseBox->setToolTip(QStringLiteral("Unveränderte Dateien, die schon Byte für Byte verglichen wurden, "
                                        "werden nicht noch einmal gelesen"));
    HardLinksBox = new QCheckBox(QStringLiteral("Harte Links als eine Datei behandeln"), this);
    HardLinksBox->setToolTip(QStringLiteral("Mehrere Namen derselben Datei (harte Links) werden nur einmal "
                                            "gelistet und nicht als Duplikate voneinander gemeldet"));

    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button2 = new QPushButton(QStringLiteral("Standard"), this);
    Button1->setDefault(true);
    Button2->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    buttons->addWidget(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(ReuseBox);
    layout->addWidget(HardLinksBox);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // fixed single border

    // FormCreate: the boxes start from the criteria; from then on each change writes through.
    syncFromSettings();
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm2::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm2::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm2::CheckBox3Click);
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm2::CheckBox5Click);
    connect(ReuseBox, &QCheckBox::toggled, this, [this](bool checked) { settings_.ReuseComparisons = checked; });
    connect(HardLinksBox, &QCheckBox::toggled, this, [this](bool checked) { settings_.HardLinksAsOneFile = checked; });
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

void TForm2::syncFromSettings() {
    // Copies first: each setChecked writes its criterion back before the next box is set.
    const SearchSettings s = settings_;
    CheckBox1->setChecked(s.CompareName);
    CheckBox2->setChecked(s.CompareSize);
    CheckBox3->setChecked(s.CompareBinary);
    CheckBox5->setChecked(s.CompareChecksum);
    ReuseBox->setChecked(s.ReuseComparisons);
    HardLinksBox->setChecked(s.HardLinksAsOneFile);
}

void TForm2::CheckBox1Click(bool checked) { settings_.CompareName = checked; }
void TForm2::CheckBox2Click(bool checked) { settings_.CompareSize = checked; }
void TForm2::CheckBox3Click(bool checked) { settings_.CompareBinary = checked; }
void TForm2::CheckBox5Click(bool checked) { settings_.CompareChecksum = checked; }

void TForm2::Button1Click() {
    if (const auto refusal = CriteriaRefusal(settings_)) {
        CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(*refusal));
        return;
    }
    accept();
}

void TForm2::Button2Click() {
    SearchSettings defaults;
    defaults.ResetCriteria();
    CheckBox1->setChecked(defaults.CompareName);
    CheckBox2->setChecked(defaults.CompareSize);
    CheckBox3->setChecked(defaults.CompareBinary);
    CheckBox5->setChecked(defaults.CompareChecksum);
}

void TForm2::reject() {
    // Every tick applied as it was clicked, so closing is "Ok", with its refusal of bad criteria.
    Button1Click();
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Button1->setFocus(Qt::OtherFocusReason);
}

}  // namespace dopplix
