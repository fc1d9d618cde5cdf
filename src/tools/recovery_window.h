// TForm7, "Fehlende Dateien wiederherstellen...": opens a saved result list, shows which
// members are missing, and recreates them from a surviving copy of their block.
#pragma once

#include <QDialog>
#include <chrono>
#include <optional>

#include "engine/result_list.h"
#include "platform/event_throttle.h"

class QGroupBox;
class QLabel;
class QListView;
class QListWidget;
class QToolButton;

namespace dopplix {

class RecoveryListModel;
struct RecoveryCounts;

class TForm7 : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` places the window and gives its maximised size.
    explicit TForm7(QWidget* mainWindow);
    ~TForm7() override;

    // Handlers, named after their controls.
    void BitBtn1Click();  // open a saved result list
    void BitBtn2Click();  // analysis
    void BitBtn4Click();  // step through missing entries
    void BitBtn3Click();  // restore
    void BitBtn5Click();  // cancel
    void ListBox1KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ListBox1MouseDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void ListBox1MouseMove(QPoint pos);
    // True when the user chose to stop at the question about a fully marked block.
    bool CheckFullyMarkedBlocks();
    void RemoveMarkedEntries();

    // How often pending events run during long work; tests set zero.
    void setEventInterval(std::chrono::milliseconds interval) { throttle_ = EventThrottle(interval); }

    ResultList& recoveryList() { return list_; }
    RecoveryListModel* model() const { return model_; }
    bool busy() const { return busy_; }
    void processEvents() { throttle_.maybeProcess(); }
    bool cancelFlag() const { return cancel_; }
    void showFilePercent(const QString& text);
    void showTotalPercent(const QString& text);

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QListWidget* CheckListBox1 = nullptr;
    QListView* ListBox1 = nullptr;
    QLabel* Panel1 = nullptr;
    QLabel* Panel2 = nullptr;
    QLabel* Panel3 = nullptr;
    QLabel* Panel4 = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QToolButton* BitBtn2 = nullptr;
    QToolButton* BitBtn4 = nullptr;
    QToolButton* BitBtn3 = nullptr;
    QToolButton* BitBtn5 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // Busy: the four action buttons and closing are refused; opening also disables cancel.
    void setBusy(bool busy, bool cancelToo = false);
    void UpdateScrollWidth();
    void report(const RecoveryCounts& counts);
    std::optional<std::size_t> lineAt(QPoint pos) const;

    QWidget* mainWindow_;
    ResultList list_;
    RecoveryListModel* model_ = nullptr;
    EventThrottle throttle_;
    bool busy_ = false;
    bool running_ = false;  // an analysis or restore: the only time cancel asks
    bool cancel_ = false;
    bool PointerOnMarkedLine = false;
};

}  // namespace dopplix
