// TForm7: the window side of recovery; the work itself is in recovery.cpp.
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
#include <future>

#include "engine/result_list_file.h"
#include "platform/prompts.h"
#include "platform/window_placement.h"
#include "results/fully_marked.h"
#include "results/list_keys.h"
#include "tools/recovery.h"
#include "tools/recovery_list_model.h"

namespace dopplix {

namespace {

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
    explicit WindowHost(TForm7& window) : window_(window) {}
    void showFilePercent(const std::string& text) override { window_.showFilePercent(Text(text)); }
    void showTotalPercent(const std::string& text) override { window_.showTotalPercent(Text(text)); }
    void processEvents() override { window_.processEvents(); }
    bool cancelRequested() override { return window_.cancelFlag(); }
    void copyFailed(const std::string& source, const std::string& target, const std::string&) override {
        // Paths are shown decoded; the copy itself worked on their bytes.
        const QString text = QStringLiteral("Fehler beim Kopieren von...\n") + DisplayPath(source) +
                             QStringLiteral("\nnach...\n") + DisplayPath(target);
        CurrentPrompts().inform(&window_, BoxKind::Plain, text);
    }
    void blockDone() override { window_.ListBox1->viewport()->update(); }

private:
    TForm7& window_;
};

QGroupBox* BoldGroup(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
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

TForm7::TForm7(QWidget* mainWindow) : QDialog(mainWindow), mainWindow_(mainWindow) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setMinimumSize(534, 411);
    resize(600, 460);
    buildControls();
    BitBtn1->setFocus();
    if (mainWindow_) PlaceBeside(this, mainWindow_, QPoint(80, 10));
}

TForm7::~TForm7() = default;

void TForm7::buildControls() {
    auto* layout = new QVBoxLayout(this);

    GroupBox3 = BoldGroup(QStringLiteral("Verzeichnisse:"), this);
    auto* dirLayout = new QVBoxLayout(GroupBox3);
    CheckListBox1 = new QListWidget(GroupBox3);
    PlainFont(CheckListBox1, this);
    CheckListBox1->setEnabled(false);
    dirLayout->addWidget(CheckListBox1);
    layout->addWidget(GroupBox3, 1);

    GroupBox2 = BoldGroup(QStringLiteral("Ergebnisliste:"), this);
    auto* listLayout = new QVBoxLayout(GroupBox2);
    model_ = new RecoveryListModel(list_, this);
    ListBox1 = new QListView(GroupBox2);
    PlainFont(ListBox1, this);
    SetUpResultListView(ListBox1, model_, this);
    listLayout->addWidget(ListBox1);
    layout->addWidget(GroupBox2, 3);

    auto* bottom = new QHBoxLayout;
    GroupBox1 = BoldGroup(QStringLiteral("Fortschritt:"), this);
    auto* progress = new QHBoxLayout(GroupBox1);
    Panel4 = new QLabel(QStringLiteral("Datei:"), GroupBox1);
    Panel2 = new QLabel(GroupBox1);
    Panel3 = new QLabel(QStringLiteral("Gesamt:"), GroupBox1);
    Panel1 = new QLabel(GroupBox1);
    for (QLabel* panel : {Panel4, Panel2, Panel3, Panel1}) PlainFont(panel, this);
    const int percentWidth = Panel1->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 8;
    Panel2->setMinimumWidth(percentWidth);
    Panel1->setMinimumWidth(percentWidth);
    progress->addWidget(Panel4);
    progress->addWidget(Panel2);
    progress->addWidget(Panel3);
    progress->addWidget(Panel1);
    progress->addStretch();
    bottom->addWidget(GroupBox1, 1);

    auto button = [this](QStyle::StandardPixmap icon, const char* hint) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(24, 24));
        b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    BitBtn1 = button(QStyle::SP_DialogOpenButton, "Öffne Ergebnisliste");
    BitBtn2 = button(QStyle::SP_FileDialogContentsView, "Überprüfe Ergebnisliste");
    BitBtn4 = button(QStyle::SP_FileDialogDetailedView, "Zeige fehlende Dateien");
    BitBtn3 = button(QStyle::SP_DialogSaveButton, "Dateien wiederherstellen");
    BitBtn5 = button(QStyle::SP_BrowserStop, "Abbrechen");
    for (QToolButton* b : {BitBtn1, BitBtn2, BitBtn4, BitBtn3, BitBtn5}) bottom->addWidget(b);
    layout->addLayout(bottom);

