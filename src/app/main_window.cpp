// MainWindow: builds the main window, loads the settings, and drives the directory list, the result
// view and the search run through RunHost.
#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "app/comparison_dialog.h"
#include "app/filter_dialog.h"
#include "app/result_list_model.h"
#include "app/run_messages.h"
#include "app/settings_file.h"
#include "engine/comparison_memo.h"
#include "engine/path_rules.h"
#include "engine/run_host_relay.h"
#include "engine/search_run.h"
#include "platform/list_box.h"
#include "platform/path_shortening.h"
#include "platform/power_off.h"
#include "platform/prompts.h"
#include "platform/shell_open.h"
#include "platform/window_placement.h"
#include "platform/work_thread.h"

namespace dopplix {

namespace {

const char* const kCaption = "Dopplix 1.5.2.2 (Beta)";
const QSize kDefaultSize(652, 479);
const char* const kOverlapWarning = "Verzeichnis kann nicht hinzugefügt werden\nEs ist schon in der Liste enthalten.";
const char* const kClearQuestion = "ListBox-Einträge löschen?\n(Es werden keine Dateien gelöscht!)";
const char* const kWaitingLine = "Warten...";
const char* const kMp3Question = "Inhalte der Id3-Tags beim Scannen\nder Mp3-Dateien ignorieren?";

// A padlock, drawn rather than taken from the icon theme, which a desktop may lack.
QIcon LockIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QGuiApplication::palette().color(QPalette::Text);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
    p.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
    p.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 150, 30));
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
    return QIcon(pixmap);
}

// Appended blocks reach the view at most this often: a view update per block would cost more
// than the comparison itself on a result of a million lines.
constexpr std::chrono::milliseconds kViewSyncInterval(250);
// The view lays out all its rows and repaints the visible ones when rows are added, so on a long
// list an update costs more: updates are spaced so that they take at most 1/40 of a run's time.
constexpr int kViewCostShare = 40;

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A dropped file URL as the byte path it names. The percent-encoded form keeps names that are
// not valid UTF-8 intact, where toLocalFile() would replace their bytes.
std::optional<std::string> PathOfUrl(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty()) return std::nullopt;
    return bytes.toStdString();
}

}  // namespace

