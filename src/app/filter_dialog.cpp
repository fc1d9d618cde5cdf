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

// Lets the user edit two suffix lists, a list of excluded directories and five options, and writes
// them to the shared settings in one go when "Ok" is accepted. Until then the list widgets and
// check boxes hold the working state, and settings_ is only read. List items carry their exact
// bytes under this role beside the shown text; insertEntry stores them, and EntryBytes reads them
// back for comparing, saving and opening. The closing_ flag guards the way out: it is set just
// around accept(), and closing by other means is turned away while it is false.
constexpr int kBytesRole = Qt::UserRole;  // the entry's exact bytes; the shown text may be decoded

// Lower case while typing, as the suffix lists hold only lower-case suffixes.
class LowerCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the text in place through the reference and accepts whatever results, so it
    // converts input but rejects none. Whether a suffix may join a list is decided later, in
    // addSuffix.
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

// Index i of the result is row i of the list, which insertEntry relies on when it turns a position
// in this vector into a row.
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
    // Without eliding, a long entry keeps its full width and the horizontal scroll bar can reach
    // its end.
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (bold) list->setFont(WithWeight(list->font(), true));
    return list;
}

QLineEdit* MakeSuffixEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Counts the whole pattern, not just the extension: "*.class" has exactly 7 characters and
    // fits, "*.config" would need 8.
    edit->setMaxLength(7);
    // setValidator takes no ownership; having the edit as parent is what frees the validator
    // together with it.
    edit->setValidator(new LowerCaseValidator(edit));
    // Drops of files belong to the dialog, not to the edit's text.
    edit->setAcceptDrops(false);
    return edit;
}

QPushButton* MakeButton(const QString& caption, const QString& hint, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    // Push buttons in a QDialog are auto-default, so one that has the focus would take over Enter
    // from "Ok". This switches that off.
    button->setAutoDefault(false);
    return button;
}

// One side of the suffix filters: bold label, list, edit and its three buttons.
QGroupBox* MakeSuffixSide(QWidget* dialog, const QString& title, const QString& label, QListWidget*& list,
                          QLineEdit*& edit, QPushButton*& add, QPushButton*& remove, QPushButton*& clear) {
    const QString addHint = QStringLiteral("Suffix in Liste eintragen");
    const QString removeHint = QStringLiteral("Suffix aus Liste löschen");
    const QString clearHint = QStringLiteral("Alle Suffixe aus Liste löschen");
    auto* group = new QGroupBox(title, dialog);
    auto* caption = new QLabel(label, group);
    caption->setFont(WithWeight(caption->font(), true));
    // The pointers are references to the dialog's members, so from here on the caller's fields are
    // filled. They have to be set before connectControls uses them.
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
}

}  // namespace

// The window flags name a title but no close button, which leaves "Ok" as the way out. The
// settings are held by reference and have to outlive the dialog.
FilterDialog::FilterDialog(SearchSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), settings_(settings) {
    setWindowTitle(QStringLiteral("Filter"));
    setModal(true);
    // The controls have to exist before fillFromSettings, which writes into the boxes and lists.
    buildControls();
    fillFromSettings();
}

