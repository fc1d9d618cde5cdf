// MainWindow: marking result lines with mouse and keys, the selection text, opening entries, the
// word search and marking first or last duplicates.
#include <QDate>
#include <QKeyEvent>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "app/main_window.h"
#include "app/result_list_model.h"
#include "engine/path_rules.h"
#include "platform/prompts.h"
#include "platform/shell_open.h"
#include "platform/window_placement.h"
#include "results/list_keys.h"
#include "results/mark_dialog.h"
#include "results/mark_first_last.h"
#include "results/selection_text.h"

namespace dopplix {

namespace {

const char* const kRemoveQuestion = "Alle markierten Einträge aus Liste entfernen?\n(Es werden keine Dateien gelöscht!)";
const char* const kF3Finished = "Suche beendet.\n\nHinweis: Die Liste wird lediglich von oben nach unten durchsucht.";

// Supplies the selection text with dates and a decimal separator in the system's format. The
// lambda holds its own copy of the locale, as it is used after this function has returned.
SelectionLookup WindowLookup() {
    const QLocale locale = QLocale::system();
    return DiskSelectionLookup(
        [locale](const CalendarDate& d) {
            return locale.toString(QDate(d.year, static_cast<int>(d.month), static_cast<int>(d.day)),
                                   QLocale::ShortFormat)
                .toStdString();
        },
        locale.decimalPoint().toStdString());
}

// Gives the row at the upper left corner of the view, or 0 if no row lies there, as in an empty
// list.
int TopLine(const QListView* view) {
    const QModelIndex index = view->indexAt(QPoint(0, 0));
    return index.isValid() ? index.row() : 0;
}

// A line the model does not have yields an invalid index and leaves the view where it is. Near the
// end of the list the line may not reach the top, because the view cannot scroll any further.
void ShowAtTop(QListView* view, std::size_t line) {
    const QModelIndex index = view->model()->index(static_cast<int>(line), 0);
    if (index.isValid()) view->scrollTo(index, QAbstractItemView::PositionAtTop);
}

// The stretch of work in which the list does not repaint and keeps its top line. The scroll
// position is restored as it was, so a list scrolled sideways stays where the user left it.
class QuietList {
public:
    // Remembers the scroll position and stops painting until the object goes out of scope. The
    // methods below therefore put it in a block of its own and refresh the model after that block,
    // when painting is on again.
    explicit QuietList(QListView* view) : view_(view), top_(view->verticalScrollBar()->value()) {
        view_->setUpdatesEnabled(false);
    }
    ~QuietList() {
        // The position is restored while painting is still off, so no intermediate position is
        // shown.
        view_->verticalScrollBar()->setValue(top_);
        view_->setUpdatesEnabled(true);
    }

private:
    QListView* view_;
    int top_;
};

// Changes only the marks in the list; the bookkeeping of registered marks is not touched.
void UnmarkEveryLine(ResultList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) list.setMarked(i, false);
}

}  // namespace

// The caret's row is checked against the result list as well as for validity, so callers may use
// the value as an index into the results without a further test.
std::optional<std::size_t> MainWindow::focusedLine() const {
    const QModelIndex index = resultView_->currentIndex();
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= state_.results.size()) return std::nullopt;
    return static_cast<std::size_t>(index.row());
}

void MainWindow::setFocusedLine(std::size_t line) {
    // Only the caret moves: the list keeps no selection of its own.
    resultView_->selectionModel()->setCurrentIndex(model_->index(static_cast<int>(line)), QItemSelectionModel::NoUpdate);
}

// Marks the window as running while the text is built. The earlier value is put back instead of
// false, so a call made during a run does not end that run's state.
std::string MainWindow::buildSelectionText() {
    const bool wasRunning = state_.runState.searchRunning;
    state_.runState.searchRunning = true;
    std::string text = dopplix::BuildSelectionText(state_.results, focusedLine(), markedSizeTotal_, WindowLookup());
    state_.runState.searchRunning = wasRunning;
    return text;
}