    connect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn4, &QToolButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn3, &QToolButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn5, &QToolButton::clicked, this, [this] { BitBtn5Click(); });
}

void TForm7::setBusy(bool busy, bool cancelToo) {
    busy_ = busy;
    for (QToolButton* b : {BitBtn1, BitBtn2, BitBtn4, BitBtn3}) b->setEnabled(!busy);
    if (cancelToo || !busy) BitBtn5->setEnabled(!busy);
}

void TForm7::closeEvent(QCloseEvent* event) {
    if (busy_) event->ignore();
    else QDialog::closeEvent(event);
}

void TForm7::reject() {
    if (!busy_) QDialog::reject();
}

void TForm7::showFilePercent(const QString& text) { Panel2->setText(text); }
void TForm7::showTotalPercent(const QString& text) { Panel1->setText(text); }

void TForm7::UpdateScrollWidth() { model_->updateScrollWidth(ListBox1->font()); }

void TForm7::BitBtn1Click() {
    const auto path = CurrentPrompts().openFile(this, QStringLiteral("Ergebnisliste öffnen"),
                                                QStringLiteral("Textdatei (*.txt)"));
    if (!path) return;
    setBusy(true, true);
    // A list of a million lines takes a second to read and split; that happens beside the
    // window, which keeps repainting meanwhile. Nothing else touches the list until it is done.
    struct Loaded {
        std::optional<RecoveryList> list;
        bool readable = false;
        std::string error;
    };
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
        CheckListBox1->clear();
        for (const auto& dir : loaded.list->directories) {
            auto* item = new QListWidgetItem(DisplayPath(dir), CheckListBox1);
            item->setCheckState(Qt::Unchecked);
        }
        throttle_.processNow();
        UpdateScrollWidth();
    }
    setBusy(false);
}

void TForm7::report(const RecoveryCounts& counts) {
    for (const auto& text : RecoveryReport(counts)) CurrentPrompts().inform(this, BoxKind::Plain, Text(text));
}

void TForm7::BitBtn2Click() {
    if (list_.size() <= 3) return;
    cancel_ = false;
    setBusy(true);
    running_ = true;
    WindowHost host(*this);
    const RecoveryCounts counts = AnalyseRecoveryList(list_, host);
    running_ = false;
    report(counts);
    setBusy(false);
}

void TForm7::BitBtn3Click() {
    if (list_.size() <= 3) return;
    cancel_ = false;
    setBusy(true);
    running_ = true;
    WindowHost host(*this);
    const RecoveryCounts counts = RestoreRecoveryList(list_, host);
    running_ = false;
    model_->refreshAll();
    report(counts);
    setBusy(false);
}

void TForm7::BitBtn4Click() {
    setBusy(true);
    for (std::size_t i = 2; i < list_.size(); ++i) {
        if (!IsMissingEntry(list_, i)) continue;
        const QModelIndex index = model_->index(static_cast<int>(i));
        ListBox1->scrollTo(index, QAbstractItemView::PositionAtTop);
        list_.setMarked(i, true);
        model_->refreshRow(i);
        // The question is about the line just shown: the box must not hide it.
        const QRect row = ListBox1->visualRect(index);
        const QRect line(ListBox1->viewport()->mapToGlobal(QPoint(0, row.top())),
                         QSize(ListBox1->viewport()->width(), row.height()));
        const bool more = CurrentPrompts().messageBeside(this, BoxKind::Plain, QStringLiteral("Weitersuchen?"),
                                                         PromptButtons::YesNo, line) == PromptAnswer::Yes;
        if (i < list_.size()) list_.setMarked(i, false);
        model_->refreshRow(i);
        if (!more) break;
    }
    setBusy(false);
}

