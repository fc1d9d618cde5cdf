// The filter dialog: include and exclude suffixes, excluded directories and five search options.
#include "app/filter_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QValidator>
#include <QVBoxLayout>

#include "app/filter_rules.h"
#include "app/run_messages.h"
#include "engine/path_rules.h"
#include "platform/list_box.h"
#include "platform/prompts.h"
#include "platform/shell_open.h"

namespace dopplix {

namespace {

constexpr int kBytesRole = Qt::UserRole;  // the entry's exact bytes; the shown text may be decoded

// Lower case while typing, as the suffix lists hold only lower-case suffixes.
class LowerCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toLower();
        return Acceptable;
    }
};

QFont WithWeight(QFont font, bool bold) {
    font.setBold(bold);
    return font;
}

std::string EntryBytes(const QListWidgetItem* item) { return item->data(kBytesRole).toByteArray().toStdString(); }

std::vector<std::string> Entries(const QListWidget* list) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) out.push_back(EntryBytes(list->item(i)));
    return out;
}

std::vector<CheckedEntry> CheckedEntries(const QListWidget* list) {
    std::vector<CheckedEntry> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back({EntryBytes(list->item(i)), list->item(i)->checkState() == Qt::Checked});
    return out;
}

QListWidget* MakeCheckList(QWidget* parent, bool bold) {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (bold) list->setFont(WithWeight(list->font(), true));
    return list;
}

QLineEdit* MakeSuffixEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(7);
    edit->setValidator(new LowerCaseValidator(edit));
    // Drops of files belong to the dialog, not to the edit's text.
    edit->setAcceptDrops(false);
    return edit;
}