MainWindow::MainWindow(ToolWindows& tools, QWidget* parent, std::optional<std::string> settingsPath)
    : QMainWindow(parent), tools_(tools) {
    settingsPath_ = settingsPath ? *settingsPath
                                 : SettingsFilePath(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    buildControls();
    buildMenus();
    setUpFromSettings();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(kDefaultSize);
    setMinimumSize(590, 348);
    setAcceptDrops(true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    directoriesCaption_ = new QLabel(QStringLiteral("Verzeichnisse:"), central);
    QFont bold = directoriesCaption_->font();
    bold.setBold(true);
    directoriesCaption_->setFont(bold);
    layout->addWidget(directoriesCaption_);

    layout->addLayout(buildDirectoryRow(central), 2);

    statusLabel_ = new QLabel(central);
    statusLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // A long scan path must not widen the window: the label is shortened to its own width.
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A scan path may name "Ölbilder": the line is as tall as a list row, or the dots are cut.
    statusLabel_->setMinimumHeight(ListRowHeight(statusLabel_->font()));
    layout->addWidget(statusLabel_);

    layout->addLayout(buildButtonRow(central));

    model_ = new ResultListModel(state_.results, this);
    resultView_ = new QListView(central);
    // Mouse and keys are ours (main_window_marks.cpp).
    SetUpResultListView(resultView_, model_, this);
    layout->addWidget(resultView_, 5);

    auto* progressRow = new QHBoxLayout;
    progressBar_ = new QProgressBar(central);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    percentLabel_ = new QLabel(QStringLiteral("0%"), central);
    percentLabel_->setFont(bold);
    percentLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percentLabel_->setMinimumWidth(percentLabel_->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    progressRow->addWidget(progressBar_, 1);
    progressRow->addWidget(percentLabel_);
    layout->addLayout(progressRow);

    setCentralWidget(central);
    connectControls();
}

// The directory list and, beside it, the buttons that add and remove its entries.
QHBoxLayout* MainWindow::buildDirectoryRow(QWidget* central) {
    auto* dirRow = new QHBoxLayout;
    directoryList_ = new QListWidget(central);
    directoryList_->setSelectionMode(QAbstractItemView::SingleSelection);
    directoryList_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    directoryList_->setUniformItemSizes(true);
    directoryList_->installEventFilter(this);
    dirRow->addWidget(directoryList_, 1);
    auto* dirButtons = new QVBoxLayout;
    addFolderButton_ = new QToolButton(central);
    addFolderButton_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    addFolderButton_->setToolTip(QStringLiteral("Durchsuchen"));
    removeEntryButton_ = new QToolButton(central);
    removeEntryButton_->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    removeEntryButton_->setToolTip(QStringLiteral("Eintrag entfernen"));
    dirButtons->addWidget(addFolderButton_);
    dirButtons->addWidget(removeEntryButton_);
    dirButtons->addStretch();
    dirRow->addLayout(dirButtons);
    return dirRow;
}

// "Start", "Löschen" (which cancels while a run is going) and the power-off box.
QHBoxLayout* MainWindow::buildButtonRow(QWidget* central) {
    auto* buttonRow = new QHBoxLayout;
    startButton_ = new QPushButton(QStringLiteral("Start"), central);
    clearOrCancelButton_ = new QPushButton(QStringLiteral("Löschen"), central);
    clearOrCancelButton_->setToolTip(QStringLiteral("Liste löschen"));
    shutdownBox_ = new QCheckBox(QStringLiteral("Shutdown"), central);
    shutdownBox_->setChecked(false);
    shutdownBox_->setVisible(false);
    buttonRow->addWidget(startButton_);
    buttonRow->addWidget(clearOrCancelButton_);
    buttonRow->addStretch();
    buttonRow->addWidget(shutdownBox_);
    return buttonRow;
}

void MainWindow::connectControls() {
    connect(startButton_, &QPushButton::clicked, this, [this] { onStartClicked(); });
    connect(clearOrCancelButton_, &QPushButton::clicked, this, [this] { onClearOrCancelClicked(); });
    connect(addFolderButton_, &QToolButton::clicked, this, [this] { onAddFolderClicked(); });
    connect(removeEntryButton_, &QToolButton::clicked, this, [this] { onRemoveEntryClicked(); });
    // The highlight is current and selected; Qt reports the two separately. The list's own
    // refreshes block these signals.
    connect(directoryList_, &QListWidget::currentRowChanged, this, [this] { directoryHighlightChanged(); });
    connect(directoryList_, &QListWidget::itemSelectionChanged, this, [this] { directoryHighlightChanged(); });
    connect(directoryList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = directoryList_->row(item);
        if (row >= 0 && static_cast<std::size_t>(row) < state_.directoryList.size())
            state_.directoryList.setChecked(static_cast<std::size_t>(row), item->checkState() == Qt::Checked);
    });
    connect(directoryList_, &QListWidget::itemClicked, this, [this] { onDirectoryEntryClicked(); });
    connect(directoryList_, &QListWidget::itemDoubleClicked, this, [this] { onDirectoryEntryDoubleClicked(); });
    directoryList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(directoryList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu acts on the entry under the pointer, as the list box highlights it first.
        const int row = directoryList_->indexAt(pos).row();
        if (row < 0) return;
        directoryList_->setCurrentRow(row);
        const auto& e = state_.directoryList.entries()[static_cast<std::size_t>(row)];
        referenceFolderAction_->setChecked(e.reference);
        referenceFolderAction_->setEnabled(!state_.busy() && !e.singleFileList);
        directoryMenu_->popup(directoryList_->viewport()->mapToGlobal(pos));
    });
}

void MainWindow::buildMenus() {
    auto addItem = [this](QMenu* menu, const char* name, const char* caption, void (MainWindow::*handler)()) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    QMenuBar* bar = menuBar();
    auto addMenu = [bar](const char* name, const char* caption) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    fileMenu_ = addMenu("fileMenu", "Datei");
    importAction_ = addItem(fileMenu_, "importAction", "Importieren", &MainWindow::importResultList);
    exportAction_ = addItem(fileMenu_, "exportAction", "Exportieren", &MainWindow::exportResultList);
    addSingleFilesAction_ = addItem(fileMenu_, "addSingleFilesAction", "Hinzufügen", &MainWindow::addSingleFiles);
    connect(fileMenu_, &QMenu::aboutToShow, this, [this] { updateExportAction(); });

    editMenu_ = addMenu("editMenu", "Bearbeiten");
    markDuplicatesAction_ = addItem(editMenu_, "markDuplicatesAction", "Liste", &MainWindow::markDuplicates);
    suffixFilterAction_ = addItem(editMenu_, "suffixFilterAction", "Suffix", &MainWindow::filterBySuffix);
    nameFilterAction_ = addItem(editMenu_, "nameFilterAction", "Dateien", &MainWindow::filterByName);
    folderFilterAction_ = addItem(editMenu_, "folderFilterAction", "Ordner", &MainWindow::filterByFolder);
    searchWordAction_ = addItem(editMenu_, "searchWordAction", "Suche", &MainWindow::searchWord);

    settingsMenu_ = addMenu("settingsMenu", "Einstellungen");
    comparisonDialogAction_ = addItem(settingsMenu_, "comparisonDialogAction", "Vergleich",
                                      &MainWindow::showComparisonDialog);
    filterDialogAction_ = addItem(settingsMenu_, "filterDialogAction", "Filter", &MainWindow::showFilterDialog);
    saveSettingsAction_ = addItem(settingsMenu_, "saveSettingsAction", "Speichern", &MainWindow::saveSettings);

    toolsMenu_ = addMenu("toolsMenu", "Tools");
    emptyEntriesAction_ = addItem(toolsMenu_, "emptyEntriesAction", "Leere Verzeichnisse",
                                  &MainWindow::showEmptyEntriesWindow);
    newFilesAction_ = addItem(toolsMenu_, "newFilesAction", "Neue Dateien", &MainWindow::showNewFilesWindow);
    recoveryAction_ = addItem(toolsMenu_, "recoveryAction", "Recovery", &MainWindow::showRecoveryWindow);
    taskListAction_ = addItem(toolsMenu_, "taskListAction", "Aufgaben", &MainWindow::showTaskListWindow);
    shortcutAction_ = addItem(toolsMenu_, "shortcutAction", "Verknüpfung", &MainWindow::showShortcutWindow);

    infoMenu_ = addMenu("infoMenu", "Info");
    aboutAction_ = addItem(infoMenu_, "aboutAction", "Über", &MainWindow::showAboutBox);
    helpAction_ = addItem(infoMenu_, "helpAction", "Hilfe", &MainWindow::showHelp);

    directoryMenu_ = new QMenu(this);
    directoryMenu_->setObjectName(QStringLiteral("directoryMenu"));
    referenceFolderAction_ = addItem(directoryMenu_, "referenceFolderAction", "Als Referenz verwenden",
                                     &MainWindow::toggleReferenceFolder);
    referenceFolderAction_->setCheckable(true);
    // Shown in the menu; the key itself is read by the list (eventFilter), where it belongs.
    referenceFolderAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    referenceFolderAction_->setShortcutContext(Qt::WidgetShortcut);

    // The result list's popup is opened by the list's own mouse handling, never by Qt.
    resultMenu_ = new QMenu(this);
    resultMenu_->setObjectName(QStringLiteral("resultMenu"));
    openFileAction_ = addItem(resultMenu_, "openFileAction", "Öffnen", &MainWindow::openFocusedFile);
    moveAction_ = addItem(resultMenu_, "moveAction", "Verschieben", &MainWindow::moveMarkedFiles);
    deleteAction_ = addItem(resultMenu_, "deleteAction", "Löschen", &MainWindow::deleteMarkedFiles);
    hardLinksAction_ = addItem(resultMenu_, "hardLinksAction", "Durch harte Links ersetzen",
                               &MainWindow::replaceMarkedByHardLinks);
    reflinksAction_ = addItem(resultMenu_, "reflinksAction", "Durch Reflinks ersetzen",
                              &MainWindow::replaceMarkedByReflinks);
    compareTwoFilesAction_ = addItem(resultMenu_, "compareTwoFilesAction", "CRC-Check",
                                     &MainWindow::compareTwoMarkedFiles);
    compareMarkedAction_ = addItem(resultMenu_, "compareMarkedAction", "Vergleich", &MainWindow::compareMarkedEntries);
    openFolderAction_ = addItem(resultMenu_, "openFolderAction", "Explorer", &MainWindow::openFocusedFolder);
}

void MainWindow::setUpFromSettings() {
    StoredLists stored;
    LoadSettings(settingsPath_, state_.settings, stored);
    if (stored.windowGeometry) placeAsStored(*stored.windowGeometry);
    else centreOnScreen();
    state_.directoryList.assignUnchecked(stored.directories);
    state_.directoryList.flagReferences(stored.referenceFolders);
    state_.newFiles.directoryStore = stored.incomingDirectories;
    showDirectoryList();
    updateDirListScrollWidth();
    // Both dialogs copy the settings now, after loading, and keep their state from then on.
    comparisonDialog_ = new ComparisonDialog(state_.settings, this);
    filterDialog_ = new FilterDialog(state_.settings, this);
    createNewFilesWindow();
}

void MainWindow::centreOnScreen() {
    const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!scr) return;
    const QRect area = scr->geometry();
    // Halves round to the even neighbour, as the default floating-point rounding does.
    const int left = static_cast<int>(std::nearbyint((area.width() - width()) / 2.0));
    const int top = static_cast<int>(std::nearbyint((area.height() - height()) / 2.0));
    move(area.x() + left, area.y() + top);
    defaultPosition_ = pos();
}

