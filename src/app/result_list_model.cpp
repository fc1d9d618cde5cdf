// ResultListModel: rows straight from ResultList; the text is decoded only for rows on screen.
#include "app/result_list_model.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QSize>
#include <array>

#include "platform/prompts.h"

namespace dopplix {

namespace {

// Pixel widths of lines. Plain ASCII lines are summed from a table of character advances,
// which is what makes measuring a million lines take milliseconds; other lines are measured
// by Qt. Kerning is ignored: the result only sets a scroll range.
class LineWidths {
public:
    explicit LineWidths(const QFont& font) : metrics_(font) {
        for (int c = 0; c < 128; ++c) ascii_[c] = metrics_.horizontalAdvance(QChar(c));
    }
    int width(const std::string& line) const {
        int w = 0;
        for (unsigned char c : line) {
            if (c >= 128) return metrics_.horizontalAdvance(DisplayPath(line));
            w += ascii_[c];
        }
        return w;
    }

private:
    QFontMetrics metrics_;
    std::array<int, 128> ascii_{};
};

}  // namespace

ResultListModel::ResultListModel(ResultList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), shownRows_(list.size()), seenRebuilds_(list.rebuildCount()) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shownRows_);
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= shownRows_) return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return DisplayPath(list_.line(row));
        case Qt::BackgroundRole:
            if (list_.marked(row)) return QGuiApplication::palette().brush(QPalette::Highlight);
            return {};
        case Qt::ForegroundRole:
            if (list_.marked(row)) return QGuiApplication::palette().brush(QPalette::HighlightedText);
            return {};
        case Qt::SizeHintRole:
            // With uniform item sizes the view asks only one row: it carries the widest width.
            if (rowHeight_ > 0) return QSize(scrollWidth_, rowHeight_);
            return {};
        default:
            return {};
    }
}

void ResultListModel::sync() {
    if (seenRebuilds_ != list_.rebuildCount() || list_.size() < shownRows_) {
        beginResetModel();
        seenRebuilds_ = list_.rebuildCount();
        shownRows_ = list_.size();
        endResetModel();
        return;
    }
    if (list_.size() > shownRows_) {
        beginInsertRows(QModelIndex(), static_cast<int>(shownRows_), static_cast<int>(list_.size() - 1));
        shownRows_ = list_.size();
        endInsertRows();
    }
}

void ResultListModel::refreshAll() {
    if (shownRows_ == 0) return;
    emit dataChanged(index(0), index(static_cast<int>(shownRows_) - 1));
}

void ResultListModel::refreshRow(std::size_t row) {
    if (row >= shownRows_) return;
    emit dataChanged(index(static_cast<int>(row)), index(static_cast<int>(row)));
}

void ResultListModel::updateScrollWidth(const QFont& font) {
    LineWidths widths(font);
    int widest = 0;
    for (const auto& line : list_.lines()) widest = std::max(widest, widths.width(line));
    QFontMetrics metrics(font);
    // One "x" and a small margin beyond the widest line, so its end is never cut off.
    const int newWidth = list_.empty() ? 0 : widest + metrics.horizontalAdvance(QLatin1Char('x')) + 8;
    const int newHeight = metrics.height() + 2;
    if (newWidth == scrollWidth_ && newHeight == rowHeight_) return;
    scrollWidth_ = newWidth;
    rowHeight_ = newHeight;
    // A uniform-size view caches the first row's size; a layout change makes it ask again.
    emit layoutChanged();
}

}  // namespace dopplix