QPushButton* MakeButton(const QString& caption, const QString& hint, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TForm10::TForm10(SearchSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), settings_(settings) {
    setWindowTitle(QStringLiteral("Filter"));
    setModal(true);
    buildControls();
    FormCreate();
}

void TForm10::buildControls() {
    const QString addHint = QStringLiteral("Suffix in Liste eintragen");
    const QString removeHint = QStringLiteral("Suffix aus Liste löschen");
    const QString clearHint = QStringLiteral("Alle Suffixe aus Liste löschen");

    // One side of the suffix filters: bold label, list, edit and its three buttons.
    auto makeSide = [&](const QString& title, const QString& label, QListWidget*& list, QLineEdit*& edit,
                        QPushButton*& add, QPushButton*& remove, QPushButton*& clear) {
        auto* group = new QGroupBox(title, this);
        auto* caption = new QLabel(label, group);
        caption->setFont(WithWeight(caption->font(), true));
        list = MakeCheckList(group, true);
        edit = MakeSuffixEdit(group);
        add = MakeButton(QStringLiteral("Hinzufügen"), addHint, group);
        remove = MakeButton(QStringLiteral("Entfernen"), removeHint, group);
        clear = MakeButton(QStringLiteral("Löschen"), clearHint, group);
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(edit);
        buttons->addWidget(add);
        buttons->addWidget(remove);
        buttons->addWidget(clear);
        buttons->addStretch(1);
        auto* grid = new QGridLayout(group);
        grid->addWidget(caption, 0, 0, 1, 2);
        grid->addWidget(list, 1, 0);
        grid->addLayout(buttons, 1, 1);
        grid->setColumnStretch(0, 1);
        list->setMinimumSize(150, 130);
        return group;
    };
    QGroupBox* includeGroup = makeSide(QStringLiteral("Nur nach Dateien mit diesen Endungen suchen:"),
                                       QStringLiteral("Include-Suffix"), CheckListBox1, Edit1, Button1, Button2,
                                       Button4);
    QGroupBox* excludeGroup = makeSide(QStringLiteral("Dateien mit diesen Endungen von Suche ausschließen:"),
                                       QStringLiteral("Exclude-Suffix"), CheckListBox3, Edit2, Button5, Button6,
                                       Button7);
    Edit1->setToolTip(QStringLiteral("Beispiel: *.exe"));

    CheckBox2 = new QCheckBox(QStringLiteral("Unterverzeichnisse in Suche einbeziehen"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("Leere Verzeichnisse automatisch löschen"), this);
    CheckBox3 = new QCheckBox(QStringLiteral("Dateityp bei Vergleich ignorieren"), this);
    CheckBox5 = new QCheckBox(QStringLiteral("Ähnliche Dateinamen zulassen"), this);
    CheckBox4 = new QCheckBox(QStringLiteral("Einträge der Ergebnisliste nicht neu vergleichen"), this);
    auto* options = new QGridLayout;
    options->addWidget(CheckBox2, 0, 0);
    options->addWidget(CheckBox1, 1, 0);
    options->addWidget(CheckBox3, 2, 0);
    options->addWidget(CheckBox5, 0, 1);
    options->addWidget(CheckBox4, 1, 1);

    auto* dirGroup = new QGroupBox(QStringLiteral("Diese Verzeichnisse von der Suche ausschließen:"), this);
    CheckListBox2 = MakeCheckList(dirGroup, false);
    CheckListBox2->setMinimumSize(420, 130);
    BitBtn1 = new QToolButton(dirGroup);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    BitBtn1->setToolTip(QStringLiteral("Durchsuchen"));
    BitBtn2 = new QToolButton(dirGroup);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    BitBtn2->setToolTip(QStringLiteral("Eintrag entfernen"));
    for (QToolButton* b : {BitBtn1, BitBtn2}) b->setIconSize(QSize(20, 20));
    auto* dirButtons = new QVBoxLayout;
    dirButtons->addWidget(BitBtn1);
    dirButtons->addWidget(BitBtn2);
    dirButtons->addStretch(1);
    auto* dirLayout = new QHBoxLayout(dirGroup);
    dirLayout->addWidget(CheckListBox2, 1);
    dirLayout->addLayout(dirButtons);

    Button3 = new QPushButton(QStringLiteral("Ok"), this);
    Button3->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Button3);

    auto* suffixRow = new QHBoxLayout;
    suffixRow->addWidget(includeGroup);
    suffixRow->addWidget(excludeGroup);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(suffixRow);
    layout->addLayout(options);
    layout->addWidget(dirGroup, 1);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // fixed single border

    connect(Button1, &QPushButton::clicked, this, &TForm10::Button1Click);
    connect(Button5, &QPushButton::clicked, this, &TForm10::Button5Click);
    connect(Button2, &QPushButton::clicked, this, &TForm10::Button2Click);
    connect(Button6, &QPushButton::clicked, this, &TForm10::Button6Click);
    connect(Button4, &QPushButton::clicked, this, &TForm10::Button4Click);
    connect(Button7, &QPushButton::clicked, this, &TForm10::Button7Click);
    connect(BitBtn1, &QToolButton::clicked, this, &TForm10::BitBtn1Click);
    connect(BitBtn2, &QToolButton::clicked, this, &TForm10::BitBtn2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm10::Button3Click);
    connect(CheckListBox2, &QListWidget::currentRowChanged, this, &TForm10::CheckListBox2Click);
    connect(CheckListBox2, &QListWidget::itemSelectionChanged, this, &TForm10::CheckListBox2Click);
    connect(CheckListBox2, &QListWidget::itemDoubleClicked, this, &TForm10::CheckListBox2DblClick);
    for (QObject* o : {static_cast<QObject*>(Edit1), static_cast<QObject*>(Edit2),
                       static_cast<QObject*>(CheckListBox1), static_cast<QObject*>(CheckListBox2),
                       static_cast<QObject*>(CheckListBox3)})
        o->installEventFilter(this);
}

void TForm10::FormCreate() {
    syncOptionsFromSettings();
    setAcceptDrops(true);
    for (const auto& e : settings_.IncludeSuffixEntries) insertEntry(CheckListBox1, e, false);
    for (const auto& e : settings_.ExcludeSuffixes) insertEntry(CheckListBox3, e, false);
    for (const auto& e : settings_.ExcludedDirEntries) insertEntry(CheckListBox2, e, false);
}

void TForm10::syncOptionsFromSettings() {
    CheckBox1->setChecked(settings_.EraseEmptyFolders);
    CheckBox2->setChecked(settings_.Recursive);
    CheckBox3->setChecked(settings_.IgnoreType);
    CheckBox5->setChecked(settings_.SimilarNames);
    CheckBox4->setChecked(settings_.SkipListedEntries);
}

std::vector<std::string> TForm10::includeEntries() const { return Entries(CheckListBox1); }
std::vector<std::string> TForm10::excludeEntries() const { return Entries(CheckListBox3); }
std::vector<std::string> TForm10::excludedDirEntries() const { return Entries(CheckListBox2); }

void TForm10::setExcludedDirListEnabled(bool enabled) { CheckListBox2->setEnabled(enabled); }

void TForm10::insertEntry(QListWidget* list, const std::string& bytes, bool checked) {
    const auto row = static_cast<int>(SortedInsertPosition(Entries(list), bytes));
    auto* item = new QListWidgetItem(list == CheckListBox2 ? DisplayPath(bytes) : QString::fromUtf8(bytes));
    item->setData(kBytesRole, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    list->insertItem(row, item);
}

void TForm10::addSuffix(QLineEdit* edit, QListWidget* list) {
    const std::string text = edit->text().toLower().toUtf8().toStdString();
    if (!IsAcceptableSuffix(text, Entries(list))) return;
    insertEntry(list, text, false);
    edit->clear();
}

void TForm10::removeHighlighted(QListWidget* list) {
    if (QListWidgetItem* item = HighlightedItem(list)) delete list->takeItem(list->row(item));
}

void TForm10::clearSuffixes(QListWidget* list) {
    if (CurrentPrompts().askYes(this, BoxKind::Plain, QStringLiteral("Alle Suffixe löschen?"))) list->clear();
}

void TForm10::Button1Click() { addSuffix(Edit1, CheckListBox1); }
void TForm10::Button5Click() { addSuffix(Edit2, CheckListBox3); }
void TForm10::Button2Click() { removeHighlighted(CheckListBox1); }
void TForm10::Button6Click() { removeHighlighted(CheckListBox3); }
void TForm10::Button4Click() { clearSuffixes(CheckListBox1); }
void TForm10::Button7Click() { clearSuffixes(CheckListBox3); }

void TForm10::BitBtn1Click() {
    const std::vector<std::string> entries = excludedDirEntries();
    const std::string initial = entries.empty() ? std::string() : entries.back();
    const auto chosen = CurrentPrompts().chooseFolder(this, QStringLiteral("Verzeichnis wählen"), initial,
                                                      pos() + QPoint(120, 20));
    if (chosen) {
        if (HasLineBreak(*chosen))
            CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(kLineBreakWarning));
        else if (OverlapsAnyEntry(*chosen, entries))
            CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(kDirectoryOverlapWarning));
        else
            insertEntry(CheckListBox2, *chosen, false);
    }
    updateExcludedDirScrollWidth();
}

