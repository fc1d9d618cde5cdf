// The new-files window "Neue Dateien überprüfen" (TForm14): the new-files directories with their
// check marks, and the box that switches the new-files check on.
#pragma once

#include <QDialog>

#include "app/new_files.h"

class QCheckBox;
class QGroupBox;
class QListWidget;
class QToolButton;

namespace dopplix {

class TForm14 : public QDialog {
    Q_OBJECT
public:
    // Created once with the main window; shows and changes the host's new-files directories.
    explicit TForm14(NewFilesHost& host, QWidget* parent = nullptr);

    // The list's horizontal extent as last computed (widest entry + "x" + 20 pixels).
    int scrollWidth() const { return scrollWidth_; }

    QGroupBox* GroupBox1 = nullptr;
    QListWidget* CheckListBox1 = nullptr;
    QToolButton* BitBtn1 = nullptr;  // "Durchsuchen"
    QToolButton* BitBtn2 = nullptr;  // "Eintrag entfernen"
    QCheckBox* CheckBox1 = nullptr;  // "Neue Dateien vergleichen"

    void BitBtn1Click();
    void BitBtn2Click();
    void CheckBox1Click();

public slots:
    // Every way out (close box, Escape) ends here, so the closing rule always runs.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void showList();
    void FormShow();
    void FormClose();
    void CheckListBox1ClickCheck(int row, bool checked);
    void UpdateScrollWidth();

    NewFilesHost& host_;
    int scrollWidth_ = 20;
};

}  // namespace dopplix
