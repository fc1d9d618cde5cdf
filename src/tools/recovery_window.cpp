// RecoveryWindow: the window side of recovery; the work itself is in recovery.cpp.
#include "tools/recovery_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/result_list_file.h"
#include "platform/prompts.h"
#include "platform/window_placement.h"
#include "platform/work_thread.h"
#include "results/fully_marked.h"
#include "results/list_keys.h"
#include "tools/recovery.h"
#include "tools/recovery_list_model.h"

namespace dopplix {

namespace {

// Runs the dialog that loads a saved result list, checks which files are gone and copies them
// back. Opening a list fills list_, which the model shows and the analysis and restore then read.
// Those two run on the work thread through onWorkThread; their host passes percentages, repaints
// and failure boxes back to the window thread. busy_ keeps the list unchanged and the window open
// during a command, while running_ is set only during an analysis or restore, when a cancel
// counts. Lines are marked in list_, not by the view's selection, so eventFilter handles mouse
// presses itself.
const char* const kCaption = "Fehlende Dateien wiederherstellen...";
const char* const kFullyMarked =
    "Mindestens ein Dateiblock wurde vollständig markiert.\n"
    "Alle Duplikate dieses Blocks werden aus der Liste entfernt.\n"
    "Soll der Vorgang dennoch fortgesetzt werden?";
const char* const kRemoveQuestion = "Alle markierten Einträge aus Liste entfernen?\n(Es werden keine Dateien gelöscht!)";

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The window as a restore's host: percentages in the panels, failures in a box.
class WindowHost : public RecoveryHost {
public:
    explicit WindowHost(RecoveryWindow& window) : window_(window) {}
    void showFilePercent(const std::string& text) override { window_.showFilePercent(Text(text)); }
    void showTotalPercent(const std::string& text) override { window_.showTotalPercent(Text(text)); }
    // Lets the window handle waiting events between two steps. WorkThreadHost does not pass its
    // checkpoints on, so a step on the work thread never comes through here.
    void checkpoint() override { window_.processEvents(); }
    bool cancelRequested() override { return window_.cancelFlag(); }
    // Shows only the two paths; the reason handed in does not appear in the box.
    void copyFailed(const std::string& source, const std::string& target, const std::string&) override {
        // Paths are shown decoded; the copy itself worked on their bytes.
        const QString text = QStringLiteral("Fehler beim Kopieren von...\n") + DisplayPath(source) +
                             QStringLiteral("\nnach...\n") + DisplayPath(target);
        CurrentPrompts().inform(&window_, BoxKind::Plain, text);
    }
    // The repaint makes the model look each visible file up again, which is how restored lines
    // lose their grey.
    void blockDone() override { window_.repaintList(); }

private:
    RecoveryWindow& window_;
};

// A restore's or analysis's host on the work thread: the percentages and repaints reach the
// window queued, the latest standing for those before it, so copying many small chunks cannot
// flood the window; a failure's box is waited for; the cancel flag is read as the window sets it.
class WorkThreadHost : public RecoveryHost {
public:
    explicit WorkThreadHost(RecoveryWindow& window) : window_(window), windowHost_(window) {}
    void showFilePercent(const std::string& text) override {
        update([&] { filePercent_ = text; });
    }
    void showTotalPercent(const std::string& text) override {
        update([&] { totalPercent_ = text; });
    }
    // Called on the work thread, so it goes straight to the flag instead of waiting for the window
    // thread.
    bool cancelRequested() override { return window_.cancelFlag(); }
    void copyFailed(const std::string& source, const std::string& target, const std::string& reason) override {
        // Capturing by reference holds only because this call waits: the strings belong to the
        // copy step, which stands still until the user has closed the box.
        CallOnWindowThread(window_, [&] { windowHost_.copyFailed(source, target, reason); });
    }
    void blockDone() override {
        update([&] { blockDone_ = true; });
    }

private:
    // Records a change and posts a delivery only if none is outstanding. If "41%", "42%" and "43%"
    // arrive before the window thread gets round to it, the first posts, the other two merely
    // overwrite the text, and the window shows "43%" once.
    void update(const std::function<void()>& change) {
        bool post = false;
        {
            const std::lock_guard lock(mutex_);
            change();
            post = !posted_;
            posted_ = true;
        }
        // Posted after the lock is released, since deliver() takes the same mutex. The posted call
        // holds a bare pointer to this host, so it has to run before the host goes out of scope in
        // onWorkThread.
        if (post) PostToWindowThread(window_, [this] { deliver(); });
    }
    // Runs on the window thread. It takes the collected values out under the lock and touches the
    // widgets only after releasing it, so the work thread never waits for the window to update.
    void deliver() {
        std::optional<std::string> file, total;
        bool repaint = false;
        {
            const std::lock_guard lock(mutex_);
            file.swap(filePercent_);
            total.swap(totalPercent_);
            repaint = std::exchange(blockDone_, false);
            // Cleared in the same locked section that empties the values: a change made after this
            // point posts a new delivery, and one made before it is already in the values taken.
            posted_ = false;
        }
        if (file) windowHost_.showFilePercent(*file);
        if (total) windowHost_.showTotalPercent(*total);
        if (repaint) windowHost_.blockDone();
    }