void TForm7::BitBtn5Click() {
    if (!running_) return;
    if (CurrentPrompts().askYes(this, BoxKind::Plain, QStringLiteral("Wirklich abbrechen?"))) cancel_ = true;
}

bool TForm7::CheckFullyMarkedBlocks() {
    // Only marks count here: no file is touched, so a missing unmarked member is still a line.
    if (!FirstFullyMarkedBlock(list_, [](std::size_t) { return true; })) return false;
    return CurrentPrompts().message(this, BoxKind::Information, QString::fromUtf8(kFullyMarked),
                                    PromptButtons::YesCancel) != PromptAnswer::Yes;
}

void TForm7::RemoveMarkedEntries() {
    const int top = ListBox1->verticalScrollBar()->value();
    ListBox1->setUpdatesEnabled(false);
    RemoveMarkedLines(list_);
    model_->sync();
    UpdateScrollWidth();
    ListBox1->verticalScrollBar()->setValue(top);
    ListBox1->setUpdatesEnabled(true);
}

void TForm7::ListBox1KeyDown(int key, Qt::KeyboardModifiers) {
    // The list must not change under an analysis, a restore or the stepping.
    if (key != Qt::Key_Delete || busy_ || list_.empty()) return;
    if (CheckFullyMarkedBlocks()) return;
    if (CurrentPrompts().askYes(this, BoxKind::Plain, QString::fromUtf8(kRemoveQuestion))) RemoveMarkedEntries();
}

std::optional<std::size_t> TForm7::lineAt(QPoint pos) const {
    const QModelIndex index = ListBox1->indexAt(pos);
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= list_.size()) return std::nullopt;
    return static_cast<std::size_t>(index.row());
}

void TForm7::ListBox1MouseMove(QPoint pos) {
    if (const auto line = lineAt(pos)) PointerOnMarkedLine = list_.marked(*line);
}

void TForm7::ListBox1MouseDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos) {
    if (!(buttons & Qt::LeftButton)) return;
    const auto line = lineAt(pos);
    if (!line) {
        for (std::size_t i = 0; i < list_.size(); ++i) list_.setMarked(i, false);
    } else if (*line == 0 || list_.lineEmpty(*line)) {
        list_.setMarked(*line, false);
    } else if (modifiers & Qt::ControlModifier) {
        list_.setMarked(*line, !PointerOnMarkedLine);
    } else {
        for (std::size_t i = 0; i < list_.size(); ++i) list_.setMarked(i, false);
        list_.setMarked(*line, true);
    }
    if (line) ListBox1->selectionModel()->setCurrentIndex(model_->index(static_cast<int>(*line)), QItemSelectionModel::NoUpdate);
    model_->refreshAll();
}

bool TForm7::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                auto* e = static_cast<QMouseEvent*>(event);
                const QPoint pos = e->position().toPoint();
                ListBox1MouseMove(pos);
                ListBox1->setFocus(Qt::MouseFocusReason);
                ListBox1MouseDown(e->buttons(), e->modifiers(), pos);
                return true;
            }
            case QEvent::MouseButtonRelease:
                return true;
            case QEvent::MouseMove:
                ListBox1MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
                return false;
            default:
                return false;
        }
    }
    if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        // Shift with the arrows would extend a selection; the list has none of its own.
        if ((e->modifiers() & Qt::ShiftModifier) && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) return true;
        ListBox1KeyDown(e->key(), e->modifiers());
        if (e->key() == Qt::Key_Delete) return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace dopplix