void FilterDialog::buildControls() {
    QGroupBox* includeGroup = MakeSuffixSide(this, QStringLiteral("Nur nach Dateien mit diesen Endungen suchen:"),
                                             QStringLiteral("Include-Suffix"), includeSuffixes_, includeSuffixEdit_,
                                             addIncludeButton_, removeIncludeButton_, clearIncludeButton_);
    QGroupBox* excludeGroup = MakeSuffixSide(this, QStringLiteral("Dateien mit diesen Endungen von Suche ausschließen:"),
                                             QStringLiteral("Exclude-Suffix"), excludeSuffixes_, excludeSuffixEdit_,
                                             addExcludeButton_, removeExcludeButton_, clearExcludeButton_);
    includeSuffixEdit_->setToolTip(QStringLiteral("Beispiel: *.exe"));

    subfoldersBox_ = new QCheckBox(QStringLiteral("Unterverzeichnisse in Suche einbeziehen"), this);
    eraseEmptyFoldersBox_ = new QCheckBox(QStringLiteral("Leere Verzeichnisse automatisch löschen"), this);
    ignoreTypeBox_ = new QCheckBox(QStringLiteral("Dateityp bei Vergleich ignorieren"), this);
    similarNamesBox_ = new QCheckBox(QStringLiteral("Ähnliche Dateinamen zulassen"), this);
    skipListedEntriesBox_ = new QCheckBox(QStringLiteral("Einträge der Ergebnisliste nicht neu vergleichen"), this);
    auto* options = new QGridLayout;
    options->addWidget(subfoldersBox_, 0, 0);
    options->addWidget(eraseEmptyFoldersBox_, 1, 0);
    options->addWidget(ignoreTypeBox_, 2, 0);
    options->addWidget(similarNamesBox_, 0, 1);
    options->addWidget(skipListedEntriesBox_, 1, 1);

    QGroupBox* dirGroup = buildExcludedFolderGroup();

    okButton_ = new QPushButton(QStringLiteral("Ok"), this);
    okButton_->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(okButton_);

    auto* suffixRow = new QHBoxLayout;
    suffixRow->addWidget(includeGroup);
    suffixRow->addWidget(excludeGroup);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(suffixRow);
    layout->addLayout(options);
    layout->addWidget(dirGroup, 1);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // fixed single border

    // Comes last because connect and installEventFilter need the control pointers assigned above,
    // including those set by buildExcludedFolderGroup.
    connectControls();
}

// The excluded directories and, beside them, the buttons that add and remove one.
QGroupBox* FilterDialog::buildExcludedFolderGroup() {
    auto* dirGroup = new QGroupBox(QStringLiteral("Diese Verzeichnisse von der Suche ausschließen:"), this);
    excludedFolders_ = MakeCheckList(dirGroup, false);
    excludedFolders_->setMinimumSize(420, 130);
    addFolderButton_ = new QToolButton(dirGroup);
    addFolderButton_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    addFolderButton_->setToolTip(QStringLiteral("Durchsuchen"));
    removeFolderButton_ = new QToolButton(dirGroup);
    removeFolderButton_->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    removeFolderButton_->setToolTip(QStringLiteral("Eintrag entfernen"));
    for (QToolButton* b : {addFolderButton_, removeFolderButton_}) b->setIconSize(QSize(20, 20));
    auto* dirButtons = new QVBoxLayout;
    dirButtons->addWidget(addFolderButton_);
    dirButtons->addWidget(removeFolderButton_);
    dirButtons->addStretch(1);
    auto* dirLayout = new QHBoxLayout(dirGroup);
    dirLayout->addWidget(excludedFolders_, 1);
    dirLayout->addLayout(dirButtons);
    return dirGroup;
}

