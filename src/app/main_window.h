// The main window: directory list, result list, Start and "Löschen", menus, and the window side
// of a search run.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "engine/run_host.h"
#include "platform/event_throttle.h"
#include "platform/prompts.h"

class QAction;
class QCheckBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QListView;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace dopplix {

enum class LinkKind;
class ResultListModel;
class ComparisonDialog;
class FilterDialog;
class ToolWindows;

// What a task run did, for the status label at its end.
struct TaskRunSummary {
    std::string folder;     // the result folder, ending in "/"
    std::size_t count = 0;  // tasks in the list
    std::size_t ran = 0;    // tasks that ran, the cancelled one included
    bool cancelled = false;
};

class MainWindow : public QMainWindow, public RunHost {
    Q_OBJECT
public:
    // Loads the settings from `settingsPath`, or from the file beside the executable when none
    // is given (tests always pass one, so they never touch the real file). `tools` makes the
    // windows of the menus "Tools" and "Info"; it outlives the window.
    explicit MainWindow(ToolWindows& tools, QWidget* parent = nullptr,
                        std::optional<std::string> settingsPath = std::nullopt);
    ~MainWindow() override;

    // RunHost: how a run reaches the window. The window chooses what it shows of each step,
    // question and notice (app/run_messages.h).
    void showStep(RunStep step) override;
    void showReadProgress(const ReadProgress& progress) override;
    void showScanPath(const std::string& path) override;
    void setProgress(std::int64_t position, std::int64_t maximum) override;
    void processEvents();
    bool ask(const RunQuestion& question) override;
    void tell(const RunNotice& notice) override;
    void resultListChanged() override;
    void runStarted() override;
    void comparisonFinished(std::int64_t elapsedMs) override;
    void resultHeldAside(ResultList result) override;

    // The status label (centred); an empty text clears it.
    void setStatus(const std::string& text);
    // The window's busy state around long work: controls locked and "Löschen" turned into
    // "Abbrechen", and back (with the access report shown, only "Exportieren" of "Datei").
    void lockWindow();
    void unlockWindow(bool errorListShown);
    void focusStart();

    // "Start": a search, or the task list when it is in use.
    void onStartClicked();
    // "Löschen" empties the result list; while a search runs the button reads "Abbrechen" and
    // cancels it.
    void onClearOrCancelClicked();
    void runSearch();
    void resetMarkBookkeeping(bool clearOrder);
    // "Exportieren" is off while the result list shows the single files.
    void updateExportAction();
    // "Durchsuchen" and "Eintrag entfernen" beside the directory list.
    void onAddFolderClicked();
    void onRemoveEntryClicked();
    // A click on the single-file entry shows the single files; a double click opens a folder.
    void onDirectoryEntryClicked();
    void onDirectoryEntryDoubleClicked();
    // Makes the highlighted directory entry a reference folder, or an ordinary one again.
    void toggleReferenceFolder();
    void addSingleFiles();
    void showComparisonDialog();
    void showFilterDialog();
    void saveSettings();
    void updateDirListScrollWidth();
    void updateResultScrollWidth();
    // Dropped paths, as the drop handler passes them on.
    void dropPaths(const std::vector<std::string>& paths);

    // Import and export keep the window locked, "Löschen" included, while they run.
    void setFileTransferLock(bool locked);

    // How often pending events run during long work; tests set zero to make every call count.
    void setEventInterval(std::chrono::milliseconds interval) {
        throttle_ = EventThrottle(interval);
        runDisplayInterval_ = interval.count() == 0 ? interval : std::max(interval, kRunDisplayInterval);
    }
    // How often a run's scan path, progress bar and percentage reach the screen at most.
    static constexpr std::chrono::milliseconds kRunDisplayInterval{100};

    // The state the windows share; the tool windows reach it through their host interfaces.
    AppState& state() { return state_; }
    const AppState& state() const { return state_; }
    ResultListModel* resultModel() const { return model_; }
    ComparisonDialog* comparisonDialog() const { return comparisonDialog_; }
    FilterDialog* filterDialog() const { return filterDialog_; }
    QDialog* newFilesWindow() const { return newFilesWindow_; }
    const std::string& settingsPath() const { return settingsPath_; }
    // The directory list's horizontal extent as last computed (widest entry + "x" + 20 pixels);
    // the list scrolls over exactly this width.
    int dirListScrollWidth() const { return dirListScrollWidth_; }
    // The folder of the last successful "Verschieben", where the next one starts; never saved.
    const std::string& moveTarget() const { return moveTarget_; }