void MainWindow::placeAsStored(const WindowGeometry& stored) {
    QRect inside(stored.left, stored.top, stored.width, stored.height);
    const QScreen* scr = QGuiApplication::screenAt(inside.center());
    if (!scr) scr = QGuiApplication::primaryScreen();
    if (scr) {
        // The screens may have changed since: the window comes back onto one, its title bar
        // (reckoned, as the frame is not known before the window is shown) included.
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        const QRect area = scr->availableGeometry().adjusted(0, titleBar, 0, 0);
        inside.setSize(inside.size().boundedTo(area.size()));
        inside.moveTopLeft(KeepInside(inside, area));
    }
    inside.setSize(inside.size().expandedTo(minimumSize()));
    // The inside's place, which the window manager keeps, rather than the frame's, which a window
    // never shown does not know yet: the window opens where it was, and does not creep down.
    setGeometry(inside);
    if (stored.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

WindowPlacement MainWindow::windowPlacement() const {
    const QRect normal = normalGeometry();
    // Minimised counts as where the window was: it opens normal again.
    const bool atDefault = defaultPosition_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
                           size() == kDefaultSize && pos() == *defaultPosition_;
    return {{normal.x(), normal.y(), normal.width(), normal.height(), isMaximized()}, atDefault};
}

// ---- RunHost ----

void MainWindow::setStatus(const std::string& text) {
    scanPathPending_ = false;
    const QString shown = Utf8(text);
    statusLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    statusLabel_->setText(shown);
    emit statusChanged(shown);
}

void MainWindow::showStep(RunStep step) { setStatus(StepText(step)); }

void MainWindow::showReadProgress(const ReadProgress& progress) { setStatus(ReadProgressText(progress)); }

void MainWindow::showScanPath(const std::string& path) {
    // Shown at the next display update; only the last folder before it would be seen anyway.
    pendingScanPath_ = path;
    scanPathPending_ = true;
}

void MainWindow::setProgress(std::int64_t position, std::int64_t maximum) {
    const std::string percentText = PercentText(position, maximum);
    // The bar holds ints; larger totals are scaled down, which the eye cannot tell apart.
    if (maximum > INT_MAX) {
        position = static_cast<std::int64_t>(static_cast<double>(position) / static_cast<double>(maximum) * 1e6);
        maximum = 1000000;
    }
    const int barMaximum = static_cast<int>(maximum), barValue = static_cast<int>(position);
    if (barMaximum != pendingBarMaximum_ || barValue != pendingBarValue_) {
        pendingBarMaximum_ = barMaximum;
        pendingBarValue_ = barValue;
        barPending_ = true;
    }
    if (percentText != pendingPercent_) {
        pendingPercent_ = percentText;
        percentPending_ = true;
    }
}

void MainWindow::processEvents() {
    if (!throttle_.due()) return;
    // Events run every break, so "Abbrechen" and the window's own repaints are served at once;
    // what the run shows changes less often, since every change costs a repaint.
    const auto now = throttle_.lastClockRead();
    if (now - lastRunDisplay_ >= runDisplayInterval_) {
        lastRunDisplay_ = now;
        showPendingRunDisplay();
        maybeSyncResultView();
    }
    if (!viewLayoutPending_) {
        throttle_.processNow();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    throttle_.processNow();
    lastViewSyncCost_ += throttle_.lastClockRead() - start;
    viewLayoutPending_ = false;
}

void MainWindow::showPendingRunDisplay() {
    if (scanPathPending_) {
        scanPathPending_ = false;
        const QString shown = ShortenPath(DisplayPath(pendingScanPath_), statusLabel_->fontMetrics(), statusLabel_->width());
        // A path is read from its start.
        statusLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        statusLabel_->setText(shown);
        emit statusChanged(shown);
    }
    if (percentPending_) {
        percentPending_ = false;
        // A new text also lays out the window again.
        percentLabel_->setText(Utf8(pendingPercent_));
    }
    if (barPending_) {
        barPending_ = false;
        // The bar repaints itself at once on a new value; with its updates off meanwhile it is
        // painted with the rest of the window when the events run.
        progressBar_->setUpdatesEnabled(false);
        progressBar_->setRange(0, pendingBarMaximum_);
        progressBar_->setValue(pendingBarValue_);
        progressBar_->setUpdatesEnabled(true);
    }
}

bool MainWindow::ask(const RunQuestion& question) {
    const BoxText box = QuestionBox(question);
    const bool yes = runBox(box.kind, box.text, PromptButtons::YesNo) == PromptAnswer::Yes;
    // A cancelled search must not end in switching the computer off; the MP3 comparison's own
    // question leaves the box as it is.
    if (yes && question.kind == RunQuestion::Kind::CancelRun && !question.duringMp3) shutdownBox_->setChecked(false);
    return yes;
}

void MainWindow::tell(const RunNotice& notice) {
    // The memo of earlier comparisons is a cache: one that cannot be used or kept is started anew
    // without a word, as the run is the same without it.
    if (notice.kind == RunNotice::Kind::MemoUnusable || notice.kind == RunNotice::Kind::MemoRefused ||
        notice.kind == RunNotice::Kind::MemoNotSaved)
        return;
    // The summary comes at the end of a run, which the user may have waited out minimised.
    if (notice.kind == RunNotice::Kind::Summary && isMinimized()) showNormal();
    const BoxText box = NoticeBox(notice);
    runBox(box.kind, box.text, PromptButtons::Ok);
}

void MainWindow::runStarted() {
    ++runsStarted_;
    lockWindow();
    startButton_->setText(QStringLiteral("Warten"));
}

void MainWindow::resultHeldAside(ResultList result) {
    state_.heldAsideResult = std::move(result);
    state_.errorListShown = true;
}

void MainWindow::comparisonFinished(std::int64_t elapsedMs) {
    startButton_->setText(QStringLiteral("Start"));
    setStatus(ElapsedTimeText(elapsedMs));
    QApplication::beep();
}

PromptAnswer MainWindow::runBox(BoxKind kind, const std::string& text, PromptButtons buttons) {
    // A box may speak of the list (the number of duplicates at the end of a run): the list behind
    // it shows every line appended so far, not only those of the last timed update.
    showPendingRunDisplay();
    syncResultView();
    // The status text it belongs with (the elapsed time at the end of a run) is cleared when the
    // box closes, so the box must not hide it meanwhile.
    if (statusLabel_->text().isEmpty() || !statusLabel_->isVisible())
        return CurrentPrompts().message(this, kind, Utf8(text), buttons);
    const QRect status(statusLabel_->mapToGlobal(QPoint(0, 0)), statusLabel_->size());
    return CurrentPrompts().messageBeside(this, kind, Utf8(text), buttons, status);
}

void MainWindow::resultListChanged() {
    // A rebuilt or shortened list must reach the view at once: the view would otherwise ask
    // for rows that no longer exist.
    if (state_.results.rebuildCount() != syncedRebuilds_ || static_cast<int>(state_.results.size()) < model_->rowCount()) {
        syncResultView();
        return;
    }
    viewSyncPending_ = true;
    maybeSyncResultView();
}

void MainWindow::lockWindow() {
    clearOrCancelButton_->setText(QStringLiteral("Abbrechen"));
    setLockedSetEnabled(false);
}

void MainWindow::unlockWindow(bool errorListShown) {
    showPendingRunDisplay();
    if (errorListShown) {
        fileMenu_->menuAction()->setEnabled(true);
        importAction_->setEnabled(false);
        addSingleFilesAction_->setEnabled(false);
    } else {
        setLockedSetEnabled(true);
        importAction_->setEnabled(true);
        addSingleFilesAction_->setEnabled(true);
    }
    clearOrCancelButton_->setText(QStringLiteral("Löschen"));
}

void MainWindow::focusStart() { startButton_->setFocus(); }

void MainWindow::setLockedSetEnabled(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(startButton_), static_cast<QWidget*>(addFolderButton_),
                       static_cast<QWidget*>(removeEntryButton_), static_cast<QWidget*>(directoryList_)})
        w->setEnabled(enabled);
    for (QMenu* m : {fileMenu_, editMenu_, infoMenu_, toolsMenu_, settingsMenu_}) m->menuAction()->setEnabled(enabled);
    aboutAction_->setEnabled(enabled);
}

void MainWindow::setFileTransferLock(bool locked) {
    state_.fileTransferRunning = locked;
    setLockedSetEnabled(!locked);
    clearOrCancelButton_->setEnabled(!locked);
}

void MainWindow::syncResultView() {
    const auto start = std::chrono::steady_clock::now();
    const bool changed = model_->sync();
    syncedRebuilds_ = state_.results.rebuildCount();
    viewSyncPending_ = false;
    lastViewSync_ = std::chrono::steady_clock::now();
    lastViewSyncCost_ = lastViewSync_ - start;
    // The relayout follows in the next event break, which adds its time to the cost.
    viewLayoutPending_ = changed;
}

void MainWindow::maybeSyncResultView() {
    const auto wait = std::max<std::chrono::steady_clock::duration>(kViewSyncInterval, lastViewSyncCost_ * kViewCostShare);
    if (viewSyncPending_ && std::chrono::steady_clock::now() - lastViewSync_ >= wait) syncResultView();
}

// ---- Start and "Löschen" ----

void MainWindow::onStartClicked() {
    if (state_.busy()) return;
    if (!collectNewFilesForStart()) return;
    if (state_.taskListInUse) {
        const auto summary = runTaskList();
        // However the run ended, both boxes ticked mean: close and switch the computer off.
        if (shutdownBox_->isChecked()) {
            state_.shutdownOnClose = true;
            close();
            return;
        }
        resetMarkBookkeeping(true);
        if (summary) showTaskRunSummary(*summary);
        // Each export locked Start away, and the focus went on to the next control, which is
        // "Shutdown": one Space there and the next run would switch the computer off.
        focusStart();
        return;
    }
    state_.mp3AudioOnly =
        IsMp3Eligible(state_.settings) && CurrentPrompts().askYes(this, BoxKind::Information, Utf8(kMp3Question));
    runSearch();
    resetMarkBookkeeping(true);
}

void MainWindow::runSearch() {
    SearchRunInput input;
    state_.directoryList.fillRunInput(input);
    fillNewFilesInput(input);
    input.unattended = state_.unattendedRun;
    input.keepLineChecks = state_.unattendedRun;
    // "Durch harte Links ersetzen" replaces a file that the run lists under one name under all.
    input.keepOtherNames = true;
    input.mp3AudioOnly = state_.mp3AudioOnly;
    input.compareMarked = state_.compareMarkedRequest;
    input.waitingLine = kWaitingLine;
    if (state_.settings.reuseComparisons) input.memoPath = DefaultMemoPath();
    const int runsBefore = runsStarted_;
    state_.lastReport = runSearchOnWorkThread(input);
    // "No" to the re-compare question holds for the searches to come, and for the settings file.
    if (state_.lastReport.skipListedEntriesDeclined) state_.settings.skipListedEntries = false;
    if (!state_.lastReport.refused) state_.compareMarkedRequest = false;
    startButton_->setText(QStringLiteral("Start"));
    if (runsStarted_ != runsBefore) unlockWindow(state_.errorListShown);
    syncResultView();
    updateResultScrollWidth();
    // A run may end before the view laid out its emptied rows, which would keep the old result's
    // scroll position over the new one.
    resultView_->scrollToTop();
    resultView_->horizontalScrollBar()->setValue(0);
    // The keys belong to the result (Ctrl+A, the arrows); on Start, an arrow key went on to
    // "Löschen", whose question a Space and an Enter answered.
    if (!state_.errorListShown) {
        if (state_.results.empty()) focusStart();
        else resultView_->setFocus();
    }
    // The filter dialog shows the option switched off.
    if (state_.lastReport.skipListedEntriesDeclined) filterDialog_->syncOptionsFromSettings();
}

RunReport MainWindow::runSearchOnWorkThread(const SearchRunInput& input) {
    // The run works on copies of what it reads and fills: the window goes on showing (and
    // painting) its own list, which the lines the run adds reach in order. Nothing else of the
    // window's state changes meanwhile: every command that could is off while a search runs.
    const SearchSettings settings = state_.settings;
    ResultList runList = state_.results;
    RunState runState = state_.runState;
    RunReport report;
    state_.runState.searchRunning = true;
    activeRunFlags_ = &runState.flags;
    try {
        runOnWorkThread(runList,
                        [&](RunHost& host) { report = dopplix::RunSearch(settings, input, runList, runState, host); });
    } catch (...) {
        // The run ends its own failures with a box; whatever escapes it still unlocks the window.
        report.failed = true;
        runState.searchRunning = false;
    }
    activeRunFlags_ = nullptr;
    state_.runState = runState;
    return report;
}

void MainWindow::runOnWorkThread(const ResultList& runList, const std::function<void(RunHost&)>& work) {
    WindowThreadHop hop(*this);
    RunHostRelay host(hop, *this, runList, state_.results, [this] { refreshRunDisplay(); });
    // The display also catches up while the run is quiet, as a long file is read.
    QTimer displayTimer;
    connect(&displayTimer, &QTimer::timeout, this, &MainWindow::refreshRunDisplay);
    displayTimer.start(runDisplayInterval_);
    RunOnWorkThread([&] { work(host); });
    host.deliverPending();
}

void MainWindow::refreshRunDisplay() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRunDisplay_ < runDisplayInterval_) return;
    lastRunDisplay_ = now;
    showPendingRunDisplay();
    maybeSyncResultView();
}

