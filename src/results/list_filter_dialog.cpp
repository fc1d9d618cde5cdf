// The shared part of the three result list filter dialogs.
#include "results/list_filter_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <unordered_set>

#include "platform/list_box.h"
#include "platform/prompts.h"

namespace dopplix {

namespace {

QToolButton* SmallButton(const QString& caption, const QString& hint, const char* name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(hint);
    button->setFixedSize(25, 25);
    return button;
}

// The key is the identity of a row: values(), setValueChecked() and applyFilter() all go through
// it, because the decoded text need not give the original bytes back.
std::string KeyOf(const QListWidgetItem* item) { return item->data(kFilterKeyRole).toByteArray().toStdString(); }

}  // namespace

ListFilterDialog::ListFilterDialog(ListFilterHost& host, FilterKind kind, QWidget* parent, bool sizeable)
    : QDialog(parent, sizeable ? Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                     Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint
                               : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                     Qt::WindowCloseButtonHint),
      host_(host),
      kind_(kind) {
    valueList_ = new QListWidget(this);
    valueList_->setObjectName(QStringLiteral("valueList"));
    // A value list may hold hundreds of thousands of names: one row's size serves for all (the
    // scroll extent relies on it too).
    valueList_->setUniformItemSizes(true);
    valueList_->setSelectionMode(QAbstractItemView::SingleSelection);
    valueList_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    markAllButton_ = SmallButton(QStringLiteral("+"), QString(), "markAllButton", this);
    unmarkAllButton_ = SmallButton(QStringLiteral("-"), QString(), "unmarkAllButton", this);
    invertButton_ = SmallButton(QStringLiteral("<>"), QStringLiteral("Auswahl umkehren"), "invertButton", this);
    applyButton_ = new QPushButton(QStringLiteral("Aktualisieren"), this);
    applyButton_->setObjectName(QStringLiteral("applyButton"));
    // Without auto-default the button doesn't become the dialog's default on gaining focus, so
    // Enter doesn't start a filter run by that route.
    applyButton_->setAutoDefault(false);
    // The lambdas call the virtual methods when clicked, not while the base class is being
    // constructed, so a derived dialog's markAll() or unmarkAll() is the one that runs.
    connect(markAllButton_, &QToolButton::clicked, this, [this] { markAll(); });
    connect(unmarkAllButton_, &QToolButton::clicked, this, [this] { unmarkAll(); });
    connect(invertButton_, &QToolButton::clicked, this, [this] { invert(); });
    connect(applyButton_, &QPushButton::clicked, this, [this] { applyFilter(); });
}

// Element i belongs to row i, the same numbering that checkStates() returns and setChecks()
// expects.
std::vector<std::string> ListFilterDialog::values() const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(valueList_->count()));
    for (int i = 0; i < valueList_->count(); ++i) out.push_back(KeyOf(valueList_->item(i)));
    return out;
}

std::vector<bool> ListFilterDialog::checkStates() const {
    std::vector<bool> out;
    out.reserve(static_cast<std::size_t>(valueList_->count()));
    for (int i = 0; i < valueList_->count(); ++i) out.push_back(valueList_->item(i)->checkState() == Qt::Checked);
    return out;
}

// Searches row by row and stops at the first match; no other row is touched.
bool ListFilterDialog::setValueChecked(const std::string& key, bool checked) {
    for (int i = 0; i < valueList_->count(); ++i) {
        QListWidgetItem* item = valueList_->item(i);
        if (KeyOf(item) != key) continue;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        return true;
    }
    return false;
}

// Starts from scratch: earlier check marks are dropped and each row comes back checked. Painting
// is off meanwhile, so a long list isn't redrawn for each row.
void ListFilterDialog::fillValueList() {
    std::vector<std::string> keys = FilterValues(kind_, host_.filterResults());
    SortFilterValues(keys);
    valueList_->setUpdatesEnabled(false);
    valueList_->clear();
    for (const auto& key : keys) {
        auto* item = new QListWidgetItem(DisplayPath(key));
        // The QByteArray takes its own copy with an explicit length, so the key outlives the local
        // vector and isn't cut at a zero byte.
        item->setData(kFilterKeyRole, QByteArray(key.data(), static_cast<qsizetype>(key.size())));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        valueList_->addItem(item);
    }
    valueList_->setUpdatesEnabled(true);
}

