// The filter dialog "Filter" (TForm10): suffix lists, excluded directories and five options.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine/search_settings.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace dopplix {

class TForm10 : public QDialog {
    Q_OBJECT
public:
    // Fills itself from `settings` once; the dialog then keeps its own lists and marks.
    TForm10(SearchSettings& settings, QWidget* parent = nullptr);

    // All entries of each list, checked or not, in the dialog's order (what "Speichern" writes).
    std::vector<std::string> includeEntries() const;
    std::vector<std::string> excludeEntries() const;
    std::vector<std::string> excludedDirEntries() const;

    // The new-files check keeps the excluded-directory list disabled while it is on.
    void setExcludedDirListEnabled(bool enabled);

    QListWidget* CheckListBox1 = nullptr;  // include suffixes
    QListWidget* CheckListBox3 = nullptr;  // exclude suffixes
    QListWidget* CheckListBox2 = nullptr;  // excluded directories
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button1 = nullptr;  // include "Hinzufügen"
    QPushButton* Button2 = nullptr;  // include "Entfernen"
    QPushButton* Button4 = nullptr;  // include "Löschen"
    QPushButton* Button5 = nullptr;  // exclude "Hinzufügen"
    QPushButton* Button6 = nullptr;  // exclude "Entfernen"
    QPushButton* Button7 = nullptr;  // exclude "Löschen"
    QCheckBox* CheckBox1 = nullptr;  // "Leere Verzeichnisse automatisch löschen"
    QCheckBox* CheckBox2 = nullptr;  // "Unterverzeichnisse in Suche einbeziehen"
    QCheckBox* CheckBox3 = nullptr;  // "Dateityp bei Vergleich ignorieren"
    QCheckBox* CheckBox4 = nullptr;  // "Einträge der Ergebnisliste nicht neu vergleichen"
    QCheckBox* CheckBox5 = nullptr;  // "Ähnliche Dateinamen zulassen"
    QToolButton* BitBtn1 = nullptr;  // "Durchsuchen"
    QToolButton* BitBtn2 = nullptr;  // "Eintrag entfernen"
    QPushButton* Button3 = nullptr;  // "Ok"

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    SearchSettings& settings_;
};

}  // namespace dopplix