void MainWindow::onClearOrCancelClicked() {
    // "Abbrechen": the one command meant to act while a search runs.
    if (state_.runState.searchRunning) {
        // A search on the work thread has flags of its own; the comparison of two entries runs here.
        (activeRunFlags_ ? activeRunFlags_ : &state_.runState.flags)->cancelRequested = true;
        return;
    }
    if (state_.busy()) return;
    if (state_.errorListShown) {
        // Brought back line by line, with the marks and facts the run left them.
        state_.results.clear();
        state_.results.appendFrom(state_.heldAsideResult, 0, state_.heldAsideResult.size());
        state_.heldAsideResult = ResultList();
        state_.errorListShown = false;
        setLockedSetEnabled(true);
        importAction_->setEnabled(true);
        addSingleFilesAction_->setEnabled(true);
        if (state_.results.size() < 2) state_.results.clear();
        syncResultView();
        updateResultScrollWidth();
        return;
    }
    // "Nein" is the default: an Enter too many must not throw away the marks of an hour.
    if (state_.results.empty() ||
        CurrentPrompts().messageWithDefault(this, BoxKind::Plain, Utf8(kClearQuestion), PromptButtons::YesNo,
                                            PromptAnswer::No) != PromptAnswer::Yes)
        return;
    clearResultList();
    showDirectoryList();
}

