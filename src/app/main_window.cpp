// TForm1: builds the main window, loads the settings, and drives the directory list, the result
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
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/comparison_dialog.h"
#include "app/filter_dialog.h"
#include "app/result_list_model.h"
#include "app/run_messages.h"
#include "app/settings_file.h"
#include "engine/comparison_memo.h"
#include "engine/path_rules.h"
#include "platform/list_box.h"
#include "platform/path_shortening.h"
#include "platform/power_off.h"
#include "platform/prompts.h"
#include "platform/shell_open.h"
#include "platform/window_placement.h"

namespace dopplix {

namespace {

const char* const kCaption = "Dopplix 1.5.2.2 (Beta)";
const QSize kDefaultSize(652, 479);
const char* const kOverlapWarning = "Verzeichnis kann nicht hinzugefügt werden\nEs ist schon in der Liste enthalten.";
const char* const kClearQuestion = "ListBox-Einträge löschen?\n(Es werden keine Dateien gelöscht!)";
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

TForm1::TForm1(ToolWindows& tools, QWidget* parent, std::optional<std::string> settingsPath)
    : QMainWindow(parent), tools_(tools) {
    settingsPath_ = settingsPath ? *settingsPath
                                 : SettingsFilePath(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    buildControls();
    buildMenus();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildControls() {
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(kDefaultSize);
    setMinimumSize(590, 348);
    setAcceptDrops(true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    Label1 = new QLabel(QStringLiteral("Verzeichnisse:"), central);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    layout->addWidget(Label1);

    auto* dirRow = new QHBoxLayout;
    CheckListBox1 = new QListWidget(central);
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    CheckListBox1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    CheckListBox1->setUniformItemSizes(true);
    CheckListBox1->installEventFilter(this);
    dirRow->addWidget(CheckListBox1, 1);
    auto* dirButtons = new QVBoxLayout;
    BitBtn1 = new QToolButton(central);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    BitBtn1->setToolTip(QStringLiteral("Durchsuchen"));
    BitBtn2 = new QToolButton(central);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    BitBtn2->setToolTip(QStringLiteral("Eintrag entfernen"));
    dirButtons->addWidget(BitBtn1);
    dirButtons->addWidget(BitBtn2);
    dirButtons->addStretch();
    dirRow->addLayout(dirButtons);
    layout->addLayout(dirRow, 2);

    Label5 = new QLabel(central);
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // A long scan path must not widen the window: the label is shortened to its own width.
    Label5->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A scan path may name "Ölbilder": the line is as tall as a list row, or the dots are cut.
    Label5->setMinimumHeight(ListRowHeight(Label5->font()));
    layout->addWidget(Label5);

    auto* buttonRow = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Start"), central);
    Button4 = new QPushButton(QStringLiteral("Löschen"), central);
    Button4->setToolTip(QStringLiteral("Liste löschen"));
    CheckBox1 = new QCheckBox(QStringLiteral("Shutdown"), central);
    CheckBox1->setChecked(false);
    CheckBox1->setVisible(false);
    buttonRow->addWidget(Button1);
    buttonRow->addWidget(Button4);
    buttonRow->addStretch();
    buttonRow->addWidget(CheckBox1);
    layout->addLayout(buttonRow);

    model_ = new ResultListModel(state_.results, this);
    ListBox1 = new QListView(central);
    // Mouse and keys are ours (main_window_marks.cpp).
    SetUpResultListView(ListBox1, model_, this);
    layout->addWidget(ListBox1, 5);

    auto* progressRow = new QHBoxLayout;
    ProgressBar1 = new QProgressBar(central);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Label3 = new QLabel(QStringLiteral("0%"), central);
    Label3->setFont(bold);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3->setMinimumWidth(Label3->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    progressRow->addWidget(ProgressBar1, 1);
    progressRow->addWidget(Label3);
    layout->addLayout(progressRow);

    setCentralWidget(central);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2Click(); });
    // The highlight is current and selected; Qt reports the two separately. The list's own
    // refreshes block these signals.
    connect(CheckListBox1, &QListWidget::currentRowChanged, this, [this] { directoryHighlightChanged(); });
    connect(CheckListBox1, &QListWidget::itemSelectionChanged, this, [this] { directoryHighlightChanged(); });
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = CheckListBox1->row(item);
        if (row >= 0 && static_cast<std::size_t>(row) < state_.directoryList.size())
            state_.directoryList.setChecked(static_cast<std::size_t>(row), item->checkState() == Qt::Checked);
    });
    connect(CheckListBox1, &QListWidget::itemClicked, this, [this] { CheckListBox1Click(); });
    connect(CheckListBox1, &QListWidget::itemDoubleClicked, this, [this] { CheckListBox1DblClick(); });
    CheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CheckListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu acts on the entry under the pointer, as the list box highlights it first.
        const int row = CheckListBox1->indexAt(pos).row();
        if (row < 0) return;
        CheckListBox1->setCurrentRow(row);
        const auto& e = state_.directoryList.entries()[static_cast<std::size_t>(row)];
        Referenz1->setChecked(e.reference);
        Referenz1->setEnabled(!state_.busy() && e.path != kSingleFileFolder);
        PopupMenu2->popup(CheckListBox1->viewport()->mapToGlobal(pos));
    });
}

