// What the three result list filter dialogs share: the checked value list, the three small
// buttons, "Aktualisieren", and the host interface through which they thin the result list.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine/result_list.h"
#include "results/list_filters.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace dopplix {

// The main window as the filter dialogs see it.
class ListFilterHost {
public:
    virtual ~ListFilterHost() = default;
    virtual const ResultList& filterResults() const = 0;
    // Unmarks the registered lines and empties the bookkeeping.
    virtual void clearRegisteredMarks() = 0;
    // The refresh pass in its frame, removing the lines flagged in `remove`.
    virtual void refreshResults(const std::vector<char>& remove) = 0;
    // Resizes the bookkeeping to the new list and empties the mark order.
    virtual void resetMarkBookkeeping() = 0;
};

class ListFilterDialog : public QDialog {
    Q_OBJECT
public:
    // The keys of the value list in its order, and their check states.
    std::vector<std::string> values() const;
    std::vector<bool> checkStates() const;
    // Sets the check mark of the entry with this key; false when there is none.
    bool setValueChecked(const std::string& key, bool checked);

    // "Aktualisieren": every entry whose value is unchecked leaves the result list.
    void applyFilter();

protected:
    ListFilterDialog(ListFilterHost& host, FilterKind kind, QWidget* parent, bool sizeable);

    // Builds the value list from the result list, all entries checked.
    void fillValueList();
    // The scroll width of the sizeable dialogs: widest entry + "x" + 20 pixels.
    void updateScrollWidth();
    void setChecks(const std::vector<char>& checks);

    virtual void markAll();
    virtual void unmarkAll();
    void invert();
    // Extra removal rule and extra controls of one dialog.
    virtual bool removeAbnormalSuffixes() const { return false; }
    virtual void setExtraControlsEnabled(bool) {}
    virtual void afterApply() = 0;

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    // Built by the base class, placed by each dialog.
    QListWidget* valueList_ = nullptr;
    QToolButton* markAllButton_ = nullptr;
    QToolButton* unmarkAllButton_ = nullptr;
    QToolButton* invertButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;

    ListFilterHost& host_;
    const FilterKind kind_;

private:
    void setControlsEnabled(bool enabled);
    bool busy_ = false;
};

// Keys are raw bytes; the list shows them decoded and keeps the bytes in this role.
inline constexpr int kFilterKeyRole = Qt::UserRole + 1;

}  // namespace dopplix