void MainWindow::clearResultList() {
    setStatus("Liste löschen");
    throttle_.processNow();
    state_.results.clear();
    syncResultView();
    resetMarkBookkeeping(true);
    updateResultScrollWidth();
    setStatus("");
    state_.directoryList.setHighlighted(-1);
}

void MainWindow::resetMarkBookkeeping(bool clearOrder) {
    // Disabled, the focused list hands the focus on to the next control, and gets it back here.
    const bool listFocused = focusWidget() == resultView_;
    resultView_->setEnabled(false);
    setStatus("Bitte Warten");
    state_.marks.reset(state_.results.size(), clearOrder);
    resultView_->setEnabled(true);
    if (listFocused) resultView_->setFocus();
    setStatus("");
}

void MainWindow::updateResultScrollWidth() { model_->updateScrollWidth(resultView_->font()); }

// ---- Menus ----

void MainWindow::updateExportAction() {
    exportAction_->setEnabled(state_.results.empty() || !state_.results.lineEquals(0, kSingleFileHeader));
}

void MainWindow::showComparisonDialog() {
    if (state_.busy()) return;
    PlaceBeside(comparisonDialog_, this, QPoint(260, 10));
    comparisonDialog_->exec();
}

void MainWindow::showFilterDialog() {
    if (state_.busy()) return;
    PlaceBeside(filterDialog_, this, QPoint(60, 10));
    filterDialog_->exec();
}

