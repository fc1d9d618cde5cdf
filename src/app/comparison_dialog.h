// The comparison dialog "Vergleich": the four criteria, written through at every click.
#pragma once

#include <QDialog>

#include "engine/search_settings.h"

class QCheckBox;
class QPushButton;

namespace dopplix {

class ComparisonDialog : public QDialog {
    Q_OBJECT
public:
    // Fills the boxes from `settings` once; the dialog then lives as long as the program.
    ComparisonDialog(SearchSettings& settings, QWidget* parent = nullptr);

    // Sets the boxes from the criteria (after an import).
    void syncFromSettings();

    // The controls, for tests.
    QCheckBox* nameBox() const { return nameBox_; }
    QCheckBox* sizeBox() const { return sizeBox_; }
    QCheckBox* binaryBox() const { return binaryBox_; }
    QCheckBox* checksumBox() const { return checksumBox_; }
    QCheckBox* reuseBox() const { return reuseBox_; }
    QCheckBox* hardLinksBox() const { return hardLinksBox_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* defaultsButton() const { return defaultsButton_; }

protected:
    void showEvent(QShowEvent* event) override;

public slots:
    // The close box, Alt+F4 and Escape end up here, and act as "Ok".
    void reject() override;

private:
    void onOkClicked();
    // "Standard": the default criteria.
    void onDefaultsClicked();

    SearchSettings& settings_;
    QCheckBox* nameBox_ = nullptr;      // "Dateiname"
    QCheckBox* sizeBox_ = nullptr;      // "Dateigröße"
    QCheckBox* binaryBox_ = nullptr;    // "Binär"
    QCheckBox* checksumBox_ = nullptr;  // "CRC"
    QCheckBox* reuseBox_ = nullptr;     // "Frühere Vergleiche wiederverwenden"
    QCheckBox* hardLinksBox_ = nullptr;  // "Harte Links als eine Datei behandeln"
    QPushButton* okButton_ = nullptr;
    QPushButton* defaultsButton_ = nullptr;  // "Standard"
};

}  // namespace dopplix
