// The result list model follows ResultList: appended rows are inserted, rebuilds reset.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFont>
#include <QFontMetrics>
#include <QSignalSpy>

#include "app/result_list_model.h"

namespace dopplix {
namespace {

TEST(ResultListModel, FollowsAppendsAndRebuilds) {
    ResultList list;
    ResultListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    list.append("Folgende Dateien sind identisch:");
    list.appendBlock({"/a", "/b"});
    model.sync();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), "/a");

    model.sync();  // nothing changed: nothing signalled
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 0);

    list.assign({"x", "y"});  // same kind of list, rebuilt: the view must not keep stale rows
    model.sync();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    list.clear();
    model.sync();
    EXPECT_EQ(model.rowCount(), 0);
}

// A file line of a search result without facts (an imported list) says in its tooltip that
// changes since the comparison go unnoticed; lines with facts, headers and blank lines do not.
TEST(ResultListModel, TheTooltipOfALineWithoutFactsSaysSo) {
    ResultList list;
    list.assign({"Folgende Dateien sind identisch:", "", "/a", "/b"});
    LineFacts facts;
    facts.linkCount = 1;
    list.setLineFacts(3, facts);
    ResultListModel model(list);
    const QString note = "\n(ohne Angaben der Suche: Änderungen seit dem Vergleich werden nicht erkannt)";
    EXPECT_EQ(model.data(model.index(2), Qt::ToolTipRole).toString(), "/a" + note);
    for (const int row : {0, 1, 3}) EXPECT_FALSE(model.data(model.index(row), Qt::ToolTipRole).toString().contains(note));
}

TEST(ResultListModel, MarksAndNamesThatAreNotUtf8) {
    ResultList list;
    list.assign({"/ok", std::string("/bad\xff\xfe name")});
    list.setMarked(1, true);
    ResultListModel model(list);
    EXPECT_FALSE(model.data(model.index(0), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(model.data(model.index(1), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model.data(model.index(1), Qt::DisplayRole).toString().isEmpty());
}

// The widest line with an "x" appended, and nothing more; lines that are not ASCII are measured
// as they are shown.
TEST(ResultListModel, ScrollWidthIsTheWidestLineWithAnX) {
    QFont font;
    QFontMetrics metrics(font);
    auto width = [&](const std::string& line) { return metrics.horizontalAdvance(QString::fromUtf8(line + "x")); };
    const std::string wide = "/" + std::string(300, 'W'), umlauts = "/" + std::string(300, 'n') + "/äöü";
    ResultList list;
    ResultListModel model(list);
    for (const auto& lines : {std::vector<std::string>{"/short", wide, "/äöü/ümlaut"},
                              std::vector<std::string>{"/short", umlauts, "/" + std::string(290, 'W')}}) {
        list.assign(lines);
        model.sync();
        model.updateScrollWidth(font);
        int widest = 0;
        for (const auto& line : lines) widest = std::max(widest, width(line));
        EXPECT_EQ(model.scrollWidth(), widest);
        EXPECT_EQ(model.data(model.index(0), Qt::SizeHintRole).toSize().width(), model.scrollWidth());
    }
    list.clear();
    model.updateScrollWidth(font);
    EXPECT_EQ(model.scrollWidth(), 0);
}

}  // namespace
}  // namespace dopplix