void MainWindow::saveSettings() {
    SettingsToSave lists;
    lists.directories = state_.directoryList.entriesToSave();
    lists.incomingDirectories = state_.newFiles.directoryStore;
    lists.includeEntries = filterDialog_->includeEntries();
    lists.excludedDirEntries = filterDialog_->excludedDirEntries();
    lists.excludeEntries = filterDialog_->excludeEntries();
    lists.referenceFolders = state_.directoryList.referenceFolders();
    lists.window = windowPlacement();
    std::string error;
    if (!SaveSettings(settingsPath_, state_.settings, lists, error)) CurrentPrompts().inform(this, BoxKind::Error, Utf8(error));
}

// ---- Directory list and single files ----

void MainWindow::showDirectoryList() {
    // Every change of the directory list ends here, so the result list's protection follows it.
    if (state_.applyReferenceFolders() && model_) model_->refreshAll();
    const QSignalBlocker blocker(directoryList_);
    directoryList_->clear();
    for (const auto& e : state_.directoryList.entries()) {
        auto* item = new QListWidgetItem(DisplayPath(e.path), directoryList_);
        item->setFlags(e.enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                                 : Qt::ItemIsSelectable);
        item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
        if (e.reference) {
            item->setIcon(LockIcon());
            item->setToolTip(QStringLiteral("Referenzordner: seine Dateien werden nie markiert, "
                                            "verschoben oder gelöscht"));
        }
    }
    directoryList_->setCurrentRow(state_.directoryList.highlighted());
    if (state_.directoryList.highlighted() < 0) directoryList_->clearSelection();
    // The rows are new; the extent stays what it was last computed (a drop does not update it).
    SetHorizontalExtent(directoryList_, dirListScrollWidth_);
}