// Works like buildSelectionText(), with the same flag handling, but through UpdateSelectionText;
// mouse presses use this one, while Ctrl+A, the word search and duplicate marking use the other.
std::string MainWindow::updateSelectionText() {
    const bool wasRunning = state_.runState.searchRunning;
    state_.runState.searchRunning = true;
    std::string text = dopplix::UpdateSelectionText(state_.results, focusedLine(), markedSizeTotal_, WindowLookup());
    state_.runState.searchRunning = wasRunning;
    return text;
}

// Handles mouse events of the viewport and key presses of the view. True ends the event here;
// false lets the view go on with it.
bool MainWindow::resultListEvent(QObject* watched, QEvent* event) {
    if (watched == resultView_->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                // The order matters: first the state under the pointer is noted, then the line is
                // toggled, then the press handler decides. Were the toggle first, Ctrl+click on an
                // unmarked line would be taken for a click on a marked one.
                auto* e = static_cast<QMouseEvent*>(event);
                const QPoint pos = e->position().toPoint();
                // The pointer came here by moving, whether or not a move was reported.
                onResultListMouseMoved(pos);
                const QModelIndex index = resultView_->indexAt(pos);
                // The list box's own part: a left press toggles the line and puts the caret on it.
                if (e->button() == Qt::LeftButton && index.isValid() &&
                    static_cast<std::size_t>(index.row()) < state_.results.size()) {
                    const auto row = static_cast<std::size_t>(index.row());
                    // This toggle is provisional. A plain click on a marked line unmarks it here,
                    // and onResultListMousePressed() marks it again.
                    state_.results.setMarked(row, !state_.results.marked(row));
                    setFocusedLine(row);
                }
                resultView_->setFocus(Qt::MouseFocusReason);
                onResultListMousePressed(e->buttons(), e->modifiers(), pos, e->globalPosition().toPoint());
                // The second press of a double click has passed through the same steps as a single
                // one, so the caret is already on the line that is opened.
                if (event->type() == QEvent::MouseButtonDblClick && e->button() == Qt::LeftButton)
                    onResultListDoubleClicked();
                return true;
            }
            case QEvent::MouseButtonRelease:
                // Press and release are both consumed, so the view's own selection handling does
                // not see them.
                return true;
            case QEvent::MouseMove:
                onResultListMouseMoved(static_cast<QMouseEvent*>(event)->position().toPoint());
                return false;
            default:
                return false;
        }
    }
    if (watched == resultView_ && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        // Shortcuts are handled first. Keys other than the space bar are then passed on, so the
        // view can still move the caret with the arrow keys.
        onResultListKeyPressed(e->key(), e->modifiers());
        if (e->key() == Qt::Key_Space) {
            // The list box's own space bar: toggles the caret line, registering nothing.
            if (auto line = focusedLine()) {
                state_.results.setMarked(*line, !state_.results.marked(*line));
                model_->refreshRow(*line);
            }
            return true;
        }
    }
    return false;
}

// Remembers whether the line under the pointer was marked. Away from any line the old value stays;
// the press handler reads it only for a press on a line.
void MainWindow::onResultListMouseMoved(QPoint pos) {
    const QModelIndex index = resultView_->indexAt(pos);
    if (index.isValid() && static_cast<std::size_t>(index.row()) < state_.results.size())
        pointerOnMarkedLine_ = state_.results.marked(static_cast<std::size_t>(index.row()));
}

