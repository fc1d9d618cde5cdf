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

TEST(ResultListModel, MarksAndNamesThatAreNotUtf8) {
    ResultList list;
    list.assign({"/ok", std::string("/bad\xff\xfe name")});
    list.setMarked(1, true);
    ResultListModel model(list);
    EXPECT_FALSE(model.data(model.index(0), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(model.data(model.index(1), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model.data(model.index(1), Qt::DisplayRole).toString().isEmpty());
}

TEST(ResultListModel, ScrollWidthCoversTheWidestLine) {
    ResultList list;
    const std::string wide = "/" + std::string(300, 'W');
    list.assign({"/short", wide, "/äöü/ümlaut"});
    ResultListModel model(list);
    QFont font;
    model.updateScrollWidth(font);
    QFontMetrics metrics(font);
    EXPECT_GE(model.scrollWidth(), metrics.horizontalAdvance(QString::fromStdString(wide)));
    EXPECT_EQ(model.data(model.index(0), Qt::SizeHintRole).toSize().width(), model.scrollWidth());
    list.clear();
    model.updateScrollWidth(font);
    EXPECT_EQ(model.scrollWidth(), 0);
}

}  // namespace
}  // namespace dopplix
