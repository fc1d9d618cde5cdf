// ResultListModel: rows straight from ResultList; the text is decoded only for rows on screen.
#include "app/result_list_model.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QListView>
#include <QPalette>
#include <QSize>
#include <array>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/list_box.h"
#include "platform/prompts.h"

namespace dopplix {

namespace {

// Pixel widths of lines with one "x" appended. Plain ASCII lines are summed from a table of
// character advances, which is what makes measuring a million lines take milliseconds; other
// lines are measured by Qt. The advances are fractional and the sum is rounded once, as Qt
// rounds a text's width; kerning is ignored, which can only leave a pixel or two to spare.
class LineWidths {
public:
    explicit LineWidths(const QFont& font) : metrics_(font) {
        const QFontMetricsF exact(font);
        for (int c = 0; c < 128; ++c) ascii_[c] = exact.horizontalAdvance(QChar(c));
    }
    // The widest line of the list. A folder's characters are summed once for all its lines, in
    // the order a line's own sum would take them, so the result is the same to the last bit.
    int widest(const ResultList& list) const {
        constexpr double kUnknown = -1, kNotAscii = -2;
        std::vector<double> folderSums(list.folderCount(), kUnknown);
        int widest = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            double& folderSum = folderSums[list.lineFolderIndex(i)];
            if (folderSum == kUnknown) folderSum = sum(ascii_['x'], list.lineFolder(i), kNotAscii);
            double w = folderSum == kNotAscii ? kNotAscii : sum(folderSum, list.lineName(i), kNotAscii);
            const int width = w == kNotAscii ? metrics_.horizontalAdvance(DisplayPath(list.line(i)) + QLatin1Char('x'))
                                             : static_cast<int>(std::lround(w));
            widest = std::max(widest, width);
        }
        return widest;
    }

private:
    double sum(double w, std::string_view text, double notAscii) const {
        for (unsigned char c : text) {
            if (c >= 128) return notAscii;
            w += ascii_[c];
        }
        return w;
    }

    QFontMetrics metrics_;
    std::array<double, 128> ascii_{};
};

}  // namespace

ResultListModel::ResultListModel(ResultList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), shownRows_(list.size()), seenRebuilds_(list.rebuildCount()) {
    protectedFont_.setItalic(true);
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shownRows_);
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= shownRows_) return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return DisplayPath(list_.line(row));
        case Qt::ToolTipRole:
            if (list_.lineProtected(row))
                return DisplayPath(list_.line(row)) + QStringLiteral("\n(Referenzordner: wird nie markiert)");
            // A file line of an imported list: what "Löschen" and the rest cannot check.
            if (row > 0 && !list_.lineEmpty(row) && !list_.lineFacts(row).known() && list_.isSearchResult())
                return DisplayPath(list_.line(row)) + QStringLiteral("\n(ohne Angaben der Suche: Änderungen seit dem Vergleich werden nicht erkannt)");
            return DisplayPath(list_.line(row));
        case Qt::BackgroundRole:
            if (list_.marked(row)) return QGuiApplication::palette().brush(QPalette::Highlight);
            return {};
        case Qt::ForegroundRole:
            if (list_.marked(row)) return QGuiApplication::palette().brush(QPalette::HighlightedText);
            // The files of reference folders: grey and slanted, so that they read as out of reach.
            if (list_.lineProtected(row)) return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            return {};
        case Qt::FontRole:
            if (list_.lineProtected(row)) return protectedFont_;
            return {};
        case Qt::SizeHintRole:
            // With uniform item sizes the view asks only one row: it carries the widest width.
            if (rowHeight_ > 0) return QSize(scrollWidth_, rowHeight_);
            return {};
        default:
            return {};
    }
}

bool ResultListModel::sync() {
    if (seenRebuilds_ != list_.rebuildCount() || list_.size() < shownRows_) {
        beginResetModel();
        seenRebuilds_ = list_.rebuildCount();
        shownRows_ = list_.size();
        endResetModel();
        return true;
    }
    if (list_.size() == shownRows_) return false;
    beginInsertRows(QModelIndex(), static_cast<int>(shownRows_), static_cast<int>(list_.size() - 1));
    shownRows_ = list_.size();
    endInsertRows();
    return true;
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
    protectedFont_ = font;
    protectedFont_.setItalic(true);
    const int widest = LineWidths(font).widest(list_);
    const int newHeight = ListRowHeight(font);
    if (widest == scrollWidth_ && newHeight == rowHeight_) return;
    scrollWidth_ = widest;
    rowHeight_ = newHeight;
    // A uniform-size view caches the first row's size; a layout change makes it ask again.
    emit layoutChanged();
}

void SetUpResultListView(QListView* view, ResultListModel* model, QObject* handler) {
    view->setUniformItemSizes(true);
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->installEventFilter(handler);
    view->viewport()->installEventFilter(handler);
    view->viewport()->setMouseTracking(true);
}

}  // namespace dopplix