    RecoveryWindow& window_;
    WindowHost windowHost_;
    std::mutex mutex_;
    // No value means nothing new since the last delivery; an empty string is a real value and
    // clears the panel. The same holds for totalPercent_.
    std::optional<std::string> filePercent_;
    std::optional<std::string> totalPercent_;
    bool blockDone_ = false;
    // True from the moment a delivery is posted until deliver() has taken the values; guarded by
    // mutex_ like the three values above.
    bool posted_ = false;
};

QGroupBox* BoldGroup(const QString& title, const QString& name, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    return box;
}

// Children of a bold group box would inherit the bold font; only a weight set explicitly stops it.
void PlainFont(QWidget* w, const QWidget* reference) {
    QFont plain = reference->font();
    plain.setBold(false);
    w->setFont(plain);
}

}  // namespace

RecoveryWindow::RecoveryWindow(QWidget* mainWindow) : QDialog(mainWindow), mainWindow_(mainWindow) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setMinimumSize(534, 411);
    resize(600, 460);
    buildControls();
    // Only possible after buildControls(), which creates the button.
    openButton_->setFocus();
    if (mainWindow_) PlaceBeside(this, mainWindow_, QPoint(80, 10));
}

RecoveryWindow::~RecoveryWindow() = default;

void RecoveryWindow::buildControls() {
    auto* layout = new QVBoxLayout(this);

    QGroupBox* folderGroup = BoldGroup(QStringLiteral("Verzeichnisse:"), QStringLiteral("folderGroup"), this);
    auto* dirLayout = new QVBoxLayout(folderGroup);
    searchedFolders_ = new QListWidget(folderGroup);
    searchedFolders_->setObjectName(QStringLiteral("searchedFolders"));
    PlainFont(searchedFolders_, this);
    // For display only: the folders come from the list file and cannot be changed here.
    searchedFolders_->setEnabled(false);
    dirLayout->addWidget(searchedFolders_);
    layout->addWidget(folderGroup, 1);

    QGroupBox* listGroup = BoldGroup(QStringLiteral("Ergebnisliste:"), QStringLiteral("resultListGroup"), this);
    auto* listLayout = new QVBoxLayout(listGroup);
    // The model works on list_ itself, so whatever changes the number of lines has to be followed
    // by model_->sync(), and a changed mark by a refresh.
    model_ = new RecoveryListModel(list_, this);
    resultView_ = new QListView(listGroup);
    resultView_->setObjectName(QStringLiteral("resultList"));
    PlainFont(resultView_, this);
    SetUpResultListView(resultView_, model_, this);
    listLayout->addWidget(resultView_);
    layout->addWidget(listGroup, 3);

    auto* bottom = new QHBoxLayout;
    QGroupBox* progressGroup = BoldGroup(QStringLiteral("Fortschritt:"), QStringLiteral("progressGroup"), this);
    auto* progress = new QHBoxLayout(progressGroup);
    auto label = [progressGroup](const QString& text, const QString& name) {
        auto* l = new QLabel(text, progressGroup);
        l->setObjectName(name);
        return l;
    };
    QLabel* fileCaption = label(QStringLiteral("Datei:"), QStringLiteral("fileCaption"));
    filePercent_ = label(QString(), QStringLiteral("filePercent"));
    QLabel* totalCaption = label(QStringLiteral("Gesamt:"), QStringLiteral("totalCaption"));
    totalPercent_ = label(QString(), QStringLiteral("totalPercent"));
    for (QLabel* panel : {fileCaption, filePercent_, totalCaption, totalPercent_}) PlainFont(panel, this);
    // Measured after PlainFont, as bold digits would give another width. Reserving room for "100%"
    // keeps the captions from moving as the text goes from empty to "7%" to "42%".
    const int percentWidth = totalPercent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 8;
    filePercent_->setMinimumWidth(percentWidth);
    totalPercent_->setMinimumWidth(percentWidth);
    progress->addWidget(fileCaption);
    progress->addWidget(filePercent_);
    progress->addWidget(totalCaption);
    progress->addWidget(totalPercent_);
    progress->addStretch();
    bottom->addWidget(progressGroup, 1);

    auto button = [this](QStyle::StandardPixmap icon, const char* hint, const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(24, 24));
        // The hints contain umlauts and so need UTF-8, unlike the plain ASCII object names.
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    openButton_ = button(QStyle::SP_DialogOpenButton, "Öffne Ergebnisliste", "openListButton");
    analyseButton_ = button(QStyle::SP_FileDialogContentsView, "Überprüfe Ergebnisliste", "analyseButton");
    showMissingButton_ = button(QStyle::SP_FileDialogDetailedView, "Zeige fehlende Dateien", "showMissingButton");
    restoreButton_ = button(QStyle::SP_DialogSaveButton, "Dateien wiederherstellen", "restoreButton");
    cancelButton_ = button(QStyle::SP_BrowserStop, "Abbrechen", "cancelButton");
    for (QToolButton* b : {openButton_, analyseButton_, showMissingButton_, restoreButton_, cancelButton_})
        bottom->addWidget(b);
    layout->addLayout(bottom);

    connect(openButton_, &QToolButton::clicked, this, &RecoveryWindow::onOpenListClicked);
    connect(analyseButton_, &QToolButton::clicked, this, &RecoveryWindow::onAnalyseClicked);
    connect(showMissingButton_, &QToolButton::clicked, this, &RecoveryWindow::onShowMissingClicked);
    connect(restoreButton_, &QToolButton::clicked, this, &RecoveryWindow::onRestoreClicked);
    connect(cancelButton_, &QToolButton::clicked, this, &RecoveryWindow::onCancelClicked);
}