void TForm10::BitBtn2Click() {
    removeHighlighted(CheckListBox2);
    updateExcludedDirScrollWidth();
}

void TForm10::CheckListBox2Click() {
    // The tooltip carries the full path, which a narrow list may cut off.
    if (QListWidgetItem* item = HighlightedItem(CheckListBox2)) CheckListBox2->setToolTip(item->text());
}

void TForm10::CheckListBox2DblClick() {
    QListWidgetItem* item = HighlightedItem(CheckListBox2);
    if (!item) return;
    const std::string path = EntryBytes(item);
    if (IsExistingDirectory(path)) CurrentShellOpen().open(path);
}

void TForm10::updateExcludedDirScrollWidth() {
    // The view's scroll range follows its widest row, check box included, so a long path always
    // gets a horizontal scroll bar; relayout so the range is current at once.
    CheckListBox2->doItemsLayout();
}

void TForm10::Button3Click() {
    const auto include = CheckedEntries(CheckListBox1);
    const auto exclude = CheckedEntries(CheckListBox3);
    if (const auto refusal = FilterListsRefusal(include, exclude)) {
        CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(*refusal));
        return;
    }
    ApplyFilterLists(include, exclude, CheckedEntries(CheckListBox2), settings_);
    for (QListWidget* list : {CheckListBox1, CheckListBox3, CheckListBox2}) {
        list->clearSelection();
        list->setCurrentRow(-1);
    }
    FormClose();
    closing_ = true;
    accept();
    closing_ = false;
}

void TForm10::FormClose() {
    settings_.EraseEmptyFolders = CheckBox1->isChecked();
    settings_.Recursive = CheckBox2->isChecked();
    settings_.IgnoreType = CheckBox3->isChecked();
    settings_.SimilarNames = CheckBox5->isChecked();
    settings_.SkipListedEntries = CheckBox4->isChecked();
    Edit1->clear();
    Edit2->clear();
}

bool TForm10::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter in an edit adds its suffix and must not reach the default button.
    if (enter && watched == Edit1) {
        Button1Click();
        return true;
    }
    if (enter && watched == Edit2) {
        Button5Click();
        return true;
    }
    if (key == Qt::Key_Delete) {
        if (watched == CheckListBox1) {
            removeHighlighted(CheckListBox1);
            return true;
        }
        if (watched == CheckListBox3) {
            removeHighlighted(CheckListBox3);
            return true;
        }
        if (watched == CheckListBox2) {
            removeHighlighted(CheckListBox2);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm10::closeEvent(QCloseEvent* event) {
    // No close box and no Alt+F4: only "Ok" closes the dialog.
    if (closing_)
        event->accept();
    else
        event->ignore();
}

void TForm10::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm10::reject() {
    if (closing_) QDialog::reject();
}

void TForm10::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Button3->setFocus(Qt::OtherFocusReason);
}

void TForm10::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm10::dropEvent(QDropEvent* event) {
    // Dropped directories join the list unchecked; anything overlapping or not a directory is
    // passed over without a word, and the scroll range is left as it was. A path with a line
    // break is passed over too, but with the warning, as the picker gives it.
    bool lineBreak = false;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        // The URL's percent-encoded bytes are the name's bytes; going through QString would
        // replace the bytes of a name that is not UTF-8.
        std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8()).toStdString();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (HasLineBreak(path)) {
            lineBreak = true;
            continue;
        }
        if (OverlapsAnyEntry(path, excludedDirEntries()) || !IsExistingDirectory(path)) continue;
        insertEntry(CheckListBox2, path, false);
    }
    event->acceptProposedAction();
    if (lineBreak) CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(kLineBreakWarning));
}

}  // namespace dopplix
