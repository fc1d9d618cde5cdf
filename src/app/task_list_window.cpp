// TForm12: the memo of task records, their names, and the buttons that add, remove and clear.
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

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QToolButton* GlyphButton(QWidget* parent, const char* themeIcon, QStyle::StandardPixmap fallback, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(themeIcon), parent->style()->standardIcon(fallback)));
    button->setToolTip(QString::fromUtf8(hint));
    return button;
}

}  // namespace

TForm12::TForm12(TaskListHost& host, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      host_(host) {
    setWindowTitle(QStringLiteral("Aufgabenliste"));
    setModal(true);
    // Never smaller than its design size; the window manager decides the maximised geometry.
    setMinimumSize(483, 405);
    resize(483, 405);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumContentsLength(8);
    BitBtn1 = GlyphButton(this, "list-add", QStyle::SP_FileDialogNewFolder, "Hinzufügen");
    BitBtn2 = GlyphButton(this, "list-remove", QStyle::SP_TrashIcon, "Entfernen");
    BitBtn3 = GlyphButton(this, "edit-clear", QStyle::SP_DialogResetButton, "Liste löschen");
    CheckBox1 = new QCheckBox(QStringLiteral("Benutze Aufgabenliste"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("Mp3-Tags ignorieren"), this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(ComboBox1);
    controls->addWidget(BitBtn1);
    controls->addWidget(BitBtn2);
    controls->addWidget(BitBtn3);
    controls->addStretch(1);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(CheckBox1);
    boxes->addWidget(CheckBox2);
    boxes->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(controls);
    layout->addLayout(boxes);

    connect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QToolButton::clicked, this, [this] { BitBtn3Click(); });
    // A tick set by the program shows or hides "Shutdown" as a click does.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });

    // Opening: the store, the switch as it was left, and the MP3 choice only where it applies.
    tasks_ = host_.taskStore();
    showTasks(tasks_.names.empty() ? -1 : 0);
    CheckBox1->setChecked(host_.taskListInUse());
    CheckBox1Click();
    CheckBox2->setChecked(false);
    CheckBox2->setEnabled(IsMp3Eligible(host_.taskSettings()));
}

void TForm12::showTasks(int select) {
    QStringList shown;
    for (const auto& line : tasks_.lines) shown << DisplayPath(line);
    Memo1->setPlainText(shown.join(QLatin1Char('\n')));
    ComboBox1->clear();
    for (const auto& name : tasks_.names) ComboBox1->addItem(Text(name));
    ComboBox1->setCurrentIndex(select);
}

void TForm12::BitBtn1Click() {
    const auto& entries = host_.taskDirectories();
    if (std::none_of(entries.begin(), entries.end(), [](const DirectoryEntry& e) { return e.checked; })) {
        CurrentPrompts().inform(this, BoxKind::Plain, QStringLiteral("Kein Verzeichnis gewählt!"));
        return;
    }
    AddTask(tasks_, host_.taskSettings(), entries, CheckBox2->isChecked());
    showTasks(static_cast<int>(tasks_.names.size()) - 1);
    Memo1->moveCursor(QTextCursor::End);
}

void TForm12::BitBtn2Click() {
    const int selected = ComboBox1->currentIndex();
    if (tasks_.empty() || selected < 0 || selected >= static_cast<int>(tasks_.names.size())) return;
    if (!RemoveTask(tasks_, tasks_.names[static_cast<std::size_t>(selected)])) return;
    showTasks(static_cast<int>(tasks_.names.size()) - 1);
}

void TForm12::BitBtn3Click() {
    tasks_.clear();
    showTasks(-1);
}

void TForm12::CheckBox1Click() { host_.showShutdownBox(CheckBox1->isChecked()); }

void TForm12::FormClose() {
    host_.keepTasks(tasks_, CheckBox1->isChecked());
}

void TForm12::done(int result) {
    FormClose();
    QDialog::done(result);
}

}  // namespace dopplix