// Entering the busy state switches the cancel button off only with cancelToo, for work that cannot
// be stopped; leaving it switches the button on again whatever cancelToo says.
void RecoveryWindow::setBusy(bool busy, bool cancelToo) {
    busy_ = busy;
    for (QToolButton* b : {openButton_, analyseButton_, showMissingButton_, restoreButton_}) b->setEnabled(!busy);
    if (cancelToo || !busy) cancelButton_->setEnabled(!busy);
}

void RecoveryWindow::closeEvent(QCloseEvent* event) {
    if (busy_) event->ignore();
    else QDialog::closeEvent(event);
}

// Escape reaches a dialog here without a close event, so the busy check in closeEvent alone would
// not keep the window open.
void RecoveryWindow::reject() {
    if (!busy_) QDialog::reject();
}

void RecoveryWindow::showFilePercent(const QString& text) { filePercent_->setText(text); }
void RecoveryWindow::showTotalPercent(const QString& text) { totalPercent_->setText(text); }

// A scroll area draws its rows on the viewport, so the viewport has to be updated, not the view.
void RecoveryWindow::repaintList() { resultView_->viewport()->update(); }

void RecoveryWindow::updateScrollWidth() { model_->updateScrollWidth(resultView_->font()); }

void RecoveryWindow::onOpenListClicked() {
    const auto path = CurrentPrompts().openFile(this, QStringLiteral("Ergebnisliste öffnen"),
                                                QStringLiteral("Textdatei (*.txt)"));
    if (!path) return;
    // Cancel goes off as well, since reading a file has no point at which it looks at the cancel
    // flag.
    setBusy(true, true);
    // A list of a million lines takes a second to read and split; that happens beside the
    // window, which keeps repainting meanwhile. Nothing else touches the list until it is done.
    struct Loaded {
        std::optional<RecoveryList> list;
        // Kept apart from list to tell three results: an unreadable file brings an error box, a
        // readable file that is no result list leaves the present list standing without a message,
        // and a real one replaces it.
        bool readable = false;
        std::string error;
    };
    // The async policy is required: a deferred job would never report ready, and the waiting loop
    // below would not end. The path is copied into the job.
    auto job = std::async(std::launch::async, [file = *path] {
        Loaded loaded;
        const auto fileLines = ReadListFileLines(file, loaded.error);
        loaded.readable = fileLines.has_value();
        if (fileLines) loaded.list = RecoveryListFromFile(*fileLines);
        return loaded;
    });
    while (job.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) throttle_.processNow();
    Loaded loaded = job.get();
    if (!loaded.readable) {
        CurrentPrompts().inform(this, BoxKind::Error, Text(loaded.error) + QStringLiteral("\n") + DisplayPath(*path));
        setBusy(false);
        return;
    }
    if (loaded.list) {
        list_.assign(std::move(loaded.list->lines));
        model_->sync();
        searchedFolders_->clear();
        for (const auto& dir : loaded.list->directories) {
            auto* item = new QListWidgetItem(DisplayPath(dir), searchedFolders_);
            // Giving an item any check state is what makes it show a check box; the disabled list
            // keeps it from being ticked.
            item->setCheckState(Qt::Unchecked);
        }
        throttle_.processNow();
        updateScrollWidth();
    }
    setBusy(false);
}

