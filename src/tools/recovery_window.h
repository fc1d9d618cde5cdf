// "Fehlende Dateien wiederherstellen...": opens a saved result list, shows which
// members are missing, and recreates them from a surviving copy of their block.
#pragma once

#include <QDialog>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "engine/result_list.h"
#include "platform/event_throttle.h"

class QLabel;
class QListView;
class QListWidget;
class QToolButton;

namespace dopplix {

class RecoveryHost;
class RecoveryListModel;
struct RecoveryCounts;

class RecoveryWindow : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` places the window and gives its maximised size.
    explicit RecoveryWindow(QWidget* mainWindow);
    ~RecoveryWindow() override;

    // How often pending events run during long work; tests set zero.
    void setEventInterval(std::chrono::milliseconds interval) { throttle_ = EventThrottle(interval); }

    ResultList& recoveryList() { return list_; }
    RecoveryListModel* model() const { return model_; }
    bool busy() const { return busy_; }
    void processEvents() { throttle_.maybeProcess(); }
    bool cancelFlag() const { return cancel_; }
    void showFilePercent(const QString& text);
    void showTotalPercent(const QString& text);
    // Repaints the list, so that a restored block loses its grey while the restore goes on.
    void repaintList();

public slots:
    void onOpenListClicked();
    void onAnalyseClicked();
    // Steps through the missing entries, asking after each whether to go on.
    void onShowMissingClicked();
    void onRestoreClicked();
    void onCancelClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // Busy: the four action buttons and closing are refused; opening also disables cancel.
    void setBusy(bool busy, bool cancelToo = false);
    void updateScrollWidth();
    void report(const RecoveryCounts& counts);
    // Runs an analysis or a restore on the work thread, while this thread serves the window.
    RecoveryCounts onWorkThread(const std::function<RecoveryCounts(RecoveryHost&)>& step);
    std::optional<std::size_t> lineAt(QPoint pos) const;
    void onListKeyPressed(int key, Qt::KeyboardModifiers modifiers);
    void onListMousePressed(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void onListMouseMoved(QPoint pos);
    // True when the user chose to stop at the question about a fully marked block.
    bool checkFullyMarkedBlocks();
    void removeMarkedEntries();

    QListWidget* searchedFolders_ = nullptr;
    QListView* resultView_ = nullptr;
    QLabel* filePercent_ = nullptr;
    QLabel* totalPercent_ = nullptr;
    QToolButton* openButton_ = nullptr;
    QToolButton* analyseButton_ = nullptr;
    QToolButton* showMissingButton_ = nullptr;
    QToolButton* restoreButton_ = nullptr;
    QToolButton* cancelButton_ = nullptr;

    QWidget* mainWindow_;
    ResultList list_;
    RecoveryListModel* model_ = nullptr;
    EventThrottle throttle_;
    bool busy_ = false;
    bool running_ = false;  // an analysis or restore: the only time cancel asks
    std::atomic<bool> cancel_ = false;  // set here, read by the work thread
    bool pointerOnMarkedLine_ = false;
};

}  // namespace dopplix