void TForm1::buildMenus() {
    auto addItem = [this](QMenu* menu, const char* caption, void (TForm1::*handler)()) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    QMenuBar* bar = menuBar();
    Datei1 = bar->addMenu(QStringLiteral("Datei"));
    Importieren1 = addItem(Datei1, "Importieren", &TForm1::Importieren1Click);
    Exportieren1 = addItem(Datei1, "Exportieren", &TForm1::Exportieren1Click);
    LadeDatei1 = addItem(Datei1, "Hinzufügen", &TForm1::LadeDatei1Click);
    connect(Datei1, &QMenu::aboutToShow, this, [this] { Datei1Click(); });

    Bearbeiten1 = bar->addMenu(QStringLiteral("Bearbeiten"));
    Liste1 = addItem(Bearbeiten1, "Liste", &TForm1::Liste1Click);
    FilterFix1 = addItem(Bearbeiten1, "Suffix", &TForm1::FilterFix1Click);
    Dateien1 = addItem(Bearbeiten1, "Dateien", &TForm1::Dateien1Click);
    Verzeichnisse1 = addItem(Bearbeiten1, "Ordner", &TForm1::Verzeichnisse1Click);
    Suche1 = addItem(Bearbeiten1, "Suche", &TForm1::Suche1Click);

    Einstellungen1 = bar->addMenu(QStringLiteral("Einstellungen"));
    Vergleich1 = addItem(Einstellungen1, "Vergleich", &TForm1::Vergleich1Click);
    Filter1 = addItem(Einstellungen1, "Filter", &TForm1::Filter1Click);
    Speichern1 = addItem(Einstellungen1, "Speichern", &TForm1::Speichern1Click);

    Tools1 = bar->addMenu(QStringLiteral("Tools"));
    EmptyFolder1 = addItem(Tools1, "Leere Verzeichnisse", &TForm1::EmptyFolder1Click);
    Incoming1 = addItem(Tools1, "Neue Dateien", &TForm1::Incoming1Click);
    Restore1 = addItem(Tools1, "Recovery", &TForm1::Restore1Click);
    MultiTask1 = addItem(Tools1, "Aufgaben", &TForm1::MultiTask1Click);
    Link1 = addItem(Tools1, "Verknüpfung", &TForm1::Link1Click);

    Info1 = bar->addMenu(QStringLiteral("Info"));
    ueber1 = addItem(Info1, "Über", &TForm1::ueber1Click);
    Hilfe1 = addItem(Info1, "Hilfe", &TForm1::Hilfe1Click);

    PopupMenu2 = new QMenu(this);
    Referenz1 = addItem(PopupMenu2, "Als Referenz verwenden", &TForm1::Referenz1Click);
    Referenz1->setCheckable(true);
    // Shown in the menu; the key itself is read by the list (eventFilter), where it belongs.
    Referenz1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    Referenz1->setShortcutContext(Qt::WidgetShortcut);

    // The result list's popup is opened by the list's own mouse handling, never by Qt.
    PopupMenu1 = new QMenu(this);
    Oeffnen1 = addItem(PopupMenu1, "Öffnen", &TForm1::Oeffnen1Click);
    Verschieben1 = addItem(PopupMenu1, "Verschieben", &TForm1::Verschieben1Click);
    Loeschen1 = addItem(PopupMenu1, "Löschen", &TForm1::Loeschen1Click);
    HardLinks1 = addItem(PopupMenu1, "Durch harte Links ersetzen", &TForm1::HardLinks1Click);
    Reflinks1 = addItem(PopupMenu1, "Durch Reflinks ersetzen", &TForm1::Reflinks1Click);
    CRCCheck1 = addItem(PopupMenu1, "CRC-Check", &TForm1::CRCCheck1Click);
    Vergleich2 = addItem(PopupMenu1, "Vergleich", &TForm1::Vergleich2Click);
    Explorer1 = addItem(PopupMenu1, "Explorer", &TForm1::Explorer1Click);
}