RecoveryCounts RecoveryWindow::onWorkThread(const std::function<RecoveryCounts(RecoveryHost&)>& step) {
    // The step reads the list while the view paints it; nothing writes it meanwhile, as every
    // command that could is off while the window is busy. All of the host's calls are delivered
    // before this returns.
    WorkThreadHost host(*this);
    RecoveryCounts counts;
    RunOnWorkThread([&] { counts = step(host); });
    return counts;
}

void RecoveryWindow::report(const RecoveryCounts& counts) {
    for (const auto& text : RecoveryReport(counts)) CurrentPrompts().inform(this, BoxKind::Plain, Text(text));
}

void RecoveryWindow::onAnalyseClicked() {
    if (list_.size() <= 3) return;
    // Must come before the step starts, or a cancel confirmed during or just after the previous
    // run would stop this one at once.
    cancel_ = false;
    setBusy(true);
    running_ = true;
    const RecoveryCounts counts = onWorkThread([this](RecoveryHost& host) { return AnalyseRecoveryList(list_, host); });
    // Reset before the boxes appear, so Cancel does nothing once the work is over; the window
    // itself stays busy until the last box is closed.
    running_ = false;
    report(counts);
    setBusy(false);
}

void RecoveryWindow::onRestoreClicked() {
    if (list_.size() <= 3) return;
    cancel_ = false;
    setBusy(true);
    running_ = true;
    const RecoveryCounts counts = onWorkThread([this](RecoveryHost& host) { return RestoreRecoveryList(list_, host); });
    running_ = false;
    // Existence is asked at paint time, so this shows the restored files in their normal colour
    // before the boxes report the result.
    model_->refreshAll();
    report(counts);
    setBusy(false);
}

void RecoveryWindow::onShowMissingClicked() {
    setBusy(true);
    for (std::size_t i = 2; i < list_.size(); ++i) {
        if (!IsMissingEntry(list_, i)) continue;
        const QModelIndex index = model_->index(static_cast<int>(i));
        resultView_->scrollTo(index, QAbstractItemView::PositionAtTop);
        list_.setMarked(i, true);
        model_->refreshRow(i);
        // The question is about the line just shown: the box must not hide it.
        const QRect row = resultView_->visualRect(index);
        const QRect line(resultView_->viewport()->mapToGlobal(QPoint(0, row.top())),
                         QSize(resultView_->viewport()->width(), row.height()));
        const bool more = CurrentPrompts().messageBeside(this, BoxKind::Plain, QStringLiteral("Weitersuchen?"),
                                                         PromptButtons::YesNo, line) == PromptAnswer::Yes;
        // The list may be used only within its present size, which is looked at again after the
        // box, as the loop condition does.
        if (i < list_.size()) list_.setMarked(i, false);
        model_->refreshRow(i);
        if (!more) break;
    }
    setBusy(false);
}

void RecoveryWindow::onCancelClicked() {
    if (!running_) return;
    // The work goes on while the question is open. If it ends first, a late Yes does no harm,
    // because the next analysis or restore clears the flag.
    if (CurrentPrompts().askYes(this, BoxKind::Plain, QStringLiteral("Wirklich abbrechen?"))) cancel_ = true;
}

