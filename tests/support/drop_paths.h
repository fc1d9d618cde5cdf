// Drops paths on a widget as a file manager does, for the window tests.
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

namespace dopplix::test_support {

// Every byte of each name is percent-encoded, as a file manager sends names that are not UTF-8.
// Qt delivers a drop only to the widget that accepted the drag's entry; returns whether it did.
inline bool DropPaths(QWidget* target, const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const auto& p : paths)
        urls << QUrl::fromEncoded("file://" + QByteArray::fromStdString(p).toPercentEncoding("/"));
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted();
}

}  // namespace dopplix::test_support
