// The window TForm9 "Leere Verzeichnisse oder Dateien finden...": finds empty folders or empty
// files below one folder, lists them with check marks and deletes the checked ones.
#pragma once

#include <QDialog>
#include <chrono>
#include <string>
#include <vector>

#include "platform/event_throttle.h"
#include "tools/empty_entries.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace dopplix {

class TForm9 : public QDialog, private EmptySearchHost {
    Q_OBJECT
public:
    explicit TForm9(QWidget* parent = nullptr);

    void BitBtn1Click();  // choose the folder
    void BitBtn2Click();  // search
    void BitBtn7Click();  // cancel a running search
    void BitBtn3Click();  // delete the checked entries
    void BitBtn5Click();  // check every entry
    void BitBtn4Click();  // uncheck every entry
    void BitBtn6Click();  // invert every check mark
    void CheckListBox1DblClick();

    // The entries as byte paths, in list order, and their check marks.
    std::vector<std::string> entries() const;
    std::vector<bool> checks() const;
    // The list's horizontal scroll range as last set.
    int scrollWidth() const { return scrollWidth_; }
    // How often pending events run during a search; tests set zero to make every call count.
    void setEventInterval(std::chrono::milliseconds interval) { throttle_ = EventThrottle(interval); }
    // The chosen folder as a byte path.
    const std::string& chosenDirectory() const { return directory_; }

    QGroupBox* GroupBox1 = nullptr;
    QListWidget* CheckListBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* RadioFolders = nullptr;  // "Verzeichnisse", index 0
    QRadioButton* RadioFiles = nullptr;    // "Dateien", index 1
    QLabel* Panel1 = nullptr;
    QToolButton* BitBtn2 = nullptr;
    QToolButton* BitBtn7 = nullptr;
    QToolButton* BitBtn3 = nullptr;
    QToolButton* BitBtn5 = nullptr;
    QToolButton* BitBtn4 = nullptr;
    QPushButton* BitBtn6 = nullptr;

signals:
    // Every status text as it is shown, so a test can act at a chosen step.
    void statusChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // EmptySearchHost
    void setStatus(const std::string& text) override;
    void processEvents() override;
    bool cancelled() override { return cancelRequested_; }

    // Searching or deleting: the controls that could start another command are off, and the
    // window does not close.
    void setBusy(bool busy, bool searching);
    void showEntries(std::vector<EmptyEntry> entries, bool files);
    void UpdateScrollWidth();
    static std::string PathOf(const QListWidgetItem* item);
    static EmptyEntry EntryOf(const QListWidgetItem* item);

    std::string directory_;
    // Whether the list was filled by a file search: the mode buttons may have changed since.
    bool listedFiles_ = false;
    bool busy_ = false;
    bool searching_ = false;
    bool cancelRequested_ = false;
    int scrollWidth_ = 0;
    EventThrottle throttle_;
};

}  // namespace dopplix