    // The controls, for tests; the menus and their actions are found by their object names.
    QListWidget* directoryList() const { return directoryList_; }
    QToolButton* addFolderButton() const { return addFolderButton_; }
    QToolButton* removeEntryButton() const { return removeEntryButton_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* clearOrCancelButton() const { return clearOrCancelButton_; }
    QListView* resultView() const { return resultView_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* percentLabel() const { return percentLabel_; }
    QCheckBox* shutdownBox() const { return shutdownBox_; }

public slots:
    // Marks, keys, word search, marking first or last duplicates (main_window_marks.cpp).
    void markDuplicates();
    void searchWord();
    void openFocusedFile();
    void openFocusedFolder();
    // Moving and deleting files (main_window_file_ops.cpp).
    void moveMarkedFiles();
    void deleteMarkedFiles();
    // Replacing the marked copies by links to a member their block keeps (main_window_links.cpp).
    void replaceMarkedByHardLinks();
    void replaceMarkedByReflinks();
    // List filters and comparing entries (main_window_filters.cpp).
    void filterBySuffix();
    void filterByName();
    void filterByFolder();
    void compareTwoMarkedFiles();
    void compareMarkedEntries();
    // Result list files (main_window_list_file.cpp).
    void importResultList();
    void exportResultList();
    // The tools, help and about.
    void showEmptyEntriesWindow();  // main_window_tools.cpp
    void showNewFilesWindow();      // main_window_new_files.cpp
    void showRecoveryWindow();      // main_window_tools.cpp
    void showTaskListWindow();      // main_window_tasks.cpp
    void showShortcutWindow();   // main_window_tools.cpp
    void showAboutBox();            // main_window_tools.cpp
    void showHelp();                // main_window_tools.cpp

public:
    // The refresh pass in its frame: status "Liste aktualiesieren...", the view kept at its top
    // line, a list of 2 lines or fewer emptied, the scroll width updated. `remove(i)` is asked
    // for non-blank lines below line 0, by their index before the pass. Returns which lines the
    // pass kept (one flag per line before it).
    std::vector<char> runRefreshPass(const std::function<bool(std::size_t)>& remove);
    // After a cancelled move or delete: the lines of files already gone are removed as a finished
    // operation removes them; the remaining marks stay registered.
    void refreshAfterCancel(const std::vector<std::string>& operations);

    // Runs `work` on the work thread with a host that carries its calls here, while this thread
    // serves the window's events; the lines `work` adds to `runList` reach the shown list.
    void runOnWorkThread(const ResultList& runList, const std::function<void(RunHost&)>& work);

    // --- moving and deleting (main_window_file_ops.cpp) ---
    // Warns when a block would lose every copy; true when the user chose Abbrechen.
    bool stoppedAtFullyMarkedBlock();

    // --- result list files (main_window_list_file.cpp) ---
    // Writes the result list file to `path`, or asks for one when it is empty (the task runner
    // passes a path). Does nothing while the window is busy with anything but a task run.
    void exportResultListTo(const std::string& path);

    // --- task list (main_window_tasks.cpp) ---
    // Runs every task of the store unattended, each result into "Task" + n + ".txt" of a folder
    // the user chooses; the settings and the directory list are put back afterwards. Nothing
    // when no task ran (an empty list, no folder chosen).
    std::optional<TaskRunSummary> runTaskList();
    // How many tasks ran and where their files are, in the status label.
    void showTaskRunSummary(const TaskRunSummary& summary);

    // --- marks, keys and word search (main_window_marks.cpp) ---
    // The result list's mouse and key handlers; resultListEvent does the list box's own part
    // first (a left press toggles the line and moves the caret, the space bar toggles the caret line).
    void onResultListMousePressed(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos, QPoint globalPos);
    void onResultListMouseMoved(QPoint pos);
    void onResultListDoubleClicked();
    void onResultListKeyPressed(int key, Qt::KeyboardModifiers modifiers);
    // Recomputes the size of all marked entries / adjusts it by the focused line.
    std::string buildSelectionText();
    std::string updateSelectionText();
    // The result list's caret line, if any.
    std::optional<std::size_t> focusedLine() const;
    void setFocusedLine(std::size_t line);
    bool resultListEvent(QObject* watched, QEvent* event);

signals:
    // Every status text as it is shown, so a test can act at a chosen point of a run.
    void statusChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QHBoxLayout* buildDirectoryRow(QWidget* central);
    QHBoxLayout* buildButtonRow(QWidget* central);
    void connectControls();
    void buildMenus();
    void centreOnScreen();
    // Where the settings file says the window was left, brought onto today's screen.
    void placeAsStored(const WindowGeometry& stored);
    WindowPlacement windowPlacement() const;
    void setUpFromSettings();
    void setLockedSetEnabled(bool enabled);
    // The directory list widget shows the logic's entries; check marks and the highlight flow back.
    void showDirectoryList();
    void directoryHighlightChanged();
    void syncResultView();
    // The boxes of a run: shown over an up-to-date list, clear of the status label.
    PromptAnswer runBox(BoxKind kind, const std::string& text, PromptButtons buttons);
    // The warning for paths of a drop or of "Hinzufügen" that hold a line break and were refused.
    void warnOfLineBreaks(const std::vector<std::string>& paths);
    // Empties the result list and its mark bookkeeping, with the status "Liste löschen".
    void clearResultList();
    void maybeSyncResultView();
    // A run's scan path, progress bar and percentage reach their widgets here: during a run every
    // few event breaks (shortening a path for every folder and repainting the bar for every step
    // would cost more than the listing itself), and before every box and when the run ends.
    void showPendingRunDisplay();
    // The new-files check (main_window_new_files.cpp): its window with the host it works
    // through, the first step of Start, which collects the new files (false: no search may
    // follow), and its part of a run's input.
    void createNewFilesWindow();
    bool collectNewFilesForStart();
    void fillNewFilesInput(SearchRunInput& input) const;

    void replaceMarkedByLinks(LinkKind kind);
    // The search itself, on the work thread, while this thread serves the window's events.
    RunReport runSearchOnWorkThread(const SearchRunInput& input);
    // What the run reported since the last display update reaches the widgets, at most every
    // runDisplayInterval_.
    void refreshRunDisplay();

    // Controls.
    QLabel* directoriesCaption_ = nullptr;
    QListWidget* directoryList_ = nullptr;
    QToolButton* addFolderButton_ = nullptr;
    QToolButton* removeEntryButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* clearOrCancelButton_ = nullptr;
    QListView* resultView_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* percentLabel_ = nullptr;
    QCheckBox* shutdownBox_ = nullptr;

    // Main menu. Menus and actions have their member's name without the trailing underscore as
    // object name ("deleteAction"), by which tests find them.
    QMenu* fileMenu_ = nullptr;
    QAction* importAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* addSingleFilesAction_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QAction* markDuplicatesAction_ = nullptr;
    QAction* suffixFilterAction_ = nullptr;
    QAction* nameFilterAction_ = nullptr;
    QAction* folderFilterAction_ = nullptr;
    QAction* searchWordAction_ = nullptr;
    QMenu* settingsMenu_ = nullptr;
    QAction* comparisonDialogAction_ = nullptr;
    QAction* filterDialogAction_ = nullptr;
    QAction* saveSettingsAction_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QAction* emptyEntriesAction_ = nullptr;
    QAction* newFilesAction_ = nullptr;
    QAction* recoveryAction_ = nullptr;
    QAction* taskListAction_ = nullptr;
    QAction* shortcutAction_ = nullptr;
    QMenu* infoMenu_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* helpAction_ = nullptr;

    // Popup menu of the directory list.
    QMenu* directoryMenu_ = nullptr;
    QAction* referenceFolderAction_ = nullptr;  // "Als Referenz verwenden", also Ctrl+R in the list

    // Popup menu of the result list.
    QMenu* resultMenu_ = nullptr;
    QAction* openFileAction_ = nullptr;
    QAction* moveAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* hardLinksAction_ = nullptr;  // "Durch harte Links ersetzen"
    QAction* reflinksAction_ = nullptr;   // "Durch Reflinks ersetzen"
    QAction* compareTwoFilesAction_ = nullptr;
    QAction* compareMarkedAction_ = nullptr;
    QAction* openFolderAction_ = nullptr;

    AppState state_;
    std::string settingsPath_;
    std::string moveTarget_;
    std::optional<QPoint> defaultPosition_;  // the frame's centred place, unless a stored one was taken
    bool pointerOnMarkedLine_ = false;
    double markedSizeTotal_ = 0;  // bytes of the marked entries as last computed

    ResultListModel* model_ = nullptr;
    ComparisonDialog* comparisonDialog_ = nullptr;
    FilterDialog* filterDialog_ = nullptr;
    ToolWindows& tools_;
    QDialog* newFilesWindow_ = nullptr;
    std::unique_ptr<NewFilesHost> newFilesHost_;
    int runsStarted_ = 0;  // searches that began, so that the one that ends is unlocked again
    RunFlags* activeRunFlags_ = nullptr;  // the running search's, for "Abbrechen"

    EventThrottle throttle_;
    std::uint64_t syncedRebuilds_ = 0;
    bool viewSyncPending_ = false;
    int dirListScrollWidth_ = 0;
    std::chrono::steady_clock::time_point lastViewSync_{};
    // What the last update of the view cost, including the relayout and repaint in the event
    // break after it: the view lays out every row when rows are added.
    std::chrono::steady_clock::duration lastViewSyncCost_{};
    bool viewLayoutPending_ = false;

    std::string pendingScanPath_;
    bool scanPathPending_ = false;
    int pendingBarMaximum_ = 100;
    int pendingBarValue_ = 0;
    bool barPending_ = false;
    std::string pendingPercent_ = "0%";
    bool percentPending_ = false;
    std::chrono::milliseconds runDisplayInterval_ = kRunDisplayInterval;
    std::chrono::steady_clock::time_point lastRunDisplay_{};
};

}  // namespace dopplix
