// TaskListWindow: the memo of task records, their names, and the buttons that add, remove and clear.
#include "app/task_list_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/prompts.h"

namespace dopplix {

namespace {

// The length goes along with the pointer, so the text need not end at a zero byte. Bytes that are
// not UTF-8 turn into replacement characters, so the result serves for display and cannot be
// turned back into the name.
QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The style's own icon steps in where the desktop theme has none of that name. The hint is read as
// UTF-8 because the German hints hold umlauts. The parent owns the button.
QToolButton* GlyphButton(QWidget* parent, const char* themeIcon, QStyle::StandardPixmap fallback, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(themeIcon), parent->style()->standardIcon(fallback)));
    button->setToolTip(QString::fromUtf8(hint));
    return button;
}

}  // namespace

// Builds and connects the controls first and fills them from the host last, so the handlers are in
// place when the stored switch is set. The host is held by reference and must outlive the window,
// since done() still calls it.
TaskListWindow::TaskListWindow(TaskListHost& host, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      host_(host) {
    setWindowTitle(QStringLiteral("Aufgabenliste"));
    setModal(true);
    // Never smaller than its design size; the window manager decides the maximised geometry.
    setMinimumSize(483, 405);
    resize(483, 405);

    taskRecords_ = new QPlainTextEdit(this);
    taskRecords_->setReadOnly(true);
    taskRecords_->setLineWrapMode(QPlainTextEdit::NoWrap);
    taskRecords_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    taskRecords_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    taskNames_ = new QComboBox(this);
    taskNames_->setEditable(false);
    taskNames_->setMinimumContentsLength(8);
    addTaskButton_ = GlyphButton(this, "list-add", QStyle::SP_FileDialogNewFolder, "Hinzufügen");
    removeTaskButton_ = GlyphButton(this, "list-remove", QStyle::SP_TrashIcon, "Entfernen");
    clearTasksButton_ = GlyphButton(this, "edit-clear", QStyle::SP_DialogResetButton, "Liste löschen");
    useTaskListBox_ = new QCheckBox(QStringLiteral("Benutze Aufgabenliste"), this);
    ignoreMp3TagsBox_ = new QCheckBox(QStringLiteral("Mp3-Tags ignorieren"), this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(taskNames_);
    controls->addWidget(addTaskButton_);
    controls->addWidget(removeTaskButton_);
    controls->addWidget(clearTasksButton_);
    controls->addStretch(1);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(useTaskListBox_);
    boxes->addWidget(ignoreMp3TagsBox_);
    boxes->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(taskRecords_, 1);
    layout->addLayout(controls);
    layout->addLayout(boxes);

    connect(addTaskButton_, &QToolButton::clicked, this, [this] { onAddTaskClicked(); });
    connect(removeTaskButton_, &QToolButton::clicked, this, [this] { onRemoveTaskClicked(); });
    connect(clearTasksButton_, &QToolButton::clicked, this, [this] { onClearTasksClicked(); });
    // A tick set by the program shows or hides "Shutdown" as a click does.
    connect(useTaskListBox_, &QCheckBox::toggled, this, [this] { onUseTaskListToggled(); });

    // Opening: the store, the switch as it was left, and the MP3 choice only where it applies.
    tasks_ = host_.taskStore();
    // Index 0 selects the first name; an empty store has none to select, hence -1.
    showTasks(tasks_.names.empty() ? -1 : 0);
    useTaskListBox_->setChecked(host_.taskListInUse());
    // setChecked() signals only a change, and a new box starts unticked. With a stored "off"
    // nothing is emitted, so this call is what tells the host to hide its box.
    onUseTaskListToggled();
    ignoreMp3TagsBox_->setChecked(false);
    // Judged once, from the settings at opening.
    ignoreMp3TagsBox_->setEnabled(IsMp3Eligible(host_.taskSettings()));
}

// Rebuilds both views from tasks_, so it must follow each change to the list.
void TaskListWindow::showTasks(int select) {
    QStringList shown;
    for (const auto& line : tasks_.lines) shown << DisplayPath(line);
    taskRecords_->setPlainText(shown.join(QLatin1Char('\n')));
    taskNames_->clear();
    for (const auto& name : tasks_.names) taskNames_->addItem(Text(name));
    // Comes after the filling, because a drop-down list selects its first entry by itself when
    // that is added.
    taskNames_->setCurrentIndex(select);
}

void TaskListWindow::onAddTaskClicked() {
    const auto& entries = host_.taskDirectories();
    // True for an empty directory list as well.
    if (std::none_of(entries.begin(), entries.end(), [](const DirectoryEntry& e) { return e.checked; })) {
        CurrentPrompts().inform(this, BoxKind::Plain, QStringLiteral("Kein Verzeichnis gewählt!"));
        return;
    }
    AddTask(tasks_, host_.taskSettings(), entries, ignoreMp3TagsBox_->isChecked());
    // The new record is the last: with three names its index is 2.
    showTasks(static_cast<int>(tasks_.names.size()) - 1);
    // Setting the memo's text puts the cursor back at the start, so the jump to the new record has
    // to follow showTasks().
    taskRecords_->moveCursor(QTextCursor::End);
}

void TaskListWindow::onRemoveTaskClicked() {
    const int selected = taskNames_->currentIndex();
    // The range is checked while the index is still signed; -1 cast to size_t would become a huge
    // index.
    if (tasks_.empty() || selected < 0 || selected >= static_cast<int>(tasks_.names.size())) return;
    if (!RemoveTask(tasks_, tasks_.names[static_cast<std::size_t>(selected)])) return;
    // Selects the last remaining name; once the list is empty, 0 - 1 gives the -1 that means none.
    showTasks(static_cast<int>(tasks_.names.size()) - 1);
}

// Empties only the window's copy; the host's store follows in done().
void TaskListWindow::onClearTasksClicked() {
    tasks_.clear();
    showTasks(-1);
}

void TaskListWindow::onUseTaskListToggled() { host_.showShutdownBox(useTaskListBox_->isChecked()); }

// Stores the list before the dialog closes, so whoever reacts to the closing finds it up to date.
// The result code plays no part: Escape keeps the changes too.
void TaskListWindow::done(int result) {
    host_.keepTasks(tasks_, useTaskListBox_->isChecked());
    QDialog::done(result);
}

}  // namespace dopplix
