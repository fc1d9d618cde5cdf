// The result list as a Qt model: one row per line of ResultList, marks drawn from its flags.
#pragma once

#include <QAbstractListModel>
#include <QFont>

class QListView;

#include "engine/result_list.h"

namespace dopplix {

class ResultListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ResultListModel(ResultList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Brings the view up to date after the list changed: rows appended at the end are inserted,
    // anything else resets the model. Cheap when nothing changed; false then.
    bool sync();
    // The list changed in place (lines replaced, marks toggled): repaint the rows.
    void refreshAll();
    void refreshRow(std::size_t row);

    // The widest line's pixel width in `font` with an "x" appended (0 for an empty list): the
    // horizontal scroll range (MainWindow::updateResultScrollWidth).
    void updateScrollWidth(const QFont& font);
    int scrollWidth() const { return scrollWidth_; }

    ResultList& list() { return list_; }
    const ResultList& list() const { return list_; }

private:
    ResultList& list_;
    std::size_t shownRows_ = 0;
    std::uint64_t seenRebuilds_ = 0;
    int scrollWidth_ = 0;
    int rowHeight_ = 0;
    QFont protectedFont_;  // the list's font in italics, for lines below reference folders
};

// Shows `model` in `view` as the main window's result list: rows of one height, marks drawn from
// the list's own flags (Qt's selection model must not hold them), scrolling by pixel, and mouse
// and keys handed to `handler`'s event filter, with moves seen without a button held.
void SetUpResultListView(QListView* view, ResultListModel* model, QObject* handler);

}  // namespace dopplix