// Settles the marks after the toggle in resultListEvent(). It distinguishes a busy window, a spot
// that cannot be marked, Ctrl with the left button, the right button alone and a plain left click,
// then repaints and sets the status.
void MainWindow::onResultListMousePressed(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos,
                               QPoint globalPos) {
    const bool left = buttons & Qt::LeftButton;
    const bool right = buttons & Qt::RightButton;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (!left && !right) return;
    const QModelIndex index = resultView_->indexAt(pos);
    const bool onLine = index.isValid() && static_cast<std::size_t>(index.row()) < state_.results.size();
    // The 0 for a press beside the lines is only a placeholder; onLine is tested before line is
    // used.
    const std::size_t line = onLine ? static_cast<std::size_t>(index.row()) : 0;
    const bool singleShown = state_.results.isSingleFileList();

    // A mark left directly above by the list box's own handling is taken into the bookkeeping
    // and removed.
    if (onLine && line >= 3 && state_.results.marked(line - 1) && !singleShown && !state_.marks.isRegistered(line - 1)) {
        state_.marks.registerMark(line - 1);
        state_.results.setMarked(line - 1, false);
    }
    // Takes back the toggle of the press: the line ends up unmarked whatever it was before. A
    // press beside the lines removes all marks from the list.
    auto unmarkTarget = [&] {
        if (onLine) state_.results.setMarked(line, false);
        else UnmarkEveryLine(state_.results);
    };

    // While the window is busy or the error list is shown, a press leaves no mark on its line and
    // changes neither the status nor the menu.
    if (state_.busy() || state_.errorListShown) {
        unmarkTarget();
        model_->refreshAll();
        return;
    }
    if (!onLine || line < 1 || state_.results.lineEmpty(line)) {
        unmarkTarget();
    } else if (left && ctrl) {
        // Uses the state from before the toggle: a marked line becomes unmarked, an unmarked one
        // falls through to the branches below.
        if (pointerOnMarkedLine_) {
            state_.results.setMarked(line, false);
        } else if (singleShown) {
            // In a single-file list marks are set without registering them.
            state_.results.setMarked(line, true);
        } else if (!state_.marks.isRegistered(line)) {
            // A line that is already registered needs nothing more here, since the toggle has
            // marked it. This is so when Ctrl+click took its mark away earlier, as that branch
            // leaves the registration alone.
            state_.results.setMarked(line, true);
            state_.marks.registerMark(line);
        }
    } else if (right && !left && !ctrl) {
        // The toggle reacts only to the left button, so the mark is still as the user left it. The
        // menu opens on marked lines only.
        if (state_.results.marked(line)) {
            state_.results.setMarked(line, true);
            model_->refreshAll();
            // Not modal here: the chosen command runs after this handler, with the status cleared.
            resultMenu_->popup(globalPos);
        }
    } else if (left && !ctrl) {
        {
            // A plain click starts a new selection. Only registered marks are cleared here, so
            // those that Ctrl+M set without registering are left; a single-file list has no
            // registered marks to go by and loses all of them.
            QuietList quiet(resultView_);
            if (singleShown) UnmarkEveryLine(state_.results);
            else state_.marks.clearRegisteredMarks(state_.results);
        }
        // Set after the clearing, which may have removed the mark of this very line.
        state_.results.setMarked(line, true);
        if (!singleShown && !state_.marks.isRegistered(line)) state_.marks.registerMark(line);
    }
    model_->refreshAll();

    const auto focused = focusedLine();
    if (left && focused && *focused != 0 && IsExistingFile(state_.results.line(*focused)))
        setStatus(updateSelectionText());
    else
        setStatus("");
}

// Opens the line under the caret, which the press just before has set. A double click beside the
// lines opens the line the caret was left on.
void MainWindow::onResultListDoubleClicked() {
    const auto focused = focusedLine();
    if (state_.results.empty() || !focused || state_.results.lineEmpty(*focused)) return;
    CurrentShellOpen().open(state_.results.line(*focused));
}

void MainWindow::openFocusedFile() {
    setStatus("");
    const auto focused = focusedLine();
    if (focused && !state_.results.lineEmpty(*focused)) CurrentShellOpen().open(state_.results.line(*focused));
}

void MainWindow::openFocusedFolder() {
    const auto focused = focusedLine();
    if (!focused) return;
    const std::string folder(FolderOf(state_.results.line(*focused)));
    // A line without a folder part, or one whose folder no longer exists, opens nothing.
    if (folder.empty() || !IsExistingDirectory(folder)) return;
    CurrentShellOpen().open(WithoutTrailingSlash(folder));
}