void FilterDialog::connectControls() {
    connect(addIncludeButton_, &QPushButton::clicked, this, &FilterDialog::onAddIncludeClicked);
    connect(addExcludeButton_, &QPushButton::clicked, this, &FilterDialog::onAddExcludeClicked);
    connect(removeIncludeButton_, &QPushButton::clicked, this, &FilterDialog::onRemoveIncludeClicked);
    connect(removeExcludeButton_, &QPushButton::clicked, this, &FilterDialog::onRemoveExcludeClicked);
    connect(clearIncludeButton_, &QPushButton::clicked, this, &FilterDialog::onClearIncludeClicked);
    connect(clearExcludeButton_, &QPushButton::clicked, this, &FilterDialog::onClearExcludeClicked);
    connect(addFolderButton_, &QToolButton::clicked, this, &FilterDialog::onAddFolderClicked);
    connect(removeFolderButton_, &QToolButton::clicked, this, &FilterDialog::onRemoveFolderClicked);
    connect(okButton_, &QPushButton::clicked, this, &FilterDialog::onOkClicked);
    // The current row and the selection can change independently in a QListWidget, so both signals
    // lead to the same slot to keep the tooltip on the highlighted entry.
    connect(excludedFolders_, &QListWidget::currentRowChanged, this, &FilterDialog::onExcludedFolderHighlighted);
    connect(excludedFolders_, &QListWidget::itemSelectionChanged, this, &FilterDialog::onExcludedFolderHighlighted);
    connect(excludedFolders_, &QListWidget::itemDoubleClicked, this, &FilterDialog::onExcludedFolderDoubleClicked);
    // Puts eventFilter in front of these five controls, so that it sees Enter in the edits and
    // Delete in the lists before the controls do.
    for (QObject* o : {static_cast<QObject*>(includeSuffixEdit_), static_cast<QObject*>(excludeSuffixEdit_),
                       static_cast<QObject*>(includeSuffixes_), static_cast<QObject*>(excludedFolders_),
                       static_cast<QObject*>(excludeSuffixes_)})
        o->installEventFilter(this);
}

void FilterDialog::fillFromSettings() {
    syncOptionsFromSettings();
    setAcceptDrops(true);
    // Entries are added without clearing the lists or looking for duplicates, so a second call
    // would show everything twice. To refresh the check boxes alone, use syncOptionsFromSettings.
    for (const auto& e : settings_.includeSuffixEntries) insertEntry(includeSuffixes_, e, false);
    for (const auto& e : settings_.excludeSuffixes) insertEntry(excludeSuffixes_, e, false);
    for (const auto& e : settings_.excludedDirEntries) insertEntry(excludedFolders_, e, false);
}

// Touches the five options only; the lists keep what they hold. No signal of these boxes is
// connected to the settings, so setting them writes nothing back. applyOptions is the counterpart,
// and a new option needs a line in both.
void FilterDialog::syncOptionsFromSettings() {
    eraseEmptyFoldersBox_->setChecked(settings_.eraseEmptyFolders);
    subfoldersBox_->setChecked(settings_.recursive);
    ignoreTypeBox_->setChecked(settings_.ignoreType);
    similarNamesBox_->setChecked(settings_.similarNames);
    skipListedEntriesBox_->setChecked(settings_.skipListedEntries);
}

// These three return every entry in list order, checked or not, as exact bytes.
std::vector<std::string> FilterDialog::includeEntries() const { return Entries(includeSuffixes_); }
std::vector<std::string> FilterDialog::excludeEntries() const { return Entries(excludeSuffixes_); }
std::vector<std::string> FilterDialog::excludedDirEntries() const { return Entries(excludedFolders_); }

void FilterDialog::setExcludedDirListEnabled(bool enabled) { excludedFolders_->setEnabled(enabled); }

