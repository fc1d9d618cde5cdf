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

    // Sets the five option boxes from the settings (after a run changed one of them).
    void syncOptionsFromSettings();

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
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // Escape and close requests end up here; only "Ok" may close.
    void reject() override;

private:
    void buildControls();
    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button5Click();
    void Button2Click();
    void Button6Click();
    void Button4Click();
    void Button7Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void Button3Click();
    void CheckListBox2Click();
    void CheckListBox2DblClick();

    // Puts an entry into its list at its alphabetical place; `bytes` are kept exactly.
    void insertEntry(QListWidget* list, const std::string& bytes, bool checked);
    void addSuffix(QLineEdit* edit, QListWidget* list);
    void removeHighlighted(QListWidget* list);
    void clearSuffixes(QListWidget* list);
    void updateExcludedDirScrollWidth();

    SearchSettings& settings_;
    bool closing_ = false;
};

}  // namespace dopplix