// Handles Ctrl+A, Delete, F3, Ctrl+M and Ctrl+D. With Shift held, in a busy window or on an empty
// list none of them acts.
void MainWindow::onResultListKeyPressed(int key, Qt::KeyboardModifiers modifiers) {
    if ((modifiers & Qt::ShiftModifier) || state_.busy() || state_.results.empty()) return;
    const bool ctrl = modifiers & Qt::ControlModifier;

    if (ctrl && key == Qt::Key_A) {
        if (state_.results.size() <= 1) return;
        {
            QuietList quiet(resultView_);
            dopplix::MarkAll(state_.results, state_.marks);
            processEvents();
        }
        model_->refreshAll();
        setStatus(buildSelectionText());
    } else if (key == Qt::Key_Delete) {
        if (!state_.directoryList.singleFileMode()) {
            if (!CurrentPrompts().askYes(this, BoxKind::Plain, QString::fromUtf8(kRemoveQuestion))) return;
            setStatus("");
            // The marks are turned into a removal test first, and the refresh pass then takes the
            // lines out. This path asks beforehand; the single-file path below does not.
            runRefreshPass(PrepareMarkedLineRemoval(state_.results, state_.marks));
        } else {
            // The removed names are also taken out of the directory list, so both lists name the
            // same files. The model is synchronised because the number of lines has changed.
            const std::vector<std::string> removed = RemoveMarkedSingleFileLines(state_.results);
            state_.directoryList.removeSingleFiles(removed);
            model_->sync();
        }
    } else if (key == Qt::Key_F3) {
        // The search starts from the top visible line, not from the caret, so repeated presses
        // move down the list.
        const int old = TopLine(resultView_);
        const auto first = FindFullyMarkedBlock(state_.results, static_cast<std::size_t>(old));
        if (first) {
            ShowAtTop(resultView_, *first);
            setFocusedLine(*first);
        }
        if (!first || TopLine(resultView_) == old)
            CurrentPrompts().inform(this, BoxKind::Information, QString::fromUtf8(kF3Finished));
    } else if (ctrl && (key == Qt::Key_M || key == Qt::Key_D)) {
        const auto focused = focusedLine();
        if (!focused) return;
        bool changed = false;
        {
            QuietList quiet(resultView_);
            // Neither function is given the bookkeeping, so these marks are not registered. Each
            // reports whether it changed anything, and without a change the status and the rows
            // stay as they are.
            changed = key == Qt::Key_M ? MarkFolderEntries(state_.results, *focused) : UnmarkFolderEntries(state_.results, *focused);
            if (changed) setStatus("");
            processEvents();
        }
        if (changed) model_->refreshAll();
    }
}

// Steps through the hits from the top and marks one at a time. Each mark is registered so that
// clearRegisteredMarks() can remove it before the next hit is shown.
void MainWindow::searchWord() {
    const auto answer = CurrentPrompts().inputText(this, QStringLiteral("Suche"),
                                                   QStringLiteral("Nach folgendem Wort suchen:"), QString());
    if (!answer || answer->isEmpty()) return;
    setStatus("");
    state_.marks.clearRegisteredMarks(state_.results);
    model_->refreshAll();
    const WordMatcher matcher(PathFromDialog(*answer));
    std::string line;
    for (std::size_t n = 0; n < state_.results.size(); ++n) {
        state_.results.readLine(n, line);
        if (!matcher.matches(line)) continue;
        ShowAtTop(resultView_, n);
        state_.results.setMarked(n, true);
        state_.marks.registerMark(n);
        model_->refreshRow(n);
        const bool more = CurrentPrompts().askYes(this, BoxKind::Plain, QStringLiteral("Weitersuchen?"));
        // The mark goes whichever answer was given. After "no" the view stays at the hit, with the
        // status still empty.
        state_.marks.clearRegisteredMarks(state_.results);
        model_->refreshAll();
        if (!more) return;
    }
    // Reached only when the loop has run through to the last line, with or without hits.
    setStatus(buildSelectionText());
}

void MainWindow::markDuplicates() {
    if (state_.busy()) return;
    setStatus("");
    MarkDialog dialog(
        [this](DuplicateMarking which) {
            // The dialog calls this while it is still open, so the list behind it changes at once.
            // As with Ctrl+A, a list of one line or none has nothing to mark.
            if (state_.results.size() <= 1) return;
            {
                QuietList quiet(resultView_);
                MarkDuplicates(state_.results, state_.marks, which);
                processEvents();
            }
            model_->refreshAll();
            setStatus(buildSelectionText());
        },
        this);
    PlaceBeside(&dialog, this, QPoint(120, 10));
    dialog.exec();
    // Gives the keyboard back to the list after the dialog closes, so its shortcuts work without a
    // click.
    resultView_->setFocus();
}

}  // namespace dopplix