void ListFilterDialog::updateScrollWidth() {
    // With no rows there is nothing to measure, and the extent set before stays.
    if (valueList_->count() == 0) return;
    const QFontMetrics metrics(valueList_->font());
    int widest = 0;
    for (int i = 0; i < valueList_->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(valueList_->item(i)->text() + QLatin1Char('x')));
    SetHorizontalExtent(valueList_, widest + 20);
}

// Stops at the shorter of the two lengths: with five rows and three checks, rows 0 to 2 are set
// while rows 3 and 4 keep their state.
void ListFilterDialog::setChecks(const std::vector<char>& checks) {
    for (int i = 0; i < valueList_->count() && static_cast<std::size_t>(i) < checks.size(); ++i)
        valueList_->item(i)->setCheckState(checks[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
}

void ListFilterDialog::markAll() { setChecks(std::vector<char>(static_cast<std::size_t>(valueList_->count()), 1)); }

void ListFilterDialog::unmarkAll() { setChecks(std::vector<char>(static_cast<std::size_t>(valueList_->count()), 0)); }

void ListFilterDialog::invert() {
    for (int i = 0; i < valueList_->count(); ++i) {
        QListWidgetItem* item = valueList_->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

// The order matters: registered marks are cleared while the old lines still stand, then the lines
// are removed, then the rows are rebuilt, and only then is the bookkeeping fitted to the new list.
// busy_ holds from the start until the closing message returns, so the dialog can't be closed in
// between.
void ListFilterDialog::applyFilter() {
    setControlsEnabled(false);
    busy_ = true;
    host_.clearRegisteredMarks();

    std::unordered_set<std::string> unchecked;
    std::vector<QListWidgetItem*> kept, dropped;
    for (int i = 0; i < valueList_->count(); ++i) {
        QListWidgetItem* item = valueList_->item(i);
        if (item->checkState() == Qt::Checked)
            kept.push_back(item);
        else {
            unchecked.insert(KeyOf(item));
            dropped.push_back(item);
        }
    }
    // The removal flags are worked out from the result list as it is before the refresh, since
    // they are flags for its lines; flags kept from an earlier state would hit the wrong ones.
    host_.refreshResults(FilterRemovals(kind_, host_.filterResults(), unchecked, removeAbnormalSuffixes()));

    // Taking the unchecked rows out one by one would shift the rest each time; all rows are
    // taken from the end instead and the checked ones put back in their order.
    if (!dropped.empty()) {
        valueList_->setUpdatesEnabled(false);
        // takeItem() hands ownership to the caller without deleting, so the pointers in kept and
        // dropped stay valid. With rows a, b, c, d and b unchecked, all four are taken out, a, c
        // and d go back in that order, still checked, and b is deleted by hand because no list
        // owns it any more.
        for (int i = valueList_->count() - 1; i >= 0; --i) valueList_->takeItem(i);
        for (QListWidgetItem* item : kept) valueList_->addItem(item);
        for (QListWidgetItem* item : dropped) delete item;
        valueList_->setUpdatesEnabled(true);
    }
    host_.resetMarkBookkeeping();
    // The derived dialog may rebuild its rows here, which deletes the items, so the pointers in
    // kept must not be used after this call.
    afterApply();
    CurrentPrompts().inform(this, BoxKind::Information, QStringLiteral("Liste aktualisiert."));
    busy_ = false;
    setControlsEnabled(true);
}

// Covers the controls common to the dialogs; a dialog with controls of its own adds them through
// setExtraControlsEnabled(), so they go off and on in the same step.
void ListFilterDialog::setControlsEnabled(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(applyButton_), static_cast<QWidget*>(markAllButton_),
                       static_cast<QWidget*>(unmarkAllButton_), static_cast<QWidget*>(invertButton_),
                       static_cast<QWidget*>(valueList_)})
        w->setEnabled(enabled);
    setExtraControlsEnabled(enabled);
}

void ListFilterDialog::closeEvent(QCloseEvent* event) {
    // The Close command is off while the list is being thinned.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches reject() without a close event, so the test in closeEvent() alone wouldn't keep
// the dialog open during a run.
void ListFilterDialog::reject() {
    if (!busy_) QDialog::reject();
}

}  // namespace dopplix
