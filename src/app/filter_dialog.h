// The filter dialog "Filter": suffix lists, excluded directories and five options.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine/search_settings.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace dopplix {

class FilterDialog : public QDialog {
    Q_OBJECT
public:
    // Fills itself from `settings` once; the dialog then keeps its own lists and marks.
    FilterDialog(SearchSettings& settings, QWidget* parent = nullptr);

    // All entries of each list, checked or not, in the dialog's order (what "Speichern" writes).
    std::vector<std::string> includeEntries() const;
    std::vector<std::string> excludeEntries() const;
    std::vector<std::string> excludedDirEntries() const;

    // The new-files check keeps the excluded-directory list disabled while it is on.
    void setExcludedDirListEnabled(bool enabled);

    // Sets the five option boxes from the settings (after a run changed one of them).
    void syncOptionsFromSettings();

    // The controls, for tests.
    QListWidget* includeSuffixes() const { return includeSuffixes_; }
    QListWidget* excludeSuffixes() const { return excludeSuffixes_; }
    QListWidget* excludedFolders() const { return excludedFolders_; }
    QLineEdit* includeSuffixEdit() const { return includeSuffixEdit_; }
    QLineEdit* excludeSuffixEdit() const { return excludeSuffixEdit_; }
    QPushButton* addIncludeButton() const { return addIncludeButton_; }
    QPushButton* removeIncludeButton() const { return removeIncludeButton_; }
    QPushButton* clearIncludeButton() const { return clearIncludeButton_; }
    QPushButton* addExcludeButton() const { return addExcludeButton_; }
    QPushButton* removeExcludeButton() const { return removeExcludeButton_; }
    QPushButton* clearExcludeButton() const { return clearExcludeButton_; }
    QCheckBox* eraseEmptyFoldersBox() const { return eraseEmptyFoldersBox_; }
    QCheckBox* subfoldersBox() const { return subfoldersBox_; }
    QCheckBox* ignoreTypeBox() const { return ignoreTypeBox_; }
    QCheckBox* skipListedEntriesBox() const { return skipListedEntriesBox_; }
    QCheckBox* similarNamesBox() const { return similarNamesBox_; }
    QToolButton* addFolderButton() const { return addFolderButton_; }
    QToolButton* removeFolderButton() const { return removeFolderButton_; }
    QPushButton* okButton() const { return okButton_; }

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
    QGroupBox* buildExcludedFolderGroup();
    void connectControls();
    void fillFromSettings();
    // "Ok" writes the five options into the settings and empties the edits.
    void applyOptions();
    void onAddIncludeClicked();
    void onAddExcludeClicked();
    void onRemoveIncludeClicked();
    void onRemoveExcludeClicked();
    void onClearIncludeClicked();
    void onClearExcludeClicked();
    void onAddFolderClicked();
    void onRemoveFolderClicked();
    void onOkClicked();
    // The highlighted excluded folder's full path becomes the list's tooltip.
    void onExcludedFolderHighlighted();
    void onExcludedFolderDoubleClicked();

    // Puts an entry into its list at its alphabetical place; `bytes` are kept exactly.
    void insertEntry(QListWidget* list, const std::string& bytes, bool checked);
    void addSuffix(QLineEdit* edit, QListWidget* list);
    void removeHighlighted(QListWidget* list);
    void clearSuffixes(QListWidget* list);
    void updateExcludedDirScrollWidth();

    SearchSettings& settings_;
    bool closing_ = false;

    QListWidget* includeSuffixes_ = nullptr;
    QListWidget* excludeSuffixes_ = nullptr;
    QListWidget* excludedFolders_ = nullptr;
    QLineEdit* includeSuffixEdit_ = nullptr;
    QLineEdit* excludeSuffixEdit_ = nullptr;
    QPushButton* addIncludeButton_ = nullptr;     // "Hinzufügen"
    QPushButton* removeIncludeButton_ = nullptr;  // "Entfernen"
    QPushButton* clearIncludeButton_ = nullptr;   // "Löschen"
    QPushButton* addExcludeButton_ = nullptr;
    QPushButton* removeExcludeButton_ = nullptr;
    QPushButton* clearExcludeButton_ = nullptr;
    QCheckBox* eraseEmptyFoldersBox_ = nullptr;  // "Leere Verzeichnisse automatisch löschen"
    QCheckBox* subfoldersBox_ = nullptr;         // "Unterverzeichnisse in Suche einbeziehen"
    QCheckBox* ignoreTypeBox_ = nullptr;         // "Dateityp bei Vergleich ignorieren"
    QCheckBox* skipListedEntriesBox_ = nullptr;  // "Einträge der Ergebnisliste nicht neu vergleichen"
    QCheckBox* similarNamesBox_ = nullptr;       // "Ähnliche Dateinamen zulassen"
    QToolButton* addFolderButton_ = nullptr;     // "Durchsuchen"
    QToolButton* removeFolderButton_ = nullptr;  // "Eintrag entfernen"
    QPushButton* okButton_ = nullptr;
};

}  // namespace dopplix