void MainWindow::directoryHighlightChanged() {
    const QListWidgetItem* item = HighlightedItem(directoryList_);
    const int row = item ? directoryList_->row(item) : -1;
    if (row == state_.directoryList.highlighted()) return;
    state_.directoryList.setHighlighted(row);
    // A list box reports a click also when the highlight moves by keyboard.
    if (row >= 0) onDirectoryEntryClicked();
}

void MainWindow::updateDirListScrollWidth() {
    const QFontMetrics metrics(directoryList_->font());
    dirListScrollWidth_ = DirListScrollWidth(state_.directoryList.entries(), [&](const std::string& text) {
        return metrics.horizontalAdvance(DisplayPath(text));
    });
    SetHorizontalExtent(directoryList_, dirListScrollWidth_);
}

void MainWindow::onAddFolderClicked() {
    const auto chosen =
        CurrentPrompts().chooseFolder(this, QStringLiteral("Verzeichnis wählen"), state_.directoryList.lastEntry(), pos() + QPoint(120, 20));
    if (chosen && HasLineBreak(*chosen)) {
        CurrentPrompts().inform(this, BoxKind::Warning, Utf8(kLineBreakWarning));
    } else if (chosen && !chosen->empty()) {
        if (state_.directoryList.addChosenDirectory(WithoutTrailingSlash(*chosen)))
            showDirectoryList();
        else
            CurrentPrompts().inform(this, BoxKind::Warning, Utf8(kOverlapWarning));
    }
    updateDirListScrollWidth();
}