// Returns true when the removal must stop: some block is marked completely and the user did not
// answer Yes. False means go on, either because no such block exists or because the user agreed.
bool RecoveryWindow::checkFullyMarkedBlocks() {
    // Only marks count here: no file is touched, so a missing unmarked member is still a line.
    if (!FirstFullyMarkedBlock(list_, [](std::size_t) { return true; })) return false;
    return CurrentPrompts().message(this, BoxKind::Information, QString::fromUtf8(kFullyMarked),
                                    PromptButtons::YesCancel) != PromptAnswer::Yes;
}

void RecoveryWindow::removeMarkedEntries() {
    // Read before the lines go, so the view can return to the same place; if the list is now too
    // short for it, the scroll bar cuts the value to its range. Updates stay off in between, so no
    // intermediate state is painted.
    const int top = resultView_->verticalScrollBar()->value();
    resultView_->setUpdatesEnabled(false);
    RemoveMarkedLines(list_);
    model_->sync();
    updateScrollWidth();
    resultView_->verticalScrollBar()->setValue(top);
    resultView_->setUpdatesEnabled(true);
}

void RecoveryWindow::onListKeyPressed(int key, Qt::KeyboardModifiers) {
    // The list must not change under an analysis, a restore or the stepping.
    if (key != Qt::Key_Delete || busy_ || list_.empty()) return;
    if (checkFullyMarkedBlocks()) return;
    if (CurrentPrompts().askYes(this, BoxKind::Plain, QString::fromUtf8(kRemoveQuestion))) removeMarkedEntries();
}

std::optional<std::size_t> RecoveryWindow::lineAt(QPoint pos) const {
    const QModelIndex index = resultView_->indexAt(pos);
    // The row is checked against the list as well as the model, since the result is used directly
    // as an index into list_.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= list_.size()) return std::nullopt;
    return static_cast<std::size_t>(index.row());
}

// Remembers whether the line under the pointer is marked, for the Ctrl click. Away from the lines
// the last value stays.
void RecoveryWindow::onListMouseMoved(QPoint pos) {
    if (const auto line = lineAt(pos)) pointerOnMarkedLine_ = list_.marked(*line);
}

void RecoveryWindow::onListMousePressed(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos) {
    if (!(buttons & Qt::LeftButton)) return;
    const auto line = lineAt(pos);
    if (!line) {
        for (std::size_t i = 0; i < list_.size(); ++i) list_.setMarked(i, false);
    } else if (*line == 0 || list_.lineEmpty(*line)) {
        list_.setMarked(*line, false);
    } else if (modifiers & Qt::ControlModifier) {
        list_.setMarked(*line, !pointerOnMarkedLine_);
    } else {
        for (std::size_t i = 0; i < list_.size(); ++i) list_.setMarked(i, false);
        list_.setMarked(*line, true);
    }
    // Moves only the current row, so the arrow keys continue from the clicked line; NoUpdate
    // leaves the view's selection alone, as the marks in list_ take its place.
    if (line)
        resultView_->selectionModel()->setCurrentIndex(model_->index(static_cast<int>(*line)),
                                                       QItemSelectionModel::NoUpdate);
    model_->refreshAll();
}

// Mouse events arrive at the viewport and key events at the view, hence the two watched objects.
bool RecoveryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == resultView_->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                auto* e = static_cast<QMouseEvent*>(event);
                const QPoint pos = e->position().toPoint();
                // Brings pointerOnMarkedLine_ up to date before the press uses it. A Ctrl double
                // click thus flips an unmarked line twice: the first press marks it, the second
                // finds it marked and unmarks it.
                onListMouseMoved(pos);
                resultView_->setFocus(Qt::MouseFocusReason);
                onListMousePressed(e->buttons(), e->modifiers(), pos);
                // Consumed, so the view does not start a selection of its own.
                return true;
            }
            case QEvent::MouseButtonRelease:
                return true;
            case QEvent::MouseMove:
                onListMouseMoved(static_cast<QMouseEvent*>(event)->position().toPoint());
                return false;
            default:
                return false;
        }
    }
    if (watched == resultView_ && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        // Shift with the arrows would extend a selection; the list has none of its own.
        if ((e->modifiers() & Qt::ShiftModifier) && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) return true;
        onListKeyPressed(e->key(), e->modifiers());
        // Delete is finished here even if nothing was removed; other keys go on to the view, which
        // moves the current row with the arrows.
        if (e->key() == Qt::Key_Delete) return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace dopplix