void FilterDialog::insertEntry(QListWidget* list, const std::string& bytes, bool checked) {
    // The position is worked out from the entries before the new one is in, and by their bytes
    // rather than the shown text. Callers have to refuse duplicates and overlaps beforehand, since
    // nothing here does.
    const auto row = static_cast<int>(SortedInsertPosition(Entries(list), bytes));
    auto* item = new QListWidgetItem(list == excludedFolders_ ? DisplayPath(bytes) : QString::fromUtf8(bytes));
    // Decoding for display can lose bytes that are not valid UTF-8, so the original ones travel
    // with the item.
    item->setData(kBytesRole, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Needed even for an unchecked entry: an item without a check state is drawn without a box.
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // Ownership of the item passes to the list widget here.
    list->insertItem(row, item);
}

void FilterDialog::addSuffix(QLineEdit* edit, QListWidget* list) {
    // Lowered here as well, so that the entry does not depend on the validator having run.
    const std::string text = edit->text().toLower().toUtf8().toStdString();
    // A refused suffix stays in the edit, without a message, where it can be corrected; the edit
    // is cleared only after a successful insert.
    if (!IsAcceptableSuffix(text, Entries(list))) return;
    insertEntry(list, text, false);
    edit->clear();
}

void FilterDialog::removeHighlighted(QListWidget* list) {
    // takeItem removes the item from the widget and hands its ownership to the caller, hence the
    // delete. Without a highlighted item nothing happens.
    if (QListWidgetItem* item = HighlightedItem(list)) delete list->takeItem(list->row(item));
}

void FilterDialog::clearSuffixes(QListWidget* list) {
    // Empties the widget alone; the stored suffixes remain until "Ok" applies the lists.
    if (CurrentPrompts().askYes(this, BoxKind::Plain, QStringLiteral("Alle Suffixe löschen?"))) list->clear();
}

void FilterDialog::onAddIncludeClicked() { addSuffix(includeSuffixEdit_, includeSuffixes_); }
void FilterDialog::onAddExcludeClicked() { addSuffix(excludeSuffixEdit_, excludeSuffixes_); }
void FilterDialog::onRemoveIncludeClicked() { removeHighlighted(includeSuffixes_); }
void FilterDialog::onRemoveExcludeClicked() { removeHighlighted(excludeSuffixes_); }
void FilterDialog::onClearIncludeClicked() { clearSuffixes(includeSuffixes_); }
void FilterDialog::onClearExcludeClicked() { clearSuffixes(excludeSuffixes_); }

void FilterDialog::onAddFolderClicked() {
    const std::vector<std::string> entries = excludedDirEntries();
    // The picker starts at the bottom entry of the list. As insertEntry places entries by sort
    // position, that need not be the one added last.
    const std::string initial = entries.empty() ? std::string() : entries.back();
    // The picker is placed relative to this dialog: with the dialog at (100, 50) it is asked to
    // open at (220, 70).
    const auto chosen = CurrentPrompts().chooseFolder(this, QStringLiteral("Verzeichnis wählen"), initial,
                                                      pos() + QPoint(120, 20));
    if (chosen) {
        // The chain gives at most one warning, and the line break is tested first. A cancelled
        // picker skips it all and just has the layout refreshed below.
        if (HasLineBreak(*chosen))
            CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(kLineBreakWarning));
        else if (OverlapsAnyEntry(*chosen, entries))
            CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(kDirectoryOverlapWarning));
        else
            insertEntry(excludedFolders_, *chosen, false);
    }
    updateExcludedDirScrollWidth();
}

void FilterDialog::onRemoveFolderClicked() {
    removeHighlighted(excludedFolders_);
    updateExcludedDirScrollWidth();
}

void FilterDialog::onExcludedFolderHighlighted() {
    // The tooltip carries the full path, which a narrow list may cut off.
    if (QListWidgetItem* item = HighlightedItem(excludedFolders_)) excludedFolders_->setToolTip(item->text());
}

void FilterDialog::onExcludedFolderDoubleClicked() {
    QListWidgetItem* item = HighlightedItem(excludedFolders_);
    if (!item) return;
    // The path to open is taken from the stored bytes, as the displayed text may be decoded and
    // then no longer name the folder.
    const std::string path = EntryBytes(item);
    if (IsExistingDirectory(path)) CurrentShellOpen().open(path);
}

void FilterDialog::updateExcludedDirScrollWidth() {
    // The view's scroll range follows its widest row, check box included, so a long path always
    // gets a horizontal scroll bar; relayout so the range is current at once.
    excludedFolders_->doItemsLayout();
}

