// The new-files window "Neue Dateien überprüfen": the new-files directories with their
// check marks, and the box that switches the new-files check on.
#pragma once

#include <QDialog>

#include "app/new_files.h"

class QCheckBox;
class QListWidget;

namespace dopplix {

class NewFilesWindow : public QDialog {
    Q_OBJECT
public:
    // Created once with the main window; shows and changes the host's new-files directories.
    explicit NewFilesWindow(NewFilesHost& host, QWidget* parent = nullptr);

    // The list's horizontal extent as last computed (widest entry + "x" + 20 pixels).
    int scrollWidth() const { return scrollWidth_; }

public slots:
    // "Durchsuchen": adds a folder from the picker.
    void onBrowseClicked();
    // "Eintrag entfernen": removes the highlighted folder.
    void onRemoveClicked();
    // Every way out (close box, Escape) ends here, so the closing rule always runs.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onCompareNewFilesToggled();
    void onFolderCheckToggled(int row, bool checked);

private:
    void buildControls();
    void showList();
    // The host's list as it is now: vanished folders dropped, the mode box set.
    void reloadFromHost();
    void updateScrollWidth();

    QListWidget* folderList_ = nullptr;
    QCheckBox* compareNewFilesBox_ = nullptr;  // "Neue Dateien vergleichen"
    NewFilesHost& host_;
    int scrollWidth_ = 20;
};

}  // namespace dopplix