void TForm1::FormCreate() {
    StoredLists stored;
    LoadSettings(settingsPath_, state_.settings, stored);
    if (stored.windowGeometry) placeAsStored(*stored.windowGeometry);
    else centreOnScreen();
    state_.directoryList.assignUnchecked(stored.directories);
    state_.directoryList.flagReferences(stored.referenceFolders);
    state_.newFiles.directoryStore = stored.incomingDirectories;
    showDirectoryList();
    UpdateDirListScrollWidth();
    // Both dialogs copy the settings now, after loading, and keep their state from then on.
    form2_ = new TForm2(state_.settings, this);
    form10_ = new TForm10(state_.settings, this);
    createNewFilesWindow();
}

void TForm1::centreOnScreen() {
    const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!scr) return;
    const QRect area = scr->geometry();
    // Halves round to the even neighbour, as the default floating-point rounding does.
    const int left = static_cast<int>(std::nearbyint((area.width() - width()) / 2.0));
    const int top = static_cast<int>(std::nearbyint((area.height() - height()) / 2.0));
    move(area.x() + left, area.y() + top);
    defaultPosition_ = pos();
}

void TForm1::placeAsStored(const WindowGeometry& stored) {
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

WindowPlacement TForm1::windowPlacement() const {
    const QRect normal = normalGeometry();
    // Minimised counts as where the window was: it opens normal again.
    const bool atDefault = defaultPosition_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
                           size() == kDefaultSize && pos() == *defaultPosition_;
    return {{normal.x(), normal.y(), normal.width(), normal.height(), isMaximized()}, atDefault};
}

// ---- RunHost ----

void TForm1::setStatus(const std::string& text) {
    scanPathPending_ = false;
    const QString shown = Utf8(text);
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label5->setText(shown);
    emit statusChanged(shown);
}

void TForm1::showStep(RunStep step) { setStatus(StepText(step)); }

void TForm1::showReadProgress(const ReadProgress& progress) { setStatus(ReadProgressText(progress)); }

void TForm1::showScanPath(const std::string& path) {
    // Shown at the next display update; only the last folder before it would be seen anyway.
    pendingScanPath_ = path;
    scanPathPending_ = true;
}

void TForm1::setProgress(std::int64_t position, std::int64_t maximum) {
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

void TForm1::processEvents() {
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

void TForm1::showPendingRunDisplay() {
    if (scanPathPending_) {
        scanPathPending_ = false;
        const QString shown = ShortenPath(DisplayPath(pendingScanPath_), Label5->fontMetrics(), Label5->width());
        // A path is read from its start.
        Label5->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        Label5->setText(shown);
        emit statusChanged(shown);
    }
    if (percentPending_) {
        percentPending_ = false;
        // A new text also lays out the window again.
        Label3->setText(Utf8(pendingPercent_));
    }
    if (barPending_) {
        barPending_ = false;
        // The bar repaints itself at once on a new value; with its updates off meanwhile it is
        // painted with the rest of the window when the events run.
        ProgressBar1->setUpdatesEnabled(false);
        ProgressBar1->setRange(0, pendingBarMaximum_);
        ProgressBar1->setValue(pendingBarValue_);
        ProgressBar1->setUpdatesEnabled(true);
    }
}

bool TForm1::ask(const RunQuestion& question) {
    const BoxText box = QuestionBox(question);
    const bool yes = runBox(box.kind, box.text, PromptButtons::YesNo) == PromptAnswer::Yes;
    // A cancelled search must not end in switching the computer off; the MP3 comparison's own
    // question leaves the box as it is.
    if (yes && question.kind == RunQuestion::Kind::CancelRun && !question.duringMp3) CheckBox1->setChecked(false);
    return yes;
}

void TForm1::tell(const RunNotice& notice) {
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

void TForm1::runStarted() {
    ++runsStarted_;
    lockWindow();
    Button1->setText(QStringLiteral("Warten"));
}

void TForm1::comparisonFinished(std::int64_t elapsedMs) {
    Button1->setText(QStringLiteral("Start"));
    setStatus(ElapsedTimeText(elapsedMs));
    QApplication::beep();
}

PromptAnswer TForm1::runBox(BoxKind kind, const std::string& text, PromptButtons buttons) {
    // A box may speak of the list (the number of duplicates at the end of a run): the list behind
    // it shows every line appended so far, not only those of the last timed update.
    showPendingRunDisplay();
    syncResultView();
    // The status text it belongs with (the elapsed time at the end of a run) is cleared when the
    // box closes, so the box must not hide it meanwhile.
    if (Label5->text().isEmpty() || !Label5->isVisible()) return CurrentPrompts().message(this, kind, Utf8(text), buttons);
    const QRect status(Label5->mapToGlobal(QPoint(0, 0)), Label5->size());
    return CurrentPrompts().messageBeside(this, kind, Utf8(text), buttons, status);
}

void TForm1::resultListChanged() {
    // A rebuilt or shortened list must reach the view at once: the view would otherwise ask
    // for rows that no longer exist.
    if (state_.results.rebuildCount() != syncedRebuilds_ || static_cast<int>(state_.results.size()) < model_->rowCount()) {
        syncResultView();
        return;
    }
    viewSyncPending_ = true;
    maybeSyncResultView();
}

void TForm1::lockWindow() {
    Button4->setText(QStringLiteral("Abbrechen"));
    setLockedSetEnabled(false);
}

void TForm1::unlockWindow(bool errorListShown) {
    showPendingRunDisplay();
    if (errorListShown) {
        Datei1->menuAction()->setEnabled(true);
        Importieren1->setEnabled(false);
        LadeDatei1->setEnabled(false);
    } else {
        setLockedSetEnabled(true);
        Importieren1->setEnabled(true);
        LadeDatei1->setEnabled(true);
    }
    Button4->setText(QStringLiteral("Löschen"));
}

void TForm1::focusStart() { Button1->setFocus(); }

void TForm1::setLockedSetEnabled(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2),
                       static_cast<QWidget*>(CheckListBox1)})
        w->setEnabled(enabled);
    for (QMenu* m : {Datei1, Bearbeiten1, Info1, Tools1, Einstellungen1}) m->menuAction()->setEnabled(enabled);
    ueber1->setEnabled(enabled);
}

void TForm1::setFileTransferLock(bool locked) {
    state_.fileTransferRunning = locked;
    setLockedSetEnabled(!locked);
    Button4->setEnabled(!locked);
}

void TForm1::syncResultView() {
    const auto start = std::chrono::steady_clock::now();
    const bool changed = model_->sync();
    syncedRebuilds_ = state_.results.rebuildCount();
    viewSyncPending_ = false;
    lastViewSync_ = std::chrono::steady_clock::now();
    lastViewSyncCost_ = lastViewSync_ - start;
    // The relayout follows in the next event break, which adds its time to the cost.
    viewLayoutPending_ = changed;
}

void TForm1::maybeSyncResultView() {
    const auto wait = std::max<std::chrono::steady_clock::duration>(kViewSyncInterval, lastViewSyncCost_ * kViewCostShare);
    if (viewSyncPending_ && std::chrono::steady_clock::now() - lastViewSync_ >= wait) syncResultView();
}

// ---- Start and "Löschen" ----

void TForm1::Button1Click() {
    if (state_.busy()) return;
    if (!CollectNewFilesForStart()) return;
    if (state_.TaskListInUse) {
        const auto summary = RunTaskList();
        // However the run ended, both boxes ticked mean: close and switch the computer off.
        if (CheckBox1->isChecked()) {
            state_.ShutdownOnClose = true;
            close();
            return;
        }
        ResetMarkBookkeeping(true);
        if (summary) showTaskRunSummary(*summary);
        // Each export locked Start away, and the focus went on to the next control, which is
        // "Shutdown": one Space there and the next run would switch the computer off.
        focusStart();
        return;
    }
    state_.Mp3AudioOnly = IsMp3Eligible(state_.settings) && CurrentPrompts().askYes(this, BoxKind::Information, Utf8(kMp3Question));
    StartAuslagerung();
    ResetMarkBookkeeping(true);
}

void TForm1::StartAuslagerung() {
    const bool skippedListed = state_.settings.SkipListedEntries;
    SearchRunInput input;
    state_.directoryList.fillRunInput(input);
    fillNewFilesInput(input);
    input.unattended = state_.UnattendedRun;
    input.keepLineChecks = state_.UnattendedRun;
    // "Durch harte Links ersetzen" replaces a file that the run lists under one name under all.
    input.keepOtherNames = true;
    input.mp3AudioOnly = state_.Mp3AudioOnly;
    if (state_.settings.ReuseComparisons) input.memoPath = DefaultMemoPath();
    const int runsBefore = runsStarted_;
    state_.lastReport = dopplix::StartAuslagerung(state_.settings, input, state_.results, state_.runState, *this);
    Button1->setText(QStringLiteral("Start"));
    if (runsStarted_ != runsBefore) unlockWindow(state_.runState.errorListShown);
    syncResultView();
    UpdateResultScrollWidth();
    // A run may end before the view laid out its emptied rows, which would keep the old result's
    // scroll position over the new one.
    ListBox1->scrollToTop();
    ListBox1->horizontalScrollBar()->setValue(0);
    // The keys belong to the result (Ctrl+A, the arrows); on Start, an arrow key went on to
    // "Löschen", whose question a Space and an Enter answered.
    if (!state_.runState.errorListShown) {
        if (state_.results.empty()) focusStart();
        else ListBox1->setFocus();
    }
    // "No" to the re-compare question switched the option off; the filter dialog shows it.
    if (skippedListed && !state_.settings.SkipListedEntries) form10_->syncOptionsFromSettings();
}

void TForm1::Button4Click() {
    // "Abbrechen": the one command meant to act while a search runs.
    if (state_.runState.searchRunning) {
        state_.runState.flags.cancelRequested = true;
        return;
    }
    if (state_.busy()) return;
    if (state_.runState.errorListShown) {
        state_.results.assign(std::move(state_.runState.heldAsideResult));
        state_.runState.heldAsideResult.clear();
        state_.runState.errorListShown = false;
        setLockedSetEnabled(true);
        Importieren1->setEnabled(true);
        LadeDatei1->setEnabled(true);
        if (state_.results.size() < 2) state_.results.clear();
        syncResultView();
        UpdateResultScrollWidth();
        return;
    }
    // "Nein" is the default: an Enter too many must not throw away the marks of an hour.
    if (state_.results.empty() ||
        CurrentPrompts().messageWithDefault(this, BoxKind::Plain, Utf8(kClearQuestion), PromptButtons::YesNo,
                                            PromptAnswer::No) != PromptAnswer::Yes)
        return;
    ClearResultList();
    showDirectoryList();
}

void TForm1::ClearResultList() {
    setStatus("Liste löschen");
    throttle_.processNow();
    state_.results.clear();
    syncResultView();
    ResetMarkBookkeeping(true);
    UpdateResultScrollWidth();
    setStatus("");
    state_.directoryList.setHighlighted(-1);
}

void TForm1::ResetMarkBookkeeping(bool clearOrder) {
    // Disabled, the focused list hands the focus on to the next control, and gets it back here.
    const bool listFocused = focusWidget() == ListBox1;
    ListBox1->setEnabled(false);
    setStatus("Bitte Warten");
    state_.marks.reset(state_.results.size(), clearOrder);
    ListBox1->setEnabled(true);
    if (listFocused) ListBox1->setFocus();
    setStatus("");
}

void TForm1::UpdateResultScrollWidth() { model_->updateScrollWidth(ListBox1->font()); }

// ---- Menus ----

void TForm1::Datei1Click() { Exportieren1->setEnabled(state_.results.empty() || !state_.results.lineEquals(0, kSingleFileHeader)); }

void TForm1::Vergleich1Click() {
    if (state_.busy()) return;
    PlaceBeside(form2_, this, QPoint(260, 10));
    form2_->exec();
}

void TForm1::Filter1Click() {
    if (state_.busy()) return;
    PlaceBeside(form10_, this, QPoint(60, 10));
    form10_->exec();
}

void TForm1::Speichern1Click() {
    SettingsToSave lists;
    lists.directories = state_.directoryList.entriesToSave();
    lists.incomingDirectories = state_.newFiles.directoryStore;
    lists.includeEntries = form10_->includeEntries();
    lists.excludedDirEntries = form10_->excludedDirEntries();
    lists.excludeEntries = form10_->excludeEntries();
    lists.referenceFolders = state_.directoryList.referenceFolders();
    lists.window = windowPlacement();
    std::string error;
    if (!SaveSettings(settingsPath_, state_.settings, lists, error)) CurrentPrompts().inform(this, BoxKind::Error, Utf8(error));
}

// ---- Directory list and single files ----

void TForm1::showDirectoryList() {
    // Every change of the directory list ends here, so the result list's protection follows it.
    if (state_.applyReferenceFolders() && model_) model_->refreshAll();
    const QSignalBlocker blocker(CheckListBox1);
    CheckListBox1->clear();
    for (const auto& e : state_.directoryList.entries()) {
        auto* item = new QListWidgetItem(DisplayPath(e.path), CheckListBox1);
        item->setFlags(e.enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                                 : Qt::ItemIsSelectable);
        item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
        if (e.reference) {
            item->setIcon(LockIcon());
            item->setToolTip(QStringLiteral("Referenzordner: seine Dateien werden nie markiert, "
                                            "verschoben oder gelöscht"));
        }
    }
    CheckListBox1->setCurrentRow(state_.directoryList.highlighted());
    if (state_.directoryList.highlighted() < 0) CheckListBox1->clearSelection();
    // The rows are new; the extent stays what it was last computed (a drop does not update it).
    SetHorizontalExtent(CheckListBox1, dirListScrollWidth_);
}

void TForm1::directoryHighlightChanged() {
    const QListWidgetItem* item = HighlightedItem(CheckListBox1);
    const int row = item ? CheckListBox1->row(item) : -1;
    if (row == state_.directoryList.highlighted()) return;
    state_.directoryList.setHighlighted(row);
    // A list box reports a click also when the highlight moves by keyboard.
    if (row >= 0) CheckListBox1Click();
}

void TForm1::UpdateDirListScrollWidth() {
    const QFontMetrics metrics(CheckListBox1->font());
    dirListScrollWidth_ = DirListScrollWidth(state_.directoryList.entries(), [&](const std::string& text) {
        return metrics.horizontalAdvance(DisplayPath(text));
    });
    SetHorizontalExtent(CheckListBox1, dirListScrollWidth_);
}

void TForm1::BitBtn1Click() {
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
    UpdateDirListScrollWidth();
}

void TForm1::BitBtn2Click() {
    if (state_.directoryList.removeHighlighted(state_.results)) {
        syncResultView();
        UpdateResultScrollWidth();
    }
    showDirectoryList();
    UpdateDirListScrollWidth();
}

void TForm1::CheckListBox1Click() {
    if (state_.directoryList.showSingleFiles(state_.results)) {
        syncResultView();
        UpdateResultScrollWidth();
    }
}

void TForm1::Referenz1Click() {
    if (state_.busy()) return;
    const int row = state_.directoryList.highlighted();
    if (row < 0 || static_cast<std::size_t>(row) >= state_.directoryList.size()) return;
    const auto i = static_cast<std::size_t>(row);
    if (!state_.directoryList.setReference(i, !state_.directoryList.entries()[i].reference)) return;
    showDirectoryList();
    // The marks the flag took off change what the status line tells of the marked files.
    setStatus("");
}

void TForm1::CheckListBox1DblClick() {
    if (const auto folder = state_.directoryList.folderToOpen()) CurrentShellOpen().open(*folder);
}

void TForm1::LadeDatei1Click() {
    const auto files = CurrentPrompts().openFiles(this, QStringLiteral("Dateien für Vergleich hinzufügen"),
                                                  QStringLiteral("Archive (Multiselect) (*)"));
    if (files.empty()) return;
    for (const auto& f : files) state_.directoryList.AddSingleFile(f, state_.results);
    showDirectoryList();
    syncResultView();
    UpdateResultScrollWidth();
    warnOfLineBreaks(files);
}

void TForm1::dropPaths(const std::vector<std::string>& paths) {
    // A run reads and writes the result list between its event breaks; a drop must not
    // slip a header into it.
    if (state_.busy()) return;
    const bool resultsChanged = state_.directoryList.dropPaths(paths, state_.results);
    showDirectoryList();
    if (resultsChanged) {
        syncResultView();
        UpdateResultScrollWidth();
    }
    warnOfLineBreaks(paths);
}

void TForm1::warnOfLineBreaks(const std::vector<std::string>& paths) {
    // One box for the whole command, after the acceptable paths went in.
    if (std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return HasLineBreak(p); }))
        CurrentPrompts().inform(this, BoxKind::Warning, Utf8(kLineBreakWarning));
}

// ---- Events ----

void TForm1::closeEvent(QCloseEvent* event) {
    // A window manager's Alt+F4 arrives here too: refused while busy, a normal close otherwise.
    if (state_.busy()) {
        event->ignore();
        return;
    }
    // The window's place and size only, and only into a file that exists; a close is no
    // occasion for an error box.
    std::string error;
    SaveWindowGeometry(settingsPath_, windowPlacement(), error);
    if (state_.ShutdownOnClose) CurrentPowerOff().powerOff();
    event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (auto path = PathOfUrl(url)) paths.push_back(std::move(*path));
    event->acceptProposedAction();
    dropPaths(paths);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (ListBox1 && (watched == ListBox1 || watched == ListBox1->viewport())) return resultListEvent(watched, event);
    if (watched == CheckListBox1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            BitBtn2Click();
            return true;
        }
        if (key->key() == Qt::Key_R && key->modifiers() == Qt::ControlModifier) {
            Referenz1Click();
            return true;
        }
        UpdateDirListScrollWidth();
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace dopplix
