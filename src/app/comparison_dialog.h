// The comparison dialog "Vergleich" (TForm2): the four criteria, written through at every click.
#pragma once

#include <QDialog>

#include "engine/search_settings.h"

class QCheckBox;
class QPushButton;

namespace dopplix {

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // Fills the boxes from `settings` once; the dialog then lives as long as the program.
    TForm2(SearchSettings& settings, QWidget* parent = nullptr);

    // Sets the boxes from the criteria (after an import).
    void syncFromSettings();

    QCheckBox* CheckBox1 = nullptr;  // "Dateiname"
    QCheckBox* CheckBox2 = nullptr;  // "Dateigröße"
    QCheckBox* CheckBox3 = nullptr;  // "Binär"
    QCheckBox* CheckBox5 = nullptr;  // "CRC"
    QCheckBox* ReuseBox = nullptr;   // "Frühere Vergleiche wiederverwenden"
    QCheckBox* HardLinksBox = nullptr;  // "Harte Links als eine Datei behandeln"
    QPushButton* Button1 = nullptr;  // "Ok"
    QPushButton* Button2 = nullptr;  // "Standard"

protected:
    void showEvent(QShowEvent* event) override;

public slots:
    // The close box, Alt+F4 and Escape end up here, and act as "Ok".
    void reject() override;

private:
    void CheckBox1Click(bool checked);
    void CheckBox2Click(bool checked);
    void CheckBox3Click(bool checked);
    void CheckBox5Click(bool checked);
    void Button1Click();
    void Button2Click();
    SearchSettings& settings_;
};

}  // namespace dopplix