void MainWindow::onRemoveEntryClicked() {
    if (state_.directoryList.removeHighlighted(state_.results)) {
        syncResultView();
        updateResultScrollWidth();
    }
    showDirectoryList();
    updateDirListScrollWidth();
}

void MainWindow::onDirectoryEntryClicked() {
    if (state_.directoryList.showSingleFiles(state_.results)) {
        syncResultView();
        updateResultScrollWidth();
    }
}

void MainWindow::toggleReferenceFolder() {
    if (state_.busy()) return;
    const int row = state_.directoryList.highlighted();
    if (row < 0 || static_cast<std::size_t>(row) >= state_.directoryList.size()) return;
    const auto i = static_cast<std::size_t>(row);
    if (!state_.directoryList.setReference(i, !state_.directoryList.entries()[i].reference)) return;
    showDirectoryList();
    // The marks the flag took off change what the status line tells of the marked files.
    setStatus("");
}

void MainWindow::onDirectoryEntryDoubleClicked() {
    if (const auto folder = state_.directoryList.folderToOpen()) CurrentShellOpen().open(*folder);
}

void MainWindow::addSingleFiles() {
    const auto files = CurrentPrompts().openFiles(this, QStringLiteral("Dateien für Vergleich hinzufügen"),
                                                  QStringLiteral("Archive (Multiselect) (*)"));
    if (files.empty()) return;
    for (const auto& f : files) state_.directoryList.addSingleFile(f, state_.results);
    showDirectoryList();
    syncResultView();
    updateResultScrollWidth();
    warnOfLineBreaks(files);
}

void MainWindow::dropPaths(const std::vector<std::string>& paths) {
    // A run reads and writes the result list between its event breaks; a drop must not
    // slip a header into it.
    if (state_.busy()) return;
    const bool resultsChanged = state_.directoryList.dropPaths(paths, state_.results);
    showDirectoryList();
    if (resultsChanged) {
        syncResultView();
        updateResultScrollWidth();
    }
    warnOfLineBreaks(paths);
}

void MainWindow::warnOfLineBreaks(const std::vector<std::string>& paths) {
    // One box for the whole command, after the acceptable paths went in.
    if (std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return HasLineBreak(p); }))
        CurrentPrompts().inform(this, BoxKind::Warning, Utf8(kLineBreakWarning));
}

// ---- Events ----

void MainWindow::closeEvent(QCloseEvent* event) {
    // A window manager's Alt+F4 arrives here too: refused while busy, a normal close otherwise.
    if (state_.busy()) {
        event->ignore();
        return;
    }
    // The window's place and size only, and only into a file that exists; a close is no
    // occasion for an error box.
    std::string error;
    SaveWindowGeometry(settingsPath_, windowPlacement(), error);
    if (state_.shutdownOnClose) CurrentPowerOff().powerOff();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (auto path = PathOfUrl(url)) paths.push_back(std::move(*path));
    event->acceptProposedAction();
    dropPaths(paths);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (resultView_ && (watched == resultView_ || watched == resultView_->viewport()))
        return resultListEvent(watched, event);
    if (watched == directoryList_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            onRemoveEntryClicked();
            return true;
        }
        if (key->key() == Qt::Key_R && key->modifiers() == Qt::ControlModifier) {
            toggleReferenceFolder();
            return true;
        }
        updateDirListScrollWidth();
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace dopplix
