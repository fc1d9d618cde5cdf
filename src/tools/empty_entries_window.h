// The window "Leere Verzeichnisse oder Dateien finden...": finds empty folders or empty
// files below one folder, lists them with check marks and deletes the checked ones.
#pragma once

#include <QDialog>
#include <atomic>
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

class EmptyEntriesWindow : public QDialog, private EmptySearchHost {
    Q_OBJECT
public:
    explicit EmptyEntriesWindow(QWidget* parent = nullptr);

    // The entries as byte paths, in list order, and their check marks.
    std::vector<std::string> entries() const;
    std::vector<bool> checks() const;
    // The list's horizontal scroll range as last set.
    int scrollWidth() const { return scrollWidth_; }
    // How often pending events run during a search; tests set zero to make every call count.
    void setEventInterval(std::chrono::milliseconds interval) { throttle_ = EventThrottle(interval); }
    // The chosen folder as a byte path.
    const std::string& chosenDirectory() const { return directory_; }

public slots:
    void onBrowseClicked();  // choose the folder
    void onSearchClicked();
    void onCancelClicked();  // cancel a running search
    void onDeleteClicked();  // delete the checked entries
    void onCheckAllClicked();
    void onUncheckAllClicked();
    void onInvertClicked();  // invert every check mark
    // Opens the highlighted folder, or a file's folder, in the file manager.
    void onEntryDoubleClicked();

signals:
    // Every status text as it is shown, so a test can act at a chosen step.
    void statusChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void connectControls();

    // EmptySearchHost
    void setStatus(const std::string& text) override;
    void checkpoint() override;
    bool cancelled() override { return cancelRequested_; }
    // The search itself, on the work thread, while this thread serves the window.
    std::vector<EmptyEntry> searchOnWorkThread(bool files);

    // Searching or deleting: the controls that could start another command are off, and the
    // window does not close.
    void setBusy(bool busy, bool searching);
    void showEntries(std::vector<EmptyEntry> entries, bool files);
    void updateScrollWidth();
    static std::string pathOf(const QListWidgetItem* item);
    static EmptyEntry entryOf(const QListWidgetItem* item);

    QListWidget* entryList_ = nullptr;
    QLineEdit* folderEdit_ = nullptr;
    QToolButton* browseButton_ = nullptr;
    QGroupBox* kindGroup_ = nullptr;
    QRadioButton* foldersChoice_ = nullptr;  // "Verzeichnisse", index 0
    QRadioButton* filesChoice_ = nullptr;    // "Dateien", index 1
    QLabel* status_ = nullptr;
    QToolButton* searchButton_ = nullptr;
    QToolButton* cancelButton_ = nullptr;
    QToolButton* deleteButton_ = nullptr;
    QToolButton* checkAllButton_ = nullptr;
    QToolButton* uncheckAllButton_ = nullptr;
    QPushButton* invertButton_ = nullptr;

    std::string directory_;
    // Whether the list was filled by a file search: the mode buttons may have changed since.
    bool listedFiles_ = false;
    bool busy_ = false;
    bool searching_ = false;
    std::atomic<bool> cancelRequested_ = false;  // set here, read by the search's thread
    int scrollWidth_ = 0;
    EventThrottle throttle_;
};

}  // namespace dopplix