void FilterDialog::onOkClicked() {
    // Both suffix lists are read once, so the check and the later writing work on the same state.
    // A refusal returns before anything is written, leaving the settings unchanged and the dialog
    // open.
    const auto include = CheckedEntries(includeSuffixes_);
    const auto exclude = CheckedEntries(excludeSuffixes_);
    if (const auto refusal = FilterListsRefusal(include, exclude)) {
        CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(*refusal));
        return;
    }
    ApplyFilterLists(include, exclude, CheckedEntries(excludedFolders_), settings_);
    // The items survive the closing, so the highlights are taken off to keep an old one from
    // showing, or from being hit by a remove button, when the same dialog is shown again.
    for (QListWidget* list : {includeSuffixes_, excludeSuffixes_, excludedFolders_}) {
        list->clearSelection();
        list->setCurrentRow(-1);
    }
    applyOptions();
    // closeEvent and reject let the dialog go only while this is true. It is reset right after
    // accept(), so that the next showing is held open again.
    closing_ = true;
    accept();
    closing_ = false;
}

void FilterDialog::applyOptions() {
    settings_.eraseEmptyFolders = eraseEmptyFoldersBox_->isChecked();
    settings_.recursive = subfoldersBox_->isChecked();
    settings_.ignoreType = ignoreTypeBox_->isChecked();
    settings_.similarNames = similarNamesBox_->isChecked();
    settings_.skipListedEntries = skipListedEntriesBox_->isChecked();
    // Text typed but never added as a suffix is discarded, so the edits are empty at the next
    // showing.
    includeSuffixEdit_->clear();
    excludeSuffixEdit_->clear();
}

bool FilterDialog::eventFilter(QObject* watched, QEvent* event) {
    // Everything but key presses goes straight to the base class. Returning true further down
    // means the key is used up and the watched control does not get it.
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter; both have
    // to count.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter in an edit adds its suffix and must not reach the default button.
    if (enter && watched == includeSuffixEdit_) {
        onAddIncludeClicked();
        return true;
    }
    if (enter && watched == excludeSuffixEdit_) {
        onAddExcludeClicked();
        return true;
    }
    // Only the three lists are matched here. Delete in a suffix edit falls through to the base
    // class and keeps its usual meaning of erasing a character.
    if (key == Qt::Key_Delete) {
        if (watched == includeSuffixes_) {
            removeHighlighted(includeSuffixes_);
            return true;
        }
        if (watched == excludeSuffixes_) {
            removeHighlighted(excludeSuffixes_);
            return true;
        }
        if (watched == excludedFolders_) {
            removeHighlighted(excludedFolders_);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FilterDialog::closeEvent(QCloseEvent* event) {
    // No close box and no Alt+F4: only "Ok" closes the dialog.
    if (closing_)
        event->accept();
    else
        event->ignore();
}

void FilterDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog would turn Escape into reject(). Accepting the event ends it here, so it is not
    // passed on to a parent widget either.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FilterDialog::reject() {
    // Covers rejections that do not come through keyPressEvent, such as a direct call of the slot:
    // outside accept() they have no effect.
    if (closing_) QDialog::reject();
}

void FilterDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog shown again would otherwise keep the focus where it was last; this returns it to
    // "Ok" at each showing.
    okButton_->setFocus(Qt::OtherFocusReason);
}

void FilterDialog::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only if the drag was accepted on entering. Any URLs will do at this
    // point; dropEvent sorts out which are local directories.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void FilterDialog::dropEvent(QDropEvent* event) {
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
        // Tested on the decoded bytes, since the URL hides the break: "/a%0Ab" has none until %0A
        // is turned into a newline. The flag lets the remaining paths be handled first.
        if (HasLineBreak(path)) {
            lineBreak = true;
            continue;
        }
        // The entries are read afresh for each URL, so a folder inserted earlier in the same drop
        // already counts in the overlap test.
        if (OverlapsAnyEntry(path, excludedDirEntries()) || !IsExistingDirectory(path)) continue;
        insertEntry(excludedFolders_, path, false);
    }
    event->acceptProposedAction();
    // One warning for the whole drop, however many paths had a line break, and only after the
    // other folders are in the list.
    if (lineBreak) CurrentPrompts().inform(this, BoxKind::Warning, QString::fromUtf8(kLineBreakWarning));
}

}  // namespace dopplix
